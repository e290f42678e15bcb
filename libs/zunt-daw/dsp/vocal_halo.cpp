/*
 * Renders a vocal enhancer frame by frame, with the input split into mid and side. The mid passes
 * in series through de-essing, transient gain, presence and the air shelf, and that result feeds
 * both the decorrelated high band and the doubler's delay line. The high-passed side and the
 * bloom, which is taken from the input itself, join at the output sum. Filters, followers, phases
 * and the delay line carry their state from block to block.
 */
#include "vocal_halo.hpp"

#include <algorithm>
#include <cmath>

#include "prism_call.hpp"
#include "zunt/daw/fx_params.hpp"

namespace zunt::daw::dsp {
namespace {

// At two samples a frame this holds 1024 frames; a larger block would make bloom_send allocate
// while rendering.
constexpr std::size_t kBloomRoom = 2048;  // samples; a sub-block is at most a few hundred
// Rates 0 and 2 drive the left tap, 1 and 3 the right.
constexpr std::array<float, 4> kDoublerHz = {0.31f, 0.77f, 1.13f, 0.53f};

// trunc(0.08 × rate) + 8, worked out in double: in f32, 0.08 × 44100 falls just under 3528.
std::size_t halo_line_length(float rate) {
    // The test n > 0.0 also fails for NaN, so the conversion only sees positive values; otherwise
    // the line is 8 samples long.
    const double n = 0.08 * double{rate};
    return (n > 0.0 ? static_cast<std::size_t>(n) : 0) + 8;
}

}  // namespace

float vocal_halo_tap_delay(float base_s, float swing_s, float modulation, float rate,
                           std::size_t n) {
    // The bounds keep both interpolated samples inside the written line. `n` must be at least 3,
    // or the upper bound falls below the lower.
    return std::clamp((base_s + swing_s * modulation) * rate, 1.0f, static_cast<float>(n - 2));
}

VocalHaloEffect::VocalHaloEffect(float rate)
    : line_(halo_line_length(rate), 0.0f),
      reverb_(reverb_new(rate)),
      rate_(rate),
      punch_fast_(0.001, 0.015, rate),
      punch_slow_(0.02, 0.15, rate),
      voice_level_(0.004, 0.2, rate),
      sibilance_level_(0.0006, 0.04, rate) {
    reverb_.wet = 1.0f;
    reverb_.feedback = 0.764f;
    reverb_.damping = 0.55f;
    bloom_.reserve(kBloomRoom);
    bloom_copy_.reserve(kBloomRoom);
    const double r = rate;
    // The filters take `rate` in different places: vocal_bandpass has q before it, vocal_highpass
    // an optional divisor after it. All are doubles, so a swap would compile.
    vocal_highpass(focus_, 150, r);
    vocal_highpass(dbl_hp_l_, 180, r);
    vocal_lowpass(dbl_lp_l_, 9500, r);
    vocal_highpass(dbl_hp_r_, 180, r);
    vocal_lowpass(dbl_lp_r_, 9500, r);
    vocal_bandpass(presence_bp_, 4200, 0.9, r);
    vocal_highpass(presence_hp_, 3200, r);
    vocal_high_shelf(air_, 9000, 6.0 * double{air_amount_}, r);
    vocal_bandpass(sibilance_, 7000, 1.3, r);
    vocal_highpass(halo_hp_, 4000, r);
    vocal_highpass(bloom_hp_l_, 350, r);
    vocal_highpass(bloom_hp_r_, 350, r);
}

void VocalHaloEffect::set_param(std::string_view name, float value) {
    // Unknown names are ignored. Air and focus redesign their filter at once but keep its state;
    // focus 0, 0.5 and 1 give 80, 160 and 320 Hz.
    const float v = std::clamp(value, 0.0f, 1.0f);
    if (name == "width")
        width_ = v;
    else if (name == "halo")
        halo_ = v;
    else if (name == "double")
        double_ = v;
    else if (name == "presence")
        presence_ = v;
    else if (name == "air") {
        air_amount_ = v;
        vocal_high_shelf(air_, 9000, 6.0 * double{v}, rate_);
    } else if (name == "deess")
        deess_ = v;
    else if (name == "punch")
        punch_ = v;
    else if (name == "bloom")
        bloom_amount_ = v;
    else if (name == "focus")
        vocal_highpass(focus_, 80.0 * std::exp2(2.0 * double{v}), rate_);
    else if (name == "mix")
        mix_ = v;
}

void VocalHaloEffect::bloom_send(std::span<const float> stereo, std::size_t frames) {
    bloom_.clear();
    for (std::size_t f = 0; f < frames; ++f) {
        const float mono = (vocal_finite(stereo[2 * f]) + vocal_finite(stereo[2 * f + 1])) / 2;
        bloom_.push_back(mono);
        bloom_.push_back(mono);
    }
    // The reverb works in place, so the copy is what lets the input be subtracted again, leaving
    // only what the reverb added.
    bloom_copy_.assign(bloom_.begin(), bloom_.end());
    reverb_process(reverb_, bloom_);
    for (std::size_t i = 0; i < bloom_.size(); ++i) bloom_[i] -= bloom_copy_[i];
}

void VocalHaloEffect::process(std::span<float> stereo) {
    const std::size_t frames = stereo.size() / 2;
    const bool bloom_on = bloom_amount_ > 0.01f;
    // This has to come before the loop, which overwrites `stereo` with the output.
    if (bloom_on) bloom_send(stereo, frames);
    const std::size_t n = line_.size();
    for (std::size_t f = 0; f < frames; ++f) {
        const float left = stereo[2 * f], right = stereo[2 * f + 1];
        const float in_l = vocal_finite(left), in_r = vocal_finite(right);
        ++frame_;
        const float s = focus_.run((in_l - in_r) / 2);
        const float mid = (in_l + in_r) / 2;
        voice_level_.follow(mid);
        const float sib = sibilance_.run(mid);
        sibilance_level_.follow(sib);
        // The logarithm and power run on every eighth frame, counted across blocks so that block
        // size does not matter. A level of 0.1 is −20 dB, 12 above the threshold: at deess 1 the
        // gain is −9 dB, about 0.355.
        if (frame_ % 8 == 0) {
            const float over =
                std::max(20.0f * std::log10(std::max(sibilance_level_.value, 1e-5f)) + 32.0f, 0.0f);
            deess_gain_ = std::pow(10.0f, -0.75f * deess_ * over / 20.0f);
        }
        const float mid1 = mid - (1.0f - deess_gain_) * sib;
        // The fast follower leads the slow one on an onset. With fast 0.3 and slow 0.1, 0.2 / 0.12
        // is capped at 1.5, so punch 1 aims at 2.2; the 0.02 prevents division by zero in silence.
        const float fast = punch_fast_.follow(mid1), slow = punch_slow_.follow(mid1);
        const float target =
            1.0f + 0.8f * punch_ * std::min(std::max((fast - slow) / (slow + 0.02f), 0.0f), 1.5f);
        punch_gain_ += (target - punch_gain_) * 0.1f;
        const float voice = punch_gain_ * mid1;
        // The saturation and the doubler's modulators take the synthesisers' fast tanh and sine
        // (within 4e-7 and 1e-7 of the library's): the library's calls were a third of the cost.
        const float p = presence_hp_.run(prism_tanh_steps(3.0f * presence_bp_.run(voice)));
        const float bright = voice + 0.5f * presence_ * p;
        const float m = air_.run(bright);
        // Halo: a decorrelated high band.
        float x = halo_hp_.run(m);
        // Each all-pass feeds the next; they shift phase and leave the magnitudes alone.
        for (Allpass& a : allpasses_) {
            const float y = a.x_prev - a.g * x + a.g * a.y_prev;
            a.x_prev = x;
            a.y_prev = y;
            x = y;
        }
        const float h = 0.9f * halo_ * x;
        // Doubler.
        line_[write_] = m;
        // From here write_ is the next slot, so the newest sample lies one behind it, hence the −
        // 1 in `tap`.
        write_ = write_ + 1 == n ? 0 : write_ + 1;
        for (std::size_t k = 0; k < 4; ++k) {
            phases_[k] += kDoublerHz[k] / rate_;
            phases_[k] -= std::trunc(phases_[k]);
        }
        mod_a_ =
            0.7f * prism_cycle_sine_steps(phases_[0]) + 0.3f * prism_cycle_sine_steps(phases_[2]);
        mod_b_ =
            0.7f * prism_cycle_sine_steps(phases_[1]) + 0.3f * prism_cycle_sine_steps(phases_[3]);
        const auto tap = [&](float d) {
            // Adding n keeps the position positive, and the delay bounds keep it below 2n, as
            // vocal_wrap requires. With n 3536, write_ 1000 and d 749.7, r is 3785.3: index 249,
            // fraction 0.3.
            const float r = static_cast<float>(n + write_) - d - 1.0f;
            const float fl = std::floor(r);
            const std::size_t i = vocal_wrap(static_cast<std::size_t>(fl), n);
            const std::size_t j = i + 1 == n ? 0 : i + 1;
            const float fr = r - fl;
            return (1.0f - fr) * line_[i] + fr * line_[j];
        };
        const float tap_a = tap(vocal_halo_tap_delay(0.017f, 0.0012f, mod_a_, rate_, n));
        const float tap_b = tap(vocal_halo_tap_delay(0.027f, 0.0016f, mod_b_, rate_, n));
        const float dl = 0.75f * double_ * dbl_lp_l_.run(dbl_hp_l_.run(tap_a));
        const float dr = 0.75f * double_ * dbl_lp_r_.run(dbl_hp_r_.run(tap_b));
        // Bloom: the reverb's wet signal, ducked while the voice is loud.
        float bl = 0.0f, br = 0.0f;
        if (bloom_on) {
            // The target falls from 1 in silence to 0.1 once the voice level reaches 0.125.
            bloom_gain_ +=
                ((1.0f - 0.9f * std::min(8.0f * voice_level_.value, 1.0f)) - bloom_gain_) * 0.003f;
            bl = 2.0f * bloom_amount_ * bloom_gain_ * bloom_hp_l_.run(bloom_[2 * f]);
            br = 2.0f * bloom_amount_ * bloom_gain_ * bloom_hp_r_.run(bloom_[2 * f + 1]);
        }
        // Side and halo enter with opposite signs, so they cancel when the channels are summed to
        // mono.
        const float wet_l = m + 2.0f * width_ * s + h + dl + bl;
        const float wet_r = m - 2.0f * width_ * s - h + dr + br;
        const auto out = [](float y) {
            return std::isfinite(y) ? std::clamp(y, -4.0f, 4.0f) : 0.0f;
        };
        // The dry part uses the raw input, so a non-finite sample reaches `out` and becomes 0 even
        // at mix 0.
        stereo[2 * f] = out((1.0f - mix_) * left + mix_ * wet_l);
        stereo[2 * f + 1] = out((1.0f - mix_) * right + mix_ * wet_r);
    }
}

FxMaker vocal_halo_maker() {
    return FxMaker{"Vocal Halo", fx_param_specs("Vocal Halo"),
                   [](float rate) -> std::unique_ptr<Effect> {
                       return std::make_unique<VocalHaloEffect>(rate);
                   }};
}

}  // namespace zunt::daw::dsp
