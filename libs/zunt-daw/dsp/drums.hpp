#pragma once
// "Zunt Membrane" (kind word "drums"), the workstation's synthesised drum kit. A key of the
// General MIDI percussion map picks one of eight kit pieces (three membranes, four metals and a
// clap) and a variation of it; every hit is made from scratch: up to eleven damped resonant modes
// struck by a short excitation, filtered noise, square and sine layers. Each piece has 28 sound
// parameters and its own insert chain (the sampler zone's), and the kit passes a bus of seven
// stages (duck, room, glue, smash, tape, boom, air) before it is added to the output at 0.7.
//
// A hit holds its voice for its whole life (1.5 s, more for open hats and cymbals) however quiet
// it has become, and `note_off` does nothing: hits always ring out. All 24 voices have room for
// their modes from construction, and the inserts make their delay lines where their settings
// change (on the script thread), so a hit and `render` allocate nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "insert.hpp"
#include "svf.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

enum DrumPiece : std::uint8_t {
    kKick,
    kSnare,
    kTom,
    kClosedHat,
    kOpenHat,
    kCrash,
    kRide,
    kClap,
};
inline constexpr std::size_t kDrumPieces = 8;
inline constexpr std::size_t kDrumPieceParams = 28;
inline constexpr std::size_t kDrumInsertParams = 14;
inline constexpr std::size_t kDrumBusParams = 7;
inline constexpr std::size_t kDrumVoices = 24;
inline constexpr std::size_t kDrumMaxModes = 11;

// Piece parameter indices, in table order.
enum DrumParam : std::size_t {
    kDrTune,
    kDrDecay,
    kDrTension,
    kDrHardness,
    kDrBody,
    kDrLevel,
    kDrClick,
    kDrTone,
    kDrDamp,
    kDrPurity,
    kDrSweep,
    kDrDrive,
    kDrGate,
    kDrAnalog,
    kDrSwell,
    kDrPan,
    kDrStrike,
    kDrShell,
    kDrWires,
    kDrTail,
    kDrHuman,
    kDrVeltune,
    kDrDynamics,
    kDrSub,
    kDrSnap,
    kDrRing,
    kDrFold,
    kDrVary,
};

enum DrumBusParam : std::size_t {
    kBusDuck,
    kBusRoom,
    kBusGlue,
    kBusSmash,
    kBusTape,
    kBusBoom,
    kBusAir
};

// What a key plays: its piece and the variation of it.
struct DrumKeyHit {
    DrumPiece piece = kTom;
    float offset = 0;  // semitones
    float decay = 0.3f;
    float noise = 1;
    float click = 1;
    float level = 1;
    float bright = 0;
    std::uint8_t variant = 0;  // 0 plain, 1 side stick, 2 bell pair, 3 bell
};

// The hit of a key, or nothing for keys below 35 and above 82.
std::optional<DrumKeyHit> drum_key_map(std::uint8_t key);

using DrumPieceValues = std::array<float, kDrumPieceParams>;

extern const std::array<std::string_view, kDrumPieces> kDrumPieceNames;
extern const std::array<std::string_view, kDrumPieces> kDrumPieceWords;  // "closed_hat" ...
extern const std::array<std::string_view, kDrumPieceParams> kDrumParamNames;
extern const std::array<std::string_view, kDrumInsertParams> kDrumInsertNames;
extern const std::array<std::string_view, kDrumBusParams> kDrumBusNames;  // "bus duck" ...
// The defaults of a piece's 28 parameters.
DrumPieceValues drum_piece_defaults(DrumPiece piece);
// The insert setting of a name's index.
float& drum_insert_value(InsertParams& p, std::size_t index);

// One damped resonance: a rotation of (x, y) by the mode's frequency, shrunk by d each sample.
struct DrumMode {
    float x = 0, y = 0;
    float ratio = 1, amplitude = 0, decay = 0;
    float d = 0, c = 1, s = 0;
};

struct DrumVoice {
    bool active = false;
    DrumPiece piece = kKick;
    bool membrane = false;  // kick, snare, tom
    DrumKeyHit hit;         // noise already scaled by "wires"
    DrumPieceValues p{};    // the piece's values at the hit (decay, hardness, level varied)
    std::array<DrumMode, kDrumMaxModes> modes{};
    std::size_t mode_count = 0;
    float f0 = 0, sweep = 0, sweep_time = 1, sub_time = 0.05f, body_gain = 1;
    float excitation = 0, excitation_coef = 0, bright = 0;
    std::uint32_t strike = 0;  // samples of excitation left
    float va = 0;              // velocity amplitude
    float en = 1, en_fall = 1, noise_time = 0.05f;
    float ew = 1, ew_fall = 1;
    float sw = 1, swell_step = 0;
    float gate_time = 0;
    float left_gain = 1, right_gain = 1;  // equal-power pan
    float life = 1.5f;
    float pitch_metal = 1;  // the metals' square and bell-pair pitch factor
    std::array<float, 2> bell{};
    std::array<float, 6> squares{};
    std::array<float, 6> square_steps{};  // the squares' phase steps, fixed for the hit
    std::array<float, 2> bell_steps{};
    std::array<float, 2> snare_phase{};
    float sub_phase = 0, snap_phase = 0, ring_phase = 0;
    StateVariableFilter fa, fb, fc;
    float ga = 0, gb = 0, gc = 0, gz = 0;  // the filters' coefficients for this hit
    float t = 0;
    std::uint32_t counter = 0;
};

class DrumInstrument final : public Instrument {
  public:
    explicit DrumInstrument(float rate);

    void note_on(std::uint8_t key, float velocity) override;
    void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                     float reso) override;
    void note_on_full(std::uint8_t key, std::string_view lyric, float velocity, float pan,
                      float cutoff, float reso, float duration_frames) override;
    void note_off(std::uint8_t key) override { (void)key; }
    void all_notes_off() override;
    void render(std::span<float> stereo) override;
    std::vector<Param> params() const override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Zunt Membrane"; }
    std::vector<std::string_view> variant_names() const override;
    std::size_t variant() const override { return selected_; }
    void set_variant(std::size_t index) override;
    std::optional<float> get_param(std::string_view name) const override;
    std::vector<SavedParam> save_params() const override;
    void load_params(std::span<const SavedParam> saved) override;

    // For tests and the benchmark.
    const std::array<DrumVoice, kDrumVoices>& voices() const { return voices_; }
    const std::array<float, kDrumBusParams>& bus() const { return bus_; }
    const DrumPieceValues& piece_values(std::size_t piece) const { return values_[piece]; }
    const InsertParams& insert_params(std::size_t piece) const { return inserts_[piece].params; }
    // The pieces of the last rendered frame summed after their inserts, before the bus.
    const std::array<float, 2>& last_sum() const { return last_sum_; }
    // One frame through the bus: the pieces but the kick in (l, r), the kick in (kl, kr).
    void bus_frame(float& l, float& r, float kl, float kr);

    // For tests: whether the metals may run side by side in lanes (they do by default); either
    // way the sound is the same to the bit.
    void set_lanes(bool on) { lanes_ = on; }

    // Frames a render works out at a time: each voice's random draws first, in the order of a
    // frame-by-frame pass, then each voice over all of them.
    static constexpr std::size_t kChunk = 64;

  private:
    void trigger(DrumVoice& v, const DrumKeyHit& hit, float velocity);
    void set_modes(DrumVoice& v, float factor);
    // One sample of a voice, before panning, its draws taken from `draw_at_`; false when it
    // ended without sounding.
    bool voice_sample(DrumVoice& v, float& out);
    float draw() { return *draw_at_++; }
    // The random draws of the next `frames` frames for every voice, in the order of the frame
    // by frame pass (frame after frame, voice after voice within a frame), and the frames each
    // voice sounds in and runs for.
    void plan_chunk(std::size_t frames);
    // Whether a voice may run in the metals' lanes: a metal with its noise and analogue layers
    // or a bell, without ring, snap, fold or sweep.
    bool lane_ready(const DrumVoice& v) const;
    // Up to `metal_width()` such voices (their indices) over `frames` frames, side by side, in
    // the widest vector build the processor runs.
    void metal_lanes(const std::size_t* index, std::size_t count, std::size_t frames);
    static std::size_t metal_width();
    template <typename Metal>
    void metal_lanes_body(const std::size_t* index, std::size_t count, std::size_t frames);
    void metal_lanes_avx2(const std::size_t* index, std::size_t count, std::size_t frames);
    void metal_lanes_avx512(const std::size_t* index, std::size_t count, std::size_t frames);
    void prepare_room();
    float rnd() { return random_.bipolar(); }

    // Each voice's draws of a chunk (at most three a frame), its output per frame, the frames
    // it sounds in (from the first) and those it runs for (one more when a gate ends it).
    std::array<std::array<float, 3 * kChunk>, kDrumVoices> draws_{};
    std::array<std::array<float, kChunk>, kDrumVoices> outs_{};
    std::array<std::uint32_t, kDrumVoices> sounding_{};
    std::array<std::uint32_t, kDrumVoices> running_{};
    const float* draw_at_ = nullptr;
    bool lanes_ = true;

    std::array<DrumVoice, kDrumVoices> voices_{};
    std::vector<ZoneInsert> inserts_;  // eight pieces, then the room
    std::array<float, 2> low_shelf_{}, high_shelf_{}, tape_{};
    float duck_env_ = 0, glue_env_ = 0, smash_env_ = 0;
    float last_room_ = -1;
    std::array<DrumPieceValues, kDrumPieces> values_{};
    std::size_t selected_ = 0;
    std::size_t steal_ = 0;
    float rate_;
    float time_step_;  // 1 / rate, the time a sample adds
    XorShift32 random_{99};
    std::array<float, kDrumBusParams> bus_ = {0, 0, 0, 0, 0, 0.5f, 0.5f};
    // Follower coefficients, worked out from the rate: rise and fall of duck, glue and smash.
    std::array<float, 6> follow_{};
    std::array<float, 2> last_sum_{};
};

}  // namespace zunt::daw::dsp
