// Standard MIDI File export: each track's notes collected as on and off events in ticks, sorted,
// and written with the MIDI file module's writer.

#include "zunt/daw/midi_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "zunt/common/fd.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/music/smf_write.hpp"

namespace zunt::daw {

namespace {

constexpr std::uint16_t kTicksPerQuarter = 480;
// At 480 ticks per beat this is 14.4 ticks.
constexpr double kShortestNote = 0.03;  // beats
constexpr std::uint8_t kDrumChannel = 9;

struct NoteEvent {
    std::uint32_t tick = 0;
    std::uint8_t on = 0;  // 0 note off, 1 note on: offs sort first at a tick
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};

// Beats to ticks: nearest, halves away from zero, within 0..2^32-1 (NaN as 0).
std::uint32_t ticks_of(double beats) {
    double t = std::round(beats * kTicksPerQuarter);
    // Written as a negation so that NaN, for which each comparison is false, ends here too and
    // never reaches the cast.
    if (!(t > 0)) return 0;
    if (t >= 4294967295.0) return 0xFFFFFFFFu;
    return std::uint32_t(t);
}

// Never gives 0, because a note on with velocity 0 means note off in MIDI. The product is
// truncated: 0.5 gives 63.5 and so 63. NaN gives 1.
std::uint8_t velocity_of(float velocity) {
    float v = velocity * 127.0f;
    if (!(v >= 1)) return 1;
    return v >= 127 ? 127 : std::uint8_t(v);
}

// Places each note at clip start plus note start and cuts it at the clip's end. In a clip at beat
// 2 of length 2, a note at 1.5 of length 4 starts at beat 3.5, tick 1680, and is cut to half a
// beat, ending at tick 1920.
std::vector<NoteEvent> track_events(const Track& track) {
    std::vector<NoteEvent> events;
    for (const Clip& clip : track.clips) {
        const auto* notes = std::get_if<NoteContent>(&clip.content);
        if (notes == nullptr) continue;
        for (const Note& note : notes->notes) {
            if (note.start >= clip.length) continue;
            double s = clip.start + note.start;
            double room = clip.length - note.start;
            double d = std::isnan(room) ? note.length : std::min(note.length, room);
            // The minimum comes after the cut, so a note starting just before the clip's end may
            // ring slightly past it.
            d = std::max(d, kShortestNote);
            std::uint32_t on = ticks_of(s);
            std::uint32_t off = ticks_of(s + d);
            // Both ends can fall on one tick, as when a note lies wholly before beat 0 and both
            // clamp to 0; the off then moves to tick 1.
            if (off <= on) off = on + 1;
            events.push_back({on, 1, note.key, velocity_of(note.velocity)});
            events.push_back({off, 0, note.key, 0});
        }
    }
    // Offs go before ons at a tick, or a repeated key would be silenced by the end of its previous
    // note.
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.on < b.on;
    });
    return events;
}

// Events must be sorted by tick, as the unsigned delta would wrap otherwise. The channel is 0 to
// 15, since it is merged into the low half of the status byte.
void put_events(music::SmfTrackWriter& out, const std::vector<NoteEvent>& events,
                std::uint8_t channel) {
    std::uint32_t last = 0;
    for (const NoteEvent& e : events) {
        out.channel(e.tick - last, std::uint8_t((e.on != 0 ? 0x90 : 0x80) | channel), e.key,
                    e.velocity);
        last = e.tick;
    }
}

std::uint32_t micros_per_quarter(double bpm) {
    double micros = 60000000.0 / bpm;
    if (!(micros > 0)) return 0;
    // The tempo event holds 24 bits, so very slow tempos and a bpm of 0 stop at the largest value.
    // Fractions are dropped: 90 bpm gives 666666.
    if (micros >= 16777215.0) return 0xFFFFFF;
    return std::uint32_t(micros);
}

bool is_drums(const Track& track) {
    return track.instrument_kind == "drums";
}

}  // namespace

std::vector<std::uint8_t> project_smf_bytes(const Project& project) {
    // The first track carries just the tempo and the project's name; the notes follow in a track
    // of their own for each exported track.
    std::vector<music::SmfTrackWriter> tracks(1);
    tracks[0].tempo(0, micros_per_quarter(project.bpm));
    tracks[0].track_name(0, project.name);
    tracks[0].end_of_track(0);
    std::size_t melodic = 0;
    for (const Track& track : project.tracks) {
        if (track.kind == TrackKind::Audio) continue;
        std::vector<NoteEvent> events = track_events(track);
        if (events.empty()) continue;
        std::uint8_t channel = kDrumChannel;
        if (!is_drums(track)) {
            // Only melodic tracks with notes advance the counter. Number 9 is moved off the drum
            // channel to 10, which number 10 also gets; number 16 wraps to channel 0.
            channel = std::uint8_t(melodic++ % 16);
            if (channel == kDrumChannel) channel = 10;
        }
        music::SmfTrackWriter& out = tracks.emplace_back();
        out.track_name(0, track.name);
        put_events(out, events, channel);
        out.end_of_track(0);
    }
    return music::smf_file_bytes(1, kTicksPerQuarter, tracks);
}

// A single track holds tempo, name and notes together. A track without notes still gives a valid
// file, unlike in the project export, which leaves it out.
Result<std::vector<std::uint8_t>> track_smf_bytes(const Project& project, std::size_t track) {
    if (track >= project.tracks.size()) return fail("no such track");
    const Track& t = project.tracks[track];
    music::SmfTrackWriter out;
    out.tempo(0, micros_per_quarter(project.bpm));
    out.track_name(0, t.name);
    put_events(out, track_events(t), is_drums(t) ? kDrumChannel : 0);
    out.end_of_track(0);
    return music::smf_file_bytes(0, kTicksPerQuarter, std::span(&out, 1));
}

Result<void> write_smf_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.ok()) return fail(os_error_text(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped. An
        // interrupted call is repeated, and a return of 0 counts as an I/O error, which keeps the
        // loop from spinning.
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(os_error_text(n < 0 ? errno : EIO));
        done += std::size_t(n);
    }
    return {};
}

Result<void> write_project_smf(const Project& project, const std::string& path) {
    return write_smf_bytes(path, project_smf_bytes(project));
}

Result<void> write_track_smf(const Project& project, std::size_t track, const std::string& path) {
    // The bytes are made before the file is opened, so a bad track index neither creates nor
    // empties a file.
    ZUNT_TRY(bytes, track_smf_bytes(project, track));
    return write_smf_bytes(path, bytes);
}

}  // namespace zunt::daw
