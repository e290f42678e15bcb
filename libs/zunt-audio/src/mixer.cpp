// The mixer: every source, then echo, reverb, low-pass and the master stage, in that order, for
// every frame. A block is mixed stage by stage and, within the sources, source by source (see
// mixer_parts.hpp); here are the sample voices, the background track and the stages after the
// sources. Runs on the output thread with the engine's lock held, so it allocates nothing:
// finished sources leave their lists by compaction in place.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "lanes.hpp"
#include "mixer_parts.hpp"
#include "voice_math.hpp"
#include "zunt/audio/engine.hpp"

namespace zunt::audio {

namespace {

// Adds rather than stores, since the block already holds the sources mixed before this one.
void add_placed(Block& out, std::size_t f, const PanGains& g, float sample) noexcept {
    out.left[f] += g.left * sample;
    out.right[f] += g.right * sample;
}

// Plays each voice by linear interpolation between neighbouring sample frames. The position counts
// sample frames, in double, and carries over from block to block.
void mix_voices(AudioEngine& e, Block& out) noexcept {
    static constexpr PanGains kFlat{1.0f, 1.0f, 0};
    for (SampleVoice& v : e.voices) {
        if (!v.active) continue;
        // Interpolation needs two frames, and the end test below relies on frames - 1 being at
        // least 1. A voice of an unknown or shorter sample is dropped without a sound.
        if (v.sample >= e.samples.size() || e.samples[v.sample].samples->size() < 2) {
            v.active = false;
            continue;
        }
        const SampleSlot& slot = e.samples[v.sample];
        const float* s = slot.samples->data();
        const std::size_t frames = slot.samples->size();
        // Sample frames per output frame: a 24000 Hz sample at rate 1 in a 48000 Hz engine
        // advances by 0.5.
        const double step = static_cast<double>(v.rate) *
                            (static_cast<double>(slot.rate) / static_cast<double>(e.rate));
        const PanGains g = v.spatial ? placed(e, v.gains, v.x, v.y, v.z, true) : kFlat;
        for (std::size_t f = 0; f < out.n; ++f) {
            const double fi = std::floor(v.position);
            const std::size_t i = static_cast<std::size_t>(fi);
            // The end test below keeps i + 1 in range once a voice is running; the other branch
            // holds the last frame for a position that is already past it.
            const float value = i + 1 < frames
                                    ? s[i] + (s[i + 1] - s[i]) * static_cast<float>(v.position - fi)
                                    : s[std::min(i, frames - 1)];
            add_placed(out, f, g, value * v.gain);
            v.position += step;
            // The last frame serves only as an interpolation target: {0.5, 1, 2} at rate 1 gives
            // 0.5 and 1, then position 2 ends or rewinds the voice. A loop restarts at exactly 0,
            // without the fraction it overshot by.
            if (std::floor(v.position) >= static_cast<double>(frames - 1)) {
                if (!v.looping) {
                    v.active = false;
                    break;
                }
                v.position = 0;
            }
        }
    }
    std::erase_if(e.voices, [](const SampleVoice& v) { return !v.active; });
}

// The track is interleaved stereo, so four floats are the two frames that interpolation needs. A
// shorter track stays set but silent.
void mix_background(AudioEngine& e, Block& out) noexcept {
    if (!e.background || e.background->samples.size() < 4) return;
    BackgroundTrack& t = *e.background;
    const float* s = t.samples.data();
    const std::size_t frames = t.samples.size() / 2;
    const double step = static_cast<double>(t.rate) / static_cast<double>(e.rate);
    for (std::size_t f = 0; f < out.n; ++f) {
        const double fi = std::floor(t.position);
        const std::size_t i = static_cast<std::size_t>(fi);
        const std::size_t next = i + 1 == frames ? 0 : i + 1;
        const float w = static_cast<float>(t.position - fi);
        out.left[f] += (s[2 * i] + (s[2 * next] - s[2 * i]) * w) * t.gain;
        out.right[f] += (s[2 * i + 1] + (s[2 * next + 1] - s[2 * i + 1]) * w) * t.gain;
        t.position += step;
        if (std::floor(t.position) >= static_cast<double>(frames - 1)) t.position = 0;
    }
}

// While the echo is off, neither the line nor its write index moves. The negated comparison also
// turns a NaN mix into off.
void mix_echo(AudioEngine& e, Block& out) noexcept {
    if (!(e.echo_mix > 0) || e.echo_delay == 0) return;
    const std::uint64_t m = e.echo_left.size();
    for (std::size_t f = 0; f < out.n; ++f) {
        // The delay is below the line's length, so one wrap suffices.
        std::uint64_t r = e.echo_write + m - e.echo_delay;
        if (r >= m) r -= m;
        const float a = e.echo_left[r], b = e.echo_right[r];
        // The line takes the input plus the fed-back echo, not the mixed output, so the mix level
        // does not change the decay. With feedback 0.5 and mix 0.5, an impulse of 1 returns as 0.5
        // after one delay and 0.25 after two.
        e.echo_left[e.echo_write] = a * e.echo_feedback + out.left[f];
        e.echo_right[e.echo_write] = b * e.echo_feedback + out.right[f];
        if (++e.echo_write == m) e.echo_write = 0;
        out.left[f] += a * e.echo_mix;
        out.right[f] += b * e.echo_mix;
    }
}

// Both sides are averaged into one input, which runs through the combs in parallel and then the
// allpasses in series. The same tail is added to left and right.
void mix_reverb(AudioEngine& e, Block& out) noexcept {
    if (!(e.reverb_wet > 0)) return;
    for (std::size_t f = 0; f < out.n; ++f) {
        const float input = (out.left[f] + out.right[f]) * 0.5f;
        float sum = 0;
        for (CombFilter& c : e.combs) {
            const float o = c.buffer[c.index];
            // A one-pole low-pass inside the loop: the higher the damping, the faster the high
            // frequencies die away with each pass.
            c.store = o * (1.0f - c.damping) + c.store * c.damping;
            c.buffer[c.index] = c.store * c.feedback + input;
            if (++c.index == c.buffer.size()) c.index = 0;
            sum += o;
        }
        float x = sum * 0.25f;
        for (AllpassFilter& a : e.allpasses) {
            const float b = a.buffer[a.index];
            // The buffer must take the incoming x before the output b - x replaces it.
            a.buffer[a.index] = b * 0.5f + x;
            if (++a.index == a.buffer.size()) a.index = 0;
            x = b - x;
        }
        out.left[f] += e.reverb_wet * x;
        out.right[f] += e.reverb_wet * x;
    }
}

// Two one-pole filters in series per side: stages 0 and 1 serve the left, 2 and 3 the right.
void mix_lowpass(AudioEngine& e, Block& out) noexcept {
    std::array<float, 4>& st = e.lowpass_stages;
    for (std::size_t f = 0; f < out.n; ++f) {
        // Glides by a thousandth of the remaining distance each frame, also while the filter is
        // open, so a new target fades in without a jump.
        e.lowpass_current += (e.lowpass_target - e.lowpass_current) * 0.001f;
        if (e.lowpass_current >= 0.999f) continue;
        // Squaring gives finer control near the closed end: 0.5 becomes 0.25. The floor of 0.0008
        // takes over once the current value falls below about 0.028.
        const float c = std::min(1.0f, std::max(0.0008f, e.lowpass_current * e.lowpass_current));
        st[0] += (out.left[f] - st[0]) * c;
        st[1] += (st[0] - st[1]) * c;
        out.left[f] = st[1];
        st[2] += (out.right[f] - st[2]) * c;
        st[3] += (st[2] - st[3]) * c;
        out.right[f] = st[3];
    }
}

}  // namespace

// `right` must be at least as long as `left`, whose size alone sets the frame count. Each chunk
// starts from a zeroed Block; whatever has to outlast it lives in the engine.
void audio_engine_mix_block(AudioEngine& e, std::span<float> left,
                            std::span<float> right) noexcept {
    const float dt = 1.0f / static_cast<float>(e.rate);
    for (std::size_t done = 0; done < left.size(); done += kMixChunk) {
        Block out;
        out.n = std::min(kMixChunk, left.size() - done);
        mix_sources(e, dt, out);
        mix_voices(e, out);
        mix_background(e, out);
        mix_echo(e, out);
        mix_reverb(e, out);
        mix_lowpass(e, out);
        // The master stage four frames at a time; the lanes past the block are never stored.
        for (std::size_t f = 0; f < out.n; f += 4) {
            // Zeroed first, because a short tail fills only some lanes: with 5 frames the second
            // round copies a single float per side.
            lanes::Width<4>::F l{}, r{};
            const std::size_t m = std::min<std::size_t>(4, out.n - f);
            std::memcpy(&l, &out.left[f], m * sizeof(float));
            std::memcpy(&r, &out.right[f], m * sizeof(float));
            l = lanes::tanh(l * e.master);
            r = lanes::tanh(r * e.master);
            std::memcpy(&left[done + f], &l, m * sizeof(float));
            std::memcpy(&right[done + f], &r, m * sizeof(float));
        }
    }
}

// Goes through the block path with one frame, so single frames and blocks share the same
// arithmetic.
std::pair<float, float> audio_engine_mix_frame(AudioEngine& e) noexcept {
    float left = 0, right = 0;
    audio_engine_mix_block(e, {&left, 1}, {&right, 1});
    return {left, right};
}

}  // namespace zunt::audio
