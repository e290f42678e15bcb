#pragma once
// The one interface behind every insert and master effect. An effect lives in an `FxSlot`, is
// made at the engine's rate, gets one sub-block of interleaved stereo at a time in `process`, and
// before that, on a track, the sub-block's sidechain key level, modulator signal and duck
// triggers. All calls come with the engine lock held and one instance is never used by two
// threads at once, so effects take no locks. The eleven operations keep the order of the
// interface's table; operations 4 to 11 have shared defaults that do nothing or answer empty.
// Parameter values arrive normalised to 0..1; names are compared byte for byte.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// One duck trigger of a sub-block: where in it (0 = its first frame) and how hard (0..1).
struct DuckTrigger {
    std::uint32_t frame = 0;
    float strength = 0;
    bool operator==(const DuckTrigger&) const = default;
};

// An effect's source sound made ready from a file outside the engine lock (decoded, converted to
// the effect's rate, analysed): each effect that loads files has its own kind, made by its row of
// the constructor table and handed back to `install_source` under the lock.
struct FxSource {
    virtual ~FxSource() = default;
};

class Effect {
  public:
    virtual ~Effect() = default;

    // 1: in place; an effect that works on frames leaves an odd trailing sample untouched.
    virtual void process(std::span<float> stereo) = 0;
    virtual void set_param(std::string_view name, float value) = 0;  // 2
    virtual std::string_view name() const = 0;                        // 3
    // 4: the sidechain key level of the coming sub-block, none without a sidechain route.
    virtual void key_level(std::optional<float> level) { (void)level; }
    // 5: the duck triggers of the coming sub-block, in no particular order.
    virtual void set_triggers(std::span<const DuckTrigger> triggers) { (void)triggers; }
    virtual std::vector<float> meter() const { return {}; }  // 6: display values 0..1
    // 7: true when the file became the effect's source.
    virtual bool load_audio_file(std::string_view path) {
        (void)path;
        return false;
    }
    // 8: the modulator of the coming sub-block (valid only during the call), or none.
    virtual void set_modulator(std::optional<std::span<const float>> stereo) { (void)stereo; }
    // 9: an effect-specific command.
    virtual std::vector<double> command(std::string_view verb, std::span<const double> numbers,
                                        std::string_view text) {
        (void)verb;
        (void)numbers;
        (void)text;
        return {};
    }
    virtual std::string query(std::string_view key) const {  // 10
        (void)key;
        return {};
    }
    virtual std::string status_text() const { return {}; }  // 11: the loaded source's path
    // Operation 7 in two steps: the source prepared beforehand, swapped in here. True when it
    // became the effect's source (a source of another effect or rate is refused).
    virtual bool install_source(std::shared_ptr<const FxSource> source) {
        (void)source;
        return false;
    }
    // The source the effect plays from, for a new instance to take over; null for effects that
    // load none.
    virtual std::shared_ptr<const FxSource> installed_source() const { return nullptr; }
};

}  // namespace zunt::daw
