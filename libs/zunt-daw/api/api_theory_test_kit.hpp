#pragma once
// Test helpers of the theory builtins: a track of a given instrument word with its clips, a
// state whose project holds given tracks, and the notes of a clip of such a state.

#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "zunt/daw/testing/api_test_kit.hpp"

namespace zunt::daw::testing {

inline Track theory_track(std::string kind, std::vector<Clip> clips,
                          std::unique_ptr<Instrument> instrument = nullptr) {
    Track t = track_new("t", TrackKind::Instrument, 0, std::move(instrument));
    t.instrument_kind = std::move(kind);
    t.clips = std::move(clips);
    return t;
}

// A state whose project holds `tracks`.
inline std::unique_ptr<DawState> state_with(std::vector<Track> tracks) {
    auto state = quiet_state();
    DawEngine& e = engine_of(*state);
    std::lock_guard<std::mutex> hold(e.lock);
    e.project.tracks = std::move(tracks);
    return state;
}

template <class... More>
std::unique_ptr<DawState> state_with(Track first, More... more) {
    std::vector<Track> tracks;
    tracks.push_back(std::move(first));
    (tracks.push_back(std::move(more)), ...);
    return state_with(std::move(tracks));
}

inline const std::vector<Note>& notes_of(DawState& state, std::size_t track = 0,
                                         std::size_t clip = 0) {
    return std::get<NoteContent>(engine_of(state).project.tracks[track].clips[clip].content)
        .notes.list();
}

}  // namespace zunt::daw::testing
