// MIDI files to timed notes: the tempo map, note pairing and the conversion of ticks to seconds.
#include "zunt/music/midi_file.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/common/whole_file.hpp"
#include "zunt/music/smf.hpp"

namespace zunt::music {

namespace {

struct TempoChange {
    std::uint64_t tick = 0;
    std::uint32_t micros_per_quarter = 0;
};

// Ticks to seconds. With ticks per quarter note, seconds(t) sums, over the tempo entries before t
// in order, each entry's tempo times the ticks it covers up to the next entry or t. The sums up
// to each entry are kept, added in the same order, so every conversion is one search and gives
// the very doubles of the full walk.
class TickClock {
  public:
    TickClock(const SmfTiming& timing, std::vector<TempoChange> tempo) {
        if (timing.smpte) {
            ticks_per_second_ =
                static_cast<double>(timing.ticks_per_frame) * timing.frames_per_second;
            return;
        }
        tpq_ = timing.ticks_per_quarter;
        std::stable_sort(
            tempo.begin(), tempo.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        if (tempo.empty() || tempo.front().tick != 0) tempo.insert(tempo.begin(), {0, 500'000});
        tempo_ = std::move(tempo);
        before_.resize(tempo_.size());
        double sum = 0;
        for (std::size_t j = 0; j < tempo_.size(); ++j) {
            before_[j] = sum;
            if (j + 1 < tempo_.size()) sum = sum + span(j, tempo_[j + 1].tick);
        }
    }

    double seconds(std::uint64_t tick) const {
        if (ticks_per_second_ > 0) return static_cast<double>(tick) / ticks_per_second_;
        // The entries before `tick`: the last of them covers up to `tick` itself.
        const auto after =
            std::lower_bound(tempo_.begin(), tempo_.end(), tick,
                             [](const TempoChange& e, std::uint64_t t) { return e.tick < t; });
        if (after == tempo_.begin()) return 0;
        const std::size_t j = static_cast<std::size_t>(after - tempo_.begin()) - 1;
        return before_[j] + span(j, tick);
    }

  private:
    // Entry j's share from its tick to `end`.
    double span(std::size_t j, std::uint64_t end) const {
        const std::uint64_t ticks = end > tempo_[j].tick ? end - tempo_[j].tick : 0;
        return static_cast<double>(tempo_[j].micros_per_quarter) / 1'000'000.0 *
               (static_cast<double>(ticks) / tpq_);
    }

    double ticks_per_second_ = 0;
    double tpq_ = 1;
    std::vector<TempoChange> tempo_;
    std::vector<double> before_;  // seconds(tempo_[j].tick), summed in list order
};

Result<void> parse_error(const std::string& what) {
    return fail("midi parse: " + what);
}

// Calls `on_event(event, absolute tick)` for each event of a track.
template <class F>
Result<void> walk(std::span<const std::uint8_t> track, F&& on_event) {
    SmfTrackReader reader(track);
    std::uint64_t tick = 0;
    for (;;) {
        auto e = reader.next();
        if (!e) return parse_error(e.error());
        if (!*e) return {};
        tick += (*e)->delta;
        on_event(**e, tick);
    }
}

struct OpenNote {
    std::uint64_t tick;
    std::uint8_t velocity;
};

// Pairs the notes of one track and appends them to `out`.
class NotePairer {
  public:
    NotePairer(const TickClock& clock, MidiFileNotes& out) : clock_(clock), out_(out) {}

    void on_event(const SmfEvent& e, std::uint64_t tick) {
        if (e.kind != SmfEventKind::Channel) return;
        const std::uint8_t kind = e.status & 0xF0;
        if (kind != 0x80 && kind != 0x90) return;
        const std::uint8_t channel = e.status & 0x0F;
        const std::size_t slot = std::size_t{channel} * 128 + e.data1;
        std::vector<OpenNote>& stack = open_[slot];
        if (kind == 0x90 && e.data2 > 0) {
            if (stack.empty()) touched_.push_back(slot);
            stack.push_back({tick, e.data2});
            return;
        }
        if (stack.empty()) return;  // a note-off with no open note
        const OpenNote begun = stack.back();
        stack.pop_back();
        emit(begun, tick, e.data1, channel);
    }

    // Notes still open at the end of a track are dropped.
    void end_track() {
        for (std::size_t slot : touched_) open_[slot].clear();
        touched_.clear();
    }

  private:
    void emit(const OpenNote& begun, std::uint64_t end_tick, std::uint8_t key,
              std::uint8_t channel) {
        const double s = clock_.seconds(begun.tick);
        const double e = clock_.seconds(end_tick);
        MidiNote note;
        note.start = static_cast<float>(s);
        const float end = static_cast<float>(e);
        const float duration = end - note.start;
        note.duration = std::isnan(duration) ? 0.0f : std::max(duration, 0.0f);
        note.key = key;
        note.velocity = begun.velocity;
        note.channel = channel;
        out_.notes.push_back(note);
        if (!std::isnan(end)) out_.length = std::max(out_.length, end);
    }

    const TickClock& clock_;
    MidiFileNotes& out_;
    // Open notes per (channel, key), the latest last.
    std::vector<std::vector<OpenNote>> open_ = std::vector<std::vector<OpenNote>>(16 * 128);
    std::vector<std::size_t> touched_;  // slots holding open notes
};

}  // namespace

Result<MidiFileNotes> midi_notes_from_bytes(std::span<const std::uint8_t> bytes) {
    auto file = smf_open(bytes);
    if (!file) return fail("midi parse: " + file.error());

    // First pass: the tempo map from every track (and every track checked, so the second pass
    // cannot fail).
    std::vector<TempoChange> tempo;
    for (std::span<const std::uint8_t> track : file->tracks) {
        ZUNT_CHECK(walk(track, [&](const SmfEvent& e, std::uint64_t tick) {
            if (e.kind == SmfEventKind::Meta && e.meta_type == kMetaSetTempo &&
                e.payload.size() >= 3)
                tempo.push_back({tick, std::uint32_t{e.payload[0]} << 16 |
                                           std::uint32_t{e.payload[1]} << 8 | e.payload[2]});
        }));
    }
    const TickClock clock(file->timing, std::move(tempo));

    MidiFileNotes out;
    NotePairer pairer(clock, out);
    for (std::span<const std::uint8_t> track : file->tracks) {
        ZUNT_CHECK(
            walk(track, [&](const SmfEvent& e, std::uint64_t tick) { pairer.on_event(e, tick); }));
        pairer.end_track();
    }
    std::stable_sort(out.notes.begin(), out.notes.end(),
                     [](const MidiNote& a, const MidiNote& b) { return a.start < b.start; });
    return out;
}

Result<MidiFileNotes> load_midi_file(const std::string& path) {
    const auto bytes = read_regular_file(path);
    if (!bytes) return fail(path + ": " + os_error_text(bytes.error()));
    return midi_notes_from_bytes(
        {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

}  // namespace zunt::music
