/*
 * A refresh takes the edit count, the tempo and the note copies in one locked block, describes
 * those copies unlocked, then locks again to store both texts and the mark. The mark holds the
 * edit count of the last description, so an equal count ends the refresh before anything is
 * copied.
 */
#include "style_refresh.hpp"

#include <mutex>

#include "style_tracks.hpp"
#include "theory/note_events.hpp"

namespace zunt::daw {
namespace {

// Overwrites the first entry with this key and stops there; a later duplicate would keep its old
// value.
void meta_store(Project& project, std::string_view key, std::string value) {
    for (auto& [k, v] : project.meta) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    project.meta.emplace_back(std::string(key), std::move(value));
}

}  // namespace

std::vector<StyleTrack> style_tracks_of(const Project& project) {
    std::vector<StyleTrack> tracks;
    for (const Track& track : project.tracks) {
        if (track.kind == TrackKind::Audio) continue;
        StyleTrack copy{track.name, {}, track.instrument_kind == "drums"};
        for (const Clip& clip : track.clips) {
            std::vector<NoteEvent> events = clip_note_events(clip);
            copy.notes.insert(copy.notes.end(), events.begin(), events.end());
        }
        // Dropping silent tracks shifts positions: an audio track, an empty one and a bass line
        // give one entry, at index 0.
        if (!copy.notes.empty()) tracks.push_back(std::move(copy));
    }
    return tracks;
}

void style_meta_store(Project& project, StyleDescription description) {
    meta_store(project, "style_story", std::move(description.story));
    meta_store(project, "style_fields", std::move(description.fields));
}

void project_style_refresh(DawState& state, DawEngine& engine) {
    std::vector<StyleTrack> tracks;
    double tempo = 0;
    std::uint64_t edits = 0;
    {
        std::lock_guard<std::mutex> hold(engine.lock);
        // Read in the same locked block as the notes, so the stored mark belongs to exactly the
        // content described.
        edits = state.revision + engine.change_counter;
        if (edits == state.style_mark) return;
        tracks = style_tracks_of(engine.project);
        tempo = engine.project.bpm;
    }
    StyleDescription description = describe_style(tracks, tempo);
    ++state.style_descriptions;
    std::lock_guard<std::mutex> hold(engine.lock);
    style_meta_store(engine.project, std::move(description));
    // The count the description was made for: an edit while it was made leads to another.
    state.style_mark = edits;
}

// An edit count no project reaches.
void project_style_forget(DawState& state) {
    state.style_mark = ~std::uint64_t{0};
}

}  // namespace zunt::daw
