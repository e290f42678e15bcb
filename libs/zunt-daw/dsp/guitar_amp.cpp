// The rig's amplifier and cabinet. Amp: two valve-like stages at twice the rate around a tone
// stack, with one of three voicings chosen by "channel" at every update, a sagging power stage
// and a presence shelf. Cab: one of five speaker voicings (high-pass, resonance, mid dip,
// presence, a fourth-order top cut), the microphone moving resonance, presence and top together,
// then a short two-tap room. Left and right run through two copies of the same chain.
#include <array>

#include "guitar_blocks.hpp"
#include "guitar_nodes.hpp"

namespace zunt::daw::dsp {

namespace {

struct AmpVoicing {
    float drive_base, drive_span, stage2, input_hz, coupling_hz, output;
};

// clang-format off
constexpr AmpVoicing kClean = {0.8f, 5.0f, 1.0f, 60.0f, 40.0f, 1.0f};
constexpr AmpVoicing kCrunch = {2.0f, 16.0f, 3.0f, 70.0f, 80.0f, 0.55f};
constexpr AmpVoicing kLead = {6.0f, 55.0f, 8.0f, 90.0f, 150.0f, 0.45f};
// clang-format on

class AmpDsp final : public NodeDsp {
  public:
    explicit AmpDsp(float fs) {
        for (Chan& c : ch_) {
            c.stage1.design(fs);
            c.stage2.design(fs);
        }
        attack_ = rig_smooth_ms(40.0f, fs);
        release_ = rig_smooth_ms(250.0f, fs);
    }
    void update(std::span<const float> p, float fs) override {
        // gain, bass, mid, treble, presence, master, channel, sag, bright
        const float gain = p[0], channel = p[6];
        const AmpVoicing& v = channel < 0.34f ? kClean : channel < 0.67f ? kCrunch : kLead;
        const std::array<BiquadCoeffs, 8> c = {
            rig_high_pass(v.input_hz, 1.4f, fs),
            rig_high_shelf(3200.0f, (1.0f - 0.7f * gain) * p[8] * 9.0f, fs),
            rig_high_pass(v.coupling_hz, 1.4f, fs),
            rig_low_shelf(110.0f, (p[1] - 0.5f) * 24.0f, fs),
            rig_peaking(550.0f, 1.4f, (p[2] - 0.5f) * 20.0f, fs),
            rig_high_shelf(3000.0f, (p[3] - 0.5f) * 24.0f, fs),
            rig_high_shelf(4500.0f, (p[4] - 0.4f) * 20.0f, fs),
            rig_low_pass(rig_hz(std::min(0.4f * fs, 7500.0f)), 1.414f, fs),
        };
        for (Chan& ch : ch_)
            for (std::size_t i = 0; i < c.size(); ++i) ch.f[i].c = c[i];
        drive_ = v.drive_base + v.drive_span * gain;
        stage2_gain_ = v.stage2;
        sag_ = 1.2f * p[7];
        out_ = v.output * rig_level(p[5], 9.0f);
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        // input high-pass, bright, coupling, bass, mid, treble, presence, top cut
        std::array<Biquad, 8> f;
        OversampledStage stage1, stage2;
        float env = 0;
    };
    float run(Chan& c, float x) {
        float y = c.f[1].run(c.f[0].run(x)) * drive_;
        y = c.stage1.run(y, [](float v) { return rig_clip_asym(v, 0.8f); });
        y = c.f[5].run(c.f[4].run(c.f[3].run(c.f[2].run(y)))) * stage2_gain_;
        y = c.stage2.run(y, [](float v) { return rig_clip(v); });
        c.env = rig_follow(c.env, y, attack_, release_);
        y = rig_clip(1.6f * y / (sag_ * c.env + 1.0f)) / 1.6f;
        return c.f[7].run(c.f[6].run(y)) * out_;
    }
    std::array<Chan, 2> ch_;
    float attack_, release_;
    float drive_ = 1, stage2_gain_ = 1, sag_ = 0, out_ = 1;
};

struct CabRow {
    float hp, res_hz, res_q, res_db, mid_hz, mid_db, pres_hz, pres_db, lp;
};

// clang-format off
constexpr std::array<CabRow, 5> kCabRows = {{
    {90,  110, 1.2f, 4, 700,  -2, 2800, 4, 5500},
    {80,  100, 1.1f, 3, 600,  -3, 2500, 4, 5200},
    {75,  95,  1.0f, 5, 450,  -3, 2200, 5, 4800},
    {110, 150, 0.9f, 2, 900,  -2, 3000, 3, 5800},
    {100, 120, 1.1f, 3, 1000, -1, 1800, 5, 4200},
}};
// clang-format on

class CabDsp final : public NodeDsp {
  public:
    explicit CabDsp(float fs)
        : room_{RigDelayLine(room_length(fs)), RigDelayLine(room_length(fs))},
          tap1_(std::max(0.0008f * fs, 1.0f)),
          tap2_(std::max(0.0021f * fs, 1.0f)) {}

    void update(std::span<const float> p, float fs) override {
        // type, mic, low_cut, high_cut, level, room
        const float type = std::floor(4.0f * p[0] + 0.5f);
        const CabRow& r =
            kCabRows[type > 0.0f ? static_cast<std::size_t>(std::min(type, 4.0f)) : 0];
        const float mic = p[1];
        const float top = rig_hz(r.lp * (1.3f - 0.6f * mic));
        const std::array<BiquadCoeffs, 8> c = {
            rig_high_pass(rig_hz(r.hp), 1.6f, fs),
            rig_peaking(rig_hz(r.res_hz), 2.0f * r.res_q, r.res_db + 2.0f * mic, fs),
            rig_peaking(rig_hz(r.mid_hz), 2.0f, r.mid_db, fs),
            rig_peaking(rig_hz(r.pres_hz), 2.4f, r.pres_db + 3.0f - 6.0f * mic, fs),
            rig_low_pass(top, 1.0824f, fs),
            rig_low_pass(top, 2.6132f, fs),
            rig_high_pass(rig_hz(20.0f * rig_pow(15.0f, p[2])), 1.414f, fs),
            rig_low_pass(rig_hz(2500.0f * rig_pow(4.8f, p[3])), 1.414f, fs),
        };
        for (auto& f : filters_)
            for (std::size_t i = 0; i < c.size(); ++i) f[i].c = c[i];
        room_mix_ = p[5];
        out_ = std::pow(10.0f, ((p[4] - 0.5f) * 20.0f + 1.0f) / 20.0f);
    }
    RigFrame process(float l, float r) override { return {run(0, l), run(1, r)}; }

  private:
    static std::size_t room_length(float fs) { return static_cast<std::size_t>(0.006f * fs) + 8; }

    float run(int ch, float x) {
        auto& f = filters_[static_cast<std::size_t>(ch)];
        float y = x;
        for (Biquad& b : f) y = b.run(y);
        RigDelayLine& line = room_[static_cast<std::size_t>(ch)];
        const float t1 = line.read(tap1_), t2 = line.read(tap2_);
        line.write(y);
        if (room_mix_ != 0.0f) y += room_mix_ * (0.3f * t1 + 0.18f * t2);
        return y * out_;
    }
    std::array<std::array<Biquad, 8>, 2> filters_;
    std::array<RigDelayLine, 2> room_;
    float tap1_, tap2_;
    float room_mix_ = 0, out_ = 1;
};

}  // namespace

std::unique_ptr<NodeDsp> rig_amp_dsp(float fs) {
    return std::make_unique<AmpDsp>(fs);
}
std::unique_ptr<NodeDsp> rig_cab_dsp(float fs) {
    return std::make_unique<CabDsp>(fs);
}

}  // namespace zunt::daw::dsp
