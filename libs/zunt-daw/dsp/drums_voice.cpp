// Zunt Membrane's sound: what a hit works out when it starts, what a voice adds each sample
// (excitation into damped modes, pitch sweep, ring, sub and snap layers, the piece's own noise,
// clap bursts or metal squares, gate, fold and drive), and the render loop that mixes the voices
// per piece, runs each piece through its insert and the kit through the bus.
//
// The values a hit keeps constant (envelope factors, filter coefficients) are worked out once at
// the hit from the same expressions, so a sample costs only the layers in use.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "drums.hpp"
#include "flush_denormals.hpp"

namespace zunt::daw::dsp {

namespace {

constexpr float kDrumTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kMembraneRatios[8] = {1.0f, 1.593f, 2.136f, 2.296f, 2.653f, 2.918f, 3.156f, 3.5f};
// The analogue metal layer's six square oscillators (Hz, before the factor 2 × pitch).
constexpr float kSquareHz[6] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
constexpr float kCymbalRatios[10] = {1.0f,    1.4471f, 1.617f,  1.9265f, 2.5028f,
                                     2.6637f, 3.1585f, 3.6152f, 4.2127f, 5.0416f};

struct PieceShape {
    float f0, t, k;
    std::size_t modes;
    float life;
};
// Base frequency, body decay (times D), sweep time factor, modes and life of each piece.
constexpr PieceShape kPieceShapes[kDrumPieces] = {
    {52, 0.45f, 0.035f, 5, 1.5f},  {185, 0.16f, 0.02f, 8, 1.5f}, {120, 0.5f, 0.06f, 7, 1.5f},
    {320, 0.05f, 0.01f, 10, 1.5f}, {320, 0.5f, 0.01f, 10, 2.5f}, {280, 1.4f, 0.01f, 10, 4.0f},
    {400, 1.0f, 0.01f, 10, 2.5f},  {1000, 0.0f, 0.01f, 0, 1.5f}};

// A phase below 1 comes back unchanged. Using floor instead of taking off 1 copes with steps
// longer than a cycle: 2.3 becomes 0.3.
float wrap_phase(float p) {
    return p >= 1.0f ? p - std::floor(p) : p;
}

// Gives the factor that, applied once per sample, brings a level down to about a thousandth
// (e^-6.9, or -60 dB) after the given number of seconds. The floor keeps a zero time from dividing
// by zero.
float envelope_fall(float rate, float time, float floor) {
    return std::exp((-6.9f / rate) / std::max(time, floor));
}

}  // namespace

// Works out each mode's rotation per sample and leaves its x and y alone, so a sweep can retune a
// ringing mode without a jump. Frequencies stop at 0.45 of the rate, 21600 Hz at 48 kHz, which
// keeps high modes from aliasing.
void DrumInstrument::set_modes(DrumVoice& v, float factor) {
    const float limit = 0.45f * rate_;
    for (std::size_t i = 0; i < v.mode_count; ++i) {
        DrumMode& m = v.modes[i];
        const float f = std::min(m.ratio * v.f0 * factor, limit);
        m.c = std::cos(kDrumTwoPi * f / rate_);
        m.s = std::sin(kDrumTwoPi * f / rate_);
    }
}

// Fills every field voice_sample relies on, because a voice may still hold the state of an earlier
// hit. The order matters: the varied values must be settled before anything is derived from them.
void DrumInstrument::trigger(DrumVoice& v, const DrumKeyHit& hit, float velocity) {
    const DrumPiece piece = hit.piece;
    v.piece = piece;
    v.membrane = piece <= kTom;
    v.hit = hit;
    v.mode_count = 0;
    v.p = values_[piece];
    DrumPieceValues& p = v.p;
    // This draw is made even when kDrHuman is 0, while the next three depend on kDrVary. Moving or
    // skipping any of them shifts the random sequence for everything that follows.
    const float r1 = rnd();
    if (p[kDrVary] > 0) {
        const float r2 = rnd(), r3 = rnd(), r4 = rnd();
        // p refers to the voice's own copy, so the variation lasts for this hit and values_ keeps
        // the set values.
        p[kDrDecay] = std::clamp(p[kDrDecay] * (1.0f + 0.3f * p[kDrVary] * r2), 0.0f, 1.0f);
        p[kDrHardness] = std::clamp(p[kDrHardness] + 0.25f * p[kDrVary] * r3, 0.0f, 1.0f);
        p[kDrLevel] = p[kDrLevel] * (1.0f + 0.18f * p[kDrVary] * r4);
    }
    // Scales the noise by a half at 0, by 1 at 0.5 and by 2 at 1. It must follow the copy of hit
    // above, which would otherwise overwrite it.
    v.hit.noise = hit.noise * std::exp2((p[kDrWires] - 0.5f) * 2.0f);
    // The exponent runs from 0.5 to 2. With kDrDynamics at 1, a velocity of 0.5 gives 0.25; at 0
    // it gives about 0.71. Velocity 0 gives 0, which silences the voice because va multiplies its
    // output.
    v.va = std::pow(std::clamp(velocity, 0.0f, 1.0f), std::exp2((p[kDrDynamics] - 0.5f) * 2.0f));
    v.bright = std::clamp(0.25f * v.va + 0.75f * p[kDrHardness] + hit.bright, 0.0f, 1.0f);
    v.excitation_coef = 0.98f - 0.93f * v.bright;
    // Duller hits push longer: 26 samples at bright 0, 2 at bright 1. The length is in samples, so
    // it does not scale with the rate.
    v.strike = static_cast<std::uint32_t>((1.0f - v.bright) * 24.0f) + 2;
    v.excitation = 0;
    // Spans 0.8 of an octave either way, with 0.5 leaving the pitch alone.
    const float tune_factor = std::exp2((p[kDrTune] - 0.5f) * 1.6f);
    const float pitch = (1.0f + 0.1f * p[kDrHuman] * r1) * std::exp2(hit.offset / 12.0f) *
                        tune_factor * std::exp2((v.va - 0.5f) * p[kDrVeltune] * 0.5f);
    const float d = (p[kDrDecay] * 1.9f + 0.35f) * hit.decay;
    const PieceShape& shape = kPieceShapes[piece];
    v.f0 = piece == kClap ? 1000.0f : shape.f0 * pitch;
    const float body_t = shape.t * d;
    // The sweep is the extra share of pitch at the start. A kick with tension 1 has 2.7, so a 52
    // Hz base starts near 192 Hz and falls back to 52. Zero turns off the periodic retuning in
    // voice_sample.
    v.sweep = piece == kKick    ? p[kDrTension] * 2.4f + 0.3f
              : piece == kSnare ? p[kDrTension] * 0.35f
              : piece == kTom   ? p[kDrTension] * 0.7f + 0.1f
                                : 0.0f;
    v.sub_time = std::max(1.5f * body_t, 0.05f);
    v.sweep_time = (p[kDrSweep] * 1.6f + 0.2f) * shape.k;
    v.body_gain = 1.0f + 1.3f * p[kDrPurity];
    v.life = shape.life;

    if (shape.modes > 0) {
        const float s = (p[kDrStrike] - 0.5f) * 1.2f;
        const auto add = [&](float ratio, float amplitude, float decay) {
            DrumMode& m = v.modes[v.mode_count++];
            // Clears the x and y left by the slot's previous hit, which would otherwise ring on
            // into this one.
            m = DrumMode{};
            m.ratio = ratio;
            m.amplitude = amplitude;
            m.decay = decay;
            m.d = std::exp(-6.9f / (std::max(decay, 0.005f) * rate_));
        };
        for (std::size_t j = 0; j < shape.modes; ++j) {
            const float fj = static_cast<float>(j);
            // The first mode ignores strike and purity, so purity 1 leaves a membrane with its
            // fundamental alone, plus the shell mode if that is on. Overtones lean on strike: at
            // 1, s is 0.6 and mode 2 gets 2.2 / 2.8, about 0.79, before purity; at 0 the sum goes
            // negative and is held at 0.05.
            if (v.membrane)
                add(kMembraneRatios[j],
                    j == 0 ? 1.0f
                           : std::max(1.0f + s * fj, 0.05f) * 1.0f / (0.9f * fj + 1.0f) *
                                 (1.0f - p[kDrPurity]),
                    j == 0 ? body_t : body_t / (fj * (p[kDrDamp] * 2.5f + 0.7f) + 1.0f));
            else
                add(2.0f * kCymbalRatios[j],
                    j == 0 ? 0.6f : std::max(1.0f + s * fj, 0.05f) * 0.6f / (0.25f * fj + 1.0f),
                    j == 0 ? body_t : body_t / (0.15f * fj + 1.0f));
        }
        // One more mode below the fundamental, ringing 1.3 times as long as the body. It comes on
        // top of the table's count, so v.modes needs room for it.
        if (v.membrane && p[kDrShell] > 0) add(0.62f, 0.9f * p[kDrShell], 1.3f * body_t);
        // Must come after the last add, since it covers mode_count modes. It starts them at the
        // top of the sweep.
        set_modes(v, 1.0f + v.sweep);
    }

    const float tail = std::exp2((p[kDrTail] - 0.5f) * 2.0f);
    const float tw = (0.55f * p[kDrDecay] + 0.1f) * hit.decay * tail;
    v.ew = 1;
    v.ew_fall = envelope_fall(rate_, tw, 0.01f);
    const float tn_base = piece == kClosedHat ? 0.07f * d
                          : piece == kOpenHat ? 0.45f * d
                          : piece == kCrash   ? 1.4f * d
                          : piece == kRide    ? d
                          : piece == kClap    ? 0.2f * p[kDrDecay] + 0.14f
                                              : 0.05f;
    v.noise_time = tail * tn_base;
    v.en = 1;
    v.en_fall = envelope_fall(rate_, v.noise_time, 0.01f);
    const float tsw = 0.12f * p[kDrSwell] * p[kDrSwell];
    // Without a swell the level starts at 1, and voice_sample then leaves it alone. Otherwise it
    // climbs from 0 in a straight line, over 0.12 s at the full setting.
    v.sw = tsw > 0 ? 0.0f : 1.0f;
    v.swell_step = (1.0f / rate_) / std::max(tsw, 0.0001f);
    // Zero means no gate. Settings above 0.001 hold the voice for 0.03 to 0.43 s before its
    // closing ramp.
    v.gate_time = p[kDrGate] > 0.001f ? 0.4f * p[kDrGate] + 0.03f : 0.0f;
    const float pan = std::clamp(2.0f * p[kDrPan] - 1.0f, -1.0f, 1.0f);
    // A quarter circle of cosine and sine keeps the summed power constant across the pan: the
    // centre gives 0.707 on both sides, hard left gives 1 and 0.
    v.left_gain = std::cos((pan + 1.0f) * std::numbers::pi_v<float> / 4.0f);
    v.right_gain = std::sin((pan + 1.0f) * std::numbers::pi_v<float> / 4.0f);
    // Leaves out the human and velocity factors that pitch includes, so the square oscillators
    // keep the same tuning from hit to hit for a given offset and tune.
    v.pitch_metal = std::exp2(hit.offset / 12.0f) * tune_factor;
    for (std::size_t i = 0; i < 6; ++i)
        v.square_steps[i] = 2.0f * v.pitch_metal * kSquareHz[i] / rate_;
    v.bell_steps = {v.pitch_metal * 540.0f / rate_, v.pitch_metal * 800.0f / rate_};

    v.bell = {};
    v.squares = {};
    v.snare_phase = {};
    v.sub_phase = v.snap_phase = v.ring_phase = 0;
    v.fa = StateVariableFilter{0, 0, kBandPass};
    v.fb = StateVariableFilter{0, 0, kHighPass};
    v.fc = StateVariableFilter{0, 0, kBandPass};
    const float tf = 0.8f * p[kDrTone] + 0.6f;
    // With tone and tune both at 0.5, tf is 1 and the clap's band sits at 2000 Hz. For the other
    // pieces the centre follows brightness instead.
    v.ga = svf_coefficient(piece == kClap ? (p[kDrTune] * 1800.0f + 1100.0f) * tf
                                          : (v.bright * 3000.0f + 4200.0f) * tf,
                           rate_);
    v.gb = svf_coefficient((v.bright * 3000.0f + 6000.0f) * tf, rate_);
    v.gc = svf_coefficient(tf * v.pitch_metal * 1500.0f, rate_);
    v.gz = svf_coefficient(tf * 7000.0f, rate_);
    v.t = 0;
    v.counter = 0;
    v.active = true;
}

// Computes one sample and moves the voice on by one step. False means the gate had already closed
// and out was not written. When life runs out the sample is still written and true returned, with
// active cleared. plan_chunk repeats these end tests and the order of the draws, so a change here
// must be made there too.
bool DrumInstrument::voice_sample(DrumVoice& v, float& out) {
    const DrumPieceValues& p = v.p;
    const float sr = rate_;
    float e_in = 0;
    if (v.strike > 0) {
        v.strike -= 1;
        // Membranes are pushed towards a steady 1 and take no draw here; the other pieces are
        // pushed by noise, one draw per strike sample.
        const float target = v.membrane ? 1.0f : draw();
        v.excitation += (1.0f - v.excitation_coef) * (target - v.excitation);
        e_in = v.excitation;
    } else {
        v.excitation *= 0.9f;
    }
    // Retunes every 16th sample, about every third of a millisecond at 48 kHz, to spare a sine and
    // cosine per mode on the rest. The ring and sub phases below follow the sweep each sample.
    if ((v.counter & 15u) == 15u && v.sweep > 0)
        set_modes(v, 1.0f + v.sweep * std::exp(-v.t / v.sweep_time));
    v.counter += 1;
    float body = 0;
    for (std::size_t i = 0; i < v.mode_count; ++i) {
        DrumMode& m = v.modes[i];
        // Turns the point (x, y) by the mode's angle and shrinks it by d. Both new values need the
        // old pair, hence the locals. The strike enters on x and the sound is read from y, so a
        // mode starts from zero without a step. Amplitude applies on the way in and out, so half
        // the amplitude gives a quarter of the level.
        const float x = e_in * m.amplitude * 0.02f + (m.c * m.x - m.s * m.y) * m.d;
        const float y = (m.c * m.y + m.s * m.x) * m.d;
        m.x = x;
        m.y = y;
        body += y * m.amplitude * 8.0f;
    }
    body *= v.body_gain;
    const float t = v.t;
    const float g = v.sweep > 0 ? 1.0f + v.sweep * std::exp(-t / v.sweep_time) : 1.0f;
    if (v.piece != kClap && p[kDrRing] > 0) {
        v.ring_phase = wrap_phase(v.ring_phase + v.f0 * 1.47f * g / sr);
        // Crossfades from the plain body to the body multiplied by a sine at 1.47 times its swept
        // pitch.
        body *= std::sin(kDrumTwoPi * v.ring_phase) * p[kDrRing] * 1.6f + (1.0f - p[kDrRing]);
    }
    float extra = 0;
    if (v.membrane && p[kDrSub] > 0) {
        v.sub_phase = wrap_phase(v.sub_phase + g * v.f0 / sr);
        // The 2 ms fade-in keeps the sub from starting with an edge.
        extra += p[kDrSub] * std::sin(kDrumTwoPi * v.sub_phase) * std::min(t / 0.002f, 1.0f) *
                 std::exp(-6.9f * t / v.sub_time) * 1.1f;
    }
    // By 30 ms the snap's envelope has fallen to e^-7.5, under a thousandth, so the layer can stop
    // there. Its pitch starts at 41 times f0, 2132 Hz for a 52 Hz base, unless the cap is lower.
    if (p[kDrSnap] > 0 && t < 0.03f) {
        const float fs = std::min((40.0f * std::exp(-t / 0.002f) + 1.0f) * v.f0, 0.45f * sr);
        v.snap_phase = wrap_phase(v.snap_phase + fs / sr);
        extra += p[kDrSnap] * std::exp(-t / 0.004f) * std::sin(kDrumTwoPi * v.snap_phase) * 2.2f;
    }
    if (v.sw < 1.0f) v.sw = std::min(v.sw + v.swell_step, 1.0f);
    const float body_p = p[kDrBody];
    const float click = p[kDrClick] * v.hit.click;
    float h = 0;
    switch (v.piece) {
        case kKick:
        case kTom:
            h = body * (0.6f * body_p + 0.6f);
            // The draw happens only while t is under 0.004. plan_chunk uses the same limit to
            // count draws, so the two numbers must stay equal.
            if (t < 0.004f) h += (1.0f - t / 0.004f) * (v.bright + 0.4f) * click * draw() * 0.5f;
            break;
        case kSnare:
            if (v.hit.variant == 1) {
                h = 0.6f * body;
                if (t < 0.004f) h += (1.0f - t / 0.004f) * click * draw() * 0.9f;
            } else {
                v.ew *= v.ew_fall;
                // The noise follows the body's loudness: 0.4 of full when the body is silent, full
                // once it reaches 1. This draw must come before the click's, as plan_chunk lays
                // them out in that order.
                const float noise = (std::min(std::fabs(body), 1.0f) * 0.6f + 0.4f) * draw();
                const float w = v.fa.run(noise, v.ga, 1.3f);
                h = v.hit.noise * ((1.0f - body_p) * 1.2f + 0.4f) * v.sw * v.ew * w +
                    (0.5f * body_p + 0.5f) * body;
                if (t < 0.003f) h += (1.0f - t / 0.003f) * draw() * 0.55f * click;
            }
            if (p[kDrAnalog] > 0) {
                const float analog = p[kDrAnalog];
                v.snare_phase[0] =
                    wrap_phase(v.snare_phase[0] + v.f0 * (1.0f + 0.6f * std::exp(-60.0f * t)) / sr);
                v.snare_phase[1] = wrap_phase(v.snare_phase[1] + 1.83f * v.f0 / sr);
                // Blends in two decaying sines, the lower starting at 1.6 times f0 and settling on
                // it, while the rest drops to no less than 65 percent.
                h = h * (1.0f - 0.35f * analog) +
                    (std::sin(kDrumTwoPi * v.snare_phase[0]) * std::exp(-6.9f * t / 0.11f) +
                     0.6f * std::sin(kDrumTwoPi * v.snare_phase[1]) * std::exp(-6.9f * t / 0.07f)) *
                        analog * 0.9f;
            }
            break;
        case kClap: {
            // Stays at 1 until 0.03 s, then decays, so the tail enters at full height under the
            // last burst.
            const float tail =
                std::exp(-6.9f * std::max(t - 0.03f, 0.0f) / std::max(v.noise_time, 0.05f));
            float u = 0;
            // Three straight 12 ms ramps start at 0, 11 and 23 ms. Where the first two overlap the
            // larger counts: at 11.5 ms the first gives 0.04 and the second 0.96.
            if (t < 0.012f) u = std::max(u, 1.0f - t / 0.012f);
            if (t >= 0.011f && t < 0.023f) u = std::max(u, 1.0f - (t - 0.011f) / 0.012f);
            if (t >= 0.023f && t < 0.035f) u = std::max(u, 1.0f - (t - 0.023f) / 0.012f);
            const float burst = 0.8f * u;
            const float w = v.fa.run(draw(), v.ga, 1.0f);
            h = v.sw * (burst + (t > 0.03f ? 0.6f * tail : 0.0f)) * w * 2.0f;
            break;
        }
        default: {  // the metals
            v.en *= v.en_fall;
            // Runs for every variant, even the bell that leaves n unused, because plan_chunk sets
            // aside one such draw for each frame a metal runs.
            const float n = v.fb.run(draw(), v.gb, 1.6f);
            if (v.hit.variant == 2) {
                v.bell[0] = wrap_phase(v.bell[0] + v.bell_steps[0]);
                v.bell[1] = wrap_phase(v.bell[1] + v.bell_steps[1]);
                // The mean of two squares, so it takes the values -1, 0 and 1.
                const float sq =
                    ((v.bell[0] < 0.5f ? 1.0f : -1.0f) + (v.bell[1] < 0.5f ? 1.0f : -1.0f)) * 0.5f;
                const float c2 = v.fc.run(sq, v.gc, 0.9f);
                h = (0.15f * body + (std::exp(-6.9f * t / 0.04f) * 0.65f + 0.35f) * c2 * 2.4f) *
                    v.en;
            } else if (v.hit.variant == 3) {
                h = (1.6f * body + 0.25f * n) * v.en;
            } else {
                float m = v.hit.noise * ((1.0f - body_p) * 1.4f + 1.0f) * n * v.sw +
                          0.9f * body * std::max(body_p, 0.3f);
                if (p[kDrAnalog] > 0) {
                    float z = 0;
                    for (std::size_t i = 0; i < 6; ++i) {
                        v.squares[i] = wrap_phase(v.squares[i] + v.square_steps[i]);
                        z += v.squares[i] < 0.5f ? 1.0f : -1.0f;
                    }
                    // Brings the sum of six squares, at most 6 either way, down to 0.96.
                    z *= 0.16f;
                    const float z2 = v.fb.run(z, v.gz, 1.4f);
                    m = m * (1.0f - p[kDrAnalog]) + v.sw * z2 * 1.5f * p[kDrAnalog] * 1.6f;
                }
                h = m * v.en;
            }
            break;
        }
    }
    // Time advances before the gate and life tests, so both judge the end of this sample.
    // plan_chunk adds in the same order.
    v.t += time_step_;
    float gg = 1;
    // Full level up to gate_time, then a 15 ms ramp to zero, which avoids a click. A setting of
    // 0.5 holds for 0.23 s and ends the voice past 0.245 s.
    if (v.gate_time > 0) {
        if (v.t > v.gate_time + 0.015f) {
            v.active = false;
            return false;
        }
        if (v.t > v.gate_time) gg = 1.0f - (v.t - v.gate_time) / 0.015f;
    }
    float total = extra + h;
    if (v.t > v.life) v.active = false;
    const float fold = p[kDrFold];
    // Crossfades towards a sine of the boosted signal, which turns back on itself as the level
    // rises.
    if (fold > 0)
        total =
            std::sin((fold * 5.0f + 1.0f) * total * 1.3f) * fold * 0.85f + (1.0f - fold) * total;
    // Velocity and level apply before the drive, so harder hits are also driven harder.
    const float a = gg * v.hit.level * total * v.va * p[kDrLevel];
    const float drive = p[kDrDrive];
    out = drive > 0 ? rational_tanh((drive * 5.0f + 1.0f) * a) / (drive * 1.5f + 1.0f)
                    : rational_tanh(a);
    return true;
}

// Takes the kick in kl and kr and the other pieces in l and r, and leaves the finished mix in l
// and r. Each stage works on the result of the one before. A stage that is off is skipped, and its
// envelope or filter state stays as it was.
void DrumInstrument::bus_frame(float& l, float& r, float kl, float kr) {
    const float duck = bus_[kBusDuck], room = bus_[kBusRoom], glue = bus_[kBusGlue];
    const float smash = bus_[kBusSmash], tape = bus_[kBusTape], boom = bus_[kBusBoom];
    const float air = bus_[kBusAir];
    const auto follow = [](float& env, float level, float rise, float fall) {
        env += (level > env ? rise : fall) * (level - env);
    };
    if (duck > 0) {
        follow(duck_env_, std::max(std::fabs(kl), std::fabs(kr)), follow_[0], follow_[1]);
        // The kick's level pulls the other pieces down, by at most 85 percent: with duck at 1, an
        // envelope of 0.4 or more leaves 0.15. The kick is added after the gain, so it does not
        // dip itself.
        const float gain = 1.0f - 0.85f * duck * std::min(2.5f * duck_env_, 1.0f);
        l = kl + l * gain;
        r = kr + r * gain;
    } else {
        l += kl;
        r += kr;
    }
    if (room > 0) {
        // The slot after the last piece's insert belongs to the bus. Its parameters are rebuilt
        // once the room setting has moved more than 0.0001 from the value last used, so slow
        // drifts still get through.
        ZoneInsert& ri = inserts_[kDrumPieces];
        if (std::fabs(room - last_room_) > 1e-4f) {
            ri.params = InsertParams{};
            ri.params.verb = std::min(0.75f * room, 1.0f);
            ri.params.size = 0.2f * room + 0.22f;
            last_room_ = room;
        }
        const auto [ol, orr] = insert_process(ri, l, r);
        l = ol;
        r = orr;
    }
    if (glue > 0) {
        follow(glue_env_, std::max(std::fabs(l), std::fabs(r)), follow_[2], follow_[3]);
        // Decibels above a threshold of -8 to -24 dB, with the ratio rising from 1.5 to 4. At glue
        // 1, a level of 0 dB is 24 over and is cut by 18, then raised by 5. The tiny floor keeps
        // silence out of the logarithm.
        const float over = 20.0f * std::log10(std::max(glue_env_, 1e-9f)) + 16.0f * glue + 8.0f;
        const float gain =
            over <= 0 ? 1.0f
                      : std::pow(10.0f, -(1.0f - 1.0f / (2.5f * glue + 1.5f)) * over / 20.0f);
        const float makeup = std::pow(10.0f, 5.0f * glue / 20.0f) * gain;
        l *= makeup;
        r *= makeup;
    }
    if (smash > 0) {
        follow(smash_env_, std::max(std::fabs(l), std::fabs(r)), follow_[4], follow_[5]);
        const float v = 20.0f * std::log10(std::max(smash_env_, 1e-9f)) + 32.0f;
        // An 18 dB boost with a 12 to 1 ratio above -32 dB. The squashed signal is mixed beside
        // the dry one, which keeps at least 70 percent.
        const float gs = v <= 0 ? 7.943282f : 7.943282f * std::pow(10.0f, -0.9166667f * v / 20.0f);
        for (float* x : {&l, &r})
            *x = std::tanh(*x * gs) * smash * 0.55f + *x * (1.0f - 0.3f * smash);
    }
    if (tape > 0) {
        const float dr = 3.0f * tape + 1.0f;
        // A one-pole low-pass after the saturation, closing from 18 kHz towards 9 kHz as tape
        // rises.
        const float alpha = 1.0f - std::exp(-kDrumTwoPi * (18000.0f - 9000.0f * tape) / rate_);
        float* xs[2] = {&l, &r};
        for (std::size_t c = 0; c < 2; ++c) {
            const float y = std::tanh(*xs[c] * dr) / std::sqrt(dr);
            tape_[c] += alpha * (y - tape_[c]);
            *xs[c] = tape * tape_[c] * 1.25f + (1.0f - tape) * *xs[c];
        }
    }
    // The middle setting is neutral, and the same 0.005 margin decides bypass in render. The ends
    // give 9 dB either way: the part below about 80 Hz is added back, scaled by gain - 1.
    if (std::fabs(boom - 0.5f) >= 0.005f) {
        const float alpha = 1.0f - std::exp(-kDrumTwoPi * 80.0f / rate_);
        const float gain = std::pow(10.0f, (boom - 0.5f) * 18.0f / 20.0f);
        float* xs[2] = {&l, &r};
        for (std::size_t c = 0; c < 2; ++c) {
            low_shelf_[c] += alpha * (*xs[c] - low_shelf_[c]);
            *xs[c] += (gain - 1.0f) * low_shelf_[c];
        }
    }
    if (std::fabs(air - 0.5f) >= 0.005f) {
        const float alpha = 1.0f - std::exp(-kDrumTwoPi * 8000.0f / rate_);
        const float gain = std::pow(10.0f, (air - 0.5f) * 16.0f / 20.0f);
        float* xs[2] = {&l, &r};
        for (std::size_t c = 0; c < 2; ++c) {
            // The signal less its low-passed copy is the part above about 8 kHz, which is raised
            // or cut by up to 8 dB.
            high_shelf_[c] += alpha * (*xs[c] - high_shelf_[c]);
            *xs[c] += (gain - 1.0f) * (*xs[c] - high_shelf_[c]);
        }
    }
}

// Works out how long each voice lasts in this chunk and draws its random numbers ahead. It must
// run before any voice is rendered, since it starts from their present t and strike.
void DrumInstrument::plan_chunk(std::size_t frames) {
    // A voice makes at most three draws a frame, each on the first frames of the chunk where it
    // makes it at all: the strike's (metals and the clap, while the strike lasts), then the
    // piece's first (every frame, or the click's while t is under its end) and second (the
    // snare's click after its noise).
    std::array<std::uint32_t, kDrumVoices> strikes{}, firsts{}, seconds{};
    std::uint32_t longest = 0;
    for (std::size_t i = 0; i < kDrumVoices; ++i) {
        const DrumVoice& v = voices_[i];
        // Idle voices must read as zero, because render mixes by these counts and not by active.
        sounding_[i] = running_[i] = 0;
        if (!v.active) continue;
        const bool click_only =
            v.piece == kKick || v.piece == kTom || (v.piece == kSnare && v.hit.variant == 1);
        const float click_end = click_only ? 0.004f : v.piece == kSnare ? 0.003f : 0.0f;
        // running counts the frames a voice enters, sounding those that give output. They differ
        // by one when the gate closes, since voice_sample still makes its draws in the frame where
        // it returns false.
        std::uint32_t clicks = 0, running = 0, sounding = 0;
        float t = v.t;
        // A voice past its click, without a gate and a millisecond or more from the end of its
        // life after the chunk (far beyond the rounding of t's sums) runs and sounds throughout.
        if (t >= click_end && !(v.gate_time > 0) &&
            t + static_cast<float>(frames) * time_step_ + 0.001f < v.life)
            running = sounding = static_cast<std::uint32_t>(frames);
        else
            for (std::uint32_t f = 0; f < frames; ++f) {
                if (t < click_end) clicks = f + 1;
                running = f + 1;
                t += time_step_;
                if (v.gate_time > 0 && t > v.gate_time + 0.015f) break;
                sounding = f + 1;
                if (t > v.life) break;
            }
        running_[i] = running;
        sounding_[i] = sounding;
        strikes[i] = v.membrane ? 0 : std::min(v.strike, running);
        firsts[i] = click_only ? clicks : running;
        seconds[i] = v.piece == kSnare && !click_only ? clicks : 0;
        longest = std::max(longest, running);
    }
    std::array<float*, kDrumVoices> at;
    for (std::size_t i = 0; i < kDrumVoices; ++i) at[i] = draws_[i].data();
    // Frames form the outer loop, so the generator is used as if all voices advanced together: two
    // voices with one draw a frame get A0, B0, A1, B1. Render can then finish one voice before the
    // next without changing the sound.
    for (std::uint32_t f = 0; f < longest; ++f)
        for (std::size_t i = 0; i < kDrumVoices; ++i) {
            if (f < strikes[i]) *at[i]++ = rnd();
            if (f < firsts[i]) *at[i]++ = rnd();
            if (f < seconds[i]) *at[i]++ = rnd();
        }
}

// Says whether render may hand the voice to metal_lanes. It turns down voices that need the
// membrane, clap, bell, ring, snap, fold or sweep branches, and those without exactly ten modes.
bool DrumInstrument::lane_ready(const DrumVoice& v) const {
    if (!v.active || v.membrane || v.piece == kClap || v.hit.variant == 2) return false;
    if (v.p[kDrRing] > 0 || v.p[kDrSnap] > 0 || v.p[kDrFold] > 0 || v.sweep > 0) return false;
    if (v.mode_count != 10) return false;
    // The squares' phases stay below 2, so that taking off their whole part is taking off 1.
    for (float step : v.square_steps)
        if (!(step >= 0 && step < 1)) return false;
    return true;
}

// Adds the kit to what the interleaved buffer already holds. Each chunk is planned, rendered voice
// by voice into outs_, then mixed frame by frame. An odd last sample is left untouched.
void DrumInstrument::render(std::span<float> stereo) {
    const FlushDenormals flush;
    const std::size_t frames = stereo.size() / 2;
    const bool bypass = bus_[kBusDuck] <= 0 && bus_[kBusRoom] <= 0 && bus_[kBusGlue] <= 0 &&
                        bus_[kBusSmash] <= 0 && bus_[kBusTape] <= 0 &&
                        std::fabs(bus_[kBusBoom] - 0.5f) < 0.005f &&
                        std::fabs(bus_[kBusAir] - 0.5f) < 0.005f;
    std::array<bool, kDrumPieces> neutral{};
    for (std::size_t i = 0; i < kDrumPieces; ++i) neutral[i] = insert_neutral(inserts_[i].params);
    for (std::size_t start = 0; start < frames; start += kChunk) {
        const std::size_t chunk = std::min(kChunk, frames - start);
        plan_chunk(chunk);
        std::array<std::size_t, kDrumVoices> lanes{};
        std::size_t lane_count = 0;
        for (std::size_t i = 0; i < kDrumVoices; ++i) {
            DrumVoice& v = voices_[i];
            if (!v.active) continue;
            if (lanes_ && lane_ready(v)) {
                lanes[lane_count++] = i;
                continue;
            }
            // Points the draws at this voice's own numbers from plan_chunk; without it the voice
            // would read on in another's.
            draw_at_ = draws_[i].data();
            for (std::size_t f = 0; f < chunk && v.active; ++f)
                if (!voice_sample(v, outs_[i][f])) break;
        }
        // Lane voices are taken in groups of the width metal_width gives, the last possibly short:
        // five voices at a width of 4 make groups of 4 and 1.
        const std::size_t width = metal_width();
        for (std::size_t g = 0; g < lane_count; g += width)
            metal_lanes(&lanes[g], std::min(width, lane_count - g), chunk);
        // The voices that sound in this chunk, in order, with what the mix needs of them.
        struct Sounding {
            std::uint32_t frames;
            DrumPiece piece;
            float left, right;
            const float* out;
        };
        std::array<Sounding, kDrumVoices> mix;
        std::size_t mixed = 0;
        // Tests the planned count because a voice that ended in this chunk is already inactive but
        // still has samples to mix.
        for (std::size_t i = 0; i < kDrumVoices; ++i)
            if (sounding_[i] > 0)
                mix[mixed++] = {sounding_[i], voices_[i].piece, voices_[i].left_gain,
                                voices_[i].right_gain, outs_[i].data()};
        for (std::size_t f = 0; f < chunk; ++f) {
            std::array<std::array<float, 2>, kDrumPieces> sums{};
            for (std::size_t k = 0; k < mixed; ++k) {
                const Sounding& m = mix[k];
                // Past its sounding frames a voice's buffer was not written in this chunk, so
                // reading on would mix in old samples.
                if (f >= m.frames) continue;
                sums[m.piece][0] += m.left * m.out[f];
                sums[m.piece][1] += m.right * m.out[f];
            }
            float l = 0, r = 0, kl = 0, kr = 0;
            for (std::size_t i = 0; i < kDrumPieces; ++i) {
                float pl = sums[i][0], pr = sums[i][1];
                if (!neutral[i]) {
                    const auto [ol, orr] = insert_process(inserts_[i], pl, pr);
                    pl = ol;
                    pr = orr;
                }
                // The kick stays apart only when the bus runs, so that it can duck the rest;
                // otherwise it joins the sum directly.
                if (!bypass && i == kKick) {
                    kl = pl;
                    kr = pr;
                } else {
                    l += pl;
                    r += pr;
                }
            }
            // Taken before the bus and the final 0.7 gain. Under bypass kl and kr are zero and the
            // kick is already in l and r.
            last_sum_ = {l + kl, r + kr};
            if (!bypass) bus_frame(l, r, kl, kr);
            stereo[2 * (start + f)] += 0.7f * l;
            stereo[2 * (start + f) + 1] += 0.7f * r;
        }
    }
}

}  // namespace zunt::daw::dsp
