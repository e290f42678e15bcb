// Standard MIDI File import: the events of each track (from the byte-level reader of zunt-music)
// become notes paired per key, note groups split by channel, program and bank, automation lanes
// from controllers 7, 11 and 10 and pitch bend (stepped, as MIDI holds a controller's value until
// its next event), and a tempo map merged over all tracks. Every track is read alike from tick
// 0, whatever the file's format; a track's state (channels, open and held notes, groups) ends
// with it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "engine/ascii_case.hpp"
#include "music_files.hpp"
#include "music_import.hpp"
#include "zunt/daw/gm_program_names.hpp"
#include "zunt/music/smf.hpp"

namespace zunt::daw {

namespace {

constexpr std::uint8_t kDrumChannel = 9;
constexpr double kShortestNote = 0.05;  // beats
constexpr double kSameBeat = 0.000001;

// The group of notes left out at a limit of the song.
constexpr std::uint32_t kLeftOut = 0xFFFFFFFF;

// A sounding note; or, with the group kLeftOut, a run of `start` note-ons in a row on its key
// that were left out, kept so that their note-offs pair with them and not with kept notes.
struct OpenNote {
    std::uint64_t start = 0;
    std::uint8_t velocity = 0;
    std::uint32_t group = 0;
};

// What a song keeps at most, shared by its MIDI tracks and counted down as notes are met: a file
// costs what it keeps, however many sounds and notes it asks for.
struct SongRoom {
    std::size_t tracks = kMostSongTracks;  // note groups, each an imported track
    std::size_t notes = kMostSongNotes;
    std::uint64_t past_tracks = 0;  // note-ons left out, by the limit they met
    std::uint64_t past_notes = 0;
};

struct HeldNote {
    std::uint64_t start = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    std::uint32_t group = 0;
};

struct ChannelState {
    std::uint8_t channel = 0;
    std::uint8_t volume = 100;
    std::uint8_t expression = 127;
    float bend_range = 2.0f;
    std::uint16_t bank = 0;
    std::uint8_t rpn_msb = 127;
    std::uint8_t rpn_lsb = 127;
    bool sustain = false;
    std::uint8_t program = 0;
    std::array<std::vector<OpenNote>, 128> open;  // per key, oldest first from open_head
    std::array<std::size_t, 128> open_head{};     // per key: the notes before it have ended
    std::vector<HeldNote> held;                   // released under the pedal, in order
    std::vector<AutoPoint> volume_points, pan_points, pitch_points;
};

// A finished note in ticks, kept small until the group's notes are sorted and made.
struct FinishedNote {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};

struct NoteGroup {
    std::uint8_t channel = 0;
    bool melodic = true;
    std::uint8_t program = 0;
    std::uint16_t bank = 0;
    std::vector<FinishedNote> notes;
};

double ticks_per_beat(const music::SmfTiming& timing) {
    if (timing.smpte) return std::max(timing.frames_per_second * timing.ticks_per_frame * 0.5, 1.0);
    return std::max<double>(timing.ticks_per_quarter, 1.0);
}

// The value of the last point (in event order) at or before `beat`, or `none`. A channel's points
// come in event order, so their beats never fall.
float lane_value_at(const std::vector<AutoPoint>& points, double beat, float none) {
    const auto after = std::upper_bound(points.begin(), points.end(), beat + kSameBeat,
                                        [](double b, const AutoPoint& p) { return b < p.beat; });
    return after == points.begin() ? none : std::prev(after)->value;
}

// Every imported track carries its own copy of its channel's lanes, so a file that makes many
// tracks on one channel with a long lane would multiply that lane: the copies are bounded.
constexpr std::size_t kMaxLanePoints = std::size_t{1} << 24;

// The values the controllers hold before their first event: volume 100 at full expression (a
// level of 1.0), centre pan, no bend.
constexpr float kDefaultLevel = 1.0f, kDefaultPan = 0.0f, kCentreBend = 0.5f;

// A controller's events as the lane that plays them the way MIDI holds them: each value stays
// until the next event, where it changes at once (a point with the old value at the beat of the
// change, then one with the new value), and the controller's default sounds before the first
// event. Of events at one beat the last counts; a value sent again stays as a point.
std::vector<AutoPoint> stepped_lane(const std::vector<AutoPoint>& events, float initial) {
    std::vector<AutoPoint> lane{{0.0, initial}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const AutoPoint& e = events[i];
        if (i + 1 < events.size() && std::fabs(events[i + 1].beat - e.beat) < kSameBeat) continue;
        if (std::fabs(e.beat - lane.back().beat) < kSameBeat) {
            lane.back().value = e.value;  // at beat 0: the first value replaces the default
            continue;
        }
        if (e.value != lane.back().value) lane.push_back({e.beat, lane.back().value});
        lane.push_back(e);
    }
    return lane;
}

// A channel's lanes as they play, each empty when it never leaves one value (a bend lane when it
// never leaves the centre).
struct ChannelLanes {
    std::vector<AutoPoint> volume, pan, pitch;
};

ChannelLanes channel_lanes(const std::vector<AutoPoint>& volume, const std::vector<AutoPoint>& pan,
                           const std::vector<AutoPoint>& pitch) {
    ChannelLanes out{stepped_lane(volume, kDefaultLevel), stepped_lane(pan, kDefaultPan),
                     stepped_lane(pitch, kCentreBend)};
    const auto flat = [](const std::vector<AutoPoint>& lane) {
        return std::all_of(lane.begin(), lane.end(),
                           [&](const AutoPoint& p) { return p.value == lane.front().value; });
    };
    if (flat(out.volume)) out.volume.clear();
    if (flat(out.pan)) out.pan.clear();
    if (std::none_of(out.pitch.begin(), out.pitch.end(),
                     [](const AutoPoint& p) { return std::fabs(p.value - kCentreBend) > 0.002f; }))
        out.pitch.clear();
    return out;
}

std::string track_name_text(std::span<const std::uint8_t> payload) {
    const std::string_view bytes(reinterpret_cast<const char*>(payload.data()), payload.size());
    const std::u32string text = utf8_code_points_lossy(bytes);
    return utf8_from_code_points(without_controls(trim_white_space(text)));
}

// One MIDI track's reading state.
class TrackReader {
  public:
    // `smpte`: the file counts time in frames, and its tempo events change nothing.
    TrackReader(double tpb, bool smpte, SongRoom& room) : tpb_(tpb), smpte_(smpte), room_(room) {
        slot_.fill(-1);
    }

    // A track `cut` short at the end of the file ends where its last whole event does.
    Result<void> read(std::span<const std::uint8_t> track, std::vector<TempoPoint>& tempos,
                      bool cut) {
        music::SmfTrackReader reader(track);
        for (;;) {
            auto next = reader.next();
            if (!next && !cut) return fail(next.error());
            if (!next || !*next) break;
            const music::SmfEvent& e = **next;
            tick_ += e.delta;
            if (e.kind == music::SmfEventKind::Meta) {
                meta(e, tempos);
            } else if (e.kind == music::SmfEventKind::Channel) {
                channel_event(e);
            }
        }
        for (ChannelState& ch : channels_) {
            for (const HeldNote& h : ch.held) finish(h.start, h.key, h.velocity, h.group, tick_);
            ch.held = {};
            for (std::size_t key = 0; key < 128; ++key) {
                for (std::size_t i = ch.open_head[key]; i < ch.open[key].size(); ++i) {
                    const OpenNote& n = ch.open[key][i];
                    if (n.group != kLeftOut)
                        finish(n.start, static_cast<std::uint8_t>(key), n.velocity, n.group, tick_);
                }
                ch.open[key] = {};
            }
        }
        room_.tracks -= groups_.size();  // every group holds a note
        if (import_note_steps_for_tests) *import_note_steps_for_tests += looked_;
        return {};
    }

    // The tracks of the groups with notes; `lane_points` counts the lane points of the whole song.
    Result<void> append_tracks(std::vector<ImportedTrack>& out, std::size_t& lane_points) {
        // Each channel's lanes are made once, and their copies counted before any is made.
        std::vector<ChannelLanes> lanes;
        lanes.reserve(channels_.size());
        for (const ChannelState& ch : channels_)
            lanes.push_back(channel_lanes(ch.volume_points, ch.pan_points, ch.pitch_points));
        for (const NoteGroup& g : groups_) {
            if (g.notes.empty()) continue;
            const ChannelLanes& l = lanes[static_cast<std::size_t>(slot_[g.channel])];
            lane_points += l.volume.size() + l.pan.size() + l.pitch.size();
            if (lane_points > kMaxLanePoints) return fail("too many automation points");
        }
        const auto with_notes = static_cast<std::size_t>(std::count_if(
            groups_.begin(), groups_.end(), [](const NoteGroup& g) { return !g.notes.empty(); }));
        for (NoteGroup& g : groups_) {
            if (g.notes.empty()) continue;
            const auto by_start = [](const FinishedNote& a, const FinishedNote& b) {
                return a.start < b.start;
            };
            if (!std::is_sorted(g.notes.begin(), g.notes.end(), by_start))
                std::stable_sort(g.notes.begin(), g.notes.end(), by_start);
            const std::string base(g.melodic ? gm_program_name(g.program) : "Drums");
            ImportedTrack t;
            if (name_.empty())
                t.name = base;
            else if (with_notes >= 2 || ascii_iequal(name_, base))
                t.name = fmt::format("{} ({})", name_, base);
            else
                t.name = name_;
            const auto slot = static_cast<std::size_t>(slot_[g.channel]);
            const ChannelState& ch = channels_[slot];
            const double first = static_cast<double>(g.notes.front().start) / tpb_;
            t.level = lane_value_at(ch.volume_points, first, kDefaultLevel);
            t.pan = lane_value_at(ch.pan_points, first, kDefaultPan);
            t.volume_lane = lanes[slot].volume;
            t.pan_lane = lanes[slot].pan;
            t.pitch_lane = lanes[slot].pitch;
            t.notes.reserve(g.notes.size());
            for (const FinishedNote& f : g.notes) t.notes.push_back(note_of(f));
            g.notes = {};
            t.bend_range = ch.bend_range;
            t.melodic = g.melodic;
            t.program = g.program;
            t.bank = g.bank;
            t.named = !name_.empty();
            t.channel = g.channel;
            out.push_back(std::move(t));
        }
        return {};
    }

  private:
    double beat() const { return static_cast<double>(tick_) / tpb_; }

    void meta(const music::SmfEvent& e, std::vector<TempoPoint>& tempos) {
        if (e.meta_type == 0x03 && name_.empty()) {
            name_ = track_name_text(e.payload);
        } else if (e.meta_type == music::kMetaSetTempo && e.payload.size() >= 3 && !smpte_) {
            const std::uint32_t micros =
                std::uint32_t{e.payload[0]} << 16 | std::uint32_t{e.payload[1]} << 8 | e.payload[2];
            if (micros != 0) tempos.push_back({beat(), 60'000'000.0 / micros});
        }
    }

    ChannelState& state_of(std::uint8_t channel) {
        if (slot_[channel] < 0) {
            slot_[channel] = static_cast<std::int8_t>(channels_.size());
            channels_.emplace_back().channel = channel;
        }
        return channels_[static_cast<std::size_t>(slot_[channel])];
    }

    // The group of a note of the channel's current sound: (channel, program, bank), or (channel,
    // bank) for the drum channel; kLeftOut past the song's notes, or for a new sound past its
    // tracks.
    std::uint32_t group_for(const ChannelState& ch) {
        if (room_.notes == 0) {
            ++room_.past_notes;
            return kLeftOut;
        }
        const bool drums = ch.channel == kDrumChannel;
        const std::uint32_t key = std::uint32_t{ch.channel} << 24 |
                                  std::uint32_t{drums ? std::uint8_t{0xFF} : ch.program} << 16 |
                                  ch.bank;
        auto at = group_index_.find(key);
        if (at == group_index_.end()) {
            if (groups_.size() >= room_.tracks) {
                ++room_.past_tracks;
                return kLeftOut;
            }
            at = group_index_.emplace(key, static_cast<std::uint32_t>(groups_.size())).first;
            groups_.push_back({ch.channel, !drums, ch.program, ch.bank, {}});
        }
        --room_.notes;
        return at->second;
    }

    void note_on(ChannelState& ch, std::uint8_t key, std::uint8_t velocity) {
        auto& open = ch.open[key];
        const std::uint32_t group = group_for(ch);
        if (group != kLeftOut)
            open.push_back({tick_, velocity, group});
        else if (open.size() > ch.open_head[key] && open.back().group == kLeftOut)
            ++open.back().start;
        else
            open.push_back({1, 0, kLeftOut});
    }

    void finish(std::uint64_t start, std::uint8_t key, std::uint8_t velocity, std::uint32_t group,
                std::uint64_t end) {
        groups_[group].notes.push_back({start, end, key, velocity});
    }

    Note note_of(const FinishedNote& f) const {
        Note n;
        n.start = static_cast<double>(f.start) / tpb_;
        const double ticks = f.end > f.start ? static_cast<double>(f.end - f.start) : 0.0;
        n.length = std::max(ticks / tpb_, kShortestNote);
        n.velocity = static_cast<float>(f.velocity / 127.0);
        n.key = f.key;
        return n;
    }

    // Ends the key's oldest open note. Ended notes stay at the front of the key's list until
    // they are half of it and then go in one move, so a note-off costs the same however many
    // notes of its key are open.
    void note_off(ChannelState& ch, std::uint8_t key) {
        auto& open = ch.open[key];
        std::size_t& head = ch.open_head[key];
        if (head == open.size()) return;
        if (open[head].group == kLeftOut && open[head].start > 1) {
            --open[head].start;  // one of a run of notes left out
            return;
        }
        const OpenNote n = open[head++];
        ++looked_;
        if (head == open.size()) {
            open.clear();
            head = 0;
        } else if (2 * head >= open.size()) {
            looked_ += open.size() - head;
            open.erase(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        if (n.group == kLeftOut) return;
        if (ch.channel != kDrumChannel && ch.sustain)
            ch.held.push_back({n.start, key, n.velocity, n.group});
        else
            finish(n.start, key, n.velocity, n.group, tick_);
    }

    void controller(ChannelState& ch, std::uint8_t c, std::uint8_t x) {
        switch (c) {
            case 0: ch.bank = x; break;
            case 32:
                if (ch.bank == 0) ch.bank = x;
                break;
            case 101: ch.rpn_msb = x; break;
            case 100: ch.rpn_lsb = x; break;
            case 6:
                if (ch.rpn_msb == 0 && ch.rpn_lsb == 0)
                    ch.bend_range = static_cast<float>(std::clamp<int>(x, 1, 24));
                break;
            case 7:
            case 11: {
                (c == 7 ? ch.volume : ch.expression) = x;
                const double level = (ch.volume / 127.0) * (ch.expression / 127.0) / 0.78740156;
                ch.volume_points.push_back(
                    {beat(), static_cast<float>(std::clamp(level, 0.0, 1.5))});
                break;
            }
            case 10:
                ch.pan_points.push_back(
                    {beat(), static_cast<float>(std::clamp((x - 64) / 63.0, -1.0, 1.0))});
                break;
            case 64:
                if (x < 64 && ch.sustain) {
                    for (const HeldNote& h : ch.held)
                        finish(h.start, h.key, h.velocity, h.group, tick_);
                    ch.held.clear();
                }
                ch.sustain = x >= 64;
                break;
            default: break;
        }
    }

    void channel_event(const music::SmfEvent& e) {
        ChannelState& ch = state_of(e.status & 0x0F);
        switch (e.status & 0xF0) {
            case 0x90:
                if (e.data2 > 0) {
                    note_on(ch, e.data1, e.data2);
                    break;
                }
                note_off(ch, e.data1);
                break;
            case 0x80: note_off(ch, e.data1); break;
            case 0xB0: controller(ch, e.data1, e.data2); break;
            case 0xC0: ch.program = e.data1; break;
            case 0xE0: {
                const int bend = e.data1 | e.data2 << 7;
                const double value = (bend - 8192) / 8192.0 * 0.5 + 0.5;
                ch.pitch_points.push_back(
                    {beat(), static_cast<float>(std::clamp(value, 0.0, 1.0))});
                break;
            }
            default: break;  // aftertouch
        }
    }

    double tpb_;
    bool smpte_;
    SongRoom& room_;
    std::uint64_t tick_ = 0;
    std::uint64_t looked_ = 0;  // open notes ended or moved, for import_note_steps_for_tests
    std::string name_;
    std::array<std::int8_t, 16>
        slot_{};  // index into channels_, -1 before the channel's first event
    std::vector<ChannelState> channels_;                            // in order of creation
    std::vector<NoteGroup> groups_;                                 // in order of creation
    std::unordered_map<std::uint32_t, std::uint32_t> group_index_;  // by sound, see group_for
};

// Tempo points sorted by beat and merged: a point at the last kept beat replaces its tempo, a
// change under 0.01 beats per minute is dropped; the map then starts at beat 0.
std::vector<TempoPoint> merged_tempo_map(std::vector<TempoPoint> points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const TempoPoint& a, const TempoPoint& b) { return a.beat < b.beat; });
    std::vector<TempoPoint> map;
    for (const TempoPoint& p : points) {
        if (!map.empty() && std::fabs(p.beat - map.back().beat) < kSameBeat)
            map.back().bpm = p.bpm;
        else if (!map.empty() && std::fabs(p.bpm - map.back().bpm) < 0.01)
            continue;
        else
            map.push_back(p);
    }
    if (!map.empty() && map.front().beat > 0)
        map.insert(map.begin(), TempoPoint{0.0, map.front().bpm});
    return map;
}

}  // namespace

Result<ImportedSong> import_smf(std::span<const std::uint8_t> bytes) try {
    // Players sound the events a cut file holds: so does the import, and it says so.
    auto file = music::smf_open(bytes, music::SmfCutChunks::Keep);
    if (!file) return fail("midi parse: " + file.error());
    const double tpb = ticks_per_beat(file->timing);
    ImportedSong song;
    std::vector<TempoPoint> tempos;
    std::size_t lane_points = 0;
    SongRoom room;
    for (std::size_t i = 0; i < file->tracks.size(); ++i) {
        TrackReader reader(tpb, file->timing.smpte, room);
        const bool cut = file->cut_short && i + 1 == file->tracks.size();
        if (auto read = reader.read(file->tracks[i], tempos, cut); !read)
            return fail("midi parse: " + read.error());
        if (auto made = reader.append_tracks(song.tracks, lane_points); !made)
            return fail("midi parse: " + made.error());
    }
    for (const ImportedTrack& t : song.tracks)
        for (const Note& n : t.notes)
            song.length_beats = std::max(song.length_beats, n.start + n.length);
    if (room.past_tracks > 0)
        song.left_out.push_back(fmt::format("{} note(s) of sounds past {} tracks left out",
                                            room.past_tracks, kMostSongTracks));
    if (room.past_notes > 0)
        song.left_out.push_back(
            fmt::format("{} note(s) past {} left out", room.past_notes, kMostSongNotes));
    if (file->cut_short) song.left_out.push_back("the file was cut short");
    song.tempo_map = merged_tempo_map(std::move(tempos));
    if (!song.tempo_map.empty()) song.tempo = song.tempo_map.front().bpm;
    return song;
} catch (const std::bad_alloc&) {
    return fail("midi parse: out of memory");
}

}  // namespace zunt::daw
