#pragma once
// Inside the script API: what one builtin body receives, and the lookup of the bodies built so far
// by name.

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/daw/project_load.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

struct LoadProblems;
struct ProjectDoc;

struct DawCall {
    DawState& state;
    DawEngine& engine;  // the engine the call started with; lock it around every use
    std::string_view name;
    std::span<const DawValue> args;
};

using DawArm = DawResult (*)(DawCall& call);

// One builtin body under its name. Each group of builtins keeps its own table in its own file;
// `daw_arm` looks through all of them.
struct DawArmEntry {
    std::string_view name;
    DawArm arm;
};
std::span<const DawArmEntry> transport_arms();
std::span<const DawArmEntry> fx_arms();
std::span<const DawArmEntry> project_arms();
std::span<const DawArmEntry> track_arms();
std::span<const DawArmEntry> clip_arms();
std::span<const DawArmEntry> note_arms();
std::span<const DawArmEntry> audio_clip_arms();
std::span<const DawArmEntry> instrument_arms();
std::span<const DawArmEntry> render_arms();
std::span<const DawArmEntry> save_arms();
std::span<const DawArmEntry> automation_arms();
std::span<const DawArmEntry> launcher_arms();
std::span<const DawArmEntry> clipboard_arms();
std::span<const DawArmEntry> file_arms();
std::span<const DawArmEntry> dialog_arms();
std::span<const DawArmEntry> device_arms();
std::span<const DawArmEntry> take_arms();
std::span<const DawArmEntry> music_import_arms();
std::span<const DawArmEntry> route_arms();
std::span<const DawArmEntry> lyric_arms();
std::span<const DawArmEntry> ai_arms();
std::span<const DawArmEntry> ai_import_arms();

// Shared pieces of the bodies.
inline DawResult num(double x) {
    return DawResult::of(DawValue::num(x));
}
inline DawResult flag(bool b) {
    return num(b ? 1.0 : 0.0);
}
inline DawResult text_result(std::string s) {
    return DawResult::of(DawValue::str(std::move(s)));
}
// A list value of texts.
inline DawValue text_list(std::vector<std::string> texts) {
    DawList out;
    out.reserve(texts.size());
    for (std::string& t : texts) out.push_back(DawValue::str(std::move(t)));
    return DawValue::list(std::move(out));
}
// Marks the project changed for the script side (dirty, one more revision).
inline void mark(DawState& state) {
    state.dirty = true;
    ++state.revision;
}
// Empties the instrument builtins' A/B memory (kept by track index) before tracks are replaced or
// renumbered.
inline void forget_instrument_ab(DawState& state) {
    if (state.inst_ab_clear) state.inst_ab_clear(state);
}
// Reads from the engine under its lock.
template <class F>
DawResult read_locked(DawCall& c, F&& f) {
    std::lock_guard<std::mutex> hold(c.engine.lock);
    return f(c.engine);
}
// Changes the engine under its lock, then marks the project changed when `marks`.
template <class F>
DawResult change(DawCall& c, bool marks, F&& f) {
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        f(c.engine);
    }
    if (marks) mark(c.state);
    return DawResult::unit();
}

// A path made absolute against the working folder: repeated separators and "." components
// dropped, ".." kept, links not followed, a trailing "/" kept; the empty text stays empty, and a
// relative path stays as it is when the working folder cannot be read.
std::string path_absolute(const std::string& path);
// The path up to the end of its second-to-last component: the root "/", a leading "." and the
// names between separators are components; repeated and trailing separators and later "." make
// none. Empty for a single component, the root or the empty path.
std::string path_parent(std::string_view path);
// $USERPROFILE, else $HOME, when set and valid UTF-8; else empty.
std::string home_folder();
// Loads a document into `engine` (audio and samples decoded, the project built, outside its lock);
// `keep_transport` puts the song position and the playing flag back afterwards. What could not be
// built goes to `problems` when given. `serials`, when it holds one for each track, gives the
// tracks back the run-time serials they had when the document was taken from the project.
void project_load_into(DawState& state, DawEngine& engine, const ProjectDoc& doc,
                       const std::optional<std::string>& base, bool keep_transport,
                       LoadProblems* problems = nullptr,
                       std::span<const std::uint64_t> serials = {});

// The document with what saving and playback write into a project that the user did not edit set
// aside (the style description, the values automation lanes drive), as compact text.
std::string history_edits_text(ProjectDoc doc);
// The live project as an undo point, and in `edits` its `history_edits_text`. Takes the lock.
HistoryStep history_snapshot(DawEngine& engine, std::string& edits);

// The folder of the current project's document, below which its relative paths are found; none
// for a project not saved yet.
std::optional<std::string> project_base(const DawState& state);
// The engine an offline render of the live project runs on, built from a snapshot taken under the
// engine lock (`render_snapshot`), with the project's folder and the run's sample cache.
std::unique_ptr<DawEngine> render_engine_of(const DawState& state, const RenderSnapshot& snapshot);

// The body of a builtin of the name table; null for a name outside it.
DawArm daw_arm(std::string_view name);

// The position of a name in the name table; none for names outside it.
std::optional<std::size_t> daw_name_index(std::string_view name);
// The family prefix a name begins with; none for names outside every family.
std::optional<std::string_view> daw_family_of(std::string_view name);

}  // namespace zunt::daw
