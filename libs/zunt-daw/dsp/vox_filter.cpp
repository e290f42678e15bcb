/*
 * Runs interleaved stereo in place through a high-pass cascade, then a low-pass and two shelves
 * when those are in use, and blends the result with the input. set_param turns 0 to 1 controls
 * into working values and raises a flag, which process answers with one redesign at the start of a
 * block. While dyn_ is up, process also redesigns inside the block, as the followed input level
 * moves the cutoff.
 */
#include <algorithm>
#include <cmath>

#include "vox_fx.hpp"
#include "zunt/daw/fx_params.hpp"

namespace zunt::daw::dsp {
namespace {

// Q of each second-order stage in a Butterworth cascade, in rising order. The last entry is the
// most resonant stage, the one update sharpens.
constexpr double kButterworth2 = 0.70710678;
constexpr std::array<double, 2> kButterworth4 = {0.5411961, 1.30656296};
constexpr std::array<double, 4> kButterworth8 = {0.50979558, 0.60134489, 0.89997622, 2.56291545};

// α divisor 2 × max(Q, 0.1) of a stage of Q.
double alpha_div(double q) {
    return 2.0 * std::max(q, 0.1);
}

}  // namespace

VoxFilterEffect::VoxFilterEffect(float rate)
    : rate_(rate), level_(0.01, 0.25, static_cast<double>(rate)) {}

unsigned VoxFilterEffect::high_pass_stages() const {
    return slope_ == 0 ? 1 : slope_ == 1 ? 2 : 4;
}

void VoxFilterEffect::set_param(std::string_view name, float value) {
    const float v = std::clamp(value, 0.0f, 1.0f);
    // The frequency controls are exponential: hp runs 20 to 800 Hz with about 126 Hz at 0.5, and
    // lp runs 1000 to 20000 Hz. Tilt is centred, so 0.5 gives 0 and the ends give -6 and +6.
    if (name == "hp")
        hp_ = 20.0 * std::pow(40.0, double{v});
    else if (name == "slope")
        slope_ = v < 0.34f ? 0 : v < 0.67f ? 1 : 2;
    else if (name == "lp")
        lp_ = 1000.0 * std::pow(20.0, double{v});
    else if (name == "res")
        res_ = v;
    else if (name == "tilt")
        tilt_ = (double{v} - 0.5) * 12.0;
    else if (name == "dyn")
        dyn_ = v;
    else if (name == "mix")
        mix_ = v;
    else
        return;
    needs_update_ = true;
}

void VoxFilterEffect::update(double cutoff_hz) {
    // The design frequency stays below half the sample rate, for example at most 23520 Hz at
    // 48000.
    const double hz = std::min(std::max(cutoff_hz, 10.0), 0.49 * rate_);
    const unsigned stages = high_pass_stages();
    const double* qs = stages == 1   ? &kButterworth2
                       : stages == 2 ? kButterworth4.data()
                                     : kButterworth8.data();
    for (unsigned i = 0; i < stages; ++i) {
        // Resonance goes into the last stage only, up to five times its Q: with two stages and
        // res_ at 1, 1.307 becomes about 6.53.
        const double q = i + 1 == stages ? qs[i] * (4.0 * res_ + 1.0) : qs[i];
        vocal_highpass(hp_l_[i], hz, rate_, alpha_div(q));
        vocal_highpass(hp_r_[i], hz, rate_, alpha_div(q));
    }
    if (slope_ == 0) {
        const double q = kButterworth2 * (2.0 * res_ + 1.0);
        vocal_lowpass(lp_l_[0], lp_, rate_, alpha_div(q));
        vocal_lowpass(lp_r_[0], lp_, rate_, alpha_div(q));
    } else {
        for (std::size_t i = 0; i < 2; ++i) {
            const double q = i == 1 ? kButterworth4[i] * (2.0 * res_ + 1.0) : kButterworth4[i];
            vocal_lowpass(lp_l_[i], lp_, rate_, alpha_div(q));
            vocal_lowpass(lp_r_[i], lp_, rate_, alpha_div(q));
        }
    }
    // The shelves get opposite gains, so a positive tilt lowers the lows by as much as it raises
    // the highs.
    const double low_hz = std::min(400.0, 0.49 * rate_);
    vocal_low_shelf(low_shelf_l_, low_hz, -tilt_, rate_);
    vocal_low_shelf(low_shelf_r_, low_hz, -tilt_, rate_);
    vocal_high_shelf(high_shelf_l_, 3000, tilt_, rate_);
    vocal_high_shelf(high_shelf_r_, 3000, tilt_, rate_);
    cutoff_ = cutoff_hz;
    needs_update_ = false;
}

void VoxFilterEffect::process(std::span<float> stereo) {
    if (needs_update_) update(hp_);
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        level_.follow(
            (std::fabs(vocal_finite(stereo[2 * f])) + std::fabs(vocal_finite(stereo[2 * f + 1]))) /
            2);
        ++frame_;
        if (dyn_ > 0.001 && frame_ % 48 == 0) {
            // Maps -50 dB to 0 and -16 dB to 1; the 1e-6 floor keeps silence out of the logarithm.
            const double level = std::clamp(
                (20.0 * std::log10(std::max(double{level_.value}, 1e-6)) + 50.0) / 34.0, 0.0, 1.0);
            // In silence with dyn_ at 1 the cutoff rises three octaves, so 90 Hz becomes 720 Hz.
            const double cutoff = std::min(hp_ * std::exp2(3.0 * dyn_ * (1.0 - level)), 2500.0);
            // Changes within 1 % of the current cutoff are skipped to save redesigns.
            if (std::fabs(cutoff / cutoff_ - 1.0) > 0.01) update(cutoff);
        }
        const unsigned stages = high_pass_stages();
        const unsigned lp_stages = slope_ == 0 ? 1 : 2;
        const bool lp = low_pass_used(), tilt = tilt_used();
        for (std::size_t ch = 0; ch < 2; ++ch) {
            auto& hps = ch == 0 ? hp_l_ : hp_r_;
            auto& lps = ch == 0 ? lp_l_ : lp_r_;
            const float x = stereo[2 * f + ch];
            double y = vocal_finite(x);
            for (unsigned i = 0; i < stages; ++i) y = hps[i].run(y);
            if (lp)
                for (unsigned i = 0; i < lp_stages; ++i) y = lps[i].run(y);
            if (tilt) {
                y = (ch == 0 ? low_shelf_l_ : low_shelf_r_).run(y);
                y = (ch == 0 ? high_shelf_l_ : high_shelf_r_).run(y);
            }
            // The dry part uses the raw x, so a non-finite input makes out non-finite at any mix
            // and is written as 0.
            const float out = x * (1.0f - mix_) + static_cast<float>(y) * mix_;
            stereo[2 * f + ch] = std::isfinite(out) ? out : 0.0f;
        }
    }
}

FxMaker vox_filter_maker() {
    return FxMaker{"Vox Filter", fx_param_specs("Vox Filter"),
                   [](float rate) -> std::unique_ptr<Effect> {
                       return std::make_unique<VoxFilterEffect>(rate);
                   }};
}

}  // namespace zunt::daw::dsp
