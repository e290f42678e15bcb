// The music engine's state changes: the voice pool, patches, notes and the clip player.
#include "zunt/music/music_engine.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/music/note_names.hpp"

namespace zunt::music {

// The free list is a stack, filled in reverse so that slot 0 is on top and is handed out first.
VoiceList::VoiceList() : pool_(std::make_unique<SynthVoice[]>(kMaxVoices)) {
    for (std::size_t i = 0; i < kMaxVoices; ++i)
        free_[i] = static_cast<std::uint8_t>(kMaxVoices - 1 - i);
    free_count_ = kMaxVoices;
}

// Puts a freshly reset voice at the end of the order, as the newest. The caller must make sure a
// slot is free, since the count goes down before it is used as an index.
SynthVoice& VoiceList::append() noexcept {
    const std::uint8_t slot = free_[--free_count_];
    order_[count_++] = slot;
    pool_[slot] = SynthVoice{};
    return pool_[slot];
}

// Only slot numbers move here; the voices themselves stay where they are in the pool.
void VoiceList::remove_oldest() noexcept {
    if (count_ == 0) return;
    free_[free_count_++] = order_[0];
    std::copy(order_.begin() + 1, order_.begin() + static_cast<std::ptrdiff_t>(count_),
              order_.begin());
    --count_;
}

// Compacts the order in place and keeps it oldest first. The write index cannot pass the read
// index, so no entry is overwritten before it is read.
void VoiceList::remove_inactive() noexcept {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (pool_[order_[i]].active) order_[kept++] = order_[i];
        else free_[free_count_++] = order_[i];
    }
    count_ = kept;
}

MusicEngine music_engine_new(std::uint32_t rate) {
    MusicEngine e;
    // At least 1, because note_on divides by the rate to get the seconds per frame.
    e.rate = std::max<std::uint32_t>(rate, 1);
    e.sample_rate = static_cast<float>(e.rate);
    return e;
}

// Patches that share a name share a name id, though each call adds a new patch and returns its
// index. synth_note_off matches on the name id, so a note begun with an earlier patch can be ended
// through a later one of the same name.
std::size_t music_add_patch(MusicEngine& e, SynthPatch patch) {
    auto known = std::ranges::find(e.patch_names, patch.name);
    if (known == e.patch_names.end()) {
        e.patch_names.push_back(patch.name);
        known = e.patch_names.end() - 1;
    }
    const auto name_id = static_cast<std::uint32_t>(known - e.patch_names.begin());
    e.patches.push_back({std::move(patch), name_id});
    return e.patches.size() - 1;
}

namespace {

// Whether every operator of `p` on `key` has a frequency the engine can play: the key's own
// frequency within the output rate, and each operator's frequency finite. One bad number would
// otherwise turn the voice, and with it everything sounding beside it, into NaN.
bool playable(const SynthPatch& p, std::int32_t key, float rate) noexcept {
    const float k = note_hz(key);
    // Written as a negation so that a NaN frequency is refused too.
    if (!(k <= rate)) return false;
    const std::size_t n = std::min(p.operators.size(), kMaxOperators);
    for (std::size_t i = 0; i < n; ++i) {
        const SynthOperator& op = p.operators[i];
        // Detune is in cents: 1200 doubles the frequency. A fixed frequency above 0 replaces the
        // key's, so such an operator sounds the same pitch on every key.
        const float f = (op.fixed > 0 ? op.fixed : op.ratio * k) * std::exp2(op.detune / 1200.0f);
        if (!std::isfinite(f)) return false;
    }
    return true;
}

// A voice sounding `p` from its first frame, at `dt` seconds a frame.
void start_voice(SynthVoice& v, const EnginePatch& ep, std::uint32_t id, std::int32_t key,
                 float velocity, float dt) {
    const SynthPatch& p = ep.patch;
    v.id = id;
    v.name_id = ep.name_id;
    v.key = key;
    v.key_hz = note_hz(key);
    v.velocity = std::clamp(velocity, 0.0f, 1.0f);
    // Clamping lets NaN through, as its comparisons are all false, so NaN is turned into 0
    // separately.
    if (std::isnan(velocity)) v.velocity = 0;
    v.gain = p.amp;
    v.cutoff = p.filter_cutoff;
    v.resonance = p.filter_resonance;
    v.filter_env_amount = p.filter_env;
    v.filter_adsr = p.filter_adsr;
    v.filter_steps = env_steps(p.filter_adsr.attack, p.filter_adsr.decay, p.filter_adsr.release, dt);
    v.filter_on = p.filter_on;
    v.lfo_rate = p.lfo_rate;
    v.lfo_pitch = p.lfo_pitch;
    v.lfo_cutoff = p.lfo_cutoff;
    // Setting the lowest bit keeps the seed from being 0, while the product makes it vary with the
    // voice id.
    v.noise = id * 2654435761u | 1u;
    v.op_count = static_cast<std::uint32_t>(std::min(p.operators.size(), kMaxOperators));
    for (std::uint32_t i = 0; i < v.op_count; ++i) {
        VoiceOperator& o = v.ops[i];
        o.op = p.operators[i];
        o.detune_factor = std::exp2(o.op.detune / 1200.0f);
        o.phase = 0;
        o.env = {};
        o.steps = env_steps(o.op.attack, o.op.decay, o.op.release, dt);
    }
}

// Only moves the envelopes to their release stage; the voice keeps its place in the list.
void release_voice(SynthVoice& v) noexcept {
    for (std::uint32_t i = 0; i < v.op_count; ++i) v.ops[i].env.stage = EnvStage::Release;
    v.filter_env.stage = EnvStage::Release;
}

// Both refusals come before the voice list is touched, so a note that cannot play does not cost a
// sounding one.
SynthVoice* note_on(MusicEngine& e, std::uint64_t patch, std::int32_t key, float velocity) {
    if (patch >= e.patches.size()) return nullptr;
    const EnginePatch& ep = e.patches[patch];
    if (!playable(ep.patch, key, e.sample_rate)) return nullptr;
    // The limit is twice the patch's poly, counted over the voices of all patches: with poly 8, a
    // note that finds 16 voices drops the oldest. A poly of 0 counts as 1.
    const std::uint64_t poly = std::clamp<std::uint64_t>(ep.patch.poly, 1, kMaxPoly);
    if (e.voices.size() >= 2 * poly) e.voices.remove_oldest();
    SynthVoice& v = e.voices.append();
    start_voice(v, ep, e.next_voice_id++, key, velocity, 1.0f / e.sample_rate);
    return &v;
}

}  // namespace

std::uint32_t synth_note_on(MusicEngine& e, std::uint64_t patch, std::int32_t key,
                            float velocity) {
    const SynthVoice* v = note_on(e, patch, key, velocity);
    return v ? v->id : 0;
}

void synth_note(MusicEngine& e, std::uint64_t patch, std::int32_t key, float velocity,
                float seconds) {
    SynthVoice* v = note_on(e, patch, key, velocity);
    if (!v) return;
    // Negative and NaN lengths become 0. Half a second at 44,100 Hz is 22,050 frames.
    const double frames = std::floor(static_cast<double>(seconds > 0 ? seconds : 0.0f) *
                                     static_cast<double>(e.sample_rate));
    v->release_scheduled = true;
    // Converting a double beyond the 64-bit range is undefined, so very long or infinite notes get
    // the largest frame number instead.
    v->release_frame = frames >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(frames);
}

void synth_note_off(MusicEngine& e, std::uint64_t patch, std::int32_t key) {
    if (patch >= e.patches.size()) return;
    const std::uint32_t name = e.patches[patch].name_id;
    // Searches from the newest voice back and releases at most one per call. Voices with a
    // scheduled release are passed over, as synth_note has already set their end.
    for (std::size_t i = e.voices.size(); i-- > 0;) {
        SynthVoice& v = e.voices[i];
        if (v.active && v.key == key && !v.release_scheduled && v.name_id == name) {
            release_voice(v);
            return;
        }
    }
}

// Hands the previous samples back, so the caller decides when they are freed. The new clip starts
// stopped at position 0 and needs music_resume to play.
ClipSamples music_install_clip(MusicEngine& e, ClipSamples samples, std::uint32_t rate) {
    ClipSamples old = std::exchange(e.clip.samples, std::move(samples));
    e.clip.rate = rate;
    e.clip.position = 0;
    e.clip.state = ClipState::Stopped;
    return old;
}

void music_resume(MusicEngine& e) noexcept {
    if (e.clip.state != ClipState::None) e.clip.state = ClipState::Playing;
}

void music_pause(MusicEngine& e) noexcept {
    if (e.clip.state != ClipState::None) e.clip.state = ClipState::Stopped;
}

// Unlike music_pause, this also rewinds to the start.
void music_stop(MusicEngine& e) noexcept {
    if (e.clip.state == ClipState::None) return;
    e.clip.state = ClipState::Stopped;
    e.clip.position = 0;
}

void music_seek(MusicEngine& e, float seconds) noexcept {
    if (e.clip.state == ClipState::None) return;
    // The position counts frames at the clip's own rate, not the engine's: 2 s into a 48,000 Hz
    // clip is 96,000. Negative and NaN times go to the start.
    e.clip.position = static_cast<double>(seconds > 0 ? seconds : 0.0f) * e.clip.rate;
}

float music_pos(const MusicEngine& e) noexcept {
    // A clip rate of 0 reports 0 rather than dividing by it.
    if (e.clip.state == ClipState::None || e.clip.rate == 0) return 0;
    return static_cast<float>(e.clip.position / e.clip.rate);
}

void music_set_master(MusicEngine& e, float level) noexcept {
    // NaN leaves the level as it was; other values are held between 0 and 2.
    if (!std::isnan(level)) e.master = std::clamp(level, 0.0f, 2.0f);
}

}  // namespace zunt::music
