#pragma once
// The project document: the one lasting form of a workstation project, as plain records. It is
// what a project file holds (the pretty text), what the undo history keeps (the compact text, one
// line, compared byte for byte), and what offline jobs build their own engines from. Both forms
// write every key of every record in table order, defaults included, so equal projects give equal
// texts; one strict reader takes both forms and, per record, the array form too (values in key
// order, trailing optional ones left off). Reading never keeps part of a failed document.
//
// The live project becomes a document through `project_to_doc` (engine locked; a deep copy, so the
// lock can go before the text is written) and the document a live project through
// `engine_load_project`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

struct NoteDoc {
    double start = 0;
    double len = 0;
    std::uint8_t key = 0;
    float vel = 0;
    float pan = 0;
    float cutoff = 0.5f;
    float reso = 0.5f;
    std::string lyric;
    bool operator==(const NoteDoc&) const = default;
};

// An arrangement or launcher clip; a non-empty `audio_path` makes it an audio clip.
struct ClipDoc {
    std::string name;
    double start = 0;
    double len = 0;
    std::vector<NoteDoc> midi_notes;
    std::string audio_path;
    double offset_s = 0;
    float gain = 1;
    float pitch = 0;
    float warp = 0;
    double loop_len = 0;
    std::string lyric_text;
    std::string lyric_lang;
    std::string tag;  // binds the clip to a tool (the vocal editor's "ved:" tags)
    bool operator==(const ClipDoc&) const = default;
};

struct RouteDoc {
    std::string kind;  // "send", "sidechain", "duck" or "mod"
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    float amount = 0;
    std::vector<std::uint8_t> keys;
    bool operator==(const RouteDoc&) const = default;
};

struct AutoDoc {
    std::string param;
    std::vector<std::pair<double, float>> points;  // (beat, value)
    bool operator==(const AutoDoc&) const = default;
};

struct TrackDoc {
    std::string name;
    std::uint32_t color = 0;
    std::string kind;        // "audio" or "instrument"
    std::string instrument;  // the instrument's kind word
    std::string patch;       // the patch text; an "sf2" track's SoundFont path
    std::vector<SavedParam> state;
    float level = 0;
    float pan = 0;
    bool muted = false;
    bool solo = false;
    std::vector<FxDoc> effects;
    std::vector<ClipDoc> clips;
    std::vector<ClipDoc> session;
    std::vector<AutoDoc> automation;  // the key "auto"
    std::string config;               // a script or sampler instrument's configuration
    bool operator==(const TrackDoc&) const = default;
};

struct ProjectDoc {
    std::string name;
    double tempo_bpm = 0;
    std::vector<std::pair<double, double>> tempo_map;  // (beat, bpm)
    float master_level = 0;
    bool limiter = true;
    std::vector<FxDoc> master_effects;
    std::vector<AutoDoc> master_auto;
    bool loop_on = false;
    double loop_start = 0;
    double loop_end = 0;
    std::vector<std::pair<std::string, std::string>> meta;
    std::vector<RouteDoc> routes;
    std::vector<std::string> scenes;
    std::vector<std::vector<std::int32_t>> slots;  // [scene][track]: session clip index, -1 empty
    bool session_only = false;
    double performance_launch_quantize_beats = 4;
    std::vector<TrackDoc> tracks;
    bool operator==(const ProjectDoc&) const = default;
};

enum class DocForm : std::uint8_t { Pretty, Compact };

// The document of a new project: "Untitled", 120 bpm, master 0.9, limiter on, loop off 0..16,
// launch quantum 4, every list empty.
ProjectDoc project_doc_new();

// The document's text. Non-finite floats are written null (which no reader takes back);
// `project_to_doc` never makes one.
std::string project_doc_to_json(const ProjectDoc& doc, DocForm form);

// The most tracks, clips (arrangement and launcher clips of all tracks together) and notes (of
// all clips) one document may hold. Far above what a session builds (the script API adds tracks
// up to 256, a file import takes at most 1,500,000 notes), they keep a document from asking for
// memory without end: the reader counts records as it meets them and fails at the first one past
// a bound, before building it.
struct DocLimits {
    std::size_t tracks = 4096;
    std::size_t clips = std::size_t{1} << 20;
    std::size_t notes = std::size_t{1} << 22;
    std::size_t chain_effects = kMaxChainEffects;  // of one chain, a track's or the master's
};

// Reads a whole document text; the message ends in " at line L column C". A document past one of
// `limits` fails with "more than N tracks" (clips, notes, "effects in a chain").
Result<ProjectDoc> project_doc_parse(std::string_view text, const DocLimits& limits = {});

// Reads a document file: the system's error text when it cannot be read, else the reader's.
Result<ProjectDoc> project_doc_read(const std::string& path);

// The live project as records: deep copies, so the engine lock can go before they are written.
// Every text a clip holds is kept, whichever its kind. A float that is not finite has no JSON form:
// it is written as the value the reader takes for its key when absent (0.0 for a required key),
// and a saved parameter, tempo point or automation point that is not finite is left out (the
// loader would drop the points anyway).
std::vector<ClipDoc> clip_to_doc(std::span<const Clip> clips);
std::vector<FxDoc> fx_slot_to_doc(std::span<const FxSlot> slots);
std::vector<AutoDoc> auto_lane_to_doc(std::span<const AutoLane> lanes);
// The caller holds the engine lock; each instrument is asked for `save_params` and, for "script"
// and "sampler" tracks, its "config" query.
ProjectDoc project_to_doc(const Project& project);

}  // namespace zunt::daw
