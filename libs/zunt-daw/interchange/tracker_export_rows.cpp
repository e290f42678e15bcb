// The grid of a tracker export: note starts and ends quantised to rows, up to eight channels per
// track for overlapping notes, the per-track allowance shrunk until the format's channel limit is
// met, note and end cells, and the tracker clock with a tempo command for each tempo change.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "interchange/tracker_convert.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kSourceChannels = 8;

struct PlacedNote {
    std::uint64_t start = 0, end = 0;  // rows
    std::uint16_t instrument = 0;
    std::uint8_t key = 0;
    std::uint16_t volume = 64;
};

struct SourceChannel {
    std::vector<PlacedNote> notes;
    std::uint64_t free = 0;  // the row from which it is free
};

std::vector<PlacedNote> placed_notes(const ExportSourceTrack& source, const ExportTrackState& state,
                                     std::uint32_t rpb) {
    std::vector<PlacedNote> out;
    const auto place = [&](double start, double end, ExportNoteTarget to, std::uint16_t volume) {
        const std::uint64_t row = export_row(start, rpb);
        const std::uint64_t end_row = std::max(export_row(end, rpb), row + 1);
        out.push_back({row, end_row, to.instrument, to.key, volume});
    };
    if (source.kind == ExportSourceKind::Audio) {
        for (const ExportAudioNote& n : state.audio_notes) place(n.start, n.end, {n.instrument, n.key}, 64);
    } else {
        for (const ExportEvent& e : source.events) {
            const auto it = state.note_map.find(e.key);
            if (it == state.note_map.end()) continue;
            const double volume = std::round(64.0 * state.loudness.at(e.velocity));
            place(e.start, e.end, it->second, static_cast<std::uint16_t>(std::max(1.0, volume)));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const PlacedNote& a, const PlacedNote& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    return out;
}

std::vector<SourceChannel> source_channels(const std::vector<PlacedNote>& notes) {
    std::vector<SourceChannel> channels;
    for (const PlacedNote& n : notes) {
        SourceChannel* taken = nullptr;
        for (SourceChannel& c : channels)
            if (c.free <= n.start) {
                taken = &c;
                break;
            }
        if (!taken && channels.size() < kSourceChannels) taken = &channels.emplace_back();
        if (!taken) {
            taken = &channels.front();
            for (SourceChannel& c : channels)
                if (c.free < taken->free) taken = &c;
        }
        if (!taken->notes.empty() && taken->notes.back().start == n.start) continue;
        taken->notes.push_back(n);
        taken->free = n.end;
    }
    return channels;
}

// Whether the notes of a source end with a note-off or cut cell: melodic notes, in MOD and S3M
// only where a loop would hold them.
bool ends_marked(const ExportSourceTrack& source, const ExportTrackState& state,
                 TrackerFormat format) {
    const bool mod_like = format == TrackerFormat::Mod || format == TrackerFormat::S3m;
    return source.kind == ExportSourceKind::Melodic && (!mod_like || state.looped);
}

// The tempo a tracker's players take nearest to `v`: 255 at most, and at least 33 in an S3M
// (ScreamTracker ignores a lower one), 32 elsewhere.
std::uint32_t least_tempo(TrackerFormat format) {
    return format == TrackerFormat::S3m ? 33 : 32;
}

std::uint8_t tempo_byte(double v, TrackerFormat format) {
    const double r = std::round(v);
    const std::uint32_t least = least_tempo(format);
    if (!(r >= least)) return static_cast<std::uint8_t>(least);
    return r >= 255 ? 255 : static_cast<std::uint8_t>(r);
}

// The most ticks a row may have: MOD and XM players take a speed up to 31, S3M and IT up to 255.
std::uint32_t most_speed(TrackerFormat format) {
    return format == TrackerFormat::Mod || format == TrackerFormat::Xm ? 31 : 255;
}

// Whether the tempo that plays `bpm` at `speed` ticks a row lies within the format's.
bool tempo_reaches(double bpm, std::uint32_t rpb, std::uint32_t speed, TrackerFormat format) {
    const double r = std::round(bpm * rpb * speed / 24);
    return r >= least_tempo(format) && r <= 255;
}

}  // namespace

std::uint64_t export_channel_limit(TrackerFormat format) {
    return format == TrackerFormat::It || format == TrackerFormat::Mptm ? 64 : 32;
}

std::uint64_t export_row(double beat, std::uint32_t rpb) {
    const double r = std::round(beat * rpb);
    if (!(r > 0)) return 0;
    return r >= 1.8e19 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(r);
}

void place_export_notes(TrackerExportModule& module, std::span<const ExportSourceTrack> sources,
                        std::span<const ExportTrackState> states, std::uint64_t row_count,
                        TrackerFormat format, std::uint32_t rpb) {
    std::vector<std::vector<SourceChannel>> all;
    for (std::size_t i = 0; i < sources.size(); ++i)
        all.push_back(source_channels(placed_notes(sources[i], states[i], rpb)));

    const std::uint64_t limit = export_channel_limit(format);
    const auto used = [&](std::size_t allowance) {
        std::uint64_t sum = 0;
        for (const auto& c : all) sum += std::min(c.size(), allowance);
        return sum;
    };
    std::size_t allowance = kSourceChannels;
    while (used(allowance) > limit && allowance > 1) --allowance;
    std::uint64_t lost = 0;
    for (auto& c : all) {
        for (std::size_t k = allowance; k < c.size(); ++k) lost += c[k].notes.size();
        if (c.size() > allowance) c.resize(allowance);
    }
    if (lost != 0)
        module.warnings.push_back(
            fmt::format("{} overlapping notes did not fit in {} channels", lost, limit));
    std::uint64_t channels = std::clamp<std::uint64_t>(used(allowance), 1, limit);
    if (format == TrackerFormat::Mod) channels = std::max<std::uint64_t>((channels + 1) / 2 * 2, 4);

    module.channels = channels;
    module.rows.assign(row_count, std::vector<ExportCell>(channels));
    module.channel_pans.assign(channels, 0.0f);
    const bool mod_like = format == TrackerFormat::Mod || format == TrackerFormat::S3m;
    const std::uint16_t end_mark = mod_like ? kExportNoteCut : kExportNoteOff;
    std::uint64_t number = 0;
    std::uint64_t left_out = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!all[i].empty() && number >= channels) ++left_out;
        const bool marks = ends_marked(sources[i], states[i], format);
        for (const SourceChannel& c : all[i]) {
            const std::uint64_t ch = number++;
            if (ch >= channels) continue;
            module.channel_pans[ch] = sources[i].pan;
            for (std::size_t k = 0; k < c.notes.size(); ++k) {
                const PlacedNote& n = c.notes[k];
                if (n.start < row_count) {
                    ExportCell& cell = module.rows[n.start][ch];
                    cell.effect_kind = 0;
                    cell.note = n.key;
                    cell.instrument = n.instrument;
                    cell.volume = n.volume;
                }
                if (!marks) continue;
                const bool before_next = k + 1 == c.notes.size() || n.end < c.notes[k + 1].start;
                if (before_next && n.end < row_count && module.rows[n.end][ch].note == kExportNoNote)
                    module.rows[n.end][ch].note = end_mark;
            }
        }
    }
    if (left_out != 0)
        module.warnings.push_back(
            fmt::format("left out {} track(s): no free channel in {} channels", left_out, channels));
}

std::uint64_t export_sound_rows(const TrackerExportModule& module,
                                std::span<const ExportSourceTrack> sources,
                                std::span<const ExportTrackState> states, const Project& project,
                                TrackerFormat format, std::uint32_t rpb) {
    const bool fades = format != TrackerFormat::Mod && format != TrackerFormat::S3m;
    // Each note's row and the seconds it sounds on from there.
    std::vector<std::pair<std::uint64_t, double>> sounds;
    for (std::size_t i = 0; i < sources.size() && i < states.size(); ++i) {
        const bool marked = ends_marked(sources[i], states[i], format);
        // A marked note is cut at its end (MOD, S3M) or releases for the longest of its track's
        // recorded releases (the fade-out's length).
        const double release = fades ? std::min(states[i].release_tail, 4.0) : 0.0;
        for (const PlacedNote& n : placed_notes(sources[i], states[i], rpb)) {
            if (marked) {
                sounds.emplace_back(n.end, release);
                continue;
            }
            // Unmarked, its sample plays to the end, at the speed of the note's key.
            if (n.instrument == 0 || n.instrument > module.instruments.size()) continue;
            const std::uint64_t s = module.instruments[n.instrument - 1].note_map[n.key % 120];
            if (s >= module.samples.size()) continue;
            const ExportSample& sample = module.samples[s];
            if (!(sample.rate > 0)) continue;
            sounds.emplace_back(n.start, static_cast<double>(sample.data.size()) / sample.rate *
                                             std::exp2((sample.root_key - n.key) / 12.0));
        }
    }
    std::sort(sounds.begin(), sounds.end());
    // The module's own clock: its rows last speed x 2.5 / tempo seconds at the clock of the
    // project's last tempo point at or before them.
    if (rpb == 0 || 24 / rpb == 0) return 0;
    const auto& map = project.tempo_map;
    std::size_t point = 0;
    double last = 0;  // one past the last row that sounds
    for (const auto& [row, seconds] : sounds) {
        const double beat = static_cast<double>(row) / rpb;
        while (point < map.size() && map[point].beat <= beat) ++point;
        const double bpm = point == 0 ? project.bpm : map[point - 1].bpm;
        const ExportClock clock = export_clock(bpm, rpb, format);
        const double rows = std::ceil(seconds * clock.tempo / (2.5 * clock.speed));
        if (rows > 0) last = std::max(last, static_cast<double>(row) + rows);
    }
    return last >= 1.8e19 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(last);
}

double ExportClock::bpm(std::uint32_t rpb) const {
    return 24.0 * tempo / (static_cast<double>(rpb) * speed);
}

ExportClock export_clock(double bpm, std::uint32_t rpb, TrackerFormat format,
                         std::uint32_t keep_speed) {
    const auto at = [&](std::uint32_t speed) {
        return ExportClock{static_cast<std::uint8_t>(speed),
                           tempo_byte(bpm * rpb * speed / 24, format)};
    };
    const std::uint32_t base = 24 / rpb;
    if (keep_speed != 0) {
        // A change plays at the speed whose tempo comes nearest to it: the speed playing where
        // that is as near as any, else the one nearest to a beat of 24 ticks among equals.
        std::optional<ExportClock> best;
        double best_off = 0;
        const auto distance = [&](std::uint32_t speed) {
            return speed > base ? speed - base : base - speed;
        };
        for (std::uint32_t speed = 1; speed <= most_speed(format); ++speed) {
            if (!tempo_reaches(bpm, rpb, speed, format)) continue;
            const ExportClock clock = at(speed);
            const double off = std::abs(clock.bpm(rpb) - bpm);
            const bool nearer = !best || off < best_off - 1e-9;
            const bool equal = best && !nearer && off < best_off + 1e-9;
            if (nearer || (equal && best->speed != keep_speed &&
                           (speed == keep_speed || distance(speed) < distance(best->speed)))) {
                best = clock;
                best_off = off;
            }
        }
        if (best) return *best;
    }
    const double at_base = std::round(bpm * rpb * base / 24);
    const bool slow = at_base < least_tempo(format);
    if (!slow && !(at_base > 255)) return at(base);  // a NaN too
    // Out of the tempo's reach: longer rows for a slower song, shorter for a faster, the one whose
    // tempo plays nearest to the song (the one nearest to a beat of 24 ticks among equals).
    std::optional<ExportClock> best;
    const std::uint32_t last = slow ? most_speed(format) : 1;
    for (std::uint32_t speed = base; speed != last;) {
        speed = slow ? speed + 1 : speed - 1;
        if (!tempo_reaches(bpm, rpb, speed, format)) continue;
        const ExportClock clock = at(speed);
        if (!best || std::abs(clock.bpm(rpb) - bpm) < std::abs(best->bpm(rpb) - bpm) - 1e-9)
            best = clock;
    }
    return best ? *best : at(last);
}

bool export_clock_misses(const ExportClock& clock, double bpm, std::uint32_t rpb) {
    return std::abs(clock.bpm(rpb) - bpm) > 0.5 * clock.bpm(rpb) / clock.tempo;
}

std::vector<ExportTempoCommand> export_tempo_commands(std::uint32_t speed,
                                                      std::span<const TempoPoint> tempo_map,
                                                      std::uint32_t rpb, TrackerFormat format,
                                                      std::uint64_t rows) {
    std::vector<ExportTempoCommand> out;
    for (std::size_t i = 0; i < tempo_map.size(); ++i) {
        const TempoPoint& p = tempo_map[i];
        const std::uint64_t row = export_row(p.beat, rpb);
        if (row >= rows) continue;
        // A row plays one tempo: the last of the points that fall on it.
        if (i + 1 < tempo_map.size() && export_row(tempo_map[i + 1].beat, rpb) == row) continue;
        ExportTempoCommand c{row, export_clock(p.bpm, rpb, format, speed), false, p.bpm};
        c.speed_change = c.clock.speed != speed;
        speed = c.clock.speed;
        out.push_back(c);
    }
    return out;
}

void reserve_export_tempo_cells(TrackerExportModule& module, double bpm,
                                std::span<const TempoPoint> tempo_map, std::uint32_t rpb,
                                TrackerFormat format) {
    const std::uint64_t width =
        module.rows.empty() ? module.channels
                            : std::max<std::uint64_t>(module.channels, module.rows[0].size());
    std::uint64_t wanted = width;
    const ExportClock start = export_clock(bpm, rpb, format);
    for (const ExportTempoCommand& c :
         export_tempo_commands(start.speed, tempo_map, rpb, format, module.rows.size())) {
        std::uint64_t taken = 0;
        for (const ExportCell& cell : module.rows[c.row]) taken += cell.effect_kind != 0;
        wanted = std::max<std::uint64_t>(wanted, taken + (c.speed_change ? 2 : 1));
    }
    wanted = std::min(wanted, export_channel_limit(format));
    if (format == TrackerFormat::Mod) wanted = (wanted + 1) / 2 * 2;
    if (wanted <= width) return;
    for (auto& row : module.rows) row.resize(wanted);
    module.channel_pans.resize(wanted, 0.0f);
    module.channels = wanted;
}

void set_export_tempo(TrackerExportModule& module, double bpm,
                      std::span<const TempoPoint> tempo_map, std::uint32_t rpb,
                      TrackerFormat format) {
    const ExportClock start = export_clock(bpm, rpb, format);
    module.speed = start.speed;
    module.tempo = start.tempo;
    if (export_clock_misses(start, bpm, rpb))
        module.warnings.push_back(fmt::format(
            "{:.0f} BPM is outside the tracker tempo range at {} rows per beat: the module plays "
            "at {} BPM",
            bpm, rpb, std::round(start.bpm(rpb) * 10) / 10));
    reserve_export_tempo_cells(module, bpm, tempo_map, rpb, format);
    // Each row with points a tempo command, and a speed command where its clock needs other rows.
    // The commands were planned with every earlier one written, so a row without room for its
    // own (only past the format's channels) leaves the rest to be planned again from there.
    std::uint32_t speed = start.speed;
    std::uint64_t written = 0, left_out = 0, missed = 0;
    std::optional<ExportTempoCommand> first_missed;
    std::vector<ExportTempoCommand> commands =
        export_tempo_commands(speed, tempo_map, rpb, format, module.rows.size());
    for (ExportTempoCommand c : commands) {
        c.clock = export_clock(c.bpm, rpb, format, speed);
        c.speed_change = c.clock.speed != speed;
        std::vector<ExportCell*> free;
        for (ExportCell& cell : module.rows[c.row])
            if (cell.effect_kind == 0 && free.size() < 2) free.push_back(&cell);
        if (free.size() < (c.speed_change ? 2u : 1u)) {
            ++left_out;
            continue;
        }
        free[0]->effect_kind = 1;
        free[0]->effect_param = c.clock.tempo;
        if (c.speed_change) {
            free[1]->effect_kind = 2;
            free[1]->effect_param = c.clock.speed;
            speed = c.clock.speed;
        }
        ++written;
        if (export_clock_misses(c.clock, c.bpm, rpb) && missed++ == 0) first_missed = c;
    }
    if (written != 0)
        module.warnings.push_back(fmt::format("{} tempo change(s) as tempo commands", written));
    if (first_missed)
        module.warnings.push_back(fmt::format(
            "{} tempo change(s) outside the tracker tempo range at {} rows per beat: {:.0f} BPM "
            "plays at {} BPM{}",
            missed, rpb, first_missed->bpm, std::round(first_missed->clock.bpm(rpb) * 10) / 10,
            missed > 1 ? " (the first)" : ""));
    const std::uint64_t points = std::count_if(
        tempo_map.begin(), tempo_map.end(),
        [&](const TempoPoint& p) { return export_row(p.beat, rpb) < module.rows.size(); });
    if (const std::uint64_t merged = points - commands.size(); merged != 0)
        module.warnings.push_back(
            fmt::format("{} tempo change(s) on the row of a later one", merged));
    if (left_out != 0)
        module.warnings.push_back(
            fmt::format("{} tempo change(s) left out: no free effect column in {} channels",
                        left_out, module.rows.empty() ? 0 : module.rows[0].size()));
}

}  // namespace zunt::daw
