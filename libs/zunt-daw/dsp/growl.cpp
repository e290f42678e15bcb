// The growl's notes, parameters and per-sample render.
#include "growl.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "zunt/common/numbers.hpp"

namespace zunt::daw::dsp {

namespace {

// Oscillator B's frequency as a multiple of the note's.
constexpr float kBRatios[8] = {0.5f, 1, 1.5f, 2, 3, 4, 5, 7};
// Cents added to the second and third oscillators for each stack choice; the first oscillator
// stays on the note.
constexpr float kStackIntervals[5][2] = {
    {0, 0}, {700, 1200}, {1200, -1200}, {300, 700}, {400, 700}};
// Beats a lane takes to run through its 16 steps: at 4, a step lasts a quarter of a beat.
constexpr double kLaneBeats[6] = {0.5, 1, 2, 4, 8, 16};
// Talk steps per beat.
constexpr double kTalkSpeeds[5] = {0.5, 1, 2, 4, 8};
// Depth magnitudes of steps 1..4, per destination p w f c q v d a n r.
constexpr float kDepths[kGrowlDests][4] = {
    {50, 300, 1200, 2400},  {0.1f, 0.25f, 0.5f, 1}, {0.1f, 0.25f, 0.5f, 1}, {600, 1500, 3000, 6000},
    {1.6f, 4, 8, 16},       {0.1f, 0.25f, 0.5f, 1}, {3, 7.5f, 15, 30},      {0.1f, 0.25f, 0.5f, 1},
    {0.1f, 0.25f, 0.5f, 1}, {240, 600, 1200, 2400}};

// The order has to match the rows of `kDepths` and the order of the amounts within a source's
// group of ten parameters. DP, DC and DR are sums in cents.
enum Dest : std::size_t { DP, DW, DF, DC, DQ, DV, DD, DA, DN, DR };

// Rounding half away from zero as an index no larger than `top` (negative and NaN give 0).
std::size_t pick(float x, std::size_t top) {
    // A parameter times 3 selects one of four choices: 0.5 makes 1.5, which rounds to 2.
    const float r = std::round(x);
    return r > 0 ? std::min(static_cast<std::size_t>(r), top) : 0;
}

GrowlSvfCoefs svf_coefs(float fc, float k, float rate) {
    GrowlSvfCoefs c;
    // The tangent places the cutoff exactly at fc, but it grows without limit towards half the
    // sample rate. Callers therefore keep fc at or below 0.45 of the rate.
    c.g = std::tan(kPi * fc / rate);
    c.k = k;
    c.h = 1.0f / (1.0f + c.g * (c.g + k));
    return c;
}

// One step of the state-variable filter; gives the band-pass and low-pass outputs.
inline void svf_step(GrowlSvf& s, const GrowlSvfCoefs& c, float x, float& bp, float& lp) {
    const float x3 = x - s.s2;
    bp = c.h * s.s1 + c.g * c.h * x3;
    lp = s.s2 + c.g * c.h * s.s1 + c.g * c.g * c.h * x3;
    // Both outputs are worked out from the old states, so the states may change only after them.
    s.s1 = 2 * bp - s.s1;
    s.s2 = 2 * lp - s.s2;
}

// Rounds off a jump of height 2 at phase 0 over one step dt on either side: -1 just after the
// wrap, rising to 1 just before it, and 0 elsewhere. A falling jump, as in the saw, subtracts it;
// a rising one adds it.
float poly_blep(float t, float dt) {
    if (dt == 0) return 0;
    if (t < dt) {
        const float x = t / dt;
        return 2 * x - x * x - 1;
    }
    if (t > 1 - dt) {
        const float x = (t - 1) / dt;
        return x * x + 2 * x + 1;
    }
    return 0;
}

// Also works for a phase that runs backwards under FM: -0.25 becomes 0.75.
inline float wrap01(float p) {
    return p - std::floor(p);
}

// Mode 0 is scaled to give 1 at x = 1. Mode 1 folds back once x passes about 3.43, where the sine
// peaks. Mode 2 clips beyond 0.25.
float shape(std::size_t mode, float x) {
    switch (mode) {
        case 0: return std::tanh(2.5f * x) / 0.9866143f;
        case 1: return std::sin(x * 10.995575f / 24.0f);
        default: return std::clamp(4 * x, -1.0f, 1.0f);
    }
}

// Linear interpolation in a delay line at a fractional position (wrapping).
inline float read_line(const std::vector<float>& line, float position) {
    // The position must not be negative, so callers add the line's length first. The modulo covers
    // a position that rounds up to the length itself.
    const std::size_t n = line.size();
    const float fl = std::floor(position);
    const std::size_t j0 = static_cast<std::size_t>(fl) % n;
    const std::size_t j1 = (j0 + 1) % n;
    const float t = position - fl;
    return line[j0] + (line[j1] - line[j0]) * t;
}

// The caller works out the indices and the fraction once, since two waves are read at the same
// place.
inline float wave_at(const WaveCycle& w, std::size_t j0, std::size_t j1, float t) {
    return w[j0] + (w[j1] - w[j0]) * t;
}

// The square gives short times more of the range: 0.5 with scale 2 and base 0.002 makes 0.502 s.
// The floor keeps the result above zero, as callers divide by it.
float envelope_time(float x, float scale, float base, float floor) {
    return std::max(scale * x * x + base, floor);
}

// Attack is the level added per sample. Decay and release are the share of the remaining distance
// covered per sample, and sustain is a level.
struct EnvCoefs {
    float attack, decay, sustain, release;
};

// `a` is the index of the attack; decay, sustain and release must follow it directly. The -4 means
// that e^-4, about 2 % of the distance, is left once the set time has passed.
EnvCoefs env_coefs(const GrowlParams& p, std::size_t a, float rate) {
    return {1.0f / (rate * envelope_time(p[a], 2, 0.002f, 1e-4f)),
            1.0f - std::exp(-4.0f / (rate * envelope_time(p[a + 1], 3, 0.01f, 0.001f))), p[a + 2],
            1.0f - std::exp(-4.0f / (rate * envelope_time(p[a + 3], 3, 0.01f, 0.001f)))};
}

// Stages are 0 idle, 1 attack, 2 decay, 3 sustain and 4 release. The attack climbs from the
// present level, so a note started during a release does not jump to zero first.
void env_step(GrowlEnvelope& e, const EnvCoefs& c) {
    switch (e.stage) {
        case 1:
            e.level += c.attack;
            if (e.level >= 1) {
                e.level = 1;
                e.stage = 2;
            }
            break;
        case 2:
            e.level += (c.sustain - e.level) * c.decay;
            // An exponential approach never quite arrives, so close to the sustain level it is
            // snapped there.
            if (std::fabs(e.level - c.sustain) < 5e-4f) {
                e.level = c.sustain;
                e.stage = 3;
            }
            break;
        case 3: e.level = c.sustain; break;
        case 4:
            e.level -= e.level * c.release;
            // Reaching stage 0 is what lets `render` count silence and finally stop working.
            if (e.level < 1e-4f) {
                e.level = 0;
                e.stage = 0;
            }
            break;
        default: break;
    }
}

// A lane's output at its phase (beats): looping or one-shot, stepped, linear or cosine.
float lane_value(std::span<const float, 16> steps, double phase, double length, std::size_t interp,
                 bool loop) {
    if (loop) {
        // With a length of 4 beats, phase 5 gives 1.25, whose fraction 0.25 lands on step 4. The
        // phase itself is not wrapped, so it is divided in double.
        const double x = phase / length;
        const float P = 16.0f * static_cast<float>(x - std::floor(x));
        const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(P), 15);
        if (interp == 0) return steps[i];
        float t = P - static_cast<float>(i);
        if (interp == 2) t = (1 - std::cos(kPi * t)) / 2;
        // The last step glides back into the first, which keeps the loop free of a jump.
        return steps[i] + (steps[(i + 1) % 16] - steps[i]) * t;
    }
    // A one-shot lane stops at its end and stays on its last step.
    const float x = static_cast<float>(std::min(phase / length, 1.0));
    if (interp == 0) return steps[std::min<std::size_t>(static_cast<std::size_t>(16 * x), 15)];
    // Sixteen steps have 15 gaps between them: halfway through, q is 7.5, midway between steps 7
    // and 8. Limiting i to 14 keeps i + 1 in range, and at the end t is 1, which gives step 15.
    const float q = 15 * x;
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(q), 14);
    float t = q - static_cast<float>(i);
    if (interp == 2) t = (1 - std::cos(kPi * t)) / 2;
    return steps[i] + (steps[i + 1] - steps[i]) * t;
}

// Three band-pass filters tuned to the vowel position vp (0..4) times `shift`.
void formant_coefs(float vp, float shift, float k, float rate, std::array<GrowlSvfCoefs, 3>& c,
                   std::array<float, 3>& centres) {
    // At vp = 4 the index stays 3 and t becomes 1, so the fifth vowel is reached by interpolation
    // and no row beyond it is read.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(vp), 3);
    const float t = vp - static_cast<float>(i);
    for (std::size_t j = 0; j < 3; ++j) {
        const float f =
            (kGrowlVowels[i][j] + (kGrowlVowels[i + 1][j] - kGrowlVowels[i][j]) * t) * shift;
        // A shift can push a formant far up, so the centre is kept where the filter's tangent
        // stays finite.
        centres[j] = std::clamp(f, 40.0f, 0.45f * rate);
        c[j] = svf_coefs(centres[j], k, rate);
    }
}

float formant_run(std::array<GrowlSvf, 3>& s, const std::array<GrowlSvfCoefs, 3>& c, float x) {
    float bp[3], lp;
    for (std::size_t j = 0; j < 3; ++j) svf_step(s[j], c[j], x, bp[j], lp);
    // A band-pass peaks at 1 / k, so multiplying by k brings it to about 1 before the weights
    // count. The three filters share one k, so the first one's serves for the sum.
    return c[0].k * (1.6f * bp[0] + 1.1f * bp[1] + 0.7f * bp[2]);
}

}  // namespace

// The chorus lines hold 50 ms and the echo 1.4 s, with at least 8 samples so that the delay limits
// in `render` stay valid. `chorus_r_` takes its length from `chorus_l_`, which therefore has to be
// declared before it.
GrowlInstrument::GrowlInstrument(float rate)
    : p_(growl_default_params()),
      chorus_l_(std::max<std::size_t>(8, static_cast<std::size_t>(std::max(0.0f, 0.05f * rate))),
                0.0f),
      chorus_r_(chorus_l_.size(), 0.0f),
      echo_(std::max<std::size_t>(8, static_cast<std::size_t>(std::max(0.0f, 1.4f * rate))), 0.0f),
      reverb_(reverb_new(rate)),
      rate_(rate) {
    reverb_.wet = 1.0f;
    reverb_.feedback = 0.8984f;
    reverb_.damping = 0.35f;
    (void)growl_wave(0, false, 0);
    (void)growl_presets();
}

// An amount of 0.5 means no modulation, and the range on either side has four steps: 0.75 gives
// 0.75 * 8 - 4 = 2, the second magnitude, and 0 gives the fourth one negated.
void GrowlInstrument::refresh_mod_depths() {
    for (std::size_t s = 0; s < kGrowlSources; ++s)
        for (std::size_t d = 0; d < kGrowlDests; ++d) {
            const float amount = p_[Gp::Amounts + 10 * s + d];
            // NaN would pass through the clamp, and its conversion to int is undefined.
            const float r = std::isnan(amount) ? 0.0f : std::round(amount * 8 - 4);
            const int step = static_cast<int>(std::clamp(r, -4.0f, 4.0f));
            depth_[s][d] = step == 0 ? 0.0f
                                     : (step > 0 ? 1.0f : -1.0f) *
                                           kDepths[d][static_cast<std::size_t>(std::abs(step)) - 1];
        }
    dirty_ = false;
}

// Closes the gap in place and keeps the order of pressing, which `note_off` needs to find the
// latest key still down.
void GrowlInstrument::remove_key(std::uint8_t key) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < held_count_; ++i)
        if (held_[i].key != key) held_[out++] = held_[i];
    held_count_ = out;
}

// An idle envelope is left idle; a sounding one falls from whatever level it has.
void GrowlInstrument::release() {
    gate_ = false;
    if (amp_.stage != 0) amp_.stage = 4;
    if (fenv_.stage != 0) fenv_.stage = 4;
}

void GrowlInstrument::note_on(std::uint8_t key, float velocity) {
    // Removing the key first moves a repeated one to the end of the list, so it is not held twice.
    // With the list full, a new key still sounds but is not remembered.
    remove_key(key);
    if (held_count_ < held_.size()) held_[held_count_++] = {key, velocity};
    target_ = key;
    velocity_ = std::isnan(velocity) ? 0.0f : std::clamp(velocity, 0.0f, 1.0f);
    // While a note is sounding, a new key changes just the pitch target and the velocity. The
    // pitch glides there, and envelopes and phases carry on.
    if (gate_) return;
    pitch_ = key;
    amp_.stage = 1;
    fenv_.stage = 1;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t base = Gp::Lanes + 20 * k;
        // One-shot lanes restart with the note, and so do looping ones with their trigger switch
        // on. Other loops keep running across notes.
        if (!(p_[base + LaneEntry::Loop] > 0.5f) || p_[base + LaneEntry::Trig] > 0.5f)
            lane_phase_[k] = 0;
    }
    talk_phase_ = 0;
    master_phase_ = 0;
    gate_ = true;
}

// The instrument has a single voice without per-note pan or the other extras, so these values are
// ignored.
void GrowlInstrument::note_on_pan(std::uint8_t key, float velocity, float, float, float) {
    note_on(key, velocity);
}

void GrowlInstrument::note_on_full(std::uint8_t key, std::string_view, float velocity, float, float,
                                   float, float) {
    note_on(key, velocity);
}

void GrowlInstrument::note_off(std::uint8_t key) {
    remove_key(key);
    if (held_count_ > 0) {
        // The latest key still held takes over. With 60 held and 64 pressed after it, letting go
        // of 64 glides back to 60.
        target_ = held_[held_count_ - 1].key;
        velocity_ = std::clamp(held_[held_count_ - 1].velocity, 0.0f, 1.0f);
        return;
    }
    // With hold on, the gate stays open after the last key, so the note sounds on and the next key
    // glides from it. `all_notes_off` or switching hold off ends it.
    if (p_[Gp::Hold] >= 0.5f) return;
    release();
}

void GrowlInstrument::all_notes_off() {
    held_count_ = 0;
    release();
}

std::vector<Param> GrowlInstrument::params() const {
    const auto names = growl_param_names();
    std::vector<Param> out(Gp::Count);
    for (std::size_t i = 0; i < Gp::Count; ++i) out[i] = {names[i], p_[i]};
    return out;
}

void GrowlInstrument::set_param(std::string_view name, float value) {
    // Infinities and NaN are refused here, since a clamp would let NaN through into the
    // parameters.
    if (!std::isfinite(value)) return;
    const std::size_t i = growl_param_index(name);
    if (i >= Gp::Count) return;
    p_[i] = std::clamp(value, 0.0f, 1.0f);
    // The depth table is rebuilt by the next `render`, so a run of amount changes costs one
    // rebuild.
    if (i >= Gp::Amounts && i < Gp::Talk) dirty_ = true;
    // Switching hold off ends a note that no key is holding any more.
    if (i == Gp::Hold && p_[i] < 0.5f && gate_ && held_count_ == 0) release();
}

std::optional<float> GrowlInstrument::get_param(std::string_view name) const {
    const std::size_t i = growl_param_index(name);
    if (i >= Gp::Count) return std::nullopt;
    return p_[i];
}

std::span<const std::string_view> GrowlInstrument::preset_names() const {
    return growl_preset_names();
}

void GrowlInstrument::load_preset(std::string_view name) {
    // An unknown name leaves the current patch as it is.
    for (const PatchPreset& preset : growl_presets())
        if (preset.name == name) {
            load_params(preset.pairs);
            return;
        }
}

std::vector<float> GrowlInstrument::curve(std::string_view name, std::size_t points) const {
    if (name == "filter") return growl_filter_curve(p_, points);
    if (name == "wave") return growl_wave_curve(p_, points);
    return {};
}

// Leaves out much of what `load_params` restores by starting from the defaults. Steps are compared
// with 0 and amounts with 0.5, so these have to stay their defaults, or a skipped value would come
// back changed.
std::vector<SavedParam> GrowlInstrument::save_params() const {
    const auto names = growl_param_names();
    const GrowlParams& def = growl_default_params();
    std::vector<SavedParam> out;
    const auto keep = [&](std::size_t i) { out.push_back({std::string(names[i]), p_[i]}); };
    for (std::size_t i = 0; i < Gp::Lanes; ++i) keep(i);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t base = Gp::Lanes + 20 * k;
        for (std::size_t j = 0; j < LaneEntry::Steps; ++j) keep(base + j);
        const std::size_t first = base + LaneEntry::Steps;
        // One non-zero step saves all 16 of the lane; an all-zero lane saves none.
        if (std::any_of(p_.begin() + static_cast<std::ptrdiff_t>(first),
                        p_.begin() + static_cast<std::ptrdiff_t>(first + 16),
                        [](float v) { return v != 0.0f; }))
            for (std::size_t j = 0; j < 16; ++j) keep(first + j);
    }
    // A difference below 0.001 from 0.5 still rounds to modulation step 0, so dropping it changes
    // no depth.
    for (std::size_t i = Gp::Amounts; i < Gp::Talk; ++i)
        if (std::fabs(p_[i] - 0.5f) >= 0.001f) keep(i);
    for (std::size_t i = Gp::Talk; i < Gp::Count; ++i)
        if (std::fabs(p_[i] - def[i]) >= 0.001f) keep(i);
    return out;
}

void GrowlInstrument::load_params(std::span<const SavedParam> saved) {
    p_ = growl_default_params();
    // Going through `set_param` drops unknown names and non-finite values and limits the rest to
    // 0..1.
    for (const SavedParam& s : saved) set_param(s.name, s.value);
    // The defaults were written past `set_param`, so the depth table has to be marked stale by
    // hand.
    dirty_ = true;
    // Keeps the old patch's echoes from sounding on in the new one.
    std::fill(echo_.begin(), echo_.end(), 0.0f);
    lane_phase_.fill(0);
}

// Adds the instrument to `stereo` rather than overwriting it. Each frame runs modulation,
// oscillators, filters and shaper, then chorus, echo and limiter into `dry_`; the reverb follows
// once for the whole block. Phases, filter states and delay lines carry over between calls.
void GrowlInstrument::render(std::span<float> stereo) {
    if (dirty_) refresh_mod_depths();
    const std::size_t frames = stereo.size() / 2;
    if (frames == 0) return;
    // Six seconds is far longer than the widest gap between echoes, 0.75 s at 60 bpm, so a pause
    // between repeats does not stop the tail early.
    if (amp_.stage == 0 && static_cast<float>(silent_) > 6 * rate_) return;

    const GrowlParams& p = p_;
    const float fs = rate_;
    // Per-call values.
    const float glid = p[Gp::Glid];
    // The share of the remaining distance covered per sample, for a time constant from 5 ms to 355
    // ms.
    const float glide = 1 - std::exp(-1 / (fs * (glid * glid * 0.35f + 0.005f)));
    const EnvCoefs amp_c = env_coefs(p, Gp::AmpA, fs);
    const EnvCoefs fenv_c = env_coefs(p, Gp::EnvA, fs);
    // Up to 200 cents either way, with 0.5 as the centre.
    const float bend = (p[Gp::Bend] - 0.5f) * 400;
    const std::size_t table = pick(p[Gp::Table] * 3, 3);
    const std::size_t stack = pick(p[Gp::Stack] * 4, 4);
    const std::size_t b_wave = pick(p[Gp::BWave] * 3, 3);
    const float b_ratio = kBRatios[pick(p[Gp::BRat] * 7, 7)];
    const std::size_t mode = pick(p[Gp::Ftype] * 4, 4);
    const std::size_t shaper = pick(p[Gp::Shaper] * 2, 2);
    const double bpm = 60.0 + 140.0 * static_cast<double>(p[Gp::Tempo]);
    // Beats per sample, the unit in which lane and talk phases advance.
    const double bps = bpm / 60.0 / static_cast<double>(fs);
    const float echo_len = static_cast<float>(echo_.size());
    // Three quarters of a beat: 0.375 s at 120 bpm. The limit keeps the read position inside the
    // line.
    const float d_e =
        std::max(1.0f, std::min(0.75f * 60 / static_cast<float>(bpm) * fs, echo_len - 4));
    const float g_out = p[Gp::Out] * p[Gp::Out] * 0.9f;
    const GrowlSvfCoefs tone_c = svf_coefs(std::min(0.45f * fs, 11000.0f), 1.4144272f, fs);
    const float chorus_1 = 0.011f * fs, chorus_2 = 0.019f * fs, chorus_depth = 0.0007f * fs;
    const float detn = p[Gp::Detn];
    // Detune moves the three oscillators by -40, 40 and 14 cents at full setting, on top of the
    // stack's intervals.
    const float ratio[3] = {std::exp2(-40 * detn / 1200),
                            std::exp2((40 * detn + kStackIntervals[stack][0]) / 1200),
                            std::exp2((14 * detn + kStackIntervals[stack][1]) / 1200)};
    double lane_len[4];
    std::size_t lane_int[4];
    bool lane_loop[4];
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t base = Gp::Lanes + 20 * k;
        lane_len[k] = kLaneBeats[pick(p[base + LaneEntry::Len] * 5, 5)];
        lane_int[k] = pick(p[base + LaneEntry::Int] * 2, 2);
        lane_loop[k] = p[base + LaneEntry::Loop] > 0.5f;
    }
    const bool talking = p[Gp::Talk] > 0.002f;
    // Between 1 and 16 steps, so the remainder below never divides by zero.
    const std::size_t talk_n = pick(p[Gp::TLen] * 15, 15) + 1;
    const double talk_speed = kTalkSpeeds[pick(p[Gp::TRate] * 4, 4)] * bps;
    const float tg = p[Gp::TGlid];
    const float talk_coef = 1 - std::exp(-1 / (fs * (tg * tg * 0.15f + 0.002f)));
    const float talk_shift = std::exp2((p[Gp::TSh] - 0.5f) * 2);
    const float talk_k = 1 / (4 + 14 * p[Gp::TRes]);
    const float sync_on = p[Gp::Sync] > 0.005f;

    // The three buffers grow together, so one size check stands for all. They never shrink, so
    // allocation ends once the largest block has been seen.
    if (send_.size() < stereo.size()) {
        send_.resize(stereo.size(), 0.0f);
        dry_.resize(stereo.size(), 0.0f);
        send_copy_.resize(stereo.size(), 0.0f);
    }
    // Taken before the loop so that a block in which the release ends is still worked through to
    // its last frame.
    const bool amp_was_active = amp_.stage != 0;
    const std::size_t chorus_n = chorus_l_.size();
    const std::size_t echo_n = echo_.size();
    // Positions are never negative, so -1 makes the first frame work out the crossfade. The
    // impossible note number below does the same for the frequency.
    float wa = 1, wb = 0, last_position = -1;
    // Values kept while their inputs hold still (a settled glide, a stepped lane).
    float rate_cents = 0, last_note = -1e9f, f = 0;
    double rate_factor = 1;
    const bool b_heard = p[Gp::BLvl] > 0;

    for (std::size_t frame = 0; frame < frames; ++frame) {
        // Modulation sources.
        if (sums_[DR] != rate_cents) {  // the rate sum mostly steps: its power is kept
            rate_cents = sums_[DR];
            rate_factor = std::exp2(static_cast<double>(rate_cents) / 1200.0);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // The first lane's rate can be modulated. Its factor comes from the previous frame's
            // sums, because the lane is itself an input to this frame's.
            lane_phase_[k] += k == 0 ? bps * rate_factor : bps;
            const std::span<const float, 16> steps(p.data() + Gp::Lanes + 20 * k + LaneEntry::Steps,
                                                   16);
            lane_out_[k] =
                lane_value(steps, lane_phase_[k], lane_len[k], lane_int[k], lane_loop[k]);
        }
        if (talking) {
            talk_phase_ += talk_speed;
            // The phase counts steps, so its whole part modulo the pattern length is the current
            // step.
            const std::size_t index = static_cast<std::size_t>(
                std::fmod(std::floor(talk_phase_), static_cast<double>(talk_n)));
            talk_value_ +=
                (p[Gp::TSteps + std::min<std::size_t>(index, 15)] - talk_value_) * talk_coef;
        }
        env_step(fenv_, fenv_c);
        env_step(amp_, amp_c);
        pitch_ += (target_ - pitch_) * glide;
        // The order has to match the source groups in the amount parameters.
        const float src[kGrowlSources] = {lane_out_[0], lane_out_[1], lane_out_[2], lane_out_[3],
                                          fenv_.level,  velocity_,    p[Gp::Whl]};
        for (std::size_t d = 0; d < kGrowlDests; ++d) {
            float sum = 0;
            for (std::size_t s = 0; s < kGrowlSources; ++s) sum += src[s] * depth_[s][d];
            sums_[d] = sum;
        }

        float left = 0, right = 0;
        if (amp_was_active || amp_.level > 0) {
            // Cents become semitones; note 69 is 440 Hz, so 81 gives 880.
            const float note = pitch_ + (sums_[DP] + bend) / 100;
            if (note != last_note) {
                last_note = note;
                f = 440 * std::exp2((note - 69) / 12);
            }
            // Oscillator B.
            const float b_step = f * b_ratio / fs;
            b_phase_ = wrap01(b_phase_ + b_step);
            const float dt = std::fabs(b_step);
            // Modulation may pull the amount below zero, which would turn the FM upside down.
            const float fm = std::max(0.0f, p[Gp::BFm] + sums_[DF]);
            float b = 0;
            // Oscillator B's wave is only worked out when it is heard or modulates.
            if (b_heard || fm > 0) switch (b_wave) {
                    case 0: b = std::sin(2 * kPi * b_phase_); break;
                    case 1: b = 4 * std::fabs(b_phase_ - std::floor(b_phase_ + 0.5f)) - 1; break;
                    case 2: b = 2 * b_phase_ - 1 - poly_blep(b_phase_, dt); break;
                    default:
                        b = (b_phase_ < 0.5f ? 1.0f : -1.0f) + poly_blep(b_phase_, dt) -
                            poly_blep(wrap01(b_phase_ + 0.5f), dt);
                        break;
                }
            // Position and FM.
            const float position = std::max(0.0f, p[Gp::Pos] + sums_[DW]);
            if (position != last_position) {
                // An equal-power crossfade: the squares of the two weights add up to 1, and
                // halfway both are about 0.707.
                const float angle = position > 1 ? kPi / 2 : position * kPi / 2;
                wa = std::cos(angle);
                wb = std::sin(angle);
                last_position = position;
            }
            // A deviation in Hz, up to six times B's frequency, added alike to the three
            // oscillators.
            const float fm_term = f * b_ratio * (fm > 1 ? 6.0f : 6 * fm) * b;
            // Sync.
            float ratio_s = 1;
            // Hard sync: the oscillators run up to 9 times faster than the note and restart
            // whenever a master phase at the note's frequency wraps. A sync of 0.5 without lane
            // modulation gives 1 + 7 * 0.5 = 4.5.
            if (sync_on)
                ratio_s =
                    std::clamp(1 + 7 * (p[Gp::Sync] + p[Gp::SMod] * lane_out_[2]), 1.0f, 9.0f);
            if (ratio_s > 1.0001f) {
                master_phase_ += f / fs;
                if (master_phase_ >= 1) {
                    master_phase_ -= std::floor(master_phase_);
                    osc_phase_ = {0, 0, 0};
                }
            }
            const float f_s = ratio_s * f;
            // How many multiples of the frequency fit below 0.45 of the rate decides the wave's
            // level: at 48 kHz, 440 Hz fits 49 and takes level 0, 1000 Hz fits 21 and takes level
            // 1.
            const float fit = std::floor(0.45f * fs / std::max(f_s, 10.0f));
            const std::size_t level = fit > 31   ? 0
                                      : fit > 15 ? 1
                                      : fit > 7  ? 2
                                      : fit > 3  ? 3
                                      : fit >= 2 ? 4
                                                 : 5;
            const WaveCycle& A = growl_wave(table, false, level);
            const WaveCycle& B = growl_wave(table, true, level);
            float osc_sum = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                osc_phase_[k] = wrap01(osc_phase_[k] + (ratio[k] * f_s + fm_term) / fs);
                const float pk = osc_phase_[k] * static_cast<float>(kWaveSize);
                const float fl = std::floor(pk);
                // The mask needs a power-of-two table. It also brings a phase that rounding has
                // pushed to exactly 1 back to index 0.
                const std::size_t j0 = static_cast<std::size_t>(fl) & (kWaveSize - 1);
                const std::size_t j1 = (j0 + 1) & (kWaveSize - 1);
                const float t = pk - fl;
                osc_sum += wa * wave_at(A, j0, j1, t) + wb * wave_at(B, j0, j1, t);
            }
            // Noise and mix.
            noise_ ^= noise_ << 13;
            noise_ ^= noise_ >> 17;
            noise_ ^= noise_ << 5;
            const float noise = static_cast<float>(noise_) * 0x1p-32f * 2 - 1;
            const float s = noise * p[Gp::Nois] * 0.5f + b * p[Gp::BLvl] * 0.36f + 0.5f * osc_sum;
            // Main filter.
            const bool refresh = frame % 4 == 0;
            float y;
            if (mode < 4) {
                if (refresh) {
                    // Exponential in the parameter, as pitch is heard: 0.5 gives 30 * 2^4.6, about
                    // 728 Hz.
                    const float fc = std::clamp(
                        30 * std::exp2(9.2f * p[Gp::Cut] + sums_[DC] / 1200), 20.0f, 0.45f * fs);
                    const float q = std::max(0.3f, 0.5f + 18 * p[Gp::Res] * p[Gp::Res] + sums_[DQ]);
                    main_c_ = svf_coefs(fc, 1 / q, fs);
                }
                float bp, lp;
                svf_step(main_, main_c_, s, bp, lp);
                // Low-pass, band-pass, high-pass and notch, the last two made by taking filter
                // outputs away from the input.
                switch (mode) {
                    case 0: y = lp; break;
                    case 1: y = main_c_.k * bp; break;
                    case 2: y = s - main_c_.k * bp - lp; break;
                    default: y = s - main_c_.k * bp; break;
                }
            } else {
                if (refresh) {
                    const float vp = std::clamp(p[Gp::Vow] + sums_[DV], 0.0f, 1.0f) * 4;
                    // In vowel mode the cutoff shifts the formants instead, by up to an octave
                    // either way around 0.5.
                    const float shift = std::exp2(((p[Gp::Cut] - 0.5f) * 2400 + sums_[DC]) / 1200);
                    formant_coefs(vp, shift, 1 / (12 * p[Gp::Res] + 5), fs, vowel_c_, vowel_f_);
                }
                y = formant_run(vowel_, vowel_c_, s);
            }
            // Talk filter.
            if (talking) {
                if (refresh) {
                    std::array<float, 3> centres;
                    formant_coefs(std::clamp(talk_value_, 0.0f, 1.0f) * 4, talk_shift, talk_k, fs,
                                  talk_c_, centres);
                }
                const float talk = p[Gp::Talk];
                // Fed with the main filter's output, so the two work in series, and blended in by
                // the talk amount.
                y = y * (1 - talk) + formant_run(talk_, talk_c_, y) * talk * 1.8f;
            }
            // Drive and shaper, evaluated at the sample and the midpoint, then smoothed.
            const float u = y * (std::max(0.0f, p[Gp::Drv] * 30 + sums_[DD]) + 1);
            const float z_u = 0.4f * shape(shaper, u);
            const float z_m = 0.4f * shape(shaper, (u_prev_ + u) / 2);
            const float smooth = 0.25f * z_prev_ + 0.5f * z_m + 0.25f * z_u;
            // Kept in members so that the midpoint and the smoothing reach across block borders.
            u_prev_ = u;
            z_prev_ = z_u;
            float bp, tone;
            svf_step(tone_, tone_c, smooth, bp, tone);
            // A sine one octave down, added after the filters and the shaper, so it takes no
            // colour from them.
            sub_phase_ = wrap01(sub_phase_ + 0.5f * f / fs);
            const float sub = std::sin(2 * kPi * sub_phase_) * p[Gp::Sub] * 0.8f;
            const float v_out = (0.3f + 0.7f * velocity_) * amp_.level *
                                std::clamp(1 + sums_[DA], 0.0f, 2.0f) * (tone + sub);
            if (sums_[DN] == 0) {
                left = right = v_out;
            } else {
                // At the centre cos and sin are both 1 / sqrt(2), so the factor sqrt(2) gives 1
                // and joins up with the unpanned branch.
                const float angle = (std::clamp(sums_[DN], -1.0f, 1.0f) + 1) * kPi / 4;
                left = std::cos(angle) * v_out * std::numbers::sqrt2_v<float>;
                right = std::sin(angle) * v_out * std::numbers::sqrt2_v<float>;
            }
        }

        // Chorus.
        const float mono = (left + right) * 0.5f;
        chorus_l_[chorus_w_] = mono;
        chorus_r_[chorus_w_] = mono;
        chorus_w_ = (chorus_w_ + 1) % chorus_n;
        chorus_clock_ += 1 / fs;
        const float top = static_cast<float>(chorus_n) - 2;
        // The sample just written lies 1 behind the moved write index. A shorter delay would blend
        // it with the oldest one in the line.
        const float d1 =
            std::clamp(chorus_1 + chorus_depth * std::sin(1.9477875f * chorus_clock_), 1.0f, top);
        const float d2 = std::clamp(
            chorus_2 + chorus_depth * std::sin(1.4451327f * chorus_clock_ + 1.3f), 1.0f, top);
        float r1 = static_cast<float>(chorus_w_) - d1;
        if (r1 < 0) r1 += static_cast<float>(chorus_n);
        float r2 = static_cast<float>(chorus_w_) - d2;
        if (r2 < 0) r2 += static_cast<float>(chorus_n);
        const float tap1 = read_line(chorus_l_, r1);
        const float tap2 = read_line(chorus_r_, r2);
        // Echo.
        float re = static_cast<float>(echo_w_) - std::min(echo_len - 2, d_e);
        if (re < 0) re += echo_len;
        const float e = read_line(echo_, re);
        // A low-pass inside the feedback loop: repeats get duller, and at 0.42 of the one before
        // they die away.
        echo_lp_ += (e - echo_lp_) * 0.32f;
        echo_[echo_w_] = echo_lp_ * 0.42f + mono * p[Gp::Dely] * 0.7f;
        echo_w_ = (echo_w_ + 1) % echo_n;
        // Sum, send, limiter.
        const float wide = p[Gp::Wide] * 0.7f;
        const float L = left + tap1 * wide + e;
        const float R = right + tap2 * wide + e;
        send_[2 * frame] = p[Gp::Verb] * L * 0.9f;
        send_[2 * frame + 1] = p[Gp::Verb] * R * 0.9f;
        // One peak for both channels gives them the same gain, so limiting does not shift the
        // stereo image.
        const float peak = std::max(std::fabs(L), std::fabs(R));
        const float target = peak > 0.95f ? 0.95f / peak : 1.0f;
        // Drops at once, so the output before `g_out` never passes 0.95: a peak of 1.9 gives 0.5.
        // It recovers by 0.08 % of the distance per sample, a time constant of 1250 samples.
        limiter_ = target < limiter_ ? target : limiter_ + (1 - limiter_) * 8e-4f;
        dry_[2 * frame] = L * limiter_ * g_out;
        dry_[2 * frame + 1] = R * limiter_ * g_out;
    }

    const std::size_t n = 2 * frames;
    float added = 0;
    if (p[Gp::Verb] > 0.001f) {
        // The reverb works in place, so the input is kept to be subtracted from its result,
        // leaving what the reverb added.
        std::copy_n(send_.begin(), n, send_copy_.begin());
        reverb_process(reverb_, std::span<float>(send_.data(), n));
        // The limiter's value at the end of the block serves for the whole block's reverb.
        const float wet_gain = g_out * limiter_;
        for (std::size_t i = 0; i < n; ++i) {
            const float v = dry_[i] + (send_[i] - send_copy_[i]) * wet_gain;
            stereo[i] += v;
            added += std::fabs(v);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            stereo[i] += dry_[i];
            added += std::fabs(dry_[i]);
        }
    }
    if (added < 1e-5f && amp_.stage == 0) {
        // Added up in 64 bits and capped, because a 32-bit count that wrapped to zero would wake
        // the silent instrument.
        const std::uint64_t total = static_cast<std::uint64_t>(silent_) + frames;
        silent_ = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    } else {
        silent_ = 0;
    }
}

}  // namespace zunt::daw::dsp
