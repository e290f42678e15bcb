#pragma once
// Inside the script API: the dispatcher of the "daw_fix_" and "daw_arr_" families (note repair and
// arrangement tidying), and the section map that the arrangement builtins share.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_fix_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// One entry of the section map: beats from `start` to `end` (not ordered), and its tag.
struct SectionMapEntry {
    double start = 0;
    double end = 0;
    std::string tag;
};

// The section map text: entries "start:end:tag" separated by ";". Pieces that are not three parts
// with two decimal numbers first are skipped; entries keep the order of the text.
std::vector<SectionMapEntry> section_map_read(std::string_view text);

// The project's section map text: the value of the first meta entry "sections", or empty.
std::string_view section_map_text(const Project& project);

// Called, when set, between the two holds of the engine lock in `daw_arr_scan` and `daw_arr_fix`;
// tests change the project there.
extern void (*grid_between_holds_for_tests)(DawEngine&);

// The note repairs (api_note_fix.cpp).
DawResult fix_scan(DawState& state, DawEngine& e, std::span<const DawValue> args);
DawResult fix_run(DawState& state, DawEngine& e, std::span<const DawValue> args);
DawResult fix_report(DawState& state, DawEngine& e, std::span<const DawValue> args);
// When set, `daw_fix_scan` and `daw_fix_run` plan each clip with this in place of the correction
// plan (analysis, options, strength); tests script the fix counts with it.
struct ClipAnalysis;
struct CorrectionPlan;
extern CorrectionPlan (*fix_planner_for_tests)(const ClipAnalysis&, std::uint32_t, double);
// Called, when set, between planning a clip with fixes and writing it in `daw_fix_run`.
extern void (*fix_between_holds_for_tests)(DawEngine&);

// Long note clips cut into looping pattern clips (api_arr_slice.cpp).
DawResult arr_slice_scan(DawState& state, DawEngine& e, std::span<const DawValue> args);
DawResult arr_slice_apply(DawState& state, DawEngine& e, std::span<const DawValue> args);
// Riff statements and repeating pages, reported and rebuilt (api_arr_struct.cpp).
DawResult arr_struct_scan(DawState& state, DawEngine& e, std::span<const DawValue> args);
DawResult arr_struct_apply(DawState& state, DawEngine& e, std::span<const DawValue> args);
// Runs of short note clips joined into phrases (api_arr_glue.cpp).
DawResult arr_glue_scan(DawState& state, DawEngine& e, std::span<const DawValue> args);
DawResult arr_glue_apply(DawState& state, DawEngine& e, std::span<const DawValue> args);
// A pattern number as letters: 0 "A" .. 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA".
std::string pattern_letters(std::size_t id);

}  // namespace zunt::daw
