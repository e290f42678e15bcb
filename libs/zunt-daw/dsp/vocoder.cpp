// The channel vocoder: its band set, internal voice and per-frame band loop.
#include "vocoder.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "zunt/common/numbers.hpp"
#include "zunt/daw/fx_params.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr std::size_t kModulatorRoom = 16384;
// Added to the modulator and to both carriers. It lies far above the denormal range of a float
// (about 1.2e-38), so filters that ring out in silence settle near a normal number.
constexpr float kTiny = 1e-20f;

// Vowel formants F1, F2, F3 in hertz.
constexpr float kVowels[8][3] = {{800, 1150, 2900}, {400, 1600, 2700}, {270, 2140, 2950},
                                 {450, 800, 2830},  {325, 700, 2530},  {660, 1720, 2410},
                                 {500, 1250, 2500}, {500, 1400, 2300}};
// Bandwidths in hertz of F1 to F3; `update_formants` divides the formant by them to get Q, e.g.
// 800 / 90 ≈ 8.9.
constexpr float kFormantWidths[3] = {90, 120, 180};

// NaN needs its own test because `std::clamp` would hand it back unchanged; an infinite rate ends
// at a bound.
float vocoder_rate(float rate) {
    if (std::isnan(rate)) return 44100.0f;
    return std::clamp(rate, 8000.0f, 192000.0f);
}

float db_gain(float db) {
    return std::pow(10.0f, db / 20.0f);
}

// The next value of a 32-bit xorshift generator, in -1..1.
float xorshift_noise(std::uint32_t& x) {
    // The state must start non-zero: zero maps to itself and would give a constant -1.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The factor is 2^-31, so the full 32-bit range lands on 0..2 before the 1 is taken off.
    return static_cast<float>(x) * 4.656612873077393e-10f - 1.0f;
}

// The position in the parameter table doubles as the index into `params_` and as the
// `VocoderParam` value, so table and enum must keep the same order. An unknown name gives
// `kVocoderParams`, which `set_param` ignores.
std::size_t vocoder_index(std::string_view name) {
    const auto specs = fx_param_specs("Vocoder");
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i].name == name) return i;
    return kVocoderParams;
}

// The parameters that `update_bands` reads. One that is read there but missing here would have no
// effect until another of them changed.
bool shapes_bands(VocoderParam p) {
    return p == VocoderParam::Bands || p == VocoderParam::Lo || p == VocoderParam::Hi ||
           p == VocoderParam::Q || p == VocoderParam::Formant || p == VocoderParam::Width;
}

}  // namespace

// Each mode covers a sixth of the range; the outer `min` is for source 1, whose product 6 would be
// one past the last mode.
unsigned vocoder_mode(float source) {
    return std::min(static_cast<unsigned>(std::clamp(6.0f * source, 0.0f, 6.0f)), 5u);
}

// Mode 2 takes the default branch: the internal voice with the shape and gate as set. Mode 3 fixes
// a pulse-heavy shape and a steady pitch, and mode 5 raises the gate depth to at least 0.9 but
// keeps a deeper one.
VocoderModeChoice vocoder_mode_choice(unsigned mode, bool modulator_present, float shape,
                                      float gate) {
    VocoderModeChoice c{false, shape, true, false, gate};
    switch (mode) {
        case 0: c.outside = modulator_present; break;
        case 1: c.outside = true; break;
        case 3:
            c.shape = 0.85f;
            c.vibrato = false;
            break;
        case 4: c.noise = true; break;
        case 5: c.gate = std::max(gate, 0.9f); break;
        default: break;
    }
    return c;
}

// `k` is 1 / Q, and scaling the band-pass output by it gives a gain of 1 at the centre for every
// Q. `hz` must stay below rate / 2, where the tangent runs to infinity; the callers stop at 0.45 ×
// rate.
SvfCoefficients svf_coefficients(float hz, float k, float rate) {
    const float g = std::tan(std::numbers::pi_v<float> * hz / rate);
    SvfCoefficients c;
    c.k = k;
    c.a1 = 1.0f / (1.0f + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

VocoderBandSet vocoder_band_set(float bands, float lo, float hi, float q, float formant,
                                float rate) {
    VocoderBandSet set;
    // 8 to 32 bands in whole steps, e.g. 0.5 gives 12 + 8 = 20.
    set.count = static_cast<unsigned>(std::clamp(std::round(24.0f * bands) + 8.0f, 8.0f, 32.0f));
    const float f_lo = std::min(40.0f * std::pow(12.5f, lo), 0.3f * rate);
    const float f_hi = std::min(2500.0f * std::pow(6.4f, hi), 0.45f * rate);
    // The top centre is held at least an octave above the lowest, so the spacing stays positive
    // and `s - 1 / s` below cannot reach zero.
    const float r = std::max(f_hi, 2.0f * f_lo) / f_lo;
    const float steps = static_cast<float>(set.count - 1);
    // Half the ratio between neighbouring centres, so a band spans c / s to c × s and `s - 1 / s`
    // is its relative width. With 20 bands over a ratio of 89.2, s ≈ 1.125 and the width ≈ 0.237;
    // q 0.5 then gives Q = 1.5 / 0.237 ≈ 6.3. More bands thus get narrower filters.
    const float s = std::pow(2.0f, std::log2(r) / steps * 0.5f);
    const float bigq = std::clamp((1.8f * q + 0.6f) / (s - 1.0f / s), 1.5f, 40.0f);
    set.k = 1.0f / bigq;
    // -12 to +12 semitones, a factor of 0.5 to 2. It moves the synthesis centres and leaves the
    // analysis alone, which shifts the formants without changing the carrier's pitch.
    const float shift = std::pow(2.0f, (formant - 0.5f) * 24.0f / 12.0f);
    for (unsigned i = 0; i < set.count; ++i) {
        const float c = f_lo * std::pow(r, static_cast<float>(i) / steps);
        set.analysis_hz[i] = std::clamp(c, 20.0f, 0.45f * rate);
        set.synthesis_hz[i] = std::max(20.0f, std::min(0.45f * rate, std::max(30.0f, shift * c)));
    }
    return set;
}

// The parameters must be loaded before `update_bands` reads them, and `flat_` and the pans are
// filled here because their declarations give them no values. `update_bands` clears `dirty_`;
// setting it again makes the first `process` recompute the set.
VocoderEffect::VocoderEffect(float rate) : rate_(vocoder_rate(rate)) {
    modulator_.reserve(kModulatorRoom);
    const auto specs = fx_param_specs("Vocoder");
    for (std::size_t i = 0; i < specs.size() && i < kVocoderParams; ++i)
        params_[i] = specs[i].value;
    flat_.fill(1.0f);
    pan_l_.fill(1.0f);
    pan_r_.fill(1.0f);
    update_bands();
    dirty_ = true;
}

void VocoderEffect::set_param(std::string_view name, float value) {
    const std::size_t i = vocoder_index(name);
    if (i >= kVocoderParams) return;
    const float v =
        std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : fx_param_specs("Vocoder")[i].value;
    // Compared after clamping, so a value of 7 on a parameter already at 1 does not cause a
    // recomputation either.
    if (v == params_[i]) return;
    params_[i] = v;
    // The costly recomputation waits for the next `process`, so several changes between two blocks
    // cost one update.
    if (shapes_bands(static_cast<VocoderParam>(i))) dirty_ = true;
}

// The samples are copied, so the caller's buffer need not outlive the call. The copy reuses the
// reserved room.
void VocoderEffect::set_modulator(std::optional<std::span<const float>> stereo) {
    modulator_present_ = stereo.has_value();
    if (stereo) modulator_.assign(stereo->begin(), stereo->end());
}

std::vector<float> VocoderEffect::meter() const {
    // Taken from the parameter and not from `n_`, so the length follows a change before the next
    // block. Bands not yet running read 0, because `update_bands` zeroes the envelopes past the
    // count.
    const auto m = static_cast<std::size_t>(
        std::clamp(std::round(param(VocoderParam::Bands) * 24.0f) + 8.0f, 8.0f, 32.0f));
    std::vector<float> out(m);
    for (std::size_t i = 0; i < m; ++i) {
        const float e = env_[i];
        out[i] = std::isfinite(e) ? std::clamp(2.0f * e, 0.0f, 1.0f) : 0.0f;
    }
    return out;
}

void VocoderEffect::update_bands() {
    dirty_ = false;
    const VocoderBandSet set = vocoder_band_set(param(VocoderParam::Bands), param(VocoderParam::Lo),
                                                param(VocoderParam::Hi), param(VocoderParam::Q),
                                                param(VocoderParam::Formant), rate_);
    n_ = set.count;
    const float width = param(VocoderParam::Width);
    for (unsigned i = 0; i < n_; ++i) {
        const SvfCoefficients a = svf_coefficients(set.analysis_hz[i], set.k, rate_);
        const SvfCoefficients s = svf_coefficients(set.synthesis_hz[i], set.k, rate_);
        ana_a1_[i] = a.a1, ana_a2_[i] = a.a2, ana_a3_[i] = a.a3, ana_k_[i] = a.k;
        syn_a1_[i] = s.a1, syn_a2_[i] = s.a2, syn_a3_[i] = s.a3, syn_k_[i] = s.k;
        // Even bands lean left and odd ones right: the far side gets 1 - width, so width 0 leaves
        // the bands equal on both sides and width 1 separates them fully.
        pan_l_[i] = i % 2 == 0 ? 1.0f : 1.0f - width;
        pan_r_[i] = i % 2 == 0 ? 1.0f - width : 1.0f;
    }
    // Bands that drop out lose their envelope and level, so they start from zero when the count
    // grows again.
    for (std::size_t i = n_; i < kVocoderMaxBands; ++i) env_[i] = level_[i] = 0.0f;
}

// Blends the three formants linearly from vowel `a` to vowel `b`, with x in 0..1 and both indices
// below 8. The fourth filter is independent of the vowel.
void VocoderEffect::update_formants(unsigned a, unsigned b, float x) {
    for (std::size_t j = 0; j < 3; ++j) {
        const float f = kVowels[a][j] + (kVowels[b][j] - kVowels[a][j]) * x;
        const float q = std::clamp(f / kFormantWidths[j], 0.3f, 60.0f);
        formants_[j].c = svf_coefficients(std::clamp(f, 20.0f, 0.45f * rate_), 1.0f / q, rate_);
    }
    formants_[3].c = svf_coefficients(std::min(0.45f * rate_, 3500.0f), 0.0857143f, rate_);
}

// Makes one sample of the internal voice and advances its phases, envelopes and filters, so it
// must run exactly once per frame. `c1_5` and `c30` are the decay factors per sample for 1.5 ms
// and 30 ms.
float VocoderEffect::voice_sample(const VocoderModeChoice& mode, float c1_5, float c30) {
    const float rate = rate_;
    // 1. The vowel: from the sequencer, or the "vowel" position when it is off.
    const float seq = param(VocoderParam::Rate);
    bool burst = false;
    unsigned a, b;
    float x;
    if (seq >= 0.02f) {
        // Up to 8 vowels a second: at rate 1 and 48 kHz a vowel lasts 6,000 samples.
        vowel_phase_ += 8.0f * seq / rate;
        if (vowel_phase_ >= 8.0f) vowel_phase_ -= 8.0f;
        const float whole = std::floor(vowel_phase_);
        a = static_cast<unsigned>(whole) % 8;
        b = (a + 1) % 8;
        // The vowel holds for 70% of its step and glides to the next in the last 30% on a
        // smoothstep curve: a fraction of 0.85 gives t = 0.5 and x = 0.5.
        const float t = std::clamp((vowel_phase_ - whole - 0.7f) / 0.3f, 0.0f, 1.0f);
        x = (3.0f - 2.0f * t) * t * t;
        burst = a != previous_vowel_;
    } else {
        const float p = std::clamp(7.0f * param(VocoderParam::Vowel), 0.0f, 7.0f);
        // The cap at 6 keeps `b` within the table: position 1 gives a = 6, b = 7 and x = 1.
        // Position 0.5 gives 3.5, halfway between vowels 3 and 4.
        a = std::min(static_cast<unsigned>(p), 6u);
        b = a + 1;
        x = p - static_cast<float>(a);
    }
    previous_vowel_ = a;
    // 2. The gate.
    float gate_gain = 1.0f;
    if (mode.gate > 0.001f) {
        // 1 to 24 gate cycles a second, and each new cycle also asks for a consonant.
        gate_phase_ += std::pow(24.0f, param(VocoderParam::Grate)) / rate;
        if (gate_phase_ >= 1.0f) {
            gate_phase_ -= 1.0f;
            burst = true;
        }
        // Open for the first 40% of the cycle. The 1.5 ms smoothing avoids clicks at the edges,
        // and the depth sets the floor: 0.9 leaves a gain of 0.1 when closed.
        const float target = gate_phase_ < 0.4f ? 1.0f : 0.0f;
        gate_smooth_ += (target - gate_smooth_) * (1.0f - c1_5);
        gate_gain = gate_smooth_ * mode.gate + 1.0f - mode.gate;
    }
    // 3, 4. Bursts and the formant filters.
    const float cons = param(VocoderParam::Cons);
    if (burst && cons > 0.0f) cons_env_ = 1.0f;
    // The tangents are costly, so the coefficients follow the vowel every 16 samples. The counter
    // starts at 0, which sets them before the filters first run.
    if (formant_count_++ % 16 == 0) update_formants(a, b, x);
    // 5. The excitation.
    const float vibrato = mode.vibrato ? 0.25f * std::sin(kTwoPi * vibrato_phase_) : 0.0f;
    vibrato_phase_ += 5.5f / rate;
    if (vibrato_phase_ >= 1.0f) vibrato_phase_ -= 1.0f;
    // 55 to 440 Hz over three octaves, with a vibrato of a quarter semitone either way.
    const float f0 = std::clamp(
        55.0f * std::pow(2.0f, 3.0f * param(VocoderParam::Pitch)) * std::pow(2.0f, vibrato / 12.0f),
        20.0f, 0.4f * rate);
    glottal_phase_ += f0 / rate;
    if (glottal_phase_ >= 1.0f) glottal_phase_ -= 1.0f;
    const float phi = glottal_phase_;
    float e;
    if (mode.noise) {
        noise_a_ ^= noise_a_ << 13;
        noise_a_ ^= noise_a_ >> 17;
        noise_a_ ^= noise_a_ << 5;
        e = 3.0f * (static_cast<float>(noise_a_) * 4.656612873077393e-10f - 1.0f);
    } else {
        constexpr float pi = std::numbers::pi_v<float>;
        // The pulse rises over 60% of the period, falls over the next 20% and stays closed for the
        // rest.
        const float p = phi < 0.6f   ? 0.5f * (1.0f - std::cos(pi * phi / 0.6f))
                        : phi < 0.8f ? std::cos((phi - 0.6f) * (pi / 2.0f) / 0.2f)
                                     : 0.0f;
        // The excitation is the slope of the pulse. A slope per sample shrinks as the period
        // grows, so multiplying by the period in samples keeps the level alike over pitch and
        // sample rate.
        const float d = (p - previous_pulse_) * (rate / f0) * 0.4f;
        previous_pulse_ = p;
        e = mode.shape * d + (1.0f - mode.shape) * 0.6f * (1.0f - 2.0f * phi);
    }
    // 6. Through the formants.
    float bands[4];
    // The four filters run in parallel on the same excitation; the sum below weights the higher
    // formants less.
    for (std::size_t j = 0; j < 4; ++j) {
        Filter& f = formants_[j];
        bands[j] = svf_band(f.c.a1, f.c.a2, f.c.a3, f.c.k, f.z1, f.z2, e);
    }
    float voice = 5.0f * (bands[0] + 0.65f * bands[1] + 0.4f * bands[2] + 0.2f * bands[3]);
    // 7. A consonant burst.
    if (cons_env_ > 0.0001f) {
        const float n = xorshift_noise(noise_a_);
        // Subtracting the smoothed noise leaves its high part, which makes the burst a hiss rather
        // than a thump.
        cons_mem_ += (n - cons_mem_) * 0.3f;
        voice += (n - cons_mem_) * cons_env_ * cons * 0.9f;
        cons_env_ *= c30;
    } else {
        cons_env_ = 0.0f;
    }
    return std::clamp(voice * gate_gain, -1.5f, 1.5f);
}

// One frame through the bands: the analysis of the modulator and the synthesis of both sides.
// Frozen bands keep their envelopes and carrier levels. A template on that choice, so each loop
// is free of branches and vectorised.
template <bool Frozen>
void VocoderEffect::band_frame(std::size_t n, float mm, float cl, float cr, float rise, float fall,
                               float level_step) {
    for (std::size_t i = 0; i < n; ++i) {
        // The same filter twice in series, each pass with its own states, for steeper skirts.
        float b =
            svf_band(ana_a1_[i], ana_a2_[i], ana_a3_[i], ana_k_[i], ana_s1_[i], ana_s2_[i], mm);
        b = svf_band(ana_a1_[i], ana_a2_[i], ana_a3_[i], ana_k_[i], ana_s3_[i], ana_s4_[i], b);
        float bl = svf_band(syn_a1_[i], syn_a2_[i], syn_a3_[i], syn_k_[i], l_s1_[i], l_s2_[i], cl);
        bl = svf_band(syn_a1_[i], syn_a2_[i], syn_a3_[i], syn_k_[i], l_s3_[i], l_s4_[i], bl);
        float br = svf_band(syn_a1_[i], syn_a2_[i], syn_a3_[i], syn_k_[i], r_s1_[i], r_s2_[i], cr);
        br = svf_band(syn_a1_[i], syn_a2_[i], syn_a3_[i], syn_k_[i], r_s3_[i], r_s4_[i], br);
        if constexpr (!Frozen) {
            // Peaks above the envelope use the attack step, anything below it the release step.
            const float a = std::fabs(b), e = env_[i];
            env_[i] = e + (a - e) * (a > e ? rise : fall);
            // The carrier's level in this band, averaged over both sides and smoothed over 20 ms;
            // the flattener in `process` reads it.
            const float c = 0.5f * (std::fabs(bl) + std::fabs(br));
            level_[i] += (c - level_[i]) * level_step;
        }
        const float share = env_[i] * flat_[i] * 3.0f;
        out_l_[i] = bl * share * pan_l_[i];
        out_r_[i] = br * share * pan_r_[i];
    }
}

void VocoderEffect::process(std::span<float> stereo) {
    if (dirty_) update_bands();
    const float rate = rate_;
    // The time constants grow exponentially with the parameters: 2 to 80 ms for the attack and 5
    // to 500 ms for the release.
    const float a_att =
        std::exp(-1.0f / (0.002f * std::pow(40.0f, param(VocoderParam::Attack)) * rate));
    const float a_rel =
        std::exp(-1.0f / (0.005f * std::pow(100.0f, param(VocoderParam::Release)) * rate));
    const float rise = 1.0f - a_att, fall = 1.0f - a_rel;
    const float c20 = std::exp(-1.0f / (0.02f * rate));
    const float c30 = std::exp(-1.0f / (0.03f * rate));
    const float c1_5 = std::exp(-1.0f / (0.0015f * rate));
    // The hiss filters split at 5 kHz, or at 0.3 × rate when that is lower.
    const float c_hp = std::exp(-kTwoPi * std::min(0.3f * rate, 5000.0f) / rate);
    const float hp = 1.0f - c_hp, level_step = 1.0f - c20;
    const float mod_gain = db_gain(48.0f * param(VocoderParam::Modgain) - 24.0f);
    const float car_gain = db_gain(48.0f * param(VocoderParam::Cargain) - 24.0f);
    const float out_gain = db_gain(36.0f * param(VocoderParam::Out) - 24.0f);
    const float hiss = param(VocoderParam::Hiss), flatten = param(VocoderParam::Flatten);
    const float mix = param(VocoderParam::Mix);
    const bool frozen = param(VocoderParam::Freeze) > 0.5f;
    const VocoderModeChoice mode =
        vocoder_mode_choice(vocoder_mode(param(VocoderParam::Source)), modulator_present_,
                            param(VocoderParam::Shape), param(VocoderParam::Gate));
    const std::size_t n = n_;
    const std::size_t frames = stereo.size() / 2;
    const std::span<const float> outside(modulator_);

    for (std::size_t f = 0; f < frames; ++f) {
        const float dry_l = stereo[2 * f], dry_r = stereo[2 * f + 1];
        // Non-finite input must not reach the recursive filters, whose states would stay NaN from
        // then on. The dry values are kept unaltered for the mix.
        const float in_l = std::isfinite(dry_l) ? std::clamp(dry_l, -16.0f, 16.0f) : 0.0f;
        const float in_r = std::isfinite(dry_r) ? std::clamp(dry_r, -16.0f, 16.0f) : 0.0f;
        float m;
        if (mode.outside) {
            const std::size_t i = 2 * f;
            m = i + 1 < outside.size() ? 0.5f * (outside[i] + outside[i + 1])
                : i < outside.size()   ? outside[i]
                                       : 0.0f;
        } else {
            m = voice_sample(mode, c1_5, c30);
        }
        const float mm = std::isfinite(m) ? std::clamp(m * mod_gain, -16.0f, 16.0f) + kTiny : kTiny;

        // The hiss detector: what is left above the high-pass, twice.
        hiss_lp1_ += (mm - hiss_lp1_) * hp;
        const float h = mm - hiss_lp1_;
        hiss_lp2_ += (h - hiss_lp2_) * hp;
        // A freeze holds the hiss level along with the band envelopes, while the high-pass states
        // keep following the modulator.
        if (!frozen) {
            const float x = std::fabs(h - hiss_lp2_);
            hiss_env_ += (x - hiss_env_) * (x > hiss_env_ ? rise : fall);
        }

        if (flatten_count_++ % 16 == 0) {
            if (flatten < 0.001f) {
                for (std::size_t i = 0; i < n; ++i) flat_[i] = 1.0f;
            } else {
                float sum = 0.0f;
                for (std::size_t i = 0; i < n; ++i) sum += level_[i];
                const float avg = sum / static_cast<float>(n);
                // Weak bands are raised towards the average and strong ones lowered: a band at a
                // quarter of it gets 4^0.5 = 2 with flatten 0.5. The small addend prevents a
                // division by zero, and the cap of 30 limits the boost of nearly silent bands.
                for (std::size_t i = 0; i < n; ++i)
                    flat_[i] = std::pow(std::min(avg / (level_[i] + 0.00001f), 30.0f), flatten);
            }
        }

        const float cl = in_l * car_gain + kTiny, cr = in_r * car_gain + kTiny;
        if (frozen)
            band_frame<true>(n, mm, cl, cr, rise, fall, level_step);
        else
            band_frame<false>(n, mm, cl, cr, rise, fall, level_step);
        float yl = 0.0f, yr = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            yl += out_l_[i];
            yr += out_r_[i];
        }

        const float amount = hiss_env_ * hiss * 4.0f;
        if (amount > 0.000001f) {
            // Separate draws per side keep the hiss of the two channels independent.
            const float nl = xorshift_noise(noise_b_), nr = xorshift_noise(noise_b_);
            hiss_hp_l_ += (nl - hiss_hp_l_) * hp;
            hiss_hp_r_ += (nr - hiss_hp_r_) * hp;
            yl += (nl - hiss_hp_l_) * amount;
            yr += (nr - hiss_hp_r_) * amount;
        }

        auto finish = [&](float y) {
            y *= out_gain;
            const float a = std::fabs(y);
            // Linear up to 0.8, then bent towards 1 with no jump in slope: 1.0 becomes 0.8 + 0.2 ×
            // tanh(1) ≈ 0.95. An infinite value ends at 1; NaN fails the comparison and becomes 0
            // below.
            if (a > 0.8f) y = std::copysign(0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f), y);
            return std::isfinite(y) ? y : 0.0f;
        };
        stereo[2 * f] = finish(yl) * mix + dry_l * (1.0f - mix);
        stereo[2 * f + 1] = finish(yr) * mix + dry_r * (1.0f - mix);
    }
    // A routed signal counts for one block, so `set_modulator` has to come before each `process`
    // that should count as having one.
    modulator_present_ = false;
}

FxMaker vocoder_maker() {
    return FxMaker{"Vocoder", fx_param_specs("Vocoder"), [](float rate) -> std::unique_ptr<Effect> {
                       return std::make_unique<VocoderEffect>(rate);
                   }};
}

}  // namespace zunt::daw::dsp
