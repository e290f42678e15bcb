#pragma once
// The one interface behind every track instrument of the workstation. The engine drives it from
// the render thread (notes, tempo, rendering, one sub-block of at most 64 frames at a time) and
// the script side between blocks (parameters, programs, presets, commands); both hold the engine
// lock, so an instrument needs no lock of its own. The operations keep the fixed order of the
// interface's dispatch table; the ones most instruments do not need have defaults here, so an
// instrument overrides only what it has. Parameters travel normalised to 0..1; `render` mixes
// into a zeroed interleaved stereo buffer and never overwrites it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zunt::daw {

// One reported parameter: the name is static text (it may hold a blank, as "bend range").
struct Param {
    std::string_view name;
    float value = 0;
};

// A parameter as saved in a project or a bundle: the name is owned.
struct SavedParam {
    std::string name;
    float value = 0;
    bool operator==(const SavedParam&) const = default;
};

class Instrument {
  public:
    virtual ~Instrument() = default;

    // 1: a note with centre pan and neutral expression.
    virtual void note_on(std::uint8_t key, float velocity) {
        note_on_pan(key, velocity, 0.0f, 0.5f, 0.5f);
    }
    // 2: a note with pan (-1..1) and expression (0..1, neutral 0.5).
    virtual void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                             float reso) = 0;
    // 3: a sequenced note; the duration (frames) is advisory, the engine sends note_off.
    virtual void note_on_full(std::uint8_t key, std::string_view lyric, float velocity, float pan,
                              float cutoff, float reso, float duration_frames) {
        (void)lyric;
        (void)duration_frames;
        note_on_pan(key, velocity, pan, cutoff, reso);
    }
    virtual void note_off(std::uint8_t key) = 0;                    // 4
    virtual void all_notes_off() = 0;                                // 5
    virtual void set_tempo(double bpm) { (void)bpm; }                // 6
    virtual void render(std::span<float> stereo) = 0;                // 7: adds into the buffer
    virtual std::vector<Param> params() const = 0;                   // 8
    virtual void set_param(std::string_view name, float value) = 0;  // 9
    virtual std::string_view name() const = 0;                       // 10
    virtual std::vector<std::string_view> variant_names() const { return {}; }  // 11
    virtual std::size_t variant() const { return 0; }                           // 12
    virtual void set_variant(std::size_t index) { (void)index; }                // 13
    virtual std::span<const std::string_view> preset_names() const { return {}; }  // 14
    virtual std::string source_path() const { return {}; }                         // 15
    virtual std::vector<std::string> program_names() const { return {}; }          // 16
    virtual std::size_t program() const { return 0; }                              // 17
    virtual void set_program(std::size_t index) { (void)index; }                   // 18
    // 19: false and nothing changes unless the instrument holds banks.
    virtual bool select_bank_program(std::uint16_t bank, std::uint16_t program, bool percussion) {
        (void)bank;
        (void)program;
        (void)percussion;
        return false;
    }
    virtual void load_preset(std::string_view name) { (void)name; }  // 20
    virtual std::vector<std::pair<std::string, std::string>> preset_groups() const {  // 21
        return {};
    }
    // 22: an instrument-specific command.
    virtual std::vector<double> command(std::string_view verb, std::span<const double> numbers,
                                        std::string_view text) {
        (void)verb;
        (void)numbers;
        (void)text;
        return {};
    }
    virtual std::string query(std::string_view name) const {  // 23
        (void)name;
        return {};
    }
    // 24: by default the value of the first `params` entry of that name.
    virtual std::optional<float> get_param(std::string_view name) const;
    // 25: a named curve sampled at `points` places for display.
    virtual std::vector<float> curve(std::string_view name, std::size_t points) const {
        (void)name;
        (void)points;
        return {};
    }
    // 26: by default `params` with owned names, in order.
    virtual std::vector<SavedParam> save_params() const;
    // The instrument as a freshly opened project has it, from what it was built from (its
    // configuration and files) and the values it would save, with nothing of what it played; null
    // where its kind word and saved values rebuild it (the default).
    virtual std::unique_ptr<Instrument> at_rest(float rate) const {
        (void)rate;
        return nullptr;
    }
    // 27: by default `set_param` of each entry in list order (order matters where one
    // parameter depends on another).
    virtual void load_params(std::span<const SavedParam> saved);
    virtual bool randomize(std::uint32_t seed) {  // 28
        (void)seed;
        return false;
    }
    // Whether the output is the same however its frames are cut into `render` calls, with no note
    // or parameter change between them: an offline render may then render many sub-blocks at once.
    virtual bool cut_invariant() const { return false; }
};

}  // namespace zunt::daw
