// The vocal editor's clip binding, saving, analysis cache and render files: see api_vocal_edit.hpp.
#include "api_vocal_edit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

#include "api_arms.hpp"
#include "api_vocal.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// The process-wide analyses by source path.
struct VocalEditCache {
    // Guards both members below. Each access takes it for a lookup, an insert or a read of the
    // counter, while the analysis itself runs unlocked.
    std::mutex lock;
    std::map<std::string, SharedAnalysis, std::less<>> entries;
    // Counts finished analyses, including one whose insert came second, so it can be higher than
    // the number of entries.
    std::size_t analyses = 0;
};

// The cache is built on the first call, which the language makes thread-safe, and lasts until the
// process ends, so its entries outlive the project that asked for them.
VocalEditCache& vocal_edit_cache() {
    static VocalEditCache cache;
    return cache;
}

// Compares the path as text, so another spelling of the same file does not match. A clip of notes,
// or an audio clip with no audio attached, never matches.
bool names_file(const Clip& clip, const std::string& path) {
    const auto* audio = std::get_if<AudioContent>(&clip.content);
    return audio && audio->audio && audio->audio->path == path;
}

// The largest saved document read to see which files it names.
constexpr std::size_t kSavedDocumentLimit = std::size_t{1} << 30;

// Whether the document last saved or opened names the file; true when it is there but cannot be
// read, so that a file it may name is never taken.
bool saved_document_names(const DawState& state, const std::string& file) {
    if (state.project_path.empty()) return false;
    std::error_code ec;
    // An error during this check also reads as "not there", since the overload with an error code
    // returns false instead of throwing.
    if (!fs::exists(state.project_path, ec)) return false;
    const auto text = read_regular_file(state.project_path, kSavedDocumentLimit);
    // A plain substring search for the file name without its folder, so a project moved elsewhere
    // still protects its renders.
    return !text || text->find(file) != std::string::npos;
}

// Whether a clip of the project, an undo or redo step or the saved document still plays the file.
bool render_in_use(DawState& state, DawEngine& engine, const std::string& path,
                   const std::string& file) {
    // The saved texts are searched by bare file name, while the live clips below are compared by
    // full path.
    for (const auto* steps : {&state.undo, &state.redo})
        for (const HistoryStep& step : *steps)
            if (step.text.find(file) != std::string::npos) return true;
    if (state.snapshot.text.find(file) != std::string::npos) return true;
    if (saved_document_names(state, file)) return true;
    // Taken only after the text searches and the document read, so that slow work does not hold up
    // the engine.
    std::lock_guard hold(engine.lock);
    for (const Track& t : engine.project.tracks)
        for (const auto* clips : {&t.clips, &t.session_clips})
            if (std::ranges::any_of(*clips, [&](const Clip& c) { return names_file(c, path); }))
                return true;
    return false;
}

// Deletes an old render nobody plays any more; failures are ignored.
void render_retire(DawState& state, DawEngine& engine, const std::string& path,
                   const std::string& file) {
    if (render_in_use(state, engine, path, file)) return;
    // The map's entry goes before the file does; otherwise a later lookup could hand out audio
    // whose file is gone. Anyone still holding the shared pointer keeps the samples.
    std::erase_if(state.audio_map.files,
                  [&](const auto& entry) { return entry.second && entry.second->path == path; });
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

// A warp of 120 gives 0.5 s per beat. A warp of exactly 1 or less falls back to the project, where
// a bpm of 10 is raised to 20 and gives 3 s; the floor also keeps a zero bpm out of the division.
double vocal_edit_spb(const Project& project, const AudioContent& audio) {
    const double tempo = audio.warp > 1 ? double{audio.warp} : std::max(project.bpm, 20.0);
    return 60.0 / tempo;
}

std::optional<VocalEditContext> vocal_edit_context(DawEngine& engine, std::size_t track,
                                                   std::size_t clip) {
    VocalEditContext ctx;
    VocalEditTexts texts;
    {
        // Only copies under the lock; the notes are read after it.
        std::lock_guard hold(engine.lock);
        const Project& p = engine.project;
        // The indices come from script arguments, so both are checked here before anything is read
        // through them.
        if (track >= p.tracks.size() || clip >= p.tracks[track].clips.size()) return std::nullopt;
        const Clip& c = p.tracks[track].clips[clip];
        const auto* audio = std::get_if<AudioContent>(&c.content);
        if (!audio) return std::nullopt;
        auto id = vocal_edit_tag_parse(c.tag);
        if (!id) return std::nullopt;
        texts = vocal_edit_texts_get(p.meta, *id);
        // The id is moved away here, so the texts that depend on it must be fetched first.
        ctx.id = std::move(*id);
        ctx.offset = audio->offset;
        ctx.spb = vocal_edit_spb(p, *audio);
        ctx.clip_start = c.start;
        ctx.clip_len = c.length;
    }
    auto edit = vocal_edit_state_from(std::move(texts));
    if (!edit) return std::nullopt;
    ctx.state = std::move(*edit);
    return ctx;
}

void vocal_edit_save(DawState& state, DawEngine& engine, std::string_view id,
                     const VocalEditState& edit) {
    // The text entries are built before the lock is taken; under it they are only moved into the
    // list.
    VocalEditEntries entries = vocal_edit_entries(id, edit);
    {
        std::lock_guard hold(engine.lock);
        vocal_edit_entries_set(engine.project.meta, std::move(entries));
    }
    mark(state);
}

void clip_set_audio(DawEngine& engine, std::size_t track, std::size_t clip,
                    std::shared_ptr<SharedAudio> audio) {
    std::lock_guard hold(engine.lock);
    Project& p = engine.project;
    // Rendering and loading run without the lock, so the clip may have gone since the caller
    // looked it up; then nothing changes.
    if (track >= p.tracks.size() || clip >= p.tracks[track].clips.size()) return;
    if (auto* content = std::get_if<AudioContent>(&p.tracks[track].clips[clip].content))
        content->audio = std::move(audio);
}

Result<std::pair<std::shared_ptr<SharedAudio>, SharedAnalysis>> vocal_edit_analyse(
    DawState& state, const std::string& path) {
    // Fetched even when the analysis is already cached, because callers need the samples as well.
    auto audio = audio_map_get(path, state.audio_map);
    if (!audio) return fail(audio.error());
    VocalEditCache& cache = vocal_edit_cache();
    {
        std::lock_guard hold(cache.lock);
        if (auto it = cache.entries.find(path); it != cache.entries.end())
            return std::pair{*audio, it->second};
    }
    auto made = std::make_shared<const VocalEditAnalysis>(
        vocal_edit_analysis_of((*audio)->samples, (*audio)->rate));
    std::lock_guard hold(cache.lock);
    ++cache.analyses;
    // emplace keeps an entry that another caller put in meanwhile. The loser's analysis is dropped
    // and both callers get the same object.
    const auto it = cache.entries.emplace(path, std::move(made)).first;
    return std::pair{*audio, it->second};
}

std::size_t vocal_edit_analyses_made() {
    VocalEditCache& cache = vocal_edit_cache();
    std::lock_guard hold(cache.lock);
    return cache.analyses;
}

// Only works out the path: "songs/a.x" gives "songs/audio" and "a.x" gives "audio". The folder
// itself is made when a render is stored.
fs::path vocal_edit_folder(const DawState& state) {
    if (state.project_path.empty()) return fs::path("cache") / "vox";
    const fs::path parent = fs::path(state.project_path).parent_path();
    return parent.empty() ? fs::path("audio") : parent / "audio";
}

std::string vocal_edit_name(std::string_view name) {
    // Stripping in a loop keeps the name from growing with each render: "Lead (edited) (edited)"
    // comes out as "Lead (edited)".
    constexpr std::string_view kEdited = " (edited)";
    while (name.ends_with(kEdited)) name.remove_suffix(kEdited.size());
    return fmt::format("{}{}", name, kEdited);
}

// `edit` is changed only once the new file is stored, or when nothing needs rendering. A failure
// therefore leaves `rev`, `out` and `bypass` as they were, and the clip keeps its audio.
Result<std::size_t> vocal_edit_render(DawState& state, DawEngine& engine, std::size_t track,
                                      std::size_t clip, const std::string& id,
                                      VocalEditState& edit) {
    auto source = vocal_edit_analyse(state, edit.src);
    if (!source) return fail(source.error());
    const auto& [audio, analysis] = *source;
    // With no changed note and no vibrato depth the source is already the result, so the clip goes
    // back to it, no file is written and `rev` stays. A state without notes also ends here when
    // `vdepth` is 0.
    if (std::ranges::all_of(edit.notes, vocal_edit_note_unchanged) && edit.vdepth <= 0) {
        edit.out.clear();
        edit.bypass = false;
        clip_set_audio(engine, track, clip, audio);
        return 0;
    }
    auto samples = vocal_edit_render_samples(audio->samples, audio->rate, *analysis, edit);
    if (!samples) return fail(samples.error());
    const fs::path folder = vocal_edit_folder(state);
    // An undo gives back an older `rev`: a file already there, or one the project, its history or
    // its saved document names, keeps its sound, and the render takes the next free number.
    std::uint64_t rev = edit.rev + 1;
    // With `rev` back at 3 after an undo and files 4 and 5 still on disk, the search starts at 4
    // and settles on 6.
    for (;; ++rev) {
        const std::string file = fmt::format("vocal_edit_{}_{}.wav", id, rev);
        std::error_code ec;
        if (!fs::exists(folder / file, ec) &&
            !render_in_use(state, engine, (folder / file).string(), file))
            break;
    }
    auto stored =
        vocal_render_store(state, folder, fmt::format("vocal_edit_{}_{}.wav", id, rev),
                           std::move(*samples), audio->rate, vocal_edit_name(audio->name));
    if (!stored) return fail(stored.error());
    edit.rev = rev;
    // Render 9 retires number 1, which leaves 2 to 9. This runs before the clip is switched, so
    // the render it still plays counts as in use and is kept.
    if (rev > 8) {
        const std::string old = fmt::format("vocal_edit_{}_{}.wav", id, rev - 8);
        render_retire(state, engine, (folder / old).string(), old);
    }
    edit.out = (*stored)->path;
    edit.bypass = false;
    clip_set_audio(engine, track, clip, *stored);
    return edit.notes.size();
}

}  // namespace zunt::daw
