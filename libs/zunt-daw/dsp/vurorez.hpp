#pragma once
// "Vurorez Uviziredur", the growl and texture effect. Each channel runs a waveshaper (drive, fold,
// bias, warmth), ring modulation and a bit crusher into a bank of 24 resonant bands whose gains
// follow one of twelve spectral shapes, morphed by an LFO, the input level and a slow drift, then
// a sub octave and a comb filter. A granular layer of 32 voices reads the recent output or a
// source sound, and everything wet passes a short-time Fourier stage (2,048 points, hop 512:
// spectral compression, smoothing, shift, gate, tilt, blur, freeze and cross-synthesis with the
// source). The output is saturated and mixed with the dry input delayed by the stage's 2,048
// frames, so wet and dry stay aligned.
//
// The source is a sound scanned by the granular layer and the band shapes: a built-in vowel sweep,
// or a file. A file is decoded, mixed to mono, resampled and analysed into a `VurorezSource` by
// `vurorez_source_from_file`, which needs only the rate, so callers run it before they take the
// engine lock and hand the result in with `install_source`; `load_audio_file` does both at once.
// The transforms' plans are made with the effect, never in `process`, which allocates nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/music/fft.hpp"

namespace zunt::daw::dsp {

inline constexpr std::size_t kVurorezParams = 52;
inline constexpr std::size_t kVurorezBands = 24;
inline constexpr std::size_t kVurorezBins = 1025;  // of the 2,048-point transform
inline constexpr std::size_t kVurorezMeter = 51;
inline constexpr std::size_t kVurorezGrains = 32;
inline constexpr std::size_t kVurorezFft = 2048;

// The parameter positions, in the order of the effect's parameter table.
enum class VzParam : std::uint8_t {
    Drive,
    Fold,
    Bias,
    Crush,
    Ring,
    Ringhz,
    Table,
    Tableb,
    Blend,
    Pos,
    Res,
    Shift,
    Spread,
    Tilt,
    Body,
    Comb,
    Ctune,
    Cmod,
    Rate,
    Motion,
    Shape,
    Steps,
    Follow,
    Drift,
    Wobble,
    Gmix,
    Gtime,
    Gsize,
    Gdens,
    Gspray,
    Gpitch,
    Grand,
    Grev,
    Gfb,
    Gwidth,
    Squash,
    Focus,
    Sshift,
    Sgate,
    Blur,
    Stilt,
    Width,
    Level,
    Mix,
    Smix,
    Spos,
    Sscan,
    Xsyn,
    Freeze,
    Gsrc,
    Sub,
    Warm,
};

// A source sound at the effect's rate and its analysis. Immutable once made; shared between an
// effect and whoever prepared it.
struct VurorezSource final : FxSource {
    std::string name;            // the path it was loaded from; empty for the built-in sweep
    float rate = 0;              // the rate its samples are at
    std::vector<float> samples;  // mono, peak 0.7, at most 20 s
    std::size_t frames = 0;      // analysed frames
    std::vector<float> spectra;  // frames × 1,025 smoothed magnitudes (cross-synthesis)
    std::vector<float> profile;  // frames × 24 band levels, 0..1.5
};

// The built-in source, a three-second vowel sweep at the rate (made once per rate and shared).
std::shared_ptr<const VurorezSource> vurorez_builtin_source(float rate);
// Analyses mono samples (truncated to 20 s and peak-normalised) into a source named `name`.
std::shared_ptr<const VurorezSource> vurorez_analyse(std::string name, std::vector<float> mono,
                                                     float rate);
// Decodes a file into a source at the rate; an empty path gives the built-in source. Fails when the
// file does not decode or holds fewer than 64 frames.
Result<std::shared_ptr<const VurorezSource>> vurorez_source_from_file(const std::string& path,
                                                                      float rate);

// The bit crusher of one channel: above 0.001 each new value is rounded to q = 0.5 × 2^(16 - 13 ×
// crush) steps per unit (halves away from zero) and held for trunc(20 × crush²) further samples.
struct VurorezCrusher {
    float held = 0;
    std::uint32_t count = 0;
    float step(float y, float crush);
};

// Shape `index` (0..11) at band position x (0..1) and morph m (0..1).
float vurorez_shape(unsigned index, float x, float m);
// The smoothing half-width K of the spectral stage for a "focus" value.
std::size_t vurorez_focus_bins(float focus);
// The bin shift of the spectral stage for an "sshift" value.
int vurorez_bin_shift(float sshift);

class VurorezEffect final : public Effect {
  public:
    explicit VurorezEffect(float rate);
    ~VurorezEffect() override;
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Vurorez Uviziredur"; }
    std::vector<float> meter() const override;
    bool load_audio_file(std::string_view path) override;
    bool install_source(std::shared_ptr<const FxSource> source) override;
    std::string status_text() const override { return source_->name; }
    std::shared_ptr<const FxSource> installed_source() const override { return source_; }

    // For tests.
    float param(VzParam p) const { return params_[static_cast<std::size_t>(p)]; }
    unsigned table_a() const;
    unsigned lfo_shape() const;
    float lfo_output() const { return lfo_out_; }
    float step_value() const { return step_value_; }
    std::size_t active_grains() const;
    const VurorezSource& source() const { return *source_; }
    float sample_rate() const { return rate_; }
    // Drives the left band filters' state to infinity, as a runaway stage would.
    void corrupt_for_tests();

  private:
    struct Channel;
    struct Grain {
        float position = 0, rate = 1, gain_l = 0, gain_r = 0;
        std::uint32_t age = 0, length = 0;
        bool from_source = false, active = false;
    };
    struct Spectral;

    float random();  // the next value of the generator, 0..1
    float lfo_at(float phase) const;
    void modulate();
    void refresh_cross_frames();
    void update_comb_period();
    void profile_at(float position, std::span<float> out) const;
    float shape_and_bank(Channel& ch, float x, float osc);
    void grains(float& a_l, float& a_r);
    float spectral(Spectral& s, float b);
    void spectral_frame(Spectral& s);
    void reset();

    float rate_;
    std::array<float, kVurorezParams> params_{};
    // Per band: 50 × 240^(i/23) Hz; the spread's detuning per channel and the tilt, worked out
    // again only when their parameter changes.
    std::array<float, kVurorezBands> band_base_hz_{}, tilt_factor_{};
    std::array<std::array<float, kVurorezBands>, 2> spread_factor_{};
    float spread_seen_ = -1, tilt_seen_ = -1;
    float body_coefficient_ = 0;  // of the 140 Hz low-pass
    float comb_period_ = 2;       // in samples
    // 60^gdens, 0.01 × 30^gsize and 0.005 × 180^gtime × rate: fixed for a block.
    float grain_per_second_ = 1, grain_size_ = 0.01f, grain_delay_ = 0;
    std::shared_ptr<const VurorezSource> source_;
    std::unique_ptr<Channel[]> channels_;   // left, right
    std::unique_ptr<Spectral[]> spectral_;  // left, right

    std::size_t comb_length_ = 0, comb_position_ = 0;
    float lfo_phase_ = 0, ring_phase_ = 0, follower_ = 0, step_value_ = 0;
    float drift_ = 0, drift_target_ = 0, wobble_ = 0.5f, lfo_out_ = 0;
    std::uint64_t frame_count_ = 0;
    std::uint32_t rng_ = 2463534242u;

    // The granular layer.
    std::array<Grain, kVurorezGrains> grains_{};
    std::vector<float> history_l_, history_r_;
    std::size_t history_position_ = 0;
    float spawn_ = 0, feedback_l_ = 0, feedback_r_ = 0;

    // The spectral stage's shared parts: the window and the transforms (plans made here).
    std::vector<float> window_;
    music::RealFft forward_;
    music::RealIfft inverse_;
    std::vector<std::complex<float>> bins_;  // the shifted spectrum of a frame
    std::vector<float> mags_, smooth_;       // V and S of a frame
    std::vector<double> prefix_;             // running sums of V

    // The dry delay.
    std::vector<float> dry_l_, dry_r_;
    std::size_t dry_index_ = 0;
};

// The effect's row of the constructor table.
FxMaker vurorez_maker();

}  // namespace zunt::daw::dsp
