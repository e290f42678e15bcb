// The theory builtins of style thumbprints: the project's story and fields (kept in its meta
// entries "style_story" and "style_fields", refreshed when the project changed), the fields
// rewritten after a request in words, the thumbprint of one music file, and the survey of a
// folder of music files with their cached thumbprints.
//
// The project's thumbprint is described outside the engine lock by the style refresh; the lookups
// hold it only to copy a meta value. A file's thumbprint and the library survey take no lock.
#include <string>
#include <vector>

#include "api_arms.hpp"
#include "api_theory_arms.hpp"
#include "engine_hold.hpp"
#include "style_refresh.hpp"
#include "theory/library_scan.hpp"
#include "theory/music_library.hpp"
#include "theory/part_settings.hpp"
#include "theory/style_description.hpp"

namespace zunt::daw {
namespace {

// The value of the first meta entry of `key`, or the empty text.
std::string meta_value(DawEngine& e, std::string_view key) {
    EngineHold hold(e);
    for (const auto& [k, v] : e.project.meta)
        if (k == key) return v;
    return {};
}

DawValue text_value(std::string s) {
    return DawValue::str(std::move(s));
}

std::string field_value(std::string_view fields, std::string_view key) {
    return std::string(spec_text_value(fields, key).value_or(""));
}

}  // namespace

DawResult style_thumbprint(DawState& state, DawEngine& e, std::span<const DawValue>) {
    project_style_refresh(state, e);
    return DawResult::of(text_value(meta_value(e, "style_story")));
}

DawResult style_fields(DawState&, DawEngine& e, std::span<const DawValue>) {
    return DawResult::of(text_value(meta_value(e, "style_fields")));
}

DawResult style_edit(DawState&, DawEngine& e, std::span<const DawValue> args) {
    SpecPairs fields = spec_pairs_from_text(meta_value(e, "style_fields"));
    for (auto [key, value] : spec_pairs_from_description(arg_str(args, 0))) {
        if (key == "density") key = "lead.density";
        if (key == "contour") key = "lead.contour";
        const auto old = std::find_if(fields.begin(), fields.end(),
                                      [&](const SpecPair& p) { return p.first == key; });
        if (old != fields.end()) fields.erase(old);
        fields.emplace_back(std::move(key), std::move(value));
    }
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += ';';
        out += key;
        out += '=';
        out += value;
    }
    return DawResult::of(text_value(std::move(out)));
}

DawResult style_from_file(DawState&, DawEngine&, std::span<const DawValue> args) {
    const std::optional<MusicFileTracks> file = music_file_tracks(arg_str(args, 0));
    if (!file) return DawResult::of(DawValue::list({}));
    StyleDescription d = describe_style(file->tracks, file->tempo);
    return DawResult::of(
        DawValue::list({text_value(std::move(d.story)), text_value(std::move(d.fields))}));
}

DawResult lib_scan(DawState&, DawEngine&, std::span<const DawValue> args) {
    LibraryScan scan = library_scan(arg_str(args, 0));
    DawList out;
    out.reserve(8 * scan.records.size());
    for (LibraryRecord& r : scan.records) {
        LibraryEntry& entry = r.entry;
        out.push_back(text_value(std::move(r.path)));
        out.push_back(text_value(std::move(r.stem)));
        out.push_back(text_value(field_value(entry.fields, "key")));
        out.push_back(text_value(field_value(entry.fields, "bpm")));
        out.push_back(DawValue::num(entry.bars));
        out.push_back(text_value(field_value(entry.fields, "prog")));
        out.push_back(text_value(std::move(entry.story)));
        out.push_back(text_value(std::move(entry.fields)));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

}  // namespace zunt::daw
