// The sampler's notes, voices and render, its parameters and queries, and building it from its
// configuration text.
#include "sampler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "flush_denormals.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kQuarterPi = 0.7853982f;
constexpr std::uint8_t kEnded = 0xFF;  // a voice's stage once it has ended in a render
constexpr double kPiF64 = std::numbers::pi;

// A point envelope as a voice follows it: points, sustain point (or loop) and loop, walked by the
// sampler's own rules or a tracker's (see `EnvRules`). Times are seconds in double, so that a loop
// folds a note held for hours as exactly as one just struck. A value is found by a binary search
// where the points' times never fall (`ordered`), else by walking the points.
struct EnvView {
    // The pointers borrow from a `Config`, so a view must not outlive it or a change to its lists.
    // Views are built where they are used and dropped at the end of the call.
    const std::vector<EnvPoint>* pts;
    const std::optional<std::uint64_t>* sustain;
    const std::optional<EnvLoop>* loop;
    const std::optional<std::uint64_t>* sustain_end;
    EnvRules rules;
    // False is the careful default, since the walk works for points in any order. `render_block`
    // sets it; `let_go` leaves it alone because it asks for times and not for values.
    bool ordered = false;

    std::size_t size() const { return pts->size(); }
    // With fewer than two points there is no shape to follow, and the callers leave the envelope
    // out altogether.
    bool on() const { return pts->size() >= 2; }
    float time_at(std::uint64_t i) const { return (*pts)[i].first; }
    // Has to hold before `sustain_last` or `sustained` is called, as both read the optional
    // without asking.
    bool sustain_valid() const { return sustain->has_value() && **sustain < size(); }
    // The sustain's last point: the end of a sustain loop, else the sustain point itself.
    std::uint64_t sustain_last() const {
        const std::uint64_t first = **sustain;
        return sustain_end->has_value() && **sustain_end >= first && **sustain_end < size()
                   ? **sustain_end
                   : first;
    }
    // The last point must be strictly later than the first. A loop of no length would have `fold`
    // take a remainder by zero, which is not a number.
    bool loop_valid() const {
        return loop->has_value() && (*loop)->first < size() && (*loop)->second < size() &&
               time_at((*loop)->second) > time_at((*loop)->first);
    }
    // With a loop from 1 s to 3 s, a time of 7.5 s becomes 1 + fmod(6.5, 2) = 1.5 s. The time must
    // not lie before the loop, since `fmod` keeps the sign of what it divides.
    double fold(double t) const {
        const double first = time_at((*loop)->first), last = time_at((*loop)->second);
        return first + std::fmod(t - first, last - first);
    }
    // `t` held at the sustain once it reaches the sustain's last point: folded into a sustain loop,
    // else kept on the sustain point.
    double sustained(double t) const {
        // With a sustain loop from 0.5 s to 1 s, a time of 1.75 s reads 0.5 + fmod(1.25, 0.5) =
        // 0.75 s. Where the last point is not later than the first, the time stays on the first.
        const double first = time_at(**sustain), last = time_at(sustain_last());
        return last > first ? first + std::fmod(t - first, last - first) : first;
    }

    // The time a held voice reads at `t`, and where its time goes when its key is released:
    // held at the sustain point, else folded into the loop once past its end.
    double held_time(double t) const {
        if (rules != EnvRules::Sampler) return tracker_held(t);
        // The sustain is tested first and against the unfolded time, so it wins once reached. With
        // a loop from 1 s to 2 s and a sustain at 3 s, a time of 2.5 s reads 1.5 s, and from 3 s
        // on the voice holds at 3 s.
        if (sustain_valid() && t >= time_at(sustain_last())) return sustained(t);
        if (loop_valid() && t >= time_at((*loop)->second)) return fold(t);
        return t;
    }
    // The value at `t`: between the first pair of neighbouring points whose later time is at or
    // past it.
    float value(double time) const {
        const auto& p = *pts;
        // An envelope without points is the neutral factor 1.
        if (p.empty()) return 1.0f;
        const auto t = static_cast<float>(time);
        if (t <= p[0].first) return p[0].second;
        std::size_t i = 1;
        if (ordered) {
            // Needs times that never fall. It then finds the same point as the walk below: the
            // first, from the second point on, whose time is at or past `t`.
            i = static_cast<std::size_t>(
                std::partition_point(p.begin() + 1, p.end(),
                                     [t](const EnvPoint& q) { return q.first < t; }) -
                p.begin());
        } else {
            while (i < p.size() && !(t <= p[i].first)) ++i;
        }
        // Past the last point its value holds, just as the first point's value holds before it.
        if (i == p.size()) return p.back().second;
        const auto [ta, ya] = p[i - 1];
        const auto [tb, yb] = p[i];
        // A straight line: from (1, 0) to (2, 10), a time of 1.25 gives 2.5. The lower bound on
        // the gap keeps the division finite where two times are equal or nearly so.
        return ya + (t - ta) * (yb - ya) / std::max(tb - ta, 0.000001f);
    }
    float at(double t, bool released) const {
        if (rules != EnvRules::Sampler)
            return value(released ? tracker_released(t) : tracker_held(t));
        return value(released ? t : held_time(t));
    }

    // Under a tracker's rules: a loop of points in order; one whose last point is not later than
    // its first holds there.
    bool tracker_loop_valid() const {
        return loop->has_value() && (*loop)->first <= (*loop)->second && (*loop)->second < size();
    }
    double tracker_loop(double t) const {
        // The first pass runs untouched from the start of the envelope up to the loop's last
        // point; from there on the time is folded back.
        if (!tracker_loop_valid() || t < time_at((*loop)->second)) return t;
        return time_at((*loop)->second) > time_at((*loop)->first) ? fold(t)
                                                                  : time_at((*loop)->second);
    }
    // Whether the sustain holds a held voice: FastTracker walks into the loop first when the
    // sustain is not before the loop's end.
    bool tracker_sustains() const {
        if (!sustain_valid()) return false;
        // For a FastTracker loop that ends at 2 s, a sustain at 1 s holds the voice, while one at
        // 3 s is ignored because the walk turns back before reaching it.
        return rules != EnvRules::FastTracker || !tracker_loop_valid() ||
               time_at(sustain_last()) < time_at((*loop)->second);
    }
    // Whether the loop runs on after the release: FastTracker leaves a loop whose last point is
    // the sustain point.
    bool tracker_loops_released() const {
        return tracker_loop_valid() && !(rules == EnvRules::FastTracker && sustain_valid() &&
                                         sustain_last() == (*loop)->second);
    }
    double tracker_held(double t) const {
        if (tracker_sustains()) {
            if (t >= time_at(sustain_last())) return sustained(t);
            if (rules == EnvRules::ImpulseTracker) return t;  // the sustain is the only loop
        }
        return tracker_loop(t);
    }
    double tracker_released(double t) const {
        return tracker_loops_released() ? tracker_loop(t) : t;
    }
    // Where a voice's time goes when its key is released: where the held walk stood; Impulse
    // Tracker starts the loop over when that is past the loop's end.
    double released_from(double t) const {
        // For Impulse Tracker with a sustain at 3 s and a loop from 1 s to 2 s, a held voice
        // stands at 3 s, past the loop, and so goes on from 1 s.
        const double h = held_time(t);
        if (rules == EnvRules::ImpulseTracker && tracker_loops_released() &&
            h >= time_at((*loop)->second))
            return time_at((*loop)->first);
        return h;
    }
    // Under a tracker's rules: the walk has passed the last point, held by no sustain or loop.
    bool past_end(double t, bool released) const {
        // Reads the last point, so the envelope must have at least one; `render_block` asks only
        // when the main envelope has two or more.
        if (t < time_at(size() - 1)) return false;
        if (released) return !tracker_loops_released();
        return !tracker_sustains() && !tracker_loop_valid();
    }
};

// Whether no point's time is before (or, not being a number, beside) the one before it.
bool times_ordered(const std::vector<EnvPoint>& p) {
    // Written as a negated comparison so that a time that is not a number makes the list
    // unordered; a plain "less than" would let it through to the binary search.
    for (std::size_t i = 1; i < p.size(); ++i)
        if (!(p[i].first >= p[i - 1].first)) return false;
    return true;
}

EnvRules rules_of(const Config& c) {
    // A number other than 1 or 2 falls back to the sampler's own rules.
    return c.env_rules == 1   ? EnvRules::FastTracker
           : c.env_rules == 2 ? EnvRules::ImpulseTracker
                              : EnvRules::Sampler;
}
EnvView main_env(const Config& c) {
    return {&c.env, &c.env_sustain, &c.env_loop, &c.env_sustain_end, rules_of(c)};
}
EnvView env_of(const Env& e, const Config& c) {
    return {&e.pts, &e.sustain, &e.looped, &e.sustain_end, rules_of(c)};
}

// Moves along a quarter circle so that the summed power stays the same at each position: -1 gives
// 1.2 and 0, the centre about 0.85 on both sides, 1 gives 0 and 1.2. Expects a pan within -1..1,
// to which both callers clamp it.
std::pair<float, float> pan_gains(float pan) {
    const float angle = (pan + 1.0f) * kQuarterPi;
    return {1.2f * std::cos(angle), 1.2f * std::sin(angle)};
}

// The voice filter's gains for a cutoff and damping, worked out again only when they change.
struct VoiceFilter {
    // The cutoffs handed to `set` are above zero, so these starting values match none of them and
    // the first call works out the gains.
    float cutoff = -1, k = -1;
    float a1 = 0, a2 = 0, a3 = 0;
    void set(float new_cutoff, float new_k, float rate) {
        if (new_cutoff == cutoff && new_k == k) return;
        cutoff = new_cutoff;
        k = new_k;
        // The tangent runs off to infinity as the cutoff nears half the rate, hence the limit at
        // 0.45 of it: 21600 Hz at 48 kHz.
        const float g = std::tan(std::min(cutoff, 0.45f * rate) * std::numbers::pi_v<float> / rate);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // One step of a state-variable filter, returning its low-pass output. The memory lives in `c1`
    // and `c2` of the caller, so one set of gains serves both channels while each channel keeps a
    // pair of its own.
    float run(float x, float& c1, float& c2) const {
        const float band = a1 * c1 + a2 * (x - c2);
        const float low = c2 + a2 * c1 + a3 * (x - c2);
        c1 = 2.0f * band - c1;
        c2 = 2.0f * low - c2;
        return low;
    }
};

// The constants of one block.
struct BlockConstants {
    // The steps and rates here are per sample frame, so they hold for any block length but have to
    // be worked out again when the parameters change.
    float dt;
    float attack_inc, decay_step, sustain, release_rate;
    float base_cutoff, base_k;
    bool filter_on, per_voice_filter;
    float fade_step;  // 0: none
    float quick_fade_step;
    float bend_ratio;
};

}  // namespace

Sampler::Sampler(float rate) : rate_(rate) {
    // `start_voice` drops a voice at the limit before it adds one, so the list stays within this
    // capacity and a note does not allocate for it.
    voices_.reserve(kMaxVoices);
}

// Voices already sounding are kept and go on with whatever sample now stands at their zone's
// index; one whose index has no zone or sample is ended by the next block.
void Sampler::set_config(Config config, std::vector<std::shared_ptr<const SampleData>> samples) {
    config_ = std::move(config);
    samples_ = std::move(samples);
    // A short list is filled up with null samples and a long one cut, because notes and rendering
    // index this list by zone without checking its length.
    samples_.resize(config_.zones.size());
    zones_changed();
}

// Brings the lists that run alongside the zones to the same length ahead of time, so that
// `render_block` need not grow them. Inserts that exist already are kept and new ones are made at
// the sampler's rate.
void Sampler::zones_changed() {
    const std::size_t n = config_.zones.size();
    samples_.resize(n);
    if (inserts_.size() > n)
        inserts_.erase(inserts_.begin() + static_cast<std::ptrdiff_t>(n), inserts_.end());
    inserts_.reserve(n);
    while (inserts_.size() < n) inserts_.emplace_back(rate_);
    active_.assign(n, 0);
    // The remembered answers are keyed by the address and length of a point list. A changed
    // configuration can match both with other times inside, so they are forgotten here.
    env_order_ = {};
    for (std::size_t i = 0; i < n; ++i) {
        inserts_[i].params = config_.zones[i].fx;
        inserts_[i].prepare();
    }
    // Room for one full stereo block a zone, so that clearing it in `render_block` does not
    // allocate.
    scratch_.reserve(n * 2 * kBlockFrames);
}

void Sampler::add_zone(Zone zone, std::shared_ptr<const SampleData> sample) {
    // Levels the sample list with the zones first, so that the new sample lands at the index of
    // its zone. The inserts are left to `zones_changed`, which the next block calls when it finds
    // the counts differ.
    samples_.resize(config_.zones.size());
    config_.zones.push_back(std::move(zone));
    samples_.push_back(std::move(sample));
}

void Sampler::remove_zone(std::size_t zone) {
    // An index past the end is ignored. The other lists are checked one by one below, since they
    // may still be shorter than the zones when nothing has been rendered since a zone was added.
    if (zone >= config_.zones.size()) return;
    const auto at = [zone](auto& list) { return list.begin() + static_cast<std::ptrdiff_t>(zone); };
    config_.zones.erase(at(config_.zones));
    if (zone < samples_.size()) samples_.erase(at(samples_));
    if (zone < inserts_.size()) inserts_.erase(at(inserts_));
    if (zone < active_.size()) active_.erase(at(active_));
    // Voices name their zone by index, and the later zones have just moved down by one, so a kept
    // voice could go on with the wrong sample.
    voices_.clear();
}

// A xorshift generator. A state of zero would stay zero for good, so the seed must be something
// else. The result runs from 0 up to and including 1, as the largest states round up to 2^32 in a
// float; 0x80000000 gives 0.5.
float Sampler::draw() {
    std::uint32_t x = random_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random_ = x;
    return static_cast<float>(x) * 0x1p-32f;
}

void Sampler::note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff, float reso) {
    (void)cutoff;
    if (config_.zones.empty()) return;
    if (!std::isfinite(velocity)) velocity = 0;
    if (!std::isfinite(pan)) pan = 0;
    // Zones are chosen on a scale where 1.0 is 127, so 0.5 becomes 63.5 and rounds to 64. Values
    // up to 255 are let through for the zone ranges, while the loudness below is clamped at full
    // velocity.
    const auto vb = static_cast<int>(std::clamp(std::round(velocity * 127.0f), 0.0f, 255.0f));
    // The velocity curve within 0.1..4 (one not a number as the usual 0.8).
    const float curve =
        std::isnan(config_.vel_curve) ? 0.8f : std::clamp(config_.vel_curve, 0.1f, 4.0f);
    // With the usual curve of 0.8, half velocity gives 0.5^0.8, about 0.57.
    const float vf = std::pow(std::clamp(velocity, 0.0f, 1.0f), curve);
    for (std::size_t i = 0; i < config_.zones.size(); ++i) {
        const Zone& z = config_.zones[i];
        if (samples_[i] && z.lo <= key && key <= z.hi && z.vlo <= vb && vb <= z.vhi)
            start_voice(i, key, vf, pan, reso < 0.01f);
    }
}

// The caller has checked that the zone exists and has a sample; both are used here without a test.
void Sampler::start_voice(std::size_t zone, std::uint8_t key, float vf, float pan, bool quick) {
    const Zone& z = config_.zones[zone];
    const SampleData& sample = *samples_[zone];
    const std::size_t frames = sample.frames();
    // An end of 0 means the end of the file, and one past the file is cut back to it.
    const std::size_t end = z.end != 0 ? std::min<std::size_t>(z.end, frames) : frames;
    // Leaves before a voice is dropped or a random number drawn, so a zone with nothing to play
    // has no effect on the others.
    if (z.start >= end) return;
    if (voices_.size() >= kMaxVoices) {
        // Serials count up with each voice started, so the lowest belongs to the oldest one.
        const auto oldest = std::ranges::min_element(voices_, {}, &SamplerVoice::serial);
        voices_.erase(oldest);
    }
    SamplerVoice v;
    v.zone = zone;
    v.serial = ++counter_;
    // Four numbers are drawn for each voice even where the random amounts are zero, so turning one
    // amount up or down does not shift the numbers the others get.
    const float u1 = draw(), u2 = draw(), u3 = draw(), u4 = draw();
    const float semitones =
        static_cast<float>(static_cast<int>(key) - static_cast<int>(z.root)) * z.track +
        z.tune / 100.0f + config_.tune;
    // Source frames per output frame. A 44100 Hz file played at 48000 Hz an octave above its root
    // steps 0.91875 * 2 = 1.8375 frames.
    v.step = (static_cast<double>(sample.rate) / static_cast<double>(rate_)) *
             std::exp2(static_cast<double>(semitones) / 12.0);
    // Zone and sampler gain add up in decibels, so -6 in total is a factor of about 0.5. The
    // random part can only lower the level: an amount of 0.5 takes away up to half.
    v.gain = std::pow(10.0f, (z.vol + config_.gain) / 20.0f) * vf * (1.0f - u1 * config_.rnd_vol);
    v.pan = std::clamp(z.pan + pan + (2.0f * u2 - 1.0f) * config_.rnd_pan, -1.0f, 1.0f);
    std::tie(v.left_gain, v.right_gain) = pan_gains(v.pan);
    // Spreads by half the random amount to either side: a cutoff of 0.5 with an amount of 0.4
    // lands between 0.3 and 0.7.
    v.cutoff = std::clamp(config_.cutoff + (2.0f * u3 - 1.0f) * config_.rnd_cut * 0.5f, 0.0f, 1.0f);
    v.reso = std::clamp(config_.reso + (2.0f * u4 - 1.0f) * config_.rnd_res * 0.5f, 0.0f, 1.0f);
    if (z.reverse) {
        // A reversed voice starts on the last frame of its range, the highest index that may be
        // read, and walks down.
        v.position = static_cast<double>(end) - 1.0;
        v.direction = -1.0;
    } else {
        v.position = static_cast<double>(z.start);
    }
    // Seconds of attack: a setting of 0.5 gives 1.0005 s and 0 gives half a millisecond. Below 2
    // ms the rise is skipped and the voice starts at full level in the decay stage.
    const float attack = 4.0f * config_.attack * config_.attack + 0.0005f;
    v.level = attack < 0.002f ? 1.0f : 0.0f;
    v.stage = attack < 0.002f ? 1 : 0;
    v.key = key;
    v.quick = quick;
    voices_.push_back(v);
}

namespace {

// The tracker's tick a released voice's envelopes wait before they let go, 0 for none.
float release_delay(const Config& c) {
    // Waits only under a tracker's rules and with a main envelope, and for one second at most,
    // whatever the configuration says.
    return rules_of(c) != EnvRules::Sampler && c.env_tick > 0 && c.env.size() >= 2
               ? std::min(c.env_tick, 1.0f)
               : 0.0f;
}

// A released voice's envelopes let go: each envelope's time goes where its held walk stands.
void let_go(SamplerVoice& v, const Config& c) {
    const EnvView envs[] = {main_env(c), env_of(c.pan_env, c), env_of(c.pitch_env, c),
                            env_of(c.filter_env, c)};
    // Must stay in the order of the views above, as the two arrays are matched by index.
    double* times[] = {&v.main_time, &v.pan_time, &v.pitch_time, &v.filter_time};
    for (std::size_t e = 0; e < 4; ++e)
        if (envs[e].on()) *times[e] = envs[e].released_from(*times[e]);
}

}  // namespace

void Sampler::note_off(std::uint8_t key) {
    const float delay = release_delay(config_);
    for (SamplerVoice& v : voices_) {
        // A key may have several voices, and each one still held is released. Those released
        // before are passed over, so a second note-off does not move their envelopes again.
        if (v.key != key || !v.held) continue;
        v.held = false;
        // A one-shot voice no longer counts as held but keeps its stage, so it plays on as if the
        // key were down.
        if (v.zone < config_.zones.size() && config_.zones[v.zone].one_shot) continue;
        v.stage = 3;
        // A tick of 0.02 s at 48 kHz is a wait of 960 frames, and at least one frame is waited.
        // Quick voices skip it and let go at once.
        if (delay > 0 && !v.quick)
            v.release_wait = static_cast<std::uint32_t>(std::max(std::lround(delay * rate_), 1L));
        else
            let_go(v, config_);
    }
}

// Adds to what the buffer already holds, so the caller provides the background or silence.
// Settings are read once a block, which makes a block the finest step at which a parameter change
// is heard.
void Sampler::render(std::span<float> stereo) {
    const FlushDenormals flush;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t at = 0; at < frames; at += kBlockFrames) {
        const std::size_t n = std::min(kBlockFrames, frames - at);
        render_block(stereo.subspan(2 * at, 2 * n), n);
    }
}

void Sampler::render_block(std::span<float> out, std::size_t frames) {
    const Config& cfg = config_;
    const std::size_t zones = cfg.zones.size();
    // The inserts follow the zones; they are made ahead by `zones_changed`, so this only copies.
    if (inserts_.size() != zones || active_.size() != zones) zones_changed();
    bool any_active = false;
    for (std::size_t i = 0; i < zones; ++i) {
        inserts_[i].params = cfg.zones[i].fx;
        // Zones whose insert does nothing write straight into the output; the others are gathered
        // in a scratch part of their own and pass through their insert at the end.
        active_[i] = !insert_neutral(cfg.zones[i].fx);
        any_active |= active_[i] != 0;
    }
    const std::size_t part = 2 * frames;
    // The parts are laid out by the length of this block, so a short last block packs them closer.
    // They must start at zero because voices add into them.
    if (any_active) scratch_.assign(zones * part, 0.0f);

    BlockConstants b{};
    const float rate = rate_;
    b.dt = 1.0f / rate;
    const auto time_step = static_cast<double>(b.dt);
    // The lower bound of one frame keeps the step at 1 or less, even at very low rates.
    b.attack_inc = 1.0f / std::max(rate * (4.0f * cfg.attack * cfg.attack + 0.0005f), 1.0f);
    const float decay_rate = 1.0f / std::max(rate * (4.0f * cfg.decay * cfg.decay + 0.005f), 1.0f);
    b.sustain = std::clamp(cfg.sustain, 0.0f, 1.0f);
    // Falls in a straight line: a decay of 0.5 is 1.005 s, or 48240 frames at 48 kHz, and with a
    // sustain of 0.5 each takes off 0.5 / 48240. The floor of 0.02 keeps the step from shrinking
    // to nothing for a sustain near 1.
    b.decay_step = decay_rate * std::max(1.0f - b.sustain, 0.02f);
    b.release_rate = 1.0f / std::max(rate * (6.0f * cfg.release * cfg.release + 0.004f), 1.0f);
    // The setting climbs evenly in pitch: 0 is 40 Hz, 0.5 about 894 Hz and 1 is 20 kHz.
    b.base_cutoff = 40.0f * std::pow(500.0f, std::clamp(cfg.cutoff, 0.0f, 1.0f));
    // More resonance means less damping: a setting of 0 gives about 1.67 and 1 gives about 0.13.
    b.base_k = 1.0f / (7.0f * cfg.reso + 0.6f);
    b.per_voice_filter = cfg.rnd_cut > 0 || cfg.rnd_res > 0;
    // A nearly open cutoff leaves the filter out to save its work, unless an envelope or a random
    // amount may lower the cutoff for a voice.
    b.filter_on = cfg.cutoff < 0.995f || cfg.filter_env.pts.size() >= 2 || b.per_voice_filter;
    b.fade_step = cfg.fade > 0 ? b.dt / cfg.fade : 0.0f;
    b.quick_fade_step = b.dt / 0.006f;
    // A bend of 0.5 is the centre and gives a ratio of 1. The full reach grows from 1 semitone at
    // range 0 to 24 at range 1, so a bend of 1 at range 0 is 2^(1/12), about 1.06.
    b.bend_ratio = std::exp2(((1.0f + 23.0f * bend_range_) * (bend_ - 0.5f) * 2.0f) / 12.0f);

    EnvView main = main_env(cfg), pan_env = env_of(cfg.pan_env, cfg),
            pitch_env = env_of(cfg.pitch_env, cfg), filter_env = env_of(cfg.filter_env, cfg);
    EnvView* const views[] = {&main, &pan_env, &pitch_env, &filter_env};
    for (std::size_t e = 0; e < 4; ++e) {
        const std::vector<EnvPoint>& points = *views[e]->pts;
        EnvOrder& known = env_order_[e];
        // Checking the order walks the whole list, so the answer is kept between blocks while the
        // address and length stay the same. An edit of point times in place has to go through
        // `zones_changed` to be noticed.
        if (known.points != points.data() || known.size != points.size())
            known = {points.data(), points.size(), times_ordered(points)};
        views[e]->ordered = known.ordered;
    }
    const bool tracker_rules = main.rules != EnvRules::Sampler;
    const bool has_main = main.on(), has_pan = pan_env.on(), has_pitch = pitch_env.on(),
               has_filter = filter_env.on();
    const float main_last = has_main ? cfg.env.back().first : 0.0f;

    bool any_ended = false;
    for (SamplerVoice& held : voices_) {
        const SampleData* sample = held.zone < zones ? samples_[held.zone].get() : nullptr;
        if (!sample) {
            held.stage = kEnded;
            any_ended = true;
            continue;
        }
        // A copy the frame loop keeps in registers: the output cannot alias it.
        SamplerVoice v = held;
        const Zone& z = cfg.zones[v.zone];
        const float* s = sample->samples.data();
        const std::size_t sample_frames = sample->frames();
        const std::size_t end_frame =
            z.end != 0 ? std::min<std::size_t>(z.end, sample_frames) : sample_frames;
        const double end = static_cast<double>(end_frame);
        // A loop counts when it is longer than 8 frames and ends within the sample; otherwise the
        // zone plays as if it had none. The sum is taken in 64 bits because a start near the
        // 32-bit limit would wrap around.
        const bool looping = z.loop_mode != 0 &&
                             static_cast<std::uint64_t>(z.loop_start) + 8 < z.loop_end &&
                             z.loop_end <= sample_frames;
        const double loop_start = z.loop_start, loop_end = z.loop_end;
        const double start_bound = std::min<double>(end, z.start);
        const std::size_t loop_next = z.loop_start;
        float* dst = active_[v.zone] ? scratch_.data() + v.zone * part : out.data();

        VoiceFilter filter;
        float cutoff = b.base_cutoff, k = b.base_k;
        if (b.per_voice_filter) {
            cutoff = 40.0f * std::pow(500.0f, std::clamp(v.cutoff, 0.0f, 1.0f));
            k = 1.0f / (7.0f * v.reso + 0.6f);
        }
        const float fixed_cutoff = cutoff;
        const bool released = v.stage == 3;
        // Whether the envelopes walk as released: once a tracker's release wait is over. The
        // frames run in two stretches, before the frame the wait ends at and from it on.
        bool walk_released = released && v.release_wait == 0;
        std::size_t let_go_at = frames;
        if (v.release_wait > 0) {
            if (v.release_wait <= frames) {
                // The frame on which the wait runs out is already a released one, so a wait of 1
                // lets go at frame 0 and a wait of `frames` at the last frame of the block.
                let_go_at = v.release_wait - 1;
                v.release_wait = 0;
            } else {
                v.release_wait -= static_cast<std::uint32_t>(frames);
            }
        }
        bool ended = false;
        // At most two passes. With `let_go_at` at 0 the first pass lets go at once but renders
        // nothing, since its stop is 0 too; the stop then moves to the end of the block and the
        // second pass does the work.
        for (std::size_t f = 0, stop = let_go_at; f < frames && !ended; stop = frames) {
            if (f == let_go_at) {
                let_go(v, cfg);
                walk_released = true;
                // Out of reach for `f`, so the envelopes do not let go twice.
                let_go_at = frames + 1;
            }
            for (; f < stop && !ended; ++f) {
                cutoff = fixed_cutoff;
                if (has_filter) {
                    v.filter_time += time_step;
                    const float value = filter_env.at(v.filter_time, walk_released);
                    // The envelope takes the place of the cutoff setting instead of scaling it.
                    // The product is kept within 0..127, which spans about 131 Hz to about 5.1
                    // kHz.
                    cutoff =
                        110.0f *
                        std::exp2(std::min(std::max(cfg.it_cut * value, 0.0f), 127.0f) / 24.0f +
                                  0.25f);
                }
                if (has_pan) {
                    v.pan_time += time_step;
                    const float p =
                        std::clamp(v.pan + pan_env.at(v.pan_time, walk_released), -1.0f, 1.0f);
                    std::tie(v.left_gain, v.right_gain) = pan_gains(p);
                }
                float pitch_ratio = 1.0f;
                if (has_pitch) {
                    v.pitch_time += time_step;
                    // The envelope's values are semitones, so 12 doubles the speed.
                    pitch_ratio = std::exp2(pitch_env.at(v.pitch_time, walk_released) / 12.0f);
                }
                if (!has_main) {
                    switch (v.stage) {
                        case 0:
                            v.level += b.attack_inc;
                            if (v.level >= 1.0f) {
                                v.level = 1.0f;
                                v.stage = 1;
                            }
                            break;
                        case 1:
                            if (v.level > b.sustain)
                                v.level = std::max(v.level - b.decay_step, b.sustain);
                            if (v.level <= b.sustain + 0.0001f) v.stage = 2;
                            break;
                        // A voice that sustains at zero level is kept; it ends once its key is
                        // released.
                        case 2: break;
                        default:
                            // Falls in proportion to the level down to 0.05 and in a straight line
                            // below that, so it reaches the end mark in a bounded time instead of
                            // creeping towards zero. Quick voices fall 20 times as fast.
                            v.level -= std::max(v.level, 0.05f) * b.release_rate * 1.5f *
                                       (v.quick ? 20.0f : 1.0f);
                            if (v.level <= 0.0005f) ended = true;
                            break;
                    }
                } else {
                    v.main_time += time_step;
                    v.level = main.at(v.main_time, walk_released);
                    if (tracker_rules) {
                        // The fade runs from the release, or (Impulse Tracker) once the envelope
                        // has passed its end. Without a fade a released voice ends once its time
                        // passes the last point (in a tracker the channel's next note would cut
                        // it). A voice ends when it is faded out, or silent past the envelope's
                        // end.
                        const bool past = main.past_end(v.main_time, walk_released);
                        // A quick release comes before the other cases, so it cuts the voice
                        // within about 6 ms whatever fade or loop is set.
                        if (released && v.quick) {
                            v.fade -= b.quick_fade_step;
                        } else if (b.fade_step > 0) {
                            if (past || (released && (main.rules == EnvRules::FastTracker ||
                                                      main.tracker_loop_valid())))
                                v.fade -= b.fade_step;
                        } else if (walk_released && v.main_time >= main_last) {
                            v.fade = 0;
                        }
                        v.level *= std::max(v.fade, 0.0f);
                        if (v.fade <= 0 || (v.level <= 0.0004f && past)) ended = true;
                    } else if (released) {
                        if (v.quick) {
                            v.fade -= b.quick_fade_step;
                        } else if (cfg.fade > 0) {
                            v.fade -= b.fade_step;
                        } else if (v.main_time >= main_last) {
                            v.fade = 0;
                            ended = true;
                        }
                        v.level *= std::max(v.fade, 0.0f);
                        // Silence alone does not end the voice, as an envelope may dip to zero and
                        // rise again; it must also be faded out, past its last point or released
                        // quickly.
                        if (v.level <= 0.0004f &&
                            (v.fade <= 0 || v.main_time >= main_last || v.quick))
                            ended = true;
                    }
                }
                // Left before anything is written, so the frame on which a voice ends adds no
                // sound.
                if (ended) break;

                double& pos = v.position;
                if (looping) {
                    if (pos >= loop_end && v.direction > 0) {
                        // In a loop from 100 to 200, a position of 200.5 turns back to 199.5 in
                        // mode 2 and jumps to 100.5 in the other modes, so the overshoot is kept
                        // and the pitch stays true.
                        if (z.loop_mode == 2) {
                            v.direction = -1.0;
                            pos = 2.0 * loop_end - pos;
                        } else {
                            pos = pos - loop_end + loop_start;
                        }
                    } else if (pos <= loop_start && v.direction < 0) {
                        // A backward voice turns around at the loop's start in any loop mode,
                        // which is how a reversed zone gets into its loop.
                        v.direction = 1.0;
                        pos = 2.0 * loop_start - pos;
                    }
                    // The position is folded once a frame, so a step longer than the loop can
                    // still leave it out of range; the voice then ends rather than read outside
                    // the sample.
                    if (!(pos >= start_bound && pos < end)) {  // a position not a number ends too
                        ended = true;
                        break;
                    }
                } else if (!(pos >= start_bound && pos < end) ||
                           (v.direction > 0 && pos >= end - 1.0)) {
                    // A forward voice without a loop stops at the last frame, which has no next
                    // one to blend with. A backward voice may stand there, as that is where it
                    // starts, and ends below the zone's start.
                    ended = true;
                    break;
                }

                const auto i = static_cast<std::size_t>(pos);
                const auto frac = static_cast<float>(pos - static_cast<double>(i));
                // The second frame to blend with: the loop's start when a looping voice stands on
                // the last frame of the range, the next frame where there is one, else the same
                // frame again.
                const std::size_t next = looping && i + 1 >= end_frame ? loop_next
                                         : i + 1 < end_frame           ? i + 1
                                                                       : i;
                // A position of 10.25 takes three quarters of frame 10 and one quarter of frame
                // 11.
                float xl = s[2 * i] + (s[2 * next] - s[2 * i]) * frac;
                float xr = s[2 * i + 1] + (s[2 * next + 1] - s[2 * i + 1]) * frac;
                if (b.filter_on) {
                    filter.set(cutoff, k, rate);
                    xl = filter.run(xl, v.filter[0], v.filter[1]);
                    xr = filter.run(xr, v.filter[2], v.filter[3]);
                }
                dst[2 * f] += xl * v.level * v.gain * v.left_gain;
                dst[2 * f + 1] += xr * v.level * v.gain * v.right_gain;
                pos += static_cast<double>(pitch_ratio) * v.step *
                       static_cast<double>(b.bend_ratio) * v.direction;
            }
        }
        if (ended) {
            v.stage = kEnded;
            any_ended = true;
        }
        // Position, level, envelope times and filter memory have changed in the copy alone until
        // now; without this the voice would repeat the block.
        held = v;
    }
    // Erasing waits until the loop over the voices is done, since taking one out earlier would
    // move the others under it.
    if (any_ended) std::erase_if(voices_, [](const SamplerVoice& v) { return v.stage == kEnded; });

    if (!any_active) return;
    // Runs for each zone with a working insert, even if no voice fed it in this block, so that
    // echoes can ring on after the notes.
    for (std::size_t zi = 0; zi < zones; ++zi) {
        if (!active_[zi]) continue;
        insert_process_add(inserts_[zi], std::span<const float>(scratch_).subspan(zi * part, part),
                           out);
    }
}

namespace {

enum class ParamKind : std::uint8_t { Plain, Tune, Gain, Bend, BendRange };

struct SamplerParamRow {
    std::string_view name;
    ParamKind kind;
    // Null for the other kinds, so it may be followed only after the kind has been checked.
    float Config::*member;  // for the plain ones
};

// Both `params` and `set_param` work from this table, and its order is the order in which
// parameters are listed. A further plain one needs a row here and no other change in those two.
constexpr SamplerParamRow kSamplerParams[] = {
    {"attack", ParamKind::Plain, &Config::attack},
    {"decay", ParamKind::Plain, &Config::decay},
    {"sustain", ParamKind::Plain, &Config::sustain},
    {"release", ParamKind::Plain, &Config::release},
    {"tune", ParamKind::Tune, nullptr},
    {"gain", ParamKind::Gain, nullptr},
    {"cutoff", ParamKind::Plain, &Config::cutoff},
    {"reso", ParamKind::Plain, &Config::reso},
    {"bend", ParamKind::Bend, nullptr},
    {"bend range", ParamKind::BendRange, nullptr},
    {"rnd cut", ParamKind::Plain, &Config::rnd_cut},
    {"rnd res", ParamKind::Plain, &Config::rnd_res},
    {"rnd vol", ParamKind::Plain, &Config::rnd_vol},
    {"rnd pan", ParamKind::Plain, &Config::rnd_pan},
};

template <class F>
std::string joined_zones(const Config& c, F field) {
    // Line breaks go between entries and not after the last, and a zone with an empty text still
    // gets its line, so lines and zones match by position.
    std::string out;
    for (std::size_t i = 0; i < c.zones.size(); ++i) {
        if (i) out += '\n';
        out += field(c.zones[i]);
    }
    return out;
}

}  // namespace

std::vector<Param> Sampler::params() const {
    std::vector<Param> out;
    out.reserve(std::size(kSamplerParams));
    for (const SamplerParamRow& row : kSamplerParams) {
        float v = 0;
        switch (row.kind) {
            case ParamKind::Plain: v = config_.*row.member; break;
            // Shows -12 to 12 semitones as 0..1, so 0 reads 0.5. A configuration may hold a wider
            // tune, which then reads as the nearest end.
            case ParamKind::Tune: v = std::clamp(config_.tune / 24.0f + 0.5f, 0.0f, 1.0f); break;
            // Shows -24 to 12 dB as 0..1, so 0 dB reads two thirds.
            case ParamKind::Gain: v = std::clamp((config_.gain + 24.0f) / 36.0f, 0.0f, 1.0f); break;
            case ParamKind::Bend: v = bend_; break;
            case ParamKind::BendRange: v = bend_range_; break;
        }
        out.push_back({row.name, v});
    }
    return out;
}

void Sampler::set_param(std::string_view name, float value) {
    // A value that is not a number would pass through the clamp and settle in the configuration,
    // so it is dropped. A name not in the table is ignored as well.
    if (std::isnan(value)) return;
    const float v = std::clamp(value, 0.0f, 1.0f);
    for (const SamplerParamRow& row : kSamplerParams) {
        if (row.name != name) continue;
        switch (row.kind) {
            case ParamKind::Plain: config_.*row.member = v; break;
            // Undoes the scaling in `params`: 0.5 gives no detuning and 1 gives 12 semitones up.
            case ParamKind::Tune: config_.tune = (v - 0.5f) * 24.0f; break;
            case ParamKind::Gain: config_.gain = 36.0f * v - 24.0f; break;
            case ParamKind::Bend: bend_ = v; break;
            case ParamKind::BendRange: bend_range_ = v; break;
        }
        return;
    }
}

std::unique_ptr<Instrument> Sampler::at_rest(float rate) const {
    auto fresh = std::make_unique<Sampler>(rate);
    fresh->set_config(config(), samples());
    fresh->set_error(query("error"));
    // The bend and its range live outside the configuration and are carried over by name. The
    // other parameters came along with the configuration, and setting them from their clamped
    // readings could narrow them.
    for (const Param& p : params())
        if (p.name == "bend" || p.name == "bend range") fresh->set_param(p.name, p.value);
    return fresh;
}

void Sampler::load_params(std::span<const SavedParam> saved) {
    const std::vector<Param> now = params();
    for (const SavedParam& p : saved) {
        // Values equal to the current reading are left alone. A tune of 30 semitones reads as 1,
        // and writing that 1 back would turn it into 12.
        const auto same = std::ranges::find(now, std::string_view(p.name), &Param::name);
        if (same == now.end() || same->value != p.value) set_param(p.name, p.value);
    }
}

std::string Sampler::query(std::string_view name) const {
    if (name == "config") return sampler_config_to_json(config_);
    if (name == "names") return joined_zones(config_, [](const Zone& z) { return z.name; });
    if (name == "files") return joined_zones(config_, [](const Zone& z) { return z.file; });
    if (name == "error") return error_;
    return {};
}

std::size_t sampler_line_zones(const Config& config) {
    return static_cast<std::size_t>(
        std::ranges::count_if(config.zones, [](const Zone& z) { return insert_has_lines(z.fx); }));
}

std::string sampler_zones_text() {
    return fmt::format("more than {} zones", Sampler::kMaxZones);
}

std::string sampler_line_zones_text() {
    return fmt::format("more than {} zones with echo or reverb", Sampler::kMaxDelayZones);
}

// Refuses a text that cannot be parsed or goes over a limit, all before a file is loaded. A file
// that fails to load does not stop the build: its zone stays silent and the message is kept with
// the sampler.
Result<std::unique_ptr<Sampler>> sampler_from_config(std::string_view text,
                                                     const std::optional<std::string>& base,
                                                     float rate, const SampleLoader& loader) {
    auto config = sampler_config_from_json(text);
    if (!config) return fail(fmt::format("sampler config: {}", config.error()));
    // A zone's echo and reverb lines take some 300 KB a zone at 48 kHz from a few bytes of text.
    if (config->zones.size() > Sampler::kMaxZones)
        return fail(fmt::format("sampler config: {}", sampler_zones_text()));
    if (sampler_line_zones(*config) > Sampler::kMaxDelayZones)
        return fail(fmt::format("sampler config: {}", sampler_line_zones_text()));
    const std::size_t longest =
        std::max({config->env.size(), config->pan_env.pts.size(), config->pitch_env.pts.size(),
                  config->filter_env.pts.size()});
    if (longest > Sampler::kMaxEnvPoints)
        return fail(fmt::format("sampler config: an envelope of more than {} points",
                                Sampler::kMaxEnvPoints));
    // The joined paths are stored in the configuration the sampler keeps, so its queries name the
    // files that were really asked for.
    for (Zone& z : config->zones) z.file = zone_file_path(z.file, base);
    auto sampler = std::make_unique<Sampler>(rate);
    std::vector<std::shared_ptr<const SampleData>> slots(config->zones.size());
    std::string error;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Zone& z = config->zones[i];
        // A zone without a file keeps its null slot, so notes start no voice for it, and this is
        // not reported as an error.
        if (z.file.empty()) continue;
        auto loaded = loader(z.file);
        // A loader may succeed and still hand back a null pointer; treating that as a failure
        // keeps the frame count below from reading through it.
        if (loaded && !*loaded) loaded = fail("no samples");
        if (!loaded) {
            // Each failure overwrites the one before, so with several bad files the last one is
            // reported.
            error = fmt::format("{}: {}", z.file, loaded.error());
            continue;
        }
        slots[i] = std::move(*loaded);
        const std::size_t frames = slots[i]->frames();
        // A loop end of 0 or past the file becomes the frame count, so a file of 1000 frames gets
        // 1000. The count is capped because the field has 32 bits; `render_block` would otherwise
        // drop a loop that ends past the sample.
        if (z.loop_end == 0 || z.loop_end > frames)
            z.loop_end = static_cast<std::uint32_t>(std::min<std::size_t>(frames, UINT32_MAX));
    }
    sampler->set_config(std::move(*config), std::move(slots));
    sampler->set_error(std::move(error));
    return sampler;
}

}  // namespace zunt::daw::dsp
