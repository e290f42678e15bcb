// Making the engine: its lists reserved to their limits, the effect lines and the delay-line pool.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <numeric>

#include "zunt/audio/engine.hpp"

namespace zunt::audio {

// At least one element is requested because calloc may return null for size zero; a null here then
// means memory ran out. size() still reports n.
ZeroedFloats::ZeroedFloats(std::size_t n)
    : p_(static_cast<float*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(float)))), n_(n) {
    if (!p_) throw std::bad_alloc();
}

// Memory from calloc must go back through free, not delete[].
void ZeroedFloats::Free::operator()(float* p) const noexcept {
    std::free(p);
}

DelayLinePool::DelayLinePool() : storage_(kMaxMorphNotes * kMaxDelayLine) {
    std::iota(free_.begin(), free_.end(), std::uint8_t{0});
    free_count_ = free_.size();
}

std::uint8_t DelayLinePool::acquire() noexcept {
    return free_[--free_count_];
}

// Each line may be released once per acquire; a duplicate would give two notes the same line.
void DelayLinePool::release(std::uint8_t line) noexcept {
    free_[free_count_++] = line;
}

namespace {

// The fraction is cut off, and at least one entry remains for very low rates.
ZeroedFloats zeroed(float length) {
    return ZeroedFloats(std::max<std::size_t>(1, static_cast<std::size_t>(length)));
}

}  // namespace

AudioEngine audio_engine_new(std::uint32_t rate) {
    AudioEngine e;
    e.rate = std::max<std::uint32_t>(rate, 1);
    e.tones.resize(kStartToneSlots);
    e.blips.reserve(kMaxBlips);
    e.sfx.reserve(kMaxSfx);
    e.morph_notes.reserve(kMaxMorphNotes);
    e.voices.reserve(kMaxVoices);
    // Widening before doubling keeps a large rate from wrapping in 32 bits.
    const std::size_t echo_len = std::max<std::size_t>(1, 2 * static_cast<std::size_t>(e.rate));
    e.echo_left = ZeroedFloats(echo_len);
    e.echo_right = ZeroedFloats(echo_len);
    // The filter lengths are counted at 44100 Hz and scaled to keep their duration: at 48000 Hz,
    // 1116 becomes 1214.
    const float s = static_cast<float>(e.rate) / 44100.0f;
    constexpr float kCombLengths[] = {1116, 1188, 1277, 1356};
    constexpr float kCombFeedback[] = {0.84f, 0.83f, 0.82f, 0.81f};
    for (std::size_t i = 0; i < e.combs.size(); ++i) {
        e.combs[i].buffer = zeroed(kCombLengths[i] * s);
        e.combs[i].feedback = kCombFeedback[i];
        e.combs[i].damping = 0.2f;
    }
    constexpr float kAllpassLengths[] = {225, 556};
    for (std::size_t i = 0; i < e.allpasses.size(); ++i)
        e.allpasses[i].buffer = zeroed(kAllpassLengths[i] * s);
    return e;
}

}  // namespace zunt::audio
