// Notes played by hand: sounded at once, and recorded into a take while MIDI recording is armed
// on their track. A take opens with the first note-on, as a four-beat clip "Recording" starting
// on the bar of that note; each note-off that finds its held note adds the note to the clip.
#include <algorithm>
#include <cmath>

#include "zunt/daw/engine.hpp"

namespace zunt::daw {

void engine_live_note(DawEngine& e, std::size_t track, std::uint8_t key, float velocity, bool on) {
    auto& tracks = e.project.tracks;
    if (track >= tracks.size()) return;
    if (Instrument* inst = tracks[track].instrument.get())
        on ? inst->note_on(key, velocity) : inst->note_off(key);
    if (e.armed_track != track) return;
    const double tempo = tempo_at(e.project, e.song_position);
    const double p = std::max(e.song_position - e.input_latency * tempo / 60.0, 0.0);
    if (!e.record_target) {
        if (!on) return;
        tracks[track].clips.push_back(clip_new("Recording", std::floor(p / 4.0) * 4.0, 4.0));
        e.record_target = std::pair(track, tracks[track].clips.size() - 1);
        ++e.change_counter;
    } else if (e.record_target->first != track) {
        return;
    } else if (!on) {
        const auto held = std::ranges::find_if(e.recorded_notes,
                                               [&](const RecordedNote& n) { return n.key == key; });
        if (held == e.recorded_notes.end()) return;
        const RecordedNote note = *held;
        e.recorded_notes.erase(held);
        ++e.change_counter;
        if (e.record_target->second < tracks[track].clips.size())
            append_recorded_note(tracks[track].clips[e.record_target->second], note, p);
        return;
    }
    e.recorded_notes.push_back({p, key, velocity});
}

}  // namespace zunt::daw
