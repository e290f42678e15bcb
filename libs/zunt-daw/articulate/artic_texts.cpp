// The texts a script hands to a language model for an articulation run: the fixed system text,
// and per parameter group a worked example followed by the request for that group. They fix the
// answer format the answer reader expects: one JSON array of objects with p (the parameter's
// number in the list), pattern, rate (beats per cycle), lo and hi.
#include <iterator>
#include <string>

#include "zunt/common/format_to.hpp"

#include "articulate/artic.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

constexpr std::string_view kSystemText =
    "You are a sound designer who writes parameter automation for a DAW. You are given one "
    "track, its tempo, the length of the section, a request and numbered parameters with what "
    "each one does. For every parameter pick an articulation pattern, how many beats one cycle "
    "lasts, and the low and high value (0 to 1) it moves between. Match the pattern to the job "
    "of the parameter: filters wobble, sweep or pluck, drive pumps or swells, mix and space "
    "breathe or rise, pitch only drifts a little. Do not give every parameter the same pattern. "
    "Answer with one JSON array and nothing else.";

constexpr std::string_view kCycleLine = "Cycle lengths in beats: 0.25 0.5 1 2 4 8 16\n";

// The head of a request: track, tempo, length, request, patterns and cycle lengths.
void append_prompt_head(std::string& out, std::string_view label, std::int64_t bpm,
                        std::int64_t bars, std::string_view request) {
    fmt::format_to(std::back_inserter(out),
                   "Track: {}, {} BPM, {} bars. Request: {}\nPatterns: ", label, bpm, bars,
                   request);
    out += artic_pattern_list_text();
    out += '\n';
    out += kCycleLine;
    out += "Parameters:\n";
}

}  // namespace

std::string_view artic_system_text() {
    return kSystemText;
}

std::string artic_pattern_list_text() {
    std::string out;
    for (std::size_t i = 0; i < kArticPatternCount; ++i) {
        const auto pattern = static_cast<ArticPattern>(i);
        if (i > 0) out += ", ";
        fmt::format_to(std::back_inserter(out), "{} ({})", artic_pattern_name(pattern),
                       artic_pattern_description(pattern));
    }
    return out;
}

std::string artic_example_text() {
    std::string out = "<|user|>\n";
    append_prompt_head(out, "Bass (Zunt Growl)", 140, 16, "tense build into a drop");
    out +=
        "0 cut (filter / brightness) now 0.40\n"
        "1 res (resonance) now 0.25\n"
        "2 drive (drive / distortion) now 0.30\n"
        "3 rv mix (effect mix / amount) now 0.10\n"
        "4 a det (pitch / tuning) now 0.50\n"
        "<|assistant|>\n"
        R"([{"p":0,"pattern":"riser","rate":16,"lo":0.2,"hi":0.95},)"
        R"({"p":1,"pattern":"sweep","rate":8,"lo":0.25,"hi":0.7},)"
        R"({"p":2,"pattern":"swell","rate":4,"lo":0.3,"hi":0.8},)"
        R"({"p":3,"pattern":"breathe","rate":8,"lo":0.1,"hi":0.4},)"
        R"({"p":4,"pattern":"drift","rate":4,"lo":0.45,"hi":0.55}])"
        "\n";
    return out;
}

std::string artic_prompt_text(std::string_view label, double tempo, double bars,
                              std::string_view request, std::span<const ArticParam> group) {
    std::string out;
    const std::string_view asked = theory_trim(request);
    append_prompt_head(out, label, round_whole(tempo), round_whole(bars),
                       asked.empty() ? "something musical and varied" : asked);
    for (std::size_t k = 0; k < group.size(); ++k) {
        const ArticParam& param = group[k];
        fmt::format_to(std::back_inserter(out), "{} {} ({}) now {:.2f}\n", k, param.label,
                       artic_class_info(param.cls).description, param.value);
    }
    return out;
}

std::string artic_full_prompt(std::string_view label, double tempo, double bars,
                              std::string_view request, std::span<const ArticParam> group) {
    std::string out = artic_example_text();
    out += "<|user|>\n";
    out += artic_prompt_text(label, tempo, bars, request, group);
    out += '\n';
    return out;
}

}  // namespace zunt::daw
