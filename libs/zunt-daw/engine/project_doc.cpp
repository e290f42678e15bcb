// The project document's text: one table of fields per record drives both the writer and the
// reader, so the key order, the defaults and which keys are required are written down once.
#include "zunt/daw/project_doc.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>

#include "doc_json.hpp"
#include "doc_record.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

using json::Writer;

// The reader of one document: the JSON reader and the records the document may still hold.
struct Reader : json::Reader {
    Reader(std::string_view text, const DocLimits& limits)
        : json::Reader(text),
          limits(limits),
          tracks_left(limits.tracks),
          clips_left(limits.clips),
          notes_left(limits.notes) {}

    // Counts one more record of a kind; fails at the first one past its bound.
    Result<void> take(std::size_t& left, std::size_t limit, std::string_view what) {
        // Checked before counting down: with a limit of 2, the first two calls bring `left` to 0
        // and the third fails with "more than 2".
        if (left == 0) return fail(error(fmt::format("more than {} {}", limit, what)));
        --left;
        return {};
    }

    // Kept beside the counters because the error names the full bound, and by then the counter has
    // reached zero.
    DocLimits limits;
    // These run down across the whole document and are never refilled, so the bound on notes
    // covers all clips together, not each one.
    std::size_t tracks_left, clips_left, notes_left;
};

// One table row: a key, whether it is required, and the functions that read and write its member.
template <class T>
using Field = json::Field<Reader, T>;

// Every value kind of the document, read and written.
template <json::Scalar X>
Result<void> read_value(Reader& in, X& v) {
    return json::read_scalar(in, v);
}
Result<void> read_value(Reader& in, SavedParam& v);
Result<void> read_value(Reader& in, NoteDoc& v);
Result<void> read_value(Reader& in, ClipDoc& v);
Result<void> read_value(Reader& in, RouteDoc& v);
Result<void> read_value(Reader& in, AutoDoc& v);
Result<void> read_value(Reader& in, FxDoc& v);
Result<void> read_value(Reader& in, TrackDoc& v);
Result<void> read_value(Reader& in, ProjectDoc& v);
template <class A, class B>
Result<void> read_value(Reader& in, std::pair<A, B>& v);
template <class X>
Result<void> read_value(Reader& in, std::vector<X>& v);
// Being no template, this is chosen over the general vector reader for effect chains, which is how
// they get their own bound.
Result<void> read_value(Reader& in, std::vector<FxDoc>& chain);

void write_value(Writer& out, const std::string& v) {
    out.string(v);
}
void write_value(Writer& out, double v) {
    out.f64(v);
}
void write_value(Writer& out, float v) {
    out.f32(v);
}
void write_value(Writer& out, bool v) {
    out.boolean(v);
}
// Goes out as a number, not as a character.
void write_value(Writer& out, std::uint8_t v) {
    out.u64(v);
}
void write_value(Writer& out, std::uint32_t v) {
    out.u64(v);
}
void write_value(Writer& out, std::int32_t v) {
    out.integer(v);
}
void write_value(Writer& out, std::uint64_t v) {
    out.u64(v);
}
// Declared before the templates below because those call write_value for nested records. Functions
// in an unnamed namespace aren't found later through the record's type, so a new record type needs
// its declaration here too.
void write_value(Writer& out, const SavedParam& v);
void write_value(Writer& out, const NoteDoc& v);
void write_value(Writer& out, const ClipDoc& v);
void write_value(Writer& out, const RouteDoc& v);
void write_value(Writer& out, const AutoDoc& v);
void write_value(Writer& out, const FxDoc& v);
void write_value(Writer& out, const TrackDoc& v);
void write_value(Writer& out, const ProjectDoc& v);
template <class A, class B>
void write_value(Writer& out, const std::pair<A, B>& v);
template <class X>
void write_value(Writer& out, const std::vector<X>& v);

// The member is a template argument, so every field gets a function of its own with the same
// signature. That lets a table hold plain function pointers and stay constexpr.
template <class T, auto M>
Result<void> read_member(Reader& in, T& t) {
    return read_value(in, t.*M);
}
template <class T, auto M>
void write_member(Writer& out, const T& t) {
    write_value(out, t.*M);
}
// The key is given apart from the member, so a member can be renamed without changing the
// documents: `automation` is stored as "auto".
template <class T, auto M>
constexpr Field<T> field(std::string_view key, bool required) {
    return {key, required, &read_member<T, M>, &write_member<T, M>};
}

// Reads two values in order through their own read_value overloads. It takes references instead of
// a pair, so records with two named members can share it.
template <class A, class B>
Result<void> read_pair(Reader& in, A& a, B& b) {
    const auto first = [&](Reader& r) { return read_value(r, a); };
    const auto second = [&](Reader& r) { return read_value(r, b); };
    return json::read_pair_with(in, first, second);
}
template <class A, class B>
Result<void> read_value(Reader& in, std::pair<A, B>& v) {
    return read_pair(in, v.first, v.second);
}
// Has the same form as a pair, such as ["cutoff",0.5], and must stay in step with the SavedParam
// writer below.
Result<void> read_value(Reader& in, SavedParam& v) {
    return read_pair(in, v.name, v.value);
}

template <class X>
Result<void> read_value(Reader& in, std::vector<X>& v) {
    // Each element is appended first and then read in place. A failure can leave a partly read
    // last element behind, which does no harm because project_doc_parse then returns the error and
    // not the document.
    return json::read_sequence_with(in, [&](Reader& r) { return read_value(r, v.emplace_back()); });
}

// The order of the two values is the only thing that tells them apart, so it has to match
// read_pair.
template <class A, class B>
void write_value(Writer& out, const std::pair<A, B>& v) {
    out.begin_array();
    write_value(out, v.first);
    write_value(out, v.second);
    out.end_array();
}
void write_value(Writer& out, const SavedParam& v) {
    out.begin_array();
    out.string(v.name);
    out.f32(v.value);
    out.end_array();
}
// Picks the overload for each element, so lists of pairs, numbers and records all pass through
// here. An empty list still writes its brackets.
template <class X>
void write_value(Writer& out, const std::vector<X>& v) {
    out.begin_array();
    for (const X& x : v) write_value(out, x);
    out.end_array();
}

using json::read_record;
using json::write_record;

// Making an optional key required, here or in the tables below, would turn away documents that
// leave it out. A new key should be optional, with a fitting default on its member.
constexpr std::array kNoteFields = {
    field<NoteDoc, &NoteDoc::start>("start", true),
    field<NoteDoc, &NoteDoc::len>("len", true),
    field<NoteDoc, &NoteDoc::key>("key", true),
    field<NoteDoc, &NoteDoc::vel>("vel", true),
    field<NoteDoc, &NoteDoc::pan>("pan", false),
    field<NoteDoc, &NoteDoc::cutoff>("cutoff", false),
    field<NoteDoc, &NoteDoc::reso>("reso", false),
    field<NoteDoc, &NoteDoc::lyric>("lyric", false),
};

// Notes and audio are both optional, and nothing here demands one or forbids having both; code
// that uses a clip has to cope with either case.
constexpr std::array kClipFields = {
    field<ClipDoc, &ClipDoc::name>("name", true),
    field<ClipDoc, &ClipDoc::start>("start", true),
    field<ClipDoc, &ClipDoc::len>("len", true),
    field<ClipDoc, &ClipDoc::midi_notes>("midi_notes", false),
    field<ClipDoc, &ClipDoc::audio_path>("audio_path", false),
    field<ClipDoc, &ClipDoc::offset_s>("offset_s", false),
    field<ClipDoc, &ClipDoc::gain>("gain", false),
    field<ClipDoc, &ClipDoc::pitch>("pitch", false),
    field<ClipDoc, &ClipDoc::warp>("warp", false),
    field<ClipDoc, &ClipDoc::loop_len>("loop_len", false),
    field<ClipDoc, &ClipDoc::lyric_text>("lyric_text", false),
    field<ClipDoc, &ClipDoc::lyric_lang>("lyric_lang", false),
    field<ClipDoc, &ClipDoc::tag>("tag", false),
};

constexpr std::array kRouteFields = {
    field<RouteDoc, &RouteDoc::kind>("kind", true),
    field<RouteDoc, &RouteDoc::from>("from", true),
    field<RouteDoc, &RouteDoc::to>("to", true),
    field<RouteDoc, &RouteDoc::amount>("amount", true),
    field<RouteDoc, &RouteDoc::keys>("keys", false),
};

constexpr std::array kAutoFields = {
    field<AutoDoc, &AutoDoc::param>("param", true),
    field<AutoDoc, &AutoDoc::points>("points", true),
};

// "params" is required, so an effect without parameters still needs an empty list under that key.
constexpr std::array kFxFields = {
    field<FxDoc, &FxDoc::name>("name", true),
    field<FxDoc, &FxDoc::params>("params", true),
    field<FxDoc, &FxDoc::bypass>("bypass", true),
    field<FxDoc, &FxDoc::source>("source", false),
    field<FxDoc, &FxDoc::config>("config", false),
};

constexpr std::array kTrackFields = {
    field<TrackDoc, &TrackDoc::name>("name", true),
    field<TrackDoc, &TrackDoc::color>("color", true),
    field<TrackDoc, &TrackDoc::kind>("kind", true),
    field<TrackDoc, &TrackDoc::instrument>("instrument", false),
    field<TrackDoc, &TrackDoc::patch>("patch", false),
    field<TrackDoc, &TrackDoc::state>("state", false),
    field<TrackDoc, &TrackDoc::level>("level", true),
    field<TrackDoc, &TrackDoc::pan>("pan", true),
    field<TrackDoc, &TrackDoc::muted>("muted", true),
    field<TrackDoc, &TrackDoc::solo>("solo", true),
    field<TrackDoc, &TrackDoc::effects>("effects", false),
    field<TrackDoc, &TrackDoc::clips>("clips", false),
    field<TrackDoc, &TrackDoc::session>("session", false),
    field<TrackDoc, &TrackDoc::automation>("auto", false),
    field<TrackDoc, &TrackDoc::config>("config", false),
};

// A project without tracks still has to carry "tracks" with an empty list, while the tempo map,
// scenes and slots may be left out.
constexpr std::array kProjectFields = {
    field<ProjectDoc, &ProjectDoc::name>("name", true),
    field<ProjectDoc, &ProjectDoc::tempo_bpm>("tempo_bpm", true),
    field<ProjectDoc, &ProjectDoc::tempo_map>("tempo_map", false),
    field<ProjectDoc, &ProjectDoc::master_level>("master_level", true),
    field<ProjectDoc, &ProjectDoc::limiter>("limiter", false),
    field<ProjectDoc, &ProjectDoc::master_effects>("master_effects", false),
    field<ProjectDoc, &ProjectDoc::master_auto>("master_auto", false),
    field<ProjectDoc, &ProjectDoc::loop_on>("loop_on", false),
    field<ProjectDoc, &ProjectDoc::loop_start>("loop_start", false),
    field<ProjectDoc, &ProjectDoc::loop_end>("loop_end", false),
    field<ProjectDoc, &ProjectDoc::meta>("meta", false),
    field<ProjectDoc, &ProjectDoc::routes>("routes", false),
    field<ProjectDoc, &ProjectDoc::scenes>("scenes", false),
    field<ProjectDoc, &ProjectDoc::slots>("slots", false),
    field<ProjectDoc, &ProjectDoc::session_only>("session_only", false),
    field<ProjectDoc, &ProjectDoc::performance_launch_quantize_beats>(
        "performance_launch_quantize_beats", false),
    field<ProjectDoc, &ProjectDoc::tracks>("tracks", true),
};

Result<void> read_value(Reader& in, NoteDoc& v) {
    // Counted before any of its keys are read, so a document past the bound fails early. With a
    // limit of 3 notes, two clips of two notes each fail at the second clip's second note.
    ZUNT_CHECK(in.take(in.notes_left, in.limits.notes, "notes"));
    return read_record(in, v, "NoteDoc", kNoteFields);
}
Result<void> read_value(Reader& in, ClipDoc& v) {
    // Shares one count between all tracks, as every ClipDoc in the document is read through here.
    ZUNT_CHECK(in.take(in.clips_left, in.limits.clips, "clips"));
    return read_record(in, v, "ClipDoc", kClipFields);
}
Result<void> read_value(Reader& in, RouteDoc& v) {
    return read_record(in, v, "RouteDoc", kRouteFields);
}
Result<void> read_value(Reader& in, AutoDoc& v) {
    return read_record(in, v, "AutoDoc", kAutoFields);
}
Result<void> read_value(Reader& in, FxDoc& v) {
    return read_record(in, v, "FxDoc", kFxFields);
}
// A chain's records, counted against the bound of one chain.
Result<void> read_value(Reader& in, std::vector<FxDoc>& chain) {
    // Local to the call, so each chain starts with the full bound: with a limit of 8, two chains
    // of 8 effects both pass.
    std::size_t left = in.limits.chain_effects;
    return json::read_sequence_with(in, [&](Reader& r) -> Result<void> {
        // Must come before emplace_back, so that an effect past the bound never gets an element.
        ZUNT_CHECK(r.take(left, r.limits.chain_effects, "effects in a chain"));
        return read_value(r, chain.emplace_back());
    });
}
Result<void> read_value(Reader& in, TrackDoc& v) {
    ZUNT_CHECK(in.take(in.tracks_left, in.limits.tracks, "tracks"));
    return read_record(in, v, "TrackDoc", kTrackFields);
}
// Not counted, since a document holds a single project; the bounds apply to the records inside it.
Result<void> read_value(Reader& in, ProjectDoc& v) {
    return read_record(in, v, "ProjectDoc", kProjectFields);
}

// The writers count nothing: the limits belong to the reader alone.
void write_value(Writer& out, const NoteDoc& v) {
    write_record(out, v, kNoteFields);
}
void write_value(Writer& out, const ClipDoc& v) {
    write_record(out, v, kClipFields);
}
void write_value(Writer& out, const RouteDoc& v) {
    write_record(out, v, kRouteFields);
}
void write_value(Writer& out, const AutoDoc& v) {
    write_record(out, v, kAutoFields);
}
void write_value(Writer& out, const FxDoc& v) {
    write_record(out, v, kFxFields);
}
void write_value(Writer& out, const TrackDoc& v) {
    write_record(out, v, kTrackFields);
}
void write_value(Writer& out, const ProjectDoc& v) {
    write_record(out, v, kProjectFields);
}

}  // namespace

// Starting values for a fresh project only. A parsed document begins from ProjectDoc's member
// defaults instead, so changing a value here doesn't alter how saved documents with missing keys
// are read.
ProjectDoc project_doc_new() {
    ProjectDoc doc;
    doc.name = "Untitled";
    doc.tempo_bpm = 120;
    doc.master_level = 0.9f;
    doc.limiter = true;
    doc.loop_end = 16;
    doc.performance_launch_quantize_beats = 4;
    return doc;
}

std::string project_doc_to_json(const ProjectDoc& doc, DocForm form) {
    // Every form other than Pretty is written compact.
    Writer out(form == DocForm::Pretty ? json::Form::Pretty : json::Form::Compact);
    write_value(out, doc);
    return out.take();
}

// An error from reading the record or from the final check is returned in place of the document,
// so callers never get a half-filled one. The limits bound how many records a text can make this
// build.
Result<ProjectDoc> project_doc_parse(std::string_view text, const DocLimits& limits) {
    Reader in(text, limits);
    ProjectDoc doc;  // its member defaults are those of the keys a document may leave out
    ZUNT_CHECK(read_value(in, doc));
    ZUNT_CHECK(in.finish());
    return doc;
}

Result<ProjectDoc> project_doc_read(const std::string& path) {
    // A document is a file: a device or a pipe would be read up to the memory limit first, or
    // wait for a writer.
    auto text = read_regular_file(path);
    // A directory shows up as EISDIR and is reported under kNotRegularFile, so that it gets the
    // message for things that aren't regular files; other errors keep their own text.
    if (!text) return fail(os_error_text(text.error() == EISDIR ? kNotRegularFile : text.error()));
    // Takes the default limits; a caller that needs others has to read the text itself and call
    // project_doc_parse.
    return project_doc_parse(*text);
}

}  // namespace zunt::daw
