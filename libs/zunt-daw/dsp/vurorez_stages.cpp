// The growl effect's granular layer, spectral stage, source swap and meter.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "vurorez.hpp"
#include "vurorez_state.hpp"
#include "zunt/common/numbers.hpp"

namespace zunt::daw::dsp {
namespace {

// A position wrapped into a line of `length` samples.
float wrap_grain_position(float position, float length) {
    // The result is in [0, length), as `read_grain_line` needs. `fmod` keeps the sign, so -3 in a
    // line of 100 becomes 97. A tiny negative value plus `length` can round to `length` itself,
    // hence the last test, which also turns NaN into 0.
    if (position >= 0.0f && position < length) return position;
    float p = std::fmod(position, length);
    if (p < 0.0f) p += length;
    return p < length ? p : 0.0f;
}

// The line read at a position by linear interpolation, wrapping at its end.
float read_grain_line(const std::vector<float>& line, float position) {
    // The position must already be wrapped: i0 is not checked, and only its neighbour wraps to
    // sample 0.
    const auto i0 = static_cast<std::size_t>(position);
    const std::size_t i1 = i0 + 1 < line.size() ? i0 + 1 : 0;
    const float t = position - static_cast<float>(i0);
    return line[i0] + (line[i1] - line[i0]) * t;
}

}  // namespace

std::size_t vurorez_focus_bins(float focus) {
    // Higher focus means a narrower mean: 0 gives 42 bins to each side, 0.5 gives 12 and 1 gives
    // 2.
    const float k = (1.0f - focus) * (1.0f - focus) * 40.0f + 2.0f;
    return std::min<std::size_t>(static_cast<std::size_t>(k), 1024);
}

int vurorez_bin_shift(float sshift) {
    // The range 0..1 maps to -40..+40 bins, with 0.5 as no shift. Rounding makes 0.51 (0.8) a
    // shift of one bin.
    return static_cast<int>(std::round((sshift - 0.5f) * 80.0f));
}

std::size_t VurorezEffect::active_grains() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(grains_, [](const Grain& g) { return g.active; }));
}

// Runs once per sample: starts the grains that are due, sums the active ones, mixes them into the
// two references, then records the input plus feedback. Grains read the history before this sample
// is written. The history is recorded even when the layer is off, so grains have recent sound to
// read once it is turned up.
void VurorezEffect::grains(float& a_l, float& a_r) {
    const float gmix = param(VzParam::Gmix);
    const float in_l = a_l, in_r = a_r;
    const float history = static_cast<float>(history_l_.size());
    if (gmix > 0.002f) {
        const float per_second = grain_per_second_, size = grain_size_;
        // The fraction carries over between samples. At 60 per second this adds 120 / 48,000 =
        // 0.0025 per sample at 48 kHz, one grain every 400 samples.
        spawn_ += 2.0f * per_second / rate_;
        while (spawn_ >= 1.0f) {
            spawn_ -= 1.0f;
            auto free = std::ranges::find_if(grains_, [](const Grain& g) { return !g.active; });
            // With all voices busy the due grain is dropped, not owed, so no burst follows when
            // voices come free.
            if (free == grains_.end()) continue;
            Grain& g = *free;
            const float u = random(), reverse = random(), u3 = random(), u4 = random();
            const float gsrc = param(VzParam::Gsrc);
            g.from_source = gsrc > 0.001f && !source_->samples.empty() && gsrc > u;
            // Random pitch spans ±12 semitones and `Gpitch` ±24. `Gpitch` at 0.75 alone gives +12,
            // a rate of 2.
            const float semitones = (2.0f * u - 1.0f) * param(VzParam::Grand) * 12.0f +
                                    (param(VzParam::Gpitch) - 0.5f) * 48.0f +
                                    (wobble_ - 0.5f) * param(VzParam::Wobble) * 6.0f;
            g.rate = std::pow(2.0f, semitones / 12.0f);
            const bool reversed = reverse < param(VzParam::Grev);
            if (reversed) g.rate = -g.rate;
            // The minimum also keeps the window's division by `length` away from zero.
            g.length = static_cast<std::uint32_t>(std::max(64.0f, size * rate_));
            const float spray = param(VzParam::Gspray) * 0.5f * rate_;
            if (g.from_source) {
                const float length = static_cast<float>(source_->samples.size());
                g.position =
                    wrap_grain_position((u3 - 0.5f) * spray + channels_[0].scan * length, length);
            } else {
                // A forward grain starts at least its span behind the write position, so it cannot
                // overtake it. At rate 2 and length 4,800 the span is 9,600 and the start is 9,604
                // back; the grain gains 4,800 and ends 4,804 behind. A reversed grain moves away
                // from the write position, so 4 samples are enough. The upper limit stops a
                // forward grain from being caught from behind by the writer.
                const float span = std::max(g.rate, 1.0f) * static_cast<float>(g.length);
                const float delay = u3 * spray + grain_delay_;
                const float offset =
                    std::min(std::max(delay, reversed ? 4.0f : span + 4.0f), history - span - 8.0f);
                g.position =
                    wrap_grain_position(static_cast<float>(history_position_) - offset, history);
            }
            // Equal-power panning: the squares of the two gains sum to 1, so loudness holds across
            // the width.
            const float p = (u4 - 0.5f) * param(VzParam::Gwidth) + 0.5f;
            g.gain_l = std::sqrt(1.0f - p);
            g.gain_r = std::sqrt(p);
            g.age = 0;
            g.active = true;
        }
        float sum_l = 0.0f, sum_r = 0.0f;
        for (Grain& g : grains_) {
            if (!g.active) continue;
            // The Hann window starts at zero and returns close to it at the end, so grains begin
            // and stop without a click.
            const float w = 0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(g.age) /
                                                   static_cast<float>(g.length));
            if (g.from_source) {
                const float s = read_grain_line(source_->samples, g.position) * w;
                sum_l += s * g.gain_l;
                sum_r += s * g.gain_r;
                g.position = wrap_grain_position(g.position + g.rate,
                                                 static_cast<float>(source_->samples.size()));
            } else {
                sum_l += read_grain_line(history_l_, g.position) * w * g.gain_l;
                sum_r += read_grain_line(history_r_, g.position) * w * g.gain_r;
                g.position = wrap_grain_position(g.position + g.rate, history);
            }
            if (++g.age >= g.length) g.active = false;
        }
        // The root's argument is the expected number of overlapping grains. With 0.1 s grains at
        // 120 per second that is 12, giving 1.2 / 3.46 = 0.35. The floor of 1 keeps sparse grains
        // from being boosted.
        const float norm = 1.2f / std::sqrt(std::max(1.0f, size * 2.0f * per_second));
        const float g_l = sum_l * norm, g_r = sum_r * norm;
        const float gfb = param(VzParam::Gfb);
        // Feedback is taken before `Gmix` is applied, so its strength does not follow the mix. The
        // clamps here and at the history write bound the loop.
        feedback_l_ = std::clamp(gfb * g_l * 0.85f, -2.0f, 2.0f);
        feedback_r_ = std::clamp(gfb * g_r * 0.85f, -2.0f, 2.0f);
        a_l = gmix * 1.3f * g_l + (1.0f - 0.4f * gmix) * in_l;
        a_r = gmix * 1.3f * g_r + (1.0f - 0.4f * gmix) * in_r;
    }
    history_l_[history_position_] = std::clamp(in_l + feedback_l_, -8.0f, 8.0f);
    history_r_[history_position_] = std::clamp(in_r + feedback_r_, -8.0f, 8.0f);
    if (++history_position_ == history_l_.size()) history_position_ = 0;
}

// Takes one sample and returns the one due from 2,048 calls earlier. The output slot must be read
// and cleared before `spectral_frame` runs, since that adds new sound to the ring. The index moves
// on first, so it points at the oldest input when a frame is taken.
float VurorezEffect::spectral(Spectral& s, float b) {
    const float y = s.out[s.index];
    s.out[s.index] = 0.0f;
    s.in[s.index] = std::clamp(b, -6.0f, 6.0f);
    s.index = (s.index + 1) % kVurorezFft;
    if (++s.count % 512 == 0) spectral_frame(s);
    return y;
}

void VurorezEffect::spectral_frame(Spectral& s) {
    constexpr std::size_t N = kVurorezFft;
    const std::span<float> in = forward_.input();
    for (std::size_t i = 0; i < N; ++i) in[i] = window_[i] * s.in[(s.index + i) % N];
    forward_.run();
    const std::span<const std::complex<float>> x = forward_.output();

    const int shift = vurorez_bin_shift(param(VzParam::Sshift));
    float peak = 0.0f;
    prefix_[0] = 0.0;
    for (std::size_t k = 0; k < kVurorezBins; ++k) {
        // Signed, because the source bin can be below 0. With a shift of +4, bin 10 takes bin 6
        // and bins 0 to 3 become zero.
        const long src = static_cast<long>(k) - shift;
        bins_[k] = src >= 0 && src < static_cast<long>(kVurorezBins)
                       ? x[static_cast<std::size_t>(src)]
                       : std::complex<float>{};
        mags_[k] = std::abs(bins_[k]);
        peak = std::max(peak, mags_[k]);
        // With running sums each mean below is one subtraction, whatever the focus width. Entry k
        // + 1 covers bins 0 to k, so `prefix_` needs one more entry than there are bins.
        prefix_[k + 1] = prefix_[k] + mags_[k];
    }
    const std::size_t reach = vurorez_focus_bins(param(VzParam::Focus));
    double smooth_sum = 0.0;
    for (std::size_t k = 0; k < kVurorezBins; ++k) {
        const std::size_t lo = k > reach ? k - reach : 0;
        const std::size_t hi = std::min(k + reach, kVurorezBins - 1);
        smooth_[k] =
            static_cast<float>((prefix_[hi + 1] - prefix_[lo]) / static_cast<double>(hi - lo + 1));
        smooth_sum += smooth_[k];
    }
    const float xsyn = param(VzParam::Xsyn);
    const bool cross = xsyn > 0.01f && s.cross_ready;
    float t = 0.0f;
    if (cross) {
        double z = 0.0;
        for (float v : s.cross) z += v;
        // Scales the source spectrum to the same total as this frame's smoothed one, so
        // cross-synthesis imposes its shape and not its loudness. The small constant covers a
        // silent source frame.
        t = static_cast<float>(smooth_sum / (z + 1e-12));
    }
    const float squash = 0.9f * param(VzParam::Squash);
    const float sgate = param(VzParam::Sgate);
    // The gate is relative to the frame's loudest bin: `Sgate` at 1 puts it at a quarter of the
    // peak, 0.5 at a sixteenth.
    const float gate_floor = sgate * sgate * peak * 0.25f;
    // At `Stilt` 1 this is 0.9, which makes the bottom bin -9 dB and the top bin +9 dB; 0.5 is
    // flat.
    const float tilt = (param(VzParam::Stilt) - 0.5f) * 2.0f * 18.0f / 20.0f;
    const float blur = 0.92f * param(VzParam::Blur);
    const float freeze = std::min(param(VzParam::Freeze), 1.0f);
    const std::span<std::complex<float>> y = inverse_.input();
    for (std::size_t k = 0; k < kVurorezBins; ++k) {
        const float v = mags_[k] + 1e-9f;
        // Pulls each bin towards its neighbourhood's mean. A bin at 4 where the mean is 1 gets
        // 4^-0.9 = 0.29 at full squash, while weak bins are raised, up to 6 times.
        float g = std::clamp(std::pow((smooth_[k] + 1e-9f) / v, squash), 0.05f, 6.0f);
        if (sgate > 0.01f && v < gate_floor) g *= 0.04f;
        g *= std::pow(10.0f, (static_cast<float>(k) / 1024.0f - 0.5f) * tilt);
        if (cross)
            g *= std::clamp(std::pow((s.cross[k] * t + 1e-9f) / (smooth_[k] + 1e-9f), xsyn), 0.03f,
                            10.0f);
        // Blur smooths the gains from frame to frame, not the sound: at 1, 92 % of the previous
        // gain remains each hop.
        s.gains[k] = g * (1.0f - blur) + s.gains[k] * blur;
        std::complex<float> out = bins_[k] * s.gains[k];
        // While freeze is off, magnitude and phase are captured every frame, so turning it up
        // holds the latest ones.
        if (freeze < 0.02f) {
            s.frozen_mag[k] = v * s.gains[k];
            s.frozen_phase[k] = std::arg(bins_[k]);
        } else {
            // Bin k turns k/4 of a cycle per 512-sample hop, so overlapping frozen frames stay in
            // phase. Wrapping keeps the stored phase small and precise.
            float phase = s.frozen_phase[k] + kTwoPi * static_cast<float>(k) * 512.0f / 2048.0f;
            phase = std::fmod(phase, kTwoPi);
            if (phase < 0.0f) phase += kTwoPi;
            s.frozen_phase[k] = phase;
            out = out * (1.0f - freeze) + std::polar(s.frozen_mag[k], phase) * freeze;
        }
        y[k] = out;
    }
    // The first and last bins of a real signal's spectrum have no imaginary part, but the frozen
    // phase can give them one.
    y[0].imag(0.0f);
    y[kVurorezBins - 1].imag(0.0f);
    inverse_.run();
    const std::span<const float> back = inverse_.output();
    constexpr float kScale = 1.0f / 4096.0f;
    // Added, not stored: each slot collects four overlapping frames before `spectral` reads and
    // clears it.
    for (std::size_t i = 0; i < N; ++i) s.out[(s.index + i) % N] += back[i] * window_[i] * kScale;
}

void VurorezEffect::profile_at(float position, std::span<float> out) const {
    const VurorezSource& src = *source_;
    if (src.frames == 0) {
        std::fill(out.begin(), out.end(), 1.0f);
        return;
    }
    // Position 0..1 spans the first to the last frame: 0.5 of 278 frames is p = 138.5, the mean of
    // frames 138 and 139. With one frame both indices are 0.
    const float p = position * static_cast<float>(src.frames - 1);
    const auto i = std::min(static_cast<std::size_t>(std::max(p, 0.0f)), src.frames - 1);
    const std::size_t j = std::min(i + 1, src.frames - 1);
    const float t = p - static_cast<float>(i);
    for (std::size_t b = 0; b < kVurorezBands; ++b) {
        const float a = src.profile[i * kVurorezBands + b], c = src.profile[j * kVurorezBands + b];
        out[b] = a + (c - a) * t;
    }
}

void VurorezEffect::refresh_cross_frames() {
    const VurorezSource& src = *source_;
    // Each channel reads at its own scan position. `spectral_frame` skips cross-synthesis until
    // this has set `cross_ready`.
    for (std::size_t c = 0; c < 2; ++c) {
        Spectral& s = spectral_[c];
        s.cross_ready = true;
        if (src.frames == 0) {
            s.cross.fill(1.0f);
            continue;
        }
        const float p = channels_[c].scan * static_cast<float>(src.frames - 1);
        const auto i = std::min(static_cast<std::size_t>(std::max(p, 0.0f)), src.frames - 1);
        const std::size_t j = std::min(i + 1, src.frames - 1);
        const float t = p - static_cast<float>(i);
        for (std::size_t k = 0; k < kVurorezBins; ++k) {
            const float a = src.spectra[i * kVurorezBins + k],
                        b = src.spectra[j * kVurorezBins + k];
            s.cross[k] = a + (b - a) * t;
        }
    }
}

std::vector<float> VurorezEffect::meter() const {
    std::vector<float> out;
    out.reserve(kVurorezMeter);
    // The order is fixed: 24 band gains, the LFO, the share of active grains, 24 profile levels
    // and the scan position, 51 values in all. Bands and scan come from the left channel only.
    for (float g : channels_[0].gains) out.push_back(std::clamp(g / 1.6f, 0.0f, 1.0f));
    out.push_back(lfo_out_);
    out.push_back(static_cast<float>(active_grains()) / 32.0f);
    std::array<float, kVurorezBands> profile{};
    profile_at(channels_[0].scan, profile);
    for (float v : profile) out.push_back(std::clamp(v, 0.0f, 1.0f));
    out.push_back(channels_[0].scan);
    return out;
}

bool VurorezEffect::install_source(std::shared_ptr<const FxSource> source) {
    auto mine = std::dynamic_pointer_cast<const VurorezSource>(source);
    // A null pointer or another effect's source fails the cast. The rate must match exactly, as
    // samples are played without further resampling. On refusal the current source stays.
    if (!mine || mine->rate != rate_) return false;
    source_ = std::move(mine);
    // Running grains hold positions in the old sample line, which could lie past the end of a
    // shorter new one.
    for (Grain& g : grains_) g.active = false;
    return true;
}

bool VurorezEffect::load_audio_file(std::string_view path) {
    // Decodes and analyses on the calling thread. An empty path brings back the built-in sweep; on
    // failure the error text is dropped and the current source stays.
    auto source = vurorez_source_from_file(std::string(path), rate_);
    return source && install_source(*source);
}

void VurorezEffect::corrupt_for_tests() {
    channels_[0].z1.fill(std::numeric_limits<float>::infinity());
}

}  // namespace zunt::daw::dsp
