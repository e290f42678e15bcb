// Zunt Membrane's metals side by side: up to eight hats, crashes and rides (their noise and
// analogue square layers, or the bell) run a chunk of frames together, each lane with the very
// operations of `voice_sample` in the same order, so that a voice sounds the same to the bit
// whichever way it runs. Each lane takes its draws from the chunk's plan as the single voice
// would; the frames after a lane's voice ended are worked out and left unused.
#include <algorithm>

#include "drums.hpp"
#include "vector_build.hpp"

// Vectors never cross a call here (every vector helper is inlined), so notes on their passing
// do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::daw::dsp {

namespace {

constexpr std::size_t kMetalModes = 10;

// A sample of a high-pass state-variable filter in lanes, as `StateVariableFilter::run`.
template <typename Metal>
ZUNT_VEC Metal metal_high_pass(Metal& lo, Metal& bd, const Metal& x, const Metal& g, float q) {
    Metal high{};
    for (int k = 0; k < 4; ++k) {
        high = x - lo - q * bd;
        bd += g * high;
        lo += g * bd;
    }
    return high;
}

// std::min(x, 1.0f) of each lane.
template <typename Metal>
ZUNT_VEC Metal min_one(const Metal& x) {
    return vpick(1.0f < x, Metal{} + 1.0f, x);
}

}  // namespace

template <typename Metal>
[[gnu::always_inline]] inline void DrumInstrument::metal_lanes_body(const std::size_t* index,
                                                                    std::size_t count,
                                                                    std::size_t frames) {
    using M = LaneMask<Metal>;
    constexpr std::size_t width = sizeof(Metal) / sizeof(float);
    // What stays constant over the chunk, and the state, lane by lane.
    Metal mx[kMetalModes]{}, my[kMetalModes]{}, mc[kMetalModes]{}, ms[kMetalModes]{},
        md[kMetalModes]{}, ma[kMetalModes]{};
    Metal squares[6]{}, square_steps[6]{};
    Metal excitation{}, rest_coef{}, strike{}, body_gain{}, sw{}, swell_step{}, en{}, en_fall{};
    Metal lo{}, bd{}, gb{}, gz{}, noise_k{}, body_k{}, analog{}, rest_analog{}, t{}, gate{};
    Metal level{}, va{}, piece_level{}, drive_in{}, drive_out{};
    M bell{}, analog_on{}, gated{};
    std::array<std::array<float, width>, kChunk> strike_draws{}, noise_draws{}, lane_out;
    std::size_t strikes = 0;  // the frames in which any lane strikes
    for (std::size_t l = 0; l < count; ++l) {
        const DrumVoice& v = voices_[index[l]];
        const DrumPieceValues& p = v.p;
        for (std::size_t j = 0; j < kMetalModes; ++j) {
            const DrumMode& m = v.modes[j];
            mx[j][l] = m.x;
            my[j][l] = m.y;
            mc[j][l] = m.c;
            ms[j][l] = m.s;
            md[j][l] = m.d;
            ma[j][l] = m.amplitude;
        }
        for (std::size_t k = 0; k < 6; ++k) {
            squares[k][l] = v.squares[k];
            square_steps[k][l] = v.square_steps[k];
        }
        excitation[l] = v.excitation;
        strikes = std::max<std::size_t>(strikes, v.strike);
        rest_coef[l] = 1.0f - v.excitation_coef;
        strike[l] = static_cast<float>(std::min<std::uint32_t>(v.strike, 1u << 20));
        body_gain[l] = v.body_gain;
        sw[l] = v.sw;
        swell_step[l] = v.swell_step;
        en[l] = v.en;
        en_fall[l] = v.en_fall;
        lo[l] = v.fb.low;
        bd[l] = v.fb.band;
        gb[l] = v.gb;
        gz[l] = v.gz;
        noise_k[l] = v.hit.noise * ((1.0f - p[kDrBody]) * 1.4f + 1.0f);
        body_k[l] = std::max(p[kDrBody], 0.3f);
        analog[l] = p[kDrAnalog];
        rest_analog[l] = 1.0f - p[kDrAnalog];
        t[l] = v.t;
        gate[l] = v.gate_time;
        level[l] = v.hit.level;
        va[l] = v.va;
        piece_level[l] = p[kDrLevel];
        const float drive = p[kDrDrive];
        drive_in[l] = drive > 0 ? drive * 5.0f + 1.0f : 1.0f;
        drive_out[l] = drive > 0 ? drive * 1.5f + 1.0f : 1.0f;
        bell[l] = v.hit.variant == 3 ? -1 : 0;
        analog_on[l] = v.hit.variant != 3 && p[kDrAnalog] > 0 ? -1 : 0;
        gated[l] = v.gate_time > 0 ? -1 : 0;
        // The lane's draws: the strike's while it lasts, then the noise's, frame by frame.
        const float* d = draws_[index[l]].data();
        for (std::size_t f = 0; f < running_[index[l]]; ++f) {
            if (f < v.strike) strike_draws[f][l] = *d++;
            noise_draws[f][l] = *d++;
        }
    }
    Metal frame{};
    for (std::size_t f = 0; f < frames; ++f) {
        const M striking = frame < strike;
        frame += 1.0f;
        const Metal struck =
            excitation + rest_coef * (simd::load<Metal>(strike_draws[f].data()) - excitation);
        excitation = vpick(striking, struck, excitation * 0.9f);
        const Metal e_in = vpick(striking, struck, Metal{});
        // Past every lane's strike e_in is +0, and the excitation's term, +0 × a positive
        // amplitude, adds as +0 does.
        Metal body{};
        if (f < strikes) {
            for (std::size_t j = 0; j < kMetalModes; ++j) {
                const Metal x = e_in * ma[j] * 0.02f + (mc[j] * mx[j] - ms[j] * my[j]) * md[j];
                const Metal y = (mc[j] * my[j] + ms[j] * mx[j]) * md[j];
                mx[j] = x;
                my[j] = y;
                body += y * ma[j] * 8.0f;
            }
        } else {
            for (std::size_t j = 0; j < kMetalModes; ++j) {
                const Metal x = (mc[j] * mx[j] - ms[j] * my[j]) * md[j] + 0.0f;
                const Metal y = (mc[j] * my[j] + ms[j] * mx[j]) * md[j];
                mx[j] = x;
                my[j] = y;
                body += y * ma[j] * 8.0f;
            }
        }
        body *= body_gain;
        sw = vpick(sw < 1.0f, min_one(sw + swell_step), sw);
        en *= en_fall;
        const Metal n = metal_high_pass(lo, bd, simd::load<Metal>(noise_draws[f].data()), gb, 1.6f);
        const Metal plain = noise_k * n * sw + 0.9f * body * body_k;
        Metal z{};
        for (std::size_t k = 0; k < 6; ++k) {
            squares[k] = vadvance_unit_phase(squares[k], square_steps[k], analog_on);
            z += vpick(squares[k] < 0.5f, Metal{} + 1.0f, Metal{} - 1.0f);
        }
        z *= 0.16f;
        Metal lo2 = lo, bd2 = bd;
        const Metal z2 = metal_high_pass(lo2, bd2, z, gz, 1.4f);
        lo = vpick(analog_on, lo2, lo);
        bd = vpick(analog_on, bd2, bd);
        const Metal mixed = plain * rest_analog + sw * z2 * 1.5f * analog * 1.6f;
        const Metal h =
            vpick(bell, (1.6f * body + 0.25f * n) * en, vpick(analog_on, mixed, plain) * en);
        t += time_step_;
        const Metal gg = vpick(gated & (t > gate), 1.0f - (t - gate) / 0.015f, Metal{} + 1.0f);
        const Metal total = 0.0f + h;
        const Metal a = gg * level * total * va * piece_level;
        const Metal out = rational_tanh(drive_in * a) / drive_out;
        simd::store(lane_out[f].data(), out);
    }
    for (std::size_t l = 0; l < count; ++l) {
        for (std::size_t f = 0; f < frames; ++f) outs_[index[l]][f] = lane_out[f][l];
        DrumVoice& v = voices_[index[l]];
        for (std::size_t j = 0; j < kMetalModes; ++j) {
            v.modes[j].x = mx[j][l];
            v.modes[j].y = my[j][l];
        }
        for (std::size_t k = 0; k < 6; ++k) v.squares[k] = squares[k][l];
        v.excitation = excitation[l];
        const auto ran = static_cast<std::uint32_t>(frames);
        v.strike = v.strike > ran ? v.strike - ran : 0;
        v.sw = sw[l];
        v.en = en[l];
        v.fb.low = lo[l];
        v.fb.band = bd[l];
        v.t = t[l];
        v.counter += ran;
        if (running_[index[l]] < frames || sounding_[index[l]] < running_[index[l]] || v.t > v.life)
            v.active = false;
    }
}

// Four lanes where only the registers every x86-64 processor has are known (their comparisons
// stay vector instructions at that width), eight with AVX2 or AVX-512.
[[gnu::target(ZUNT_AVX512_TARGET)]] void DrumInstrument::metal_lanes_avx512(
    const std::size_t* index, std::size_t count, std::size_t frames) {
    metal_lanes_body<F8>(index, count, frames);
}
[[gnu::target("avx2")]] void DrumInstrument::metal_lanes_avx2(const std::size_t* index,
                                                              std::size_t count,
                                                              std::size_t frames) {
    metal_lanes_body<F8>(index, count, frames);
}

std::size_t DrumInstrument::metal_width() {
    return vector_build() == VectorBuild::Plain ? 4 : 8;
}

void DrumInstrument::metal_lanes(const std::size_t* index, std::size_t count, std::size_t frames) {
    switch (vector_build()) {
        case VectorBuild::Avx512: metal_lanes_avx512(index, count, frames); break;
        case VectorBuild::Avx2: metal_lanes_avx2(index, count, frames); break;
        default: metal_lanes_body<F4>(index, count, frames); break;
    }
}

}  // namespace zunt::daw::dsp
