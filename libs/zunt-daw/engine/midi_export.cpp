// Standard MIDI File export: each track's notes collected as on and off events in ticks, sorted,
// and written with the MIDI file module's writer.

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

namespace {

std::vector<SmfNoteEvent> track_events(const Track& track) {
    std::vector<SmfNoteEvent> events;
    for (const Clip& clip : track.clips) {
        const auto* notes = std::get_if<NoteContent>(&clip.content);
        if (notes == nullptr) continue;
        for (const Note& note : notes->notes) {
            if (note.start >= clip.length) continue;
            double s = clip.start + note.start;
            double room = clip.length - note.start;
            double d = std::isnan(room) ? note.length : std::min(note.length, room);
            d = std::max(d, kSmfShortestNote);
            std::uint32_t on = smf_ticks_of(s);
            std::uint32_t off = smf_ticks_of(s + d);
            if (off <= on) off = on + 1;
            events.push_back({on, 1, note.key, smf_velocity_of(note.velocity)});
            events.push_back({off, 0, note.key, 0});
        }
    }
    smf_sort_events(events);
    return events;
}

bool is_drums(const Track& track) {
    return track.instrument_kind == "drums";
}

}  // namespace

std::vector<std::uint8_t> project_smf_bytes(const Project& project) {
    std::vector<music::SmfTrackWriter> tracks(1);
    tracks[0].tempo(0, smf_micros_per_quarter(project.bpm));
    tracks[0].track_name(0, project.name);
    tracks[0].end_of_track(0);
    std::size_t melodic = 0;
    for (const Track& track : project.tracks) {
        if (track.kind == TrackKind::Audio) continue;
        std::vector<SmfNoteEvent> events = track_events(track);
        if (events.empty()) continue;
        std::uint8_t channel = kSmfDrumChannel;
        if (!is_drums(track)) {
            channel = smf_melodic_channel(melodic++);
        }
        music::SmfTrackWriter& out = tracks.emplace_back();
        out.track_name(0, track.name);
        smf_put_events(out, events, channel);
        out.end_of_track(0);
    }
    return music::smf_file_bytes(1, kSmfTicksPerQuarter, tracks);
}

Result<std::vector<std::uint8_t>> track_smf_bytes(const Project& project, std::size_t track) {
    if (track >= project.tracks.size()) return fail("no such track");
    const Track& t = project.tracks[track];
    music::SmfTrackWriter out;
    out.tempo(0, smf_micros_per_quarter(project.bpm));
    out.track_name(0, t.name);
    smf_put_events(out, track_events(t), is_drums(t) ? kSmfDrumChannel : 0);
    out.end_of_track(0);
    return music::smf_file_bytes(0, kSmfTicksPerQuarter, std::span(&out, 1));
}

Result<void> write_smf_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    make_folders_above(path);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.ok()) return fail(io_error_with_context(path, errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(io_error_with_context(path, n < 0 ? errno : EIO));
        done += std::size_t(n);
    }
    return {};
}

Result<void> write_project_smf(const Project& project, const std::string& path) {
    return write_smf_bytes(path, project_smf_bytes(project));
}

Result<void> write_track_smf(const Project& project, std::size_t track, const std::string& path) {
    ZUNT_TRY(bytes, track_smf_bytes(project, track));
    return write_smf_bytes(path, bytes);
}

}  // namespace zunt::daw
