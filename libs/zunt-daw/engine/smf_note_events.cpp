// A track's notes as on and off events, looped clips unrolled pass by pass.

#include "smf_note_events.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zunt::daw {

namespace {

// Beats: a pass starting this close to the clip's end is none.
constexpr double kLoopEpsilon = 1e-9;
// The beat of the last tick a file holds: a pass starting past it would put every note there.
constexpr double kLastBeat = 4294967295.0 / kSmfTicksPerQuarter;

}  // namespace

std::vector<SmfTempo> smf_tempo_events(const Project& project, double start) {
    const auto micros = [](double bpm) {
        // The clamp keeps the result between 150,000 (400 BPM) and 3,000,000 (20 BPM), which fits
        // the three bytes of a MIDI tempo event.
        return smf_micros_per_quarter(std::clamp(bpm, 20.0, 400.0));
    };
    std::vector<SmfTempo> out = {{0, micros(tempo_at(project, start))}};
    // Points at or before the start are already covered by the first entry. The rest keep the
    // map's order, which must be by beat, because the writer subtracts neighbouring ticks
    // unsigned.
    for (const TempoPoint& p : project.tempo_map)
        if (std::isfinite(p.beat) && std::isfinite(p.bpm) && p.beat > start)
            out.push_back({smf_ticks_of(p.beat - start), micros(p.bpm)});
    return out;
}

void smf_put_events_and_tempi(music::SmfTrackWriter& out, const std::vector<SmfNoteEvent>& events,
                              std::uint8_t channel, std::span<const SmfTempo> tempi) {
    // The tick of the last event written, of either kind, since each delta counts from the event
    // before it. Tempi at 0 and 480 with notes at 240 and 480 give deltas 0, 240 (note), 240
    // (tempo), 0 (note). Both lists must be in tick order.
    std::uint32_t last = 0;
    std::size_t t = 0;
    for (const SmfNoteEvent& e : events) {
        for (; t < tempi.size() && tempi[t].tick <= e.tick; last = tempi[t++].tick)
            out.tempo(tempi[t].tick - last, tempi[t].micros);
        out.channel(e.tick - last, std::uint8_t((e.on != 0 ? 0x90 : 0x80) | channel), e.key,
                    e.velocity);
        last = e.tick;
    }
    // Tempi after the last note, or all of them when there are no notes.
    for (; t < tempi.size(); last = tempi[t++].tick)
        out.tempo(tempi[t].tick - last, tempi[t].micros);
}

std::optional<SmfProgram> smf_track_program(const Track& track) {
    if (track.instrument_kind != "sf2" || !track.instrument) return std::nullopt;
    const auto number = [&](std::string_view name) -> std::optional<unsigned> {
        const std::string text = track.instrument->query(name);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number: an empty answer fails to parse, and "12x" stops before
        // its end.
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    };
    const auto bank = number("bank"), program = number("program");
    if (!bank || !program || *bank > 0xFFFF || *program > 127) return std::nullopt;
    return SmfProgram{static_cast<std::uint16_t>(*bank), static_cast<std::uint8_t>(*program)};
}

void smf_put_program(music::SmfTrackWriter& out, const SmfProgram& program, std::uint8_t channel) {
    // Controller 0 is the bank select and carries a 7-bit value, so bank 128 cannot be sent. It
    // goes first because the bank takes effect with the next program change.
    if (channel != kSmfDrumChannel && program.bank < 128)
        out.channel(0, std::uint8_t(0xB0 | channel), 0, std::uint8_t(program.bank));
    out.channel(0, std::uint8_t(0xC0 | channel), program.program, 0);
}

bool smf_plays_percussion(const Track& track) {
    if (track.instrument_kind == "drums") return true;
    if (track.instrument_kind != "sf2" || !track.instrument) return false;
    return track.instrument->query("percussion") == "1" || track.instrument->query("bank") == "128";
}

Result<std::vector<SmfNoteEvent>> smf_track_events(const Track& track, double start,
                                                   std::size_t& budget) {
    std::vector<SmfNoteEvent> events;
    std::size_t stored = 0;
    for (const Clip& clip : track.clips)
        if (const auto* n = std::get_if<NoteContent>(&clip.content)) stored += n->notes.size();
    // Two events a note, enough when no clip loops; capped by the budget, since no more can be
    // made.
    events.reserve(std::min(2 * stored, budget));
    std::vector<const Note*> heard;  // the notes of a clip that start within its first pass
    for (const Clip& clip : track.clips) {
        const auto* notes = std::get_if<NoteContent>(&clip.content);
        if (notes == nullptr) continue;
        const double loop = clip.loop_length;
        const bool loops = loop >= 0.25 && clip.length > loop;
        heard.clear();
        // A note starting at or past the loop's end is never reached by a pass. Pointers suffice,
        // as the track is not changed here.
        for (const Note& note : notes->notes)
            if (note.start < (loops ? loop : clip.length)) heard.push_back(&note);
        if (heard.empty()) continue;
        // A pass ends by its start plus its length plus the shortest note, so the passes more than
        // one loop before `start` make nothing.
        const double skipped = loops ? std::floor((start - clip.start) / loop) - 1 : 0;
        for (double pass = skipped > 0 ? skipped : 0;; ++pass) {
            const double offset = pass * loop;
            // Written as a negation so that NaN ends the loop too.
            if (pass > 0 && !(offset < clip.length - kLoopEpsilon)) break;
            if (!(clip.start + offset - start <= kLastBeat)) break;
            // The last pass may be short: a clip of 10 with a loop of 4 has passes at 0, 4 and 8,
            // the last spanning 2 beats, so a note at 3 is left out of it.
            const double span = loops ? std::min(loop, clip.length - offset) : clip.length;
            for (const Note* note : heard) {
                if (!(note->start < span)) continue;
                const double r = clip.start + offset + note->start - start;
                // The cut comes first and the minimum after it, so a note starting just before the
                // end of its pass may run past that end by less than 0.03 beats.
                const double d =
                    std::max(std::min(note->length, span - note->start), kSmfShortestNote);
                const double e = r + d;
                if (!(e > 0)) continue;
                // The budget is the caller's and is used up across calls, so tracks given the same
                // one share its limit.
                if (budget < 2) return fail("too many notes for a MIDI file");
                budget -= 2;
                // Only the on is moved up to tick 0; the off keeps its true place. A note from -1
                // lasting 3 beats goes on at 0 and off at 960.
                const std::uint32_t on = smf_ticks_of(std::max(r, 0.0));
                std::uint32_t off = smf_ticks_of(e);
                // Offs sort before ons at a tick, so an off on its own on's tick would come first
                // and leave the note sounding. An end at 0.0005 beats rounds to tick 0 and is
                // moved to 1. At the highest tick, adding one would wrap to 0.
                if (off <= on) off = on == std::numeric_limits<std::uint32_t>::max() ? on : on + 1;
                events.push_back({on, 1, note->key, smf_velocity_of(note->velocity)});
                events.push_back({off, 0, note->key, 0});
            }
            if (!loops) break;
        }
    }
    // Clips may overlap or be stored in any order, while the writers need rising ticks for their
    // unsigned deltas.
    smf_sort_events(events);
    return events;
}

}  // namespace zunt::daw
