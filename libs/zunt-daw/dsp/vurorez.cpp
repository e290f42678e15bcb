// The growl effect's parameters, modulation, shapes and resonator chain, and its frame loop.
#include "vurorez.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vocoder.hpp"
#include "vurorez_state.hpp"
#include "zunt/common/numbers.hpp"
#include "zunt/daw/fx_params.hpp"

namespace zunt::daw::dsp {
namespace {

// NaN is caught first because std::clamp would hand it back. The maker's file loader uses this
// too, so a source is prepared for the same rate the effect runs at.
float vz_rate(float rate) {
    if (std::isnan(rate)) return 44100.0f;
    return std::clamp(rate, 8000.0f, 192000.0f);
}

// Floor rather than truncation keeps negative inputs in range: -0.25 gives 0.75.
float frac(float x) {
    return x - std::floor(x);
}

// The width divides the squared distance, so it is not a deviation: with 0.00605 the bump falls to
// 1/e at about 0.078.
float gauss(float d, float width) {
    return std::exp(-(d * d) / width);
}

// The position in the spec list is also the index into params_, so the order of the specs matters.
// An unknown name gives kVurorezParams, which set_param ignores.
std::size_t vz_index(std::string_view name) {
    const auto specs = fx_param_specs("Vurorez Uviziredur");
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i].name == name) return i;
    return kVurorezParams;
}

}  // namespace

// Gives the gain of a band at position x for a morph m, both in 0 to 1. It keeps no state, so
// equal arguments give equal gains; an index above 10 takes the default shape.
float vurorez_shape(unsigned index, float x, float m) {
    switch (index) {
        case 0: {
            constexpr float kPairs[5][2] = {
                {0.45f, 0.62f}, {0.38f, 0.72f}, {0.28f, 0.80f}, {0.42f, 0.55f}, {0.30f, 0.50f}};
            // The 0.9999 limit keeps j at 3 or less, so that row j + 1 exists. With m at 0.5, p is
            // 2 and the third pair is used unblended.
            const float p = std::min(std::max(m, 0.0f), 0.9999f) * 4.0f;
            const auto j = static_cast<std::size_t>(p);
            const float t = p - static_cast<float>(j);
            const float c1 = kPairs[j][0] + (kPairs[j + 1][0] - kPairs[j][0]) * t;
            const float c2 = kPairs[j][1] + (kPairs[j + 1][1] - kPairs[j][1]) * t;
            return 1.5f * gauss(x - c1, 0.00605f) + 1.1f * gauss(x - c2, 0.00405f) +
                   0.5f * gauss(x - c2 - 0.14f, 0.0032f) + 0.03f;
        }
        case 1: {
            // Raised-cosine ripples, 2 to 16 cycles across the range as m rises; squaring narrows
            // the peaks.
            const float c = 0.5f * std::cos(kTwoPi * x * (14.0f * m + 2.0f)) + 0.5f;
            return c * c * 1.4f + 0.03f;
        }
        case 2: {
            // Denser than case 1, with 3 to 23 cycles, and much sharper: the sixth power takes a
            // half-height point to about 0.016.
            const float c = 0.5f * std::cos(kTwoPi * x * (20.0f * m + 3.0f)) + 0.5f;
            const float c2 = c * c;
            return c2 * c2 * c2 * 1.6f + 0.02f;
        }
        // A single notch at m, 0.03 deep at its centre and near 1 away from it.
        case 3: return 1.0f - 0.97f * gauss(x - m, 0.0098f);
        case 4: {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) {
                // Distance around a circle, so a peak leaving at the top comes back at the bottom:
                // 0.95 and 0.05 are 0.1 apart, not 0.9.
                const float d =
                    std::fmod(std::fabs(x - frac(m + static_cast<float>(k) / 3.0f)), 1.0f);
                sum += gauss(std::min(d, 1.0f - d), 0.005f);
            }
            return 1.3f * sum + 0.03f;
        }
        case 5: {
            // The morph picks one of nine patterns, the ninth only at exactly 1, and x = i / 23
            // turns back into i. Hashing the two repeats a pattern without storing it; the
            // unsigned products wrap by definition.
            const auto step = static_cast<std::uint32_t>(std::floor(8.0f * m));
            const auto pos = static_cast<std::uint32_t>(std::round(23.0f * x));
            std::uint32_t h = (31u * step + pos) * 2654435761u + 2654435769u;
            h ^= h >> 15;
            h *= 2246822519u;
            h ^= h >> 13;
            const float r = static_cast<float>(h & 0xFFFFu) / 65535.0f;
            return r > 0.5f ? 1.5f * r : 0.02f;
        }
        case 6:
            // A slope that turns over with m: flat at 0.75 for m = 0.5, rising from x = 0.25 to
            // 0.75 for m = 1, and the mirror image for m = 0.
            return std::max(
                std::clamp((x - 0.5f) * (2.0f * m - 1.0f) * 2.0f + 0.5f, 0.0f, 1.0f) * 1.5f, 0.03f);
        case 7: return 1.7f * gauss(x - m, 0.00245f) + 0.02f;
        case 8: {
            // The lowest peak sways between 0.19 and 0.33, while the other two climb together,
            // 0.17 apart, as m rises.
            const float c0 = 0.07f * std::sin(kTwoPi * m) + 0.26f;
            const float w = 0.55f * m + 0.3f;
            return 1.3f * gauss(x - c0, 0.005f) + 0.6f * gauss(x - w - 0.17f, 0.00245f) +
                   1.5f * gauss(x - w, 0.0032f) + 0.02f;
        }
        case 9:
            return std::max(0.45f * std::sin(kTwoPi * (3.0f * m + x * (6.0f * m + 2.0f))) + 0.55f,
                            0.02f) *
                   1.2f;
        case 10: {
            float sum = 0.0f;
            // Three notches a third apart; unlike the peaks of case 4, their distance does not
            // wrap round the ends.
            for (int k = 0; k < 3; ++k)
                sum += gauss(x - frac(m + static_cast<float>(k) / 3.0f), 0.00245f);
            return std::max(1.0f - 0.95f * sum, 0.02f) * 1.1f;
        }
        default: {
            // Cells one sixth wide, alternately loud and quiet, slide downwards as m grows.
            const auto cell = static_cast<long long>(std::floor(6.0f * (x + m)));
            return cell % 2 == 0 ? 1.3f : 0.03f;
        }
    }
}

// Lowers both resolution and rate. At crush 1, q is 4, so values land on steps of 0.25, and a
// count of 20 makes each last 21 frames. At 0.5 a value lasts 6 frames.
float VurorezCrusher::step(float y, float crush) {
    if (crush <= 0.001f) return y;
    if (count > 0) {
        --count;
        return held;
    }
    const float q = 0.5f * std::pow(2.0f, 16.0f - 13.0f * crush);
    held = std::round(y * q) / q;
    count = static_cast<std::uint32_t>(20.0f * crush * crush);
    return held;
}

// Parameters start at the spec defaults, and modulate runs last because it needs the parameters,
// channels and band frequencies already in place. It leaves valid filter coefficients for the
// first frame.
VurorezEffect::VurorezEffect(float rate)
    : rate_(vz_rate(rate)),
      source_(vurorez_builtin_source(rate_)),
      channels_(std::make_unique<Channel[]>(2)),
      spectral_(std::make_unique<Spectral[]>(2)),
      forward_(kVurorezFft),
      inverse_(kVurorezFft) {
    const auto specs = fx_param_specs("Vurorez Uviziredur");
    for (std::size_t i = 0; i < specs.size() && i < kVurorezParams; ++i)
        params_[i] = specs[i].value;
    // The lowest comb frequency, 30 Hz, needs 1/30 s, so 0.06 s leaves room to spare.
    comb_length_ = static_cast<std::size_t>(0.06f * rate_) + 4;
    for (std::size_t c = 0; c < 2; ++c) {
        channels_[c].comb.assign(comb_length_, 0.0f);
        channels_[c].gains.fill(1.0f);
        spectral_[c].gains.fill(1.0f);
    }
    const auto history = static_cast<std::size_t>(2.0f * rate_) + 8;
    history_l_.assign(history, 0.0f);
    history_r_.assign(history, 0.0f);
    window_.resize(kVurorezFft);
    // The square root of a periodic Hann window: applied twice it gives the Hann window itself,
    // whose half-overlapped copies add up to a constant.
    for (std::size_t i = 0; i < kVurorezFft; ++i)
        window_[i] = std::sqrt(0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(i) /
                                                      static_cast<float>(kVurorezFft)));
    bins_.resize(kVurorezBins);
    mags_.resize(kVurorezBins);
    smooth_.resize(kVurorezBins);
    prefix_.resize(kVurorezBins + 1);
    dry_l_.assign(kVurorezFft, 0.0f);
    dry_r_.assign(kVurorezFft, 0.0f);
    // Centres are evenly spaced in pitch, from 50 Hz at i = 0 to 12000 Hz at i = 23.
    for (std::size_t i = 0; i < kVurorezBands; ++i)
        band_base_hz_[i] = 50.0f * std::pow(240.0f, static_cast<float>(i) / 23.0f);
    modulate();
}

// Deleting the arrays of Channel and Spectral needs both types complete, as they are here.
VurorezEffect::~VurorezEffect() = default;

void VurorezEffect::set_param(std::string_view name, float value) {
    const std::size_t i = vz_index(name);
    // Only the stored value changes. Band gains and filters follow at the next modulate, while
    // process takes its rates and levels at the start of a block.
    if (i < kVurorezParams) params_[i] = std::clamp(value, 0.0f, 1.0f);
}

unsigned VurorezEffect::table_a() const {
    // A control at exactly 1 would give 12, so the result is held at the last table, 11.
    return std::min(static_cast<unsigned>(12.0f * param(VzParam::Table)), 11u);
}

unsigned VurorezEffect::lfo_shape() const {
    return std::min(static_cast<unsigned>(5.0f * param(VzParam::Shape)), 4u);
}

// A 32-bit xorshift step, which needs a nonzero state since zero would stay zero. The low 24 bits
// give a value from 0 to 1, both ends included.
float VurorezEffect::random() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ & 0xFFFFFFu) / 16777215.0f;
}

// Reads the LFO at a given phase without moving it, so modulate can ask for a second, shifted
// phase for the right channel. The last shape returns the held random value whatever the phase.
float VurorezEffect::lfo_at(float phase) const {
    float h = std::fmod(phase, 1.0f);
    if (h < 0.0f) h += 1.0f;
    float out;
    switch (lfo_shape()) {
        case 0: out = 0.5f + 0.5f * std::sin(kTwoPi * h); break;
        case 1: out = 1.0f - std::fabs(2.0f * h - 1.0f); break;
        case 2: out = h; break;
        case 3: out = h < 0.5f ? 1.0f : 0.0f; break;
        default: out = step_value_; break;
    }
    const float steps = param(VzParam::Steps);
    if (steps > 0.03f) {
        // Steps at 1 gives two levels: 0.25 becomes 0 and 0.5 becomes 1. An input of 1 would land
        // one level too high, hence the clamp.
        const float n = (1.0f - steps) * 14.0f + 2.0f;
        out = std::clamp(std::floor(out * n) / (n - 1.0f), 0.0f, 1.0f);
    }
    return out;
}

void VurorezEffect::modulate() {
    // process calls this when frame_count_ is a multiple of 16. The intervals 2048 here and 128
    // below are multiples of 16 as well, or these tests would miss frames.
    if (frame_count_ % 2048 == 0) drift_target_ = 2.0f * random() - 1.0f;
    drift_ += (drift_target_ - drift_) * 0.0008f;
    lfo_out_ = lfo_at(lfo_phase_);
    wobble_ = 0.5f + 0.5f * std::sin(kTwoPi * (0.37f * lfo_phase_ + 0.2f));

    const float spread = param(VzParam::Spread), motion = param(VzParam::Motion);
    const float blend = param(VzParam::Blend), smix = param(VzParam::Smix);
    const float tilt = param(VzParam::Tilt);
    const unsigned shape_a = table_a();
    const unsigned shape_b = std::min(static_cast<unsigned>(12.0f * param(VzParam::Tableb)), 11u);
    const float res = param(VzParam::Res);
    // Squaring leaves fine control at the low end: the damping k falls from about 1.43 at res 0 to
    // about 0.022 at res 1.
    const float k = 1.0f / (45.0f * res * res + 0.7f);
    // Levels above 0.15 push the morph and scan up, quieter ones pull them down.
    const float j = (follower_ - 0.15f) * param(VzParam::Follow);
    const bool use_profile = smix > 0.001f && source_->frames > 0;
    // The powers and sines are worked out again only when the control has moved; the tilt factors
    // below follow the same scheme.
    if (spread != spread_seen_) {
        spread_seen_ = spread;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < kVurorezBands; ++i)
                spread_factor_[c][i] = std::pow(2.0f, 0.3f * spread *
                                                          std::sin(2.1f * static_cast<float>(i) +
                                                                   3.14f * static_cast<float>(c)));
    }
    if (tilt != tilt_seen_) {
        tilt_seen_ = tilt;
        for (std::size_t i = 0; i < kVurorezBands; ++i) {
            const float x = static_cast<float>(i) / 23.0f;
            // At tilt 1 the gain runs from -6 dB at x = 0 to +6 dB at x = 1; 0.5 is flat.
            tilt_factor_[i] = std::pow(10.0f, (x - 0.5f) * (tilt - 0.5f) * 2.0f * 12.0f / 20.0f);
        }
    }
    std::array<float, kVurorezBands> profile{};
    for (std::size_t c = 0; c < 2; ++c) {
        Channel& ch = channels_[c];
        // The right channel reads the LFO up to half a cycle ahead, so full spread sets the two
        // sides in opposite phase.
        const float lfo = c == 0 ? lfo_out_ : lfo_at(lfo_phase_ + 0.5f * spread);
        const float s_c = c == 0 ? -0.12f : 0.12f;
        const float i_mod = (lfo - 0.5f) * motion;
        const float morph = std::clamp(
            param(VzParam::Drift) * drift_ * 0.5f + 1.6f * j + 1.2f * i_mod + param(VzParam::Pos),
            0.0f, 1.0f);
        ch.scan = std::clamp(0.8f * j + 1.4f * i_mod * param(VzParam::Sscan) + param(VzParam::Spos),
                             0.0f, 1.0f);
        // An exponent in octaves: Shift moves the bank by up to 1.5 either way, Wobble by up to 1,
        // and spread pulls the channels 0.24 apart at most.
        const float scale =
            std::pow(2.0f, s_c * spread + (wobble_ - 0.5f) * param(VzParam::Wobble) * 2.0f +
                               (param(VzParam::Shift) - 0.5f) * 3.0f);
        if (use_profile) profile_at(ch.scan, profile);
        float energy = 0.0f;
        for (std::size_t i = 0; i < kVurorezBands; ++i) {
            const float x = static_cast<float>(i) / 23.0f;
            const float a = vurorez_shape(shape_a, x, morph);
            const float b = shape_b == shape_a ? a : vurorez_shape(shape_b, x, morph);
            float value = a * (1.0f - blend) + b * blend;
            if (use_profile) value = value * (1.0f - smix) + smix * profile[i];
            value *= tilt_factor_[i];
            // Closes 40 % of the gap per call, about 87 % after four calls or 64 frames, so a
            // sudden change of shape is not heard as a click.
            ch.gains[i] += (value - ch.gains[i]) * 0.4f;
            energy += ch.gains[i] * ch.gains[i];
            const float f =
                std::clamp(band_base_hz_[i] * spread_factor_[c][i] * scale, 30.0f, 0.45f * rate_);
            const SvfCoefficients co = svf_coefficients(f, k, rate_);
            ch.a1[i] = co.a1, ch.a2[i] = co.a2, ch.a3[i] = co.a3, ch.k[i] = co.k;
        }
        // Evens out loudness between sparse and dense shapes; the 0.3 keeps the factor under about
        // 14.7 when the gains are near zero.
        ch.norm = 4.4090815f / (std::sqrt(energy) + 0.3f);
    }
    if (frame_count_ % 128 == 0 && param(VzParam::Xsyn) > 0.01f) refresh_cross_frames();
    update_comb_period();
}

// The comb's period follows the slow wobble, which moves only here, and its parameters, which
// change only between blocks: worked out at both, not at every frame.
void VurorezEffect::update_comb_period() {
    // Ctune spans 40 to 2000 Hz and Cmod bends it by up to 0.75 octave. The limits on the period
    // keep the interpolated read clear of the slot being written.
    const float f = std::clamp(std::pow(2.0f, (wobble_ - 0.5f) * param(VzParam::Cmod) * 1.5f) *
                                   40.0f * std::pow(50.0f, param(VzParam::Ctune)),
                               30.0f, 0.4f * rate_);
    comb_period_ = std::clamp(rate_ / f, 2.0f, static_cast<float>(comb_length_) - 3.0f);
}

// Steps 5.1 to 5.9 of one channel: shaper, ring, crusher, DC blocker, band bank, body, sub and
// comb.
float VurorezEffect::shape_and_bank(Channel& ch, float x, float osc) {
    const float drive = param(VzParam::Drive), fold = param(VzParam::Fold);
    // Bias is neutral at 0.5 and shifts the signal by up to 0.6, which makes the shaping uneven
    // between the two halves of the wave.
    float n = (1.0f + 14.0f * drive) * x + (param(VzParam::Bias) - 0.5f) * 1.2f;
    n = n + 0.35f * param(VzParam::Warm) * n * std::fabs(n);
    const float fold_gain = (5.0f * fold + 1.0f) * 0.8f;
    const float cur = std::sin(fold_gain * n) * fold + std::tanh(n) * (1.0f - fold);
    // The shaper is also evaluated halfway between the last input and this one, and the three
    // results are averaged 1:2:1. This softens the aliasing that folding creates, and it needs
    // prev_n and prev_cur saved afterwards.
    const float h = (ch.prev_n + n) / 2.0f;
    const float half = std::sin(fold_gain * h) * fold + std::tanh(h) * (1.0f - fold);
    float y = 0.25f * ch.prev_cur + 0.5f * half + 0.25f * cur;
    ch.prev_n = n;
    ch.prev_cur = cur;

    const float ring = param(VzParam::Ring);
    if (ring > 0.001f) y = y * (1.0f - ring) + y * osc * ring * 1.4f;
    y = ch.crusher.step(y, param(VzParam::Crush));
    // Removes the offset that Bias leaves, with a corner near 35 Hz at 44100 Hz.
    ch.dc = 0.995f * ch.dc + (y - ch.dc_prev);
    ch.dc_prev = y;

    const float d = ch.dc;
    for (std::size_t i = 0; i < kVurorezBands; ++i) {
        ch.shares[i] =
            svf_band(ch.a1[i], ch.a2[i], ch.a3[i], ch.k[i], ch.z1[i], ch.z2[i], d) * ch.gains[i];
    }
    float bank = 0.0f;
    for (std::size_t i = 0; i < kVurorezBands; ++i) bank += ch.shares[i];
    bank *= ch.norm;

    // Taken from the unshaped input x, so the body keeps the lows that the band bank may remove.
    ch.lp += (x - ch.lp) * body_coefficient_;
    float out = bank + 2.0f * param(VzParam::Body) * ch.lp;

    const float sub = param(VzParam::Sub);
    if (sub > 0.001f) {
        // Flipping once per upward zero crossing gives a square wave at half the input's pitch:
        // 110 Hz in, 55 Hz out.
        if (ch.lp > 0.0f && ch.prev_lp <= 0.0f) ch.flip = !ch.flip;
        ch.prev_lp = ch.lp;
        const float sq = ch.flip ? 1.0f : -1.0f;
        ch.s1 += (sq - ch.s1) * 0.02f;
        ch.s2 += (ch.s1 - ch.s2) * 0.02f;
        // The square keeps its full height however quiet the input is, so the follower fades it;
        // full level comes from 1/3 up.
        out += ch.s2 * sub * 1.4f * std::min(3.0f * follower_, 1.0f);
    }

    const float comb = param(VzParam::Comb);
    if (comb > 0.002f) {
        const float len = static_cast<float>(comb_length_);
        const float r = std::fmod(static_cast<float>(comb_position_) + len - comb_period_, len);
        const auto i0 = static_cast<std::size_t>(r);
        const std::size_t i1 = i0 + 1 < comb_length_ ? i0 + 1 : 0;
        const float t = r - static_cast<float>(i0);
        const float read = ch.comb[i0] + (ch.comb[i1] - ch.comb[i0]) * t;
        // Written after the read, with feedback of at most 0.88 and a limit of 6 to hold the loop
        // in bounds.
        ch.comb[comb_position_] = std::clamp(0.88f * comb * read + out, -6.0f, 6.0f);
        out = out * (1.0f - 0.4f * comb) + 0.9f * comb * read;
    }
    return out;
}

void VurorezEffect::process(std::span<float> stereo) {
    const std::size_t frames = stereo.size() / 2;
    // The LFO runs from 0.05 to 10 Hz and the ring oscillator from 20 to 2000 Hz, both as cycles
    // per frame.
    const float lfo_step = 0.05f * std::pow(200.0f, param(VzParam::Rate)) / rate_;
    const float ring_step = 20.0f * std::pow(100.0f, param(VzParam::Ringhz)) / rate_;
    body_coefficient_ = 1.0f - std::exp(-kTwoPi * 140.0f / rate_);
    update_comb_period();
    // From 1 to 60 grains per second, 0.01 to 0.3 s long and 0.005 to 0.9 s late. The size stays
    // in seconds while the delay is in samples.
    grain_per_second_ = std::pow(60.0f, param(VzParam::Gdens));
    grain_size_ = 0.01f * std::pow(30.0f, param(VzParam::Gsize));
    grain_delay_ = 0.005f * std::pow(180.0f, param(VzParam::Gtime)) * rate_;
    const float width = param(VzParam::Width), mix = param(VzParam::Mix);
    // Level spans 12 dB either side of 2.2, from about 0.55 to 8.8.
    const float out_gain = 2.2f * std::pow(10.0f, (param(VzParam::Level) - 0.5f) * 24.0f / 20.0f);
    for (std::size_t f = 0; f < frames; ++f) {
        if (frame_count_ % 16 == 0) modulate();
        ++frame_count_;
        lfo_phase_ += lfo_step;
        if (lfo_phase_ >= 1.0f) {
            lfo_phase_ -= 1.0f;
            // A new random step is drawn once per LFO cycle, for the held shape in lfo_at.
            step_value_ = random();
        }
        const float in_l = stereo[2 * f], in_r = stereo[2 * f + 1];
        // The follower skips a side that is not a number (or not finite: such a sample counts as
        // silence everywhere).
        float level = 0.0f;
        if (std::isfinite(in_l)) level = std::fabs(in_l);
        if (std::isfinite(in_r)) level = std::max(level, std::fabs(in_r));
        // Rises within about 50 frames and falls over some 670, so short gaps do not drop the
        // level.
        follower_ += (level - follower_) * (level > follower_ ? 0.02f : 0.0015f);
        ring_phase_ += ring_step;
        ring_phase_ -= std::floor(ring_phase_);
        const float osc = std::sin(kTwoPi * ring_phase_);
        const float x_l = std::isfinite(in_l) ? std::clamp(in_l, -16.0f, 16.0f) : 0.0f;
        const float x_r = std::isfinite(in_r) ? std::clamp(in_r, -16.0f, 16.0f) : 0.0f;
        float a_l = shape_and_bank(channels_[0], x_l, osc);
        float a_r = shape_and_bank(channels_[1], x_r, osc);
        // Advanced once per frame, after both channels, because they share the position.
        if (++comb_position_ == comb_length_) comb_position_ = 0;
        grains(a_l, a_r);
        float w_l = spectral(spectral_[0], a_l);
        float w_r = spectral(spectral_[1], a_r);

        // Read before it is overwritten, so the dry signal comes out kVurorezFft frames late.
        const float dry_l = dry_l_[dry_index_], dry_r = dry_r_[dry_index_];
        dry_l_[dry_index_] = x_l;
        dry_r_[dry_index_] = x_r;
        dry_index_ = (dry_index_ + 1) % kVurorezFft;
        // A non-finite value would stay in the feedback paths, so their state is cleared and the
        // wet part of this frame is silent.
        if (!std::isfinite(w_l) || !std::isfinite(w_r)) {
            reset();
            w_l = w_r = 0.0f;
        }
        const float mid = (w_l + w_r) / 2.0f;
        // Width 0.5 keeps the stereo image as it is, 0 gives mono and 1 doubles the side signal.
        const float side = (w_l - w_r) / 2.0f * 2.0f * width;
        stereo[2 * f] = std::tanh((mid + side) * out_gain) * mix + dry_l * (1.0f - mix);
        stereo[2 * f + 1] = std::tanh((mid - side) * out_gain) * mix + dry_r * (1.0f - mix);
    }
}

// Clears the signal state that can carry a bad value forward. Parameters, oscillator phases, the
// dry delay and the ring positions are kept, so playback goes on in step.
void VurorezEffect::reset() {
    for (std::size_t c = 0; c < 2; ++c) {
        Channel& ch = channels_[c];
        ch.prev_n = ch.prev_cur = 0.0f;
        ch.crusher = {};
        ch.dc = ch.dc_prev = 0.0f;
        ch.z1.fill(0.0f);
        ch.z2.fill(0.0f);
        ch.lp = ch.prev_lp = ch.s1 = ch.s2 = 0.0f;
        ch.flip = false;
        std::fill(ch.comb.begin(), ch.comb.end(), 0.0f);
        Spectral& s = spectral_[c];
        s.in.fill(0.0f);
        s.out.fill(0.0f);
        s.gains.fill(1.0f);
        s.frozen_mag.fill(0.0f);
        s.frozen_phase.fill(0.0f);
    }
    std::fill(history_l_.begin(), history_l_.end(), 0.0f);
    std::fill(history_r_.begin(), history_r_.end(), 0.0f);
    for (Grain& g : grains_) g.active = false;
    spawn_ = feedback_l_ = feedback_r_ = 0.0f;
    follower_ = 0.0f;
    drift_ = drift_target_ = 0.0f;
}

FxMaker vurorez_maker() {
    return FxMaker{
        "Vurorez Uviziredur", fx_param_specs("Vurorez Uviziredur"),
        [](float rate) -> std::unique_ptr<Effect> { return std::make_unique<VurorezEffect>(rate); },
        [](const std::string& path, float rate) -> std::shared_ptr<const FxSource> {
            // A file that cannot be loaded gives a null source.
            auto source = vurorez_source_from_file(path, vz_rate(rate));
            return source ? *source : nullptr;
        }};
}

}  // namespace zunt::daw::dsp
