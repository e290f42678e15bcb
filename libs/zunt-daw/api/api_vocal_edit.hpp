#pragma once
// Inside the script API: the vocal editor ("daw_ve_" builtins) over the model of
// vocal/vocal_edit.hpp. Every builtin reads the clip's state out of the project's meta list in
// one short section under the engine lock, works on that copy and writes it back in another;
// analysis, rendering and file writing run with no lock held, so playback goes on.
//
// Analyses are kept in one process-wide cache by source path, behind a lock of its own that is
// never taken while the engine lock is held: the lookup and the insert are two short sections and
// the analysis runs between them unlocked, so two callers may analyse one source at once, and
// the first insert wins. An entry is never refreshed.
//
// Renders go to "vocal_edit_{id}_{rev}.wav" in the vocal render folder; eight are kept per id,
// and an older one is deleted only when no clip of the project and no undo step names it.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vocal/vocal_edit.hpp"
#include "zunt/common/result.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_ve_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// The context of a vocal-edit clip; none for bad indices, clips that are not audio, tags that
// bind no id and ids without a stored state. Takes the engine lock.
std::optional<VocalEditContext> vocal_edit_context(DawEngine& engine, std::size_t track,
                                                   std::size_t clip);
// Seconds per beat of an audio clip: its own tempo when above 1, else the project's (at least 20).
double vocal_edit_spb(const Project& project, const AudioContent& audio);

// Writes the state into the meta list under the engine lock, then marks the project changed.
void vocal_edit_save(DawState& state, DawEngine& engine, std::string_view id,
                     const VocalEditState& edit);

// Under the engine lock: when the indices name an audio clip, it plays `audio` (its gain,
// transposition, tempo and offset stay).
void clip_set_audio(DawEngine& engine, std::size_t track, std::size_t clip,
                    std::shared_ptr<SharedAudio> audio);

using SharedAnalysis = std::shared_ptr<const VocalEditAnalysis>;
// The source's audio (through the state's audio map) and its analysis (through the cache); the
// loader's message when the audio cannot be had.
Result<std::pair<std::shared_ptr<SharedAudio>, SharedAnalysis>> vocal_edit_analyse(
    DawState& state, const std::string& path);
// Analyses made by the cache so far, in this process.
std::size_t vocal_edit_analyses_made();

// "audio" beside the project file (a bare file name: in the working folder), else "cache/vox".
std::filesystem::path vocal_edit_folder(const DawState& state);

// Renders the state's edits into a new file that the clip then plays; changes `rev`, `out` and
// `bypass` of `edit` (the caller saves). The count of notes, 0 when nothing needed rendering.
Result<std::size_t> vocal_edit_render(DawState& state, DawEngine& engine, std::size_t track,
                                      std::size_t clip, const std::string& id,
                                      VocalEditState& edit);

// A source name with every trailing " (edited)" removed and one appended.
std::string vocal_edit_name(std::string_view source_name);

// The scale correction and guide alignment builtins (api_vocal_edit_tools.cpp).
DawResult ve_correct(DawState& state, DawEngine& engine, std::span<const DawValue> args);
DawResult ve_align(DawState& state, DawEngine& engine, std::span<const DawValue> args);

// A guide note in project beats.
struct GuideNote {
    double start = 0;
    double end = 0;
    double pitch = 0;  // MIDI number; fractional for vocal guides
};
// Every note event of a MIDI track's clips, in clip order.
std::vector<GuideNote> track_note_spans(const Track& track);
// The guides ending after `from` − 1 and starting before `to` + 1 beats, in order.
std::vector<GuideNote> guide_notes_near(std::span<const GuideNote> guides, double from, double to);
// The guide each note matches (by overlap, else by a start within half a beat), or none.
std::vector<std::optional<std::size_t>> vocal_edit_match_guides(
    std::span<const VocalEditNote> notes, const VocalEditContext& context,
    std::span<const GuideNote> guides);

}  // namespace zunt::daw
