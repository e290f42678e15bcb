#pragma once
// The articulation tool: sound parameters of a track that move over its section. A run offers
// the automatable parameters of chosen tracks (instrument parameters, active effect slots, the
// pan) in groups of up to ten; a language model outside the program answers each group with a
// pattern, a cycle length and a range per parameter; every parameter then becomes an automation
// lane. Whatever the model leaves open or chooses badly, the tool fills in from the parameter's
// class, the request words and the track's notes, drawing its choices from a generator seeded per
// parameter, so the same project, arguments and answers always give the same lanes.
//
// Reading answers: artic_answer.cpp. Offer and classes: artic_offer.cpp. Sections, onsets and
// points: artic_render.cpp. Texts for the model: artic_texts.cpp. The builtins that drive a run
// live in src/api_artic.cpp; the song build uses them with empty answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zunt/daw/project.hpp"

namespace zunt::daw {

// The family's generator (xorshift64*): every choice that looks random is drawn from it.
class ArticRng {
public:
    // Seeds from x: state = (x × 0x9E3779B97F4A7C15 with bit 0 cleared) XOR 0xD1B54A32D192ED03.
    static ArticRng seeded(std::uint64_t x) { return mixed(x * 0x9E3779B97F4A7C15ULL); }
    // Seeds from an already mixed value: state = (m with bit 0 cleared) XOR 0xD1B54A32D192ED03.
    static ArticRng mixed(std::uint64_t m) {
        ArticRng rng;
        rng.state_ = (m & ~std::uint64_t{1}) ^ 0xD1B54A32D192ED03ULL;
        return rng;
    }
    // One step; its output.
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // A uniform number in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // The output of one step modulo n (n > 0).
    std::uint64_t next_mod(std::uint64_t n) { return next() % n; }
    // The state itself (some choices read its low bits after a step).
    std::uint64_t state() const { return state_; }

private:
    std::uint64_t state_ = 0;
};

// The sixteen movement patterns, in the order the prompt lists them.
enum class ArticPattern : std::uint8_t {
    wobble,
    pump,
    stutter,
    sweep,
    riser,
    build,
    fade,
    swell,
    pluck,
    open,
    gate,
    steps,
    random,
    breathe,
    drift,
    hold,
};
inline constexpr std::size_t kArticPatternCount = 16;

// The pattern's word ("wobble") and its description for the prompt.
std::string_view artic_pattern_name(ArticPattern pattern);
std::string_view artic_pattern_description(ArticPattern pattern);
// swell, pluck, open and gate follow the notes of the track.
constexpr bool artic_is_note_pattern(ArticPattern p) {
    return p == ArticPattern::swell || p == ArticPattern::pluck || p == ArticPattern::open ||
           p == ArticPattern::gate;
}

// What a parameter does, 0..11; decides its description, offer order, depth and patterns.
enum class ArticClass : std::uint8_t {
    filter,      // 0 "filter / brightness"
    resonance,   // 1
    drive,       // 2
    pitch,       // 3
    mix,         // 4 effect mix / amount
    space,       // 5 space / reverb / delay
    mod_depth,   // 6
    mod_speed,   // 7
    tone,        // 8 tone colour / waveform / vowel
    stereo,      // 9
    envelope,    // 10
    other,       // 11
};
inline constexpr std::size_t kArticClassCount = 12;

struct ArticClassInfo {
    std::string_view description;            // shown in the prompt
    int rank;                                // offer order (ascending)
    double depth_scale;                      // how deep the parameter may move
    std::span<const ArticPattern> suitable;  // patterns that suit it, preferred first
};
const ArticClassInfo& artic_class_info(ArticClass cls);

// One offered parameter, copied out of the project when the run begins.
struct ArticParam {
    std::string key;    // the automation lane's parameter name it is written to
    std::string label;  // the name the prompt shows
    std::uint64_t track = 0;
    float value = 0;  // current value, 0..1
    ArticClass cls = ArticClass::other;
};

// One entry of a model's answer, as written.
struct ArticEntry {
    std::uint64_t p = 0;  // the parameter's position in its group, below 1000
    std::string pattern;  // may be empty
    std::optional<double> rate;
    std::optional<float> lo;
    std::optional<float> hi;
};

// A run between begin and end: what was offered and what the request words asked for.
struct ArticRun {
    std::vector<std::vector<ArticParam>> groups;  // 1..10 parameters of one track each
    std::string request;                          // in lower case
    std::vector<ArticPattern> extra;              // patterns the request allows, no repeats
    double rate_factor = 1.0;                     // multiplies every cycle length
    float amount = 0;                             // 0: not set by the request
    bool fills = true;                            // cyclic patterns may fill at phrase ends
    std::vector<std::uint64_t> tracks;            // one per offering track, in group order
    std::uint64_t seed = 0;
    std::uint64_t lanes_written = 0;
    std::uint64_t drawn_lanes = 0;  // parameters left alone because the user drew their lane
    float default_amount = 0;       // 0..1, used while amount is 0

    // The depth a parameter is rendered with.
    float depth() const { return amount > 0 ? amount : default_amount; }
};

// ---- Request words (artic_request.cpp) ----

// Applies the request-word table to a run whose request is already stored in lower case.
void artic_request_read(ArticRun& run);

// ---- Answers (artic_answer.cpp) ----

// The entries of an answer: a JSON array (also inside prose or inside an object), or loose
// objects found in the text. Never fails; unreadable parts are left out.
std::vector<ArticEntry> artic_answer_parse(std::string_view text);
// Appends at most one entry read from one JSON value (the first entry of a position wins).
void artic_entry_read(const nlohmann::json& value, std::vector<ArticEntry>& entries);
// A JSON number, or a text holding a decimal number or a fraction "a/b".
std::optional<double> artic_json_number(const nlohmann::json& value);
// For each position 0..n-1 its entry (pointing into `entries`) or null; the third and later
// positions with the same pattern and range get null.
std::vector<const ArticEntry*> artic_entries_by_param(std::span<const ArticEntry> entries,
                                                      std::size_t n);
// The pattern a trimmed, lower-case word names, if any.
std::optional<ArticPattern> artic_pattern_word(std::string_view word);

// ---- Offer (artic_offer.cpp) ----

// The parameters a track offers, in offer order (unsorted); raises `drawn` for each one left
// alone because its lane was drawn.
std::vector<ArticParam> artic_params_collect(const Track& track, std::uint64_t track_index,
                                             std::uint64_t& drawn);
// Tests one parameter and appends it when it is offered.
void artic_param_offer(const Track& track, std::uint64_t track_index, std::string_view key,
                       std::string_view label, std::string_view class_name, float value,
                       std::vector<ArticParam>& out, std::uint64_t& drawn);
// The class of a lower-case parameter name.
ArticClass artic_param_class(std::string_view lower_name);
// Stable sort by the classes' offer order.
void artic_sort_by_class(std::vector<ArticParam>& params);

// ---- Rendering (artic_render.cpp) ----

// Whole bars of 4 beats; end - start is 8..2048.
struct ArticSection {
    double start = 0;
    double end = 32;
    // 32 beats for sections of 128 beats or more, 16 from 32, else 8.
    double phrase() const { return end - start >= 128 ? 32 : (end - start >= 32 ? 16 : 8); }
};
struct ArticOnset {
    double beat = 0;
    double length = 0;
};

ArticSection artic_section_range(const Project& project, std::uint64_t track_index);
// Onsets gathered before the merge: a clip of a million notes looping 512 times would otherwise
// ask for gigabytes. Any track below it is read whole; past it the onsets are cut, which changes
// nothing the patterns can use (more than 1,800 onsets in a section draw a note pattern as wobble).
inline constexpr std::size_t kArticMostOnsets = std::size_t{1} << 22;

// The track's note onsets over its clips' loops, sorted and merged.
std::vector<ArticOnset> artic_note_onsets(const Track& track);
// The points of one parameter at position k of group g; `entry` may be null. Fewer than two
// points mean the lane stays as it is.
std::vector<AutoPoint> artic_render(const ArticParam& param, std::size_t k, std::uint64_t g,
                                    const ArticEntry* entry, const ArticRun& run,
                                    ArticSection section, std::span<const ArticOnset> onsets);
std::pair<double, double> artic_range_for(ArticPattern pattern, ArticClass cls, double value,
                                          double amount);
std::pair<double, double> artic_range_fit(double lo, double hi);
double artic_snap_cycle(double beats);
// Whether a request's extra pattern is a candidate for a parameter of class `cls`.
bool artic_extra_next(ArticPattern pattern, ArticClass cls, bool has_onsets);

// ---- Texts (artic_texts.cpp) ----

std::string_view artic_system_text();
std::string artic_pattern_list_text();
std::string artic_example_text();
// The request for one group; `label` is the track label, `bars` the section length in bars.
std::string artic_prompt_text(std::string_view label, double tempo, double bars,
                              std::string_view request, std::span<const ArticParam> group);
// The whole prompt of a group: the worked example, the user's turn marker, the request for the
// group and a closing empty line.
std::string artic_full_prompt(std::string_view label, double tempo, double bars,
                              std::string_view request, std::span<const ArticParam> group);

}  // namespace zunt::daw
