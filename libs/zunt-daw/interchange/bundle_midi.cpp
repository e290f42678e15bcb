// The stems bundle's Standard MIDI Files: notes from the start beat with loops unrolled, the tempo
// map as tempo events, and the two file shapes (a tempo track and note tracks, or all in one).

#include <algorithm>

#include "interchange/stems_bundle.hpp"
#include "engine/smf_note_events.hpp"
#include "zunt/daw/midi_export.hpp"

namespace zunt::daw {

namespace {

// The tempo track's events with deltas from tick 0 (its end-of-track event is the caller's).
void put_tempo_track(music::SmfTrackWriter& out, const std::string& name,
                     std::span<const SmfTempo> tempi) {
    out.track_name(0, name);
    std::uint32_t last = 0;
    for (const SmfTempo& t : tempi) {
        out.tempo(t.tick - last, t.micros);
        last = t.tick;
    }
}

// The single-track file's one track: the tempo track's events and the note track's (its name at
// tick 0, then its notes) merged by tick, the tempo track's first at a tick.
void put_merged_track(music::SmfTrackWriter& out, const std::string& project_name,
                      std::span<const SmfTempo> tempi, const std::string& track_name,
                      std::span<const SmfNoteEvent> notes, std::uint8_t channel) {
    out.track_name(0, project_name);
    std::uint32_t last = 0;
    std::size_t i = 0, j = 0;
    bool named = false;
    while (i < tempi.size() || !named || j < notes.size()) {
        const bool notes_left = !named || j < notes.size();
        const std::uint32_t note_tick = !named ? 0 : notes_left ? notes[j].tick : 0;
        if (i < tempi.size() && (!notes_left || tempi[i].tick <= note_tick)) {
            out.tempo(tempi[i].tick - last, tempi[i].micros);
            last = tempi[i++].tick;
        } else if (!named) {
            out.track_name(0 - last, track_name);
            last = 0;
            named = true;
        } else {
            const SmfNoteEvent& e = notes[j++];
            out.channel(e.tick - last, std::uint8_t((e.on != 0 ? 0x90 : 0x80) | channel), e.key,
                        e.velocity);
            last = e.tick;
        }
    }
    out.end_of_track(0);
}

}  // namespace

Result<std::optional<std::vector<std::uint8_t>>> bundle_smf_bytes(
    const Project& project, std::span<const std::size_t> tracks, double start, bool single) {
    const std::vector<SmfTempo> tempi = smf_tempo_events(project, start);
    std::vector<music::SmfTrackWriter> out(1);
    if (!single) {
        put_tempo_track(out[0], project.name, tempi);
        out[0].end_of_track(0);
    }
    std::size_t melodic = 0;
    bool any = false;
    std::size_t budget = kSmfMostNoteEvents;
    for (const std::size_t i : tracks) {
        const Track& track = project.tracks.at(i);
        ZUNT_TRY(notes, smf_track_events(track, start, budget));
        if (notes.empty()) continue;
        any = true;
        const std::uint8_t channel =
            smf_plays_percussion(track) ? kSmfDrumChannel : smf_melodic_channel(melodic++);
        if (single) {
            put_merged_track(out[0], project.name, tempi, track.name, notes, channel);
            break;  // one track makes the file
        }
        music::SmfTrackWriter& w = out.emplace_back();
        w.track_name(0, track.name);
        smf_put_events(w, notes, channel);
        w.end_of_track(0);
    }
    if (!any) return std::optional<std::vector<std::uint8_t>>();
    if (out.size() > 0xFFFF) return fail("too many tracks for a MIDI file");
    for (const music::SmfTrackWriter& t : out)
        if (t.bytes().size() > 0xFFFFFFFFu) return fail("track too long for a MIDI file");
    return std::optional(music::smf_file_bytes(single ? 0 : 1, kSmfTicksPerQuarter, out));
}

Result<bool> write_bundle_smf(const std::string& path, const Project& project,
                              std::span<const std::size_t> tracks, double start, bool single) {
    ZUNT_TRY(bytes, bundle_smf_bytes(project, tracks, start, single));
    if (!bytes) return false;
    ZUNT_CHECK(write_smf_bytes(path, *bytes));
    return true;
}

}  // namespace zunt::daw
