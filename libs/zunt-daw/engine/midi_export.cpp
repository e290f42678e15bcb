// Standard MIDI File export: each track's notes as they play (looped clips unrolled) collected as
// on and off events in ticks, sorted, and written with the MIDI file module's writer.

#include "zunt/daw/midi_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "io_error.hpp"
#include "smf_note_events.hpp"
#include "zunt/common/fd.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {

// Builds a format 1 file: a first track with the song's name and tempo events, then one for each
// track that has notes. The note budget is passed to each call in turn, so its limit holds for the
// song and not for a single track.
Result<std::vector<std::uint8_t>> project_smf_bytes(const Project& project) {
    std::size_t budget = kSmfMostNoteEvents;
    const std::vector<SmfTempo> tempi = smf_tempo_events(project, 0);
    std::vector<music::SmfTrackWriter> tracks(1);
    tracks[0].tempo(0, tempi[0].micros);
    tracks[0].track_name(0, project.name);
    // The writer takes the distance from the previous event, so ticks are subtracted pairwise.
    for (std::size_t i = 1; i < tempi.size(); ++i)
        tracks[0].tempo(tempi[i].tick - tempi[i - 1].tick, tempi[i].micros);
    tracks[0].end_of_track(0);
    std::size_t melodic = 0;
    for (const Track& track : project.tracks) {
        if (track.kind == TrackKind::Audio) continue;
        ZUNT_TRY(events, smf_track_events(track, 0, budget));
        if (events.empty()) continue;
        std::uint8_t channel = kSmfDrumChannel;
        if (!smf_plays_percussion(track)) {
            // The counter moves only here, so audio, empty and percussion tracks use up no melodic
            // channel.
            channel = smf_melodic_channel(melodic++);
        }
        music::SmfTrackWriter& out = tracks.emplace_back();
        out.track_name(0, track.name);
        if (const auto program = smf_track_program(track)) smf_put_program(out, *program, channel);
        smf_put_events(out, events, channel);
        out.end_of_track(0);
    }
    return music::smf_file_bytes(1, kSmfTicksPerQuarter, tracks);
}

// Builds a format 0 file, where notes and tempo changes share one track. A track without notes
// still gives a file, with its tempo and name.
Result<std::vector<std::uint8_t>> track_smf_bytes(const Project& project, std::size_t track) {
    if (track >= project.tracks.size()) return fail("no such track");
    const Track& t = project.tracks[track];
    std::size_t budget = kSmfMostNoteEvents;
    ZUNT_TRY(events, smf_track_events(t, 0, budget));
    const std::vector<SmfTempo> tempi = smf_tempo_events(project, 0);
    const std::uint8_t channel = smf_plays_percussion(t) ? kSmfDrumChannel : 0;
    music::SmfTrackWriter out;
    out.tempo(0, tempi[0].micros);
    out.track_name(0, t.name);
    if (const auto program = smf_track_program(t)) smf_put_program(out, *program, channel);
    // The first tempo is already written above, so only the later ones are merged in.
    smf_put_events_and_tempi(out, events, channel, std::span(tempi).subspan(1));
    out.end_of_track(0);
    return music::smf_file_bytes(0, kSmfTicksPerQuarter, std::span(&out, 1));
}

Result<void> write_smf_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    make_folders_above(path);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.ok()) return fail(io_error_with_context(path, errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from `done` and repeats a
        // call broken off by a signal. A result of 0 counts as an I/O error, since retrying it
        // might never end.
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(io_error_with_context(path, n < 0 ? errno : EIO));
        done += std::size_t(n);
    }
    return {};
}

Result<void> write_project_smf(const Project& project, const std::string& path) {
    // The bytes are complete before the file is opened, so a failed export leaves an existing file
    // as it was.
    ZUNT_TRY(bytes, project_smf_bytes(project));
    return write_smf_bytes(path, bytes);
}

Result<void> write_track_smf(const Project& project, std::size_t track, const std::string& path) {
    ZUNT_TRY(bytes, track_smf_bytes(project, track));
    return write_smf_bytes(path, bytes);
}

}  // namespace zunt::daw
