// The tracker player of the module import: the order walk with its row-level effects, the row
// start and the ticks of every channel, the continuous effects, and the notes and raw lane points
// it writes down per track.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "tracker_import.hpp"

namespace zunt::daw {

namespace {

using K = TrackerEffectKind;

struct ChannelPlayState {
    bool sounding = false;
    double note_start = 0;
    std::uint32_t note_instrument = 0;
    float note_velocity = 0;
    float note_pan = 0;
    std::uint8_t note_key = 0;
    bool portamento_active = false;
    float portamento_target = 0;
    bool cut_pending = false;
    std::uint32_t cut_tick = 0;
    std::uint8_t instrument = 0;
    bool note_pending = false;
    std::uint32_t pending_tick = 0;
    std::int16_t pending_note = 0;
    std::int32_t key = 0;
    float pitch_offset = 0;
    float volume = 64;
    float pan = 0;
    std::int32_t arpeggio_offset = 0;
    float vibrato_phase = 0;
    float tremolo_phase = 0;
    float last_pitch_sent = 0;
    float last_volume_sent = -1;
    float cutoff = 127;
    float resonance = 0;
    std::int16_t slide_memory = 0;
    std::uint8_t vibrato_speed = 0, vibrato_depth = 0;
    std::uint8_t arpeggio_memory_x = 0, arpeggio_memory_y = 0;
    std::uint8_t tremolo_speed = 0, tremolo_depth = 0;
    bool arpeggio_active = false;
    std::uint8_t arpeggio_x = 0, arpeggio_y = 0;
    bool retrigger_active = false;
    std::uint8_t retrigger_interval = 0, retrigger_mode = 0;
    std::uint8_t portamento_memory = 0;
    std::uint8_t volume_slide_memory = 0;
    std::int16_t tempo_slide_memory = 0;
    bool expressive = false;
    // The channel's pattern loop (the one loop of all channels on channel 0 where the format has
    // one): the row it goes back to and the repeats it has left.
    std::uint32_t loop_start_row = 0;
    std::uint32_t loop_counter = 0;
};

// A place the walk played while a pattern loop counted: (order, row) as one number, and the
// counters of its loops as one number (`Player::loop_state_`). The walk comes back to a place
// with other counters while a loop repeats; with the same counters it plays on as it played from
// there before.
struct PlayedPlace {
    std::uint64_t place = 0;
    std::uint64_t loops = 0;
    bool operator==(const PlayedPlace&) const = default;
};

struct PlayedPlaceHash {
    std::size_t operator()(const PlayedPlace& p) const noexcept {
        return std::hash<std::uint64_t>{}(p.place * 0x9E3779B97F4A7C15ull ^ p.loops);
    }
};

// The weight of loop `i`'s counter in the loop state: a 64-bit mix of its index, odd, so that two
// sets of counters share a state by chance about once in 2^64.
std::uint64_t loop_weight(std::uint64_t i) {
    std::uint64_t z = i + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) | 1;
}

bool continuous(K kind) {
    const int k = static_cast<int>(kind);
    return k >= static_cast<int>(K::PitchSlide) && k <= static_cast<int>(K::Tremolo);
}

std::uint8_t low_byte(std::int16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// A place of the walk, (order index, row), as one number.
std::uint64_t place_of(std::size_t order, std::uint64_t row) {
    return std::uint64_t{order} << 16 | row;  // rows < 2^16
}

// The cells of the row being played side by side, empty ones included: the ticks visit them
// often. The row's kept cells are laid out over empty cells and made empty again when the walk
// moves on; it mostly moves on by one row in the same pattern, whose kept cells start right past
// the ones of the row before.
class RowCells {
  public:
    std::span<const TrackerCell> show(const TrackerPattern& p, std::uint64_t row) {
        for (const TrackerPattern::Kept& k : shown_) cells_[k.channel()] = TrackerCell{};
        const std::span<const TrackerPattern::Kept> all = p.kept();
        std::size_t end = &p == pattern_ && row == row_ + 1
                              ? end_
                              : static_cast<std::size_t>(p[row].kept().data() - all.data());
        const std::size_t first = end;
        while (end < all.size() && all[end].row() == row) ++end;
        shown_ = all.subspan(first, end - first);
        for (const TrackerPattern::Kept& k : shown_) cells_[k.channel()] = k.cell();
        pattern_ = &p, row_ = row, end_ = end;
        return std::span<const TrackerCell>(cells_).first(p.channels());
    }

  private:
    std::array<TrackerCell, TrackerPattern::kMaxChannels> cells_;
    std::span<const TrackerPattern::Kept> shown_;
    const TrackerPattern* pattern_ = nullptr;
    std::uint64_t row_ = 0;
    std::size_t end_ = 0;  // past the shown row's kept cells
};

class Player {
  public:
    Player(const TrackerModule& m, std::uint64_t event_limit)
        : m_(m), channels_(m.channels), event_limit_(event_limit) {}

    TrackerPlayback play() {
        decide_expressive();
        speed_ = m_.initial_speed == 0 ? 1.0 : m_.initial_speed;
        tempo_ = std::max<double>(m_.initial_tempo, 32);
        out_.tempo_map.push_back({0.0, bpm()});
        module_bpm_ = module_bpm();
        if (module_bpm_ != bpm()) ++out_.limited_tempos;
        walk();
        for (std::uint32_t c = 0; c < channels_; ++c) end_note(beat_, c, false);
        out_.length_beats = beat_;
        out_.tracks = std::move(tracks_);
        return std::move(out_);
    }

  private:
    // The module's tempo in beats per minute (a row a quarter beat), and as the song plays it.
    double module_bpm() const { return 6.0 * tempo_ / speed_; }
    double bpm() const { return std::clamp(module_bpm(), kTrackerLeastBpm, kTrackerMostBpm); }

    bool shared_loop() const { return m_.loop_rules == TrackerLoopRules::ScreamTracker; }

    void set_loop_counter(std::size_t i, std::uint32_t counter) {
        loop_state_ += (std::uint64_t{counter} - ch_[i].loop_counter) * loop_weight(i);
        ch_[i].loop_counter = counter;
    }

    // A pattern-loop command of channel `c` on `row`: its loop's start, or a jump back noted in
    // `to` (a later channel's overriding an earlier one's).
    void pattern_loop(std::size_t c, std::uint64_t row, std::uint16_t x,
                      std::optional<std::uint64_t>& to) {
        const std::size_t i = shared_loop() ? 0 : c;
        ChannelPlayState& loop = ch_[i];
        if (x == 0) {
            loop.loop_start_row = static_cast<std::uint32_t>(row);
            return;
        }
        if (loop.loop_counter == 0) {
            set_loop_counter(i, x);
        } else {
            set_loop_counter(i, loop.loop_counter - 1);
            if (loop.loop_counter == 0) {
                if (shared_loop() || m_.loop_rules == TrackerLoopRules::ImpulseTracker)
                    loop.loop_start_row = static_cast<std::uint32_t>(row + 1);
                return;
            }
        }
        to = loop.loop_start_row;
    }

    // The walk moves on to another order. A FastTracker loop's row (`next_pattern_row_`) starts
    // the next pattern when the walk runs past the end of one; a jump or break names its own, and
    // a row past the end of the pattern it lands in starts it at its first, as players do.
    // ScreamTracker forgets its loop, counter and all, on leaving a pattern.
    void new_pattern() {
        if (shared_loop() && !ch_.empty()) {
            ch_[0].loop_start_row = 0;
            set_loop_counter(0, 0);
        }
        next_pattern_row_ = 0;
        entered_ = true;
    }

    const TrackerPattern* pattern_at(std::size_t order) const {
        const std::uint32_t p = m_.orders[order];
        return p < m_.patterns.size() ? &m_.patterns[p] : nullptr;
    }

    void decide_expressive() {
        ch_.assign(channels_, ChannelPlayState{});
        // Each block of cells once, however many orders and patterns name it.
        std::unordered_set<const TrackerPattern::Kept*> seen;
        for (std::size_t o = 0; o < m_.orders.size(); ++o) {
            const TrackerPattern* p = pattern_at(o);
            if (!p || p->kept().empty() || !seen.insert(p->kept().data()).second) continue;
            for (const TrackerPattern::Kept& kept : p->kept()) {
                const std::size_t c = kept.channel();
                const TrackerCell& cell = kept.cell();
                if (c < channels_ &&
                    (continuous(cell.effect.kind) || cell.effect.kind == K::FilterMacro ||
                     continuous(cell.volume_effect.kind)))
                    ch_[c].expressive = true;
            }
        }
    }

    // Whether a row the walk would play from (order, row) on, past the entries it would skip, is
    // one it has not played: the song goes on there.
    bool plays_on(std::size_t order, std::uint64_t row) const {
        bool entered = entered_;
        std::uint64_t next_row = next_pattern_row_;
        for (std::size_t tried = 0; tried <= m_.orders.size(); ++tried, ++order) {
            if (order >= m_.orders.size()) {
                if (!goes_round(row)) return false;
                order = 0;
            }
            const TrackerPattern* p = pattern_at(order);
            if (!p) continue;  // as the walk takes it
            if (row >= p->size() && entered) row = 0;
            if (row < p->size()) return !played(place_of(order, row));
            row = std::exchange(next_row, 0);
            entered = true;
        }
        return false;
    }

    // Whether the walk played `place` with the loop counters as they stand; `visit` notes it.
    bool played(std::uint64_t place) const {
        return loop_state_ == 0 ? visited_.contains(place)
                                : visited_looping_.contains({place, loop_state_});
    }
    bool visit(std::uint64_t place) {
        return loop_state_ == 0 ? visited_.insert(place).second
                                : visited_looping_.insert({place, loop_state_}).second;
    }

    // Past the last order players go on at the first. From its first row with no loop counting,
    // the walk would play what it played from the start, so the song ends there.
    bool goes_round(std::uint64_t row) const {
        return !m_.orders.empty() && (loop_state_ != 0 || row != 0);
    }

    // Where a row sends the walk and how long it holds, from its cells in channel order.
    struct Flow {
        bool leaves = false;  // to another order: `order`, or the next one
        bool loops = false;   // back to `row` in this pattern
        std::optional<std::uint64_t> order;
        std::uint64_t row = 0;
        int delay = 0;           // rows the row is played again (a pattern delay)
        double extra_ticks = 0;  // ticks added to the row (a fine pattern delay)
    };

    // The speed and tempo commands of the row, and its jump, break, loop and delays, as each
    // format's players take them. A loop beside a jump or break: FastTracker (XM) carries out both,
    // the loop's row and a break's or jump's (row 0) going to the one of the later channel; in the
    // others the loop wins while it repeats, except that in ImpulseTracker a jump in a later
    // channel than the loop leaves (the loop counting all the same). A break beside a jump: the
    // break's row in ImpulseTracker and ScreamTracker, the later channel's in FastTracker, row 0
    // in ProTracker. Two pattern delays: the first in ImpulseTracker and ScreamTracker, the last
    // elsewhere; fine pattern delays add up in ImpulseTracker, the last counts elsewhere.
    Flow row_flow(std::span<const TrackerCell> cells, std::uint64_t row) {
        Flow f;
        const bool ft2 = m_.loop_rules == TrackerLoopRules::FastTracker;
        const bool it = m_.loop_rules == TrackerLoopRules::ImpulseTracker;
        bool jumped = false, broke = false, delayed = false, jump_after_loop = false;
        std::uint64_t break_row = 0;
        std::optional<std::uint64_t> loop_row;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const TrackerEffect& e = cells[c].effect;
            switch (e.kind) {
                case K::SetSpeed:
                    if (e.x != 0) speed_ = e.x;
                    break;
                case K::SetTempo:
                    if (e.x > 31) tempo_ = e.x;
                    break;
                case K::PositionJump:
                    jumped = true;
                    jump_after_loop = loop_row.has_value();
                    f.order = static_cast<std::uint16_t>(e.x);
                    if (ft2) f.row = 0;
                    break;
                case K::PatternBreak:
                    // ScreamTracker passes over a break to a row past a pattern's 64.
                    if (shared_loop() && e.x >= 64) break;
                    broke = true;
                    break_row = static_cast<std::uint16_t>(e.x);
                    if (ft2) f.row = break_row;
                    break;
                case K::PatternLoop: {
                    std::optional<std::uint64_t> to;
                    pattern_loop(c, row, static_cast<std::uint16_t>(e.x), to);
                    if (to) loop_row = to;
                    if (to && ft2) f.row = *to;
                    break;
                }
                case K::PatternDelay:
                    if (!delayed || !(shared_loop() || it)) f.delay = e.x;
                    delayed = true;
                    break;
                case K::FinePatternDelay: f.extra_ticks = it ? f.extra_ticks + e.x : e.x; break;
                default: break;
            }
        }
        if (ft2) {
            f.leaves = jumped || broke;
            f.loops = loop_row && !f.leaves;
            return f;
        }
        if (loop_row && !(it && jump_after_loop)) {
            f.loops = true;
            f.row = *loop_row;
            return f;
        }
        f.leaves = jumped || broke;
        f.row = broke && m_.loop_rules != TrackerLoopRules::ProTracker ? break_row
                : jumped                                               ? 0
                                                                       : break_row;
        return f;
    }

    // The ticks of each time a row that plays `flow` plays: the speed's and a fine pattern
    // delay's.
    double row_ticks(const Flow& flow) const {
        return std::clamp(std::round(speed_), 1.0, 255.0) + flow.extra_ticks;
    }

    // ImpulseTracker's and ScreamTracker's tempo slides of the row (by x a tick, after the
    // first each time the row plays; the last channel's, x 0 its last): the tempo that plays the
    // row's ticks in their time, 0 without one. The tempo it ends at is left in `slide_end_`.
    double tempo_slides(std::span<const TrackerCell> cells, const Flow& flow) {
        int step = 0;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const TrackerEffect& e = cells[c].effect;
            if (e.kind != K::TempoSlide) continue;
            if (e.x != 0) ch_[c].tempo_slide_memory = e.x;
            step = ch_[c].tempo_slide_memory;
        }
        if (step == 0) return 0;
        const double least = shared_loop() ? 33 : 32;
        double t = tempo_, seconds = 0, ticks = 0;
        const double each = row_ticks(flow);
        for (int repeat = 0; repeat <= flow.delay; ++repeat) {
            seconds += 1 / t;
            // Up to a bound the tempo stays at, then the rest of the ticks at once.
            double i = 1;
            for (; i < each && t + step >= least && t + step <= 255; ++i)
                seconds += 1 / (t += step);
            if (i < each) {
                t = std::clamp(t + step, least, 255.0);
                seconds += (each - i) / t;
            }
            ticks += each;
        }
        slide_end_ = t;
        return ticks / seconds;
    }

    // The song ends where the walk comes back to a place it played with the same loop counters: a
    // module that loops forever plays once. A pattern loop's repeats come back with other
    // counters, so they play, and a song that jumps back to its start after its loops ends there.
    // Past the last order the walk goes on at the first while a loop is left counting, as players
    // do, until it comes back to a place so.
    void walk() {
        std::size_t order = 0;
        std::uint64_t row = 0, steps = 0;
        bool went_on = true;  // a row played since the walk last went round
        for (;;) {
            if (order >= m_.orders.size()) {
                if (!went_on || !goes_round(row)) return;
                order = 0;
                went_on = false;
            }
            if (steps >= kTrackerStepLimit || events_ > event_limit_) {
                if (plays_on(order, row))
                    (steps >= kTrackerStepLimit ? out_.step_limit_reached
                                                : out_.event_limit_reached) = true;
                return;
            }
            ++steps;
            const TrackerPattern* p = pattern_at(order);
            if (!p) {  // passed over: the row the walk was going to (a break's) waits
                ++order;
                continue;
            }
            if (row >= p->size() && entered_) row = 0;
            if (row >= p->size()) {
                ++order;
                row = next_pattern_row_;
                new_pattern();
                continue;
            }
            entered_ = false;
            if (!visit(place_of(order, row))) return;
            went_on = true;
            const std::span<const TrackerCell> cells = row_cells_.show(*p, row);

            const std::size_t width = std::min<std::size_t>(cells.size(), channels_);
            const double tempo_before = tempo_;
            const Flow flow = row_flow(cells.first(width), row);
            const double slid = tempo_slides(cells.first(width), flow);
            const double length = (flow.delay + 1) * row_ticks(flow) /
                                  std::clamp(std::round(speed_), 1.0, 255.0) * 0.25;
            if (std::abs(module_bpm() - module_bpm_) > 0.05) {
                module_bpm_ = module_bpm();
                if (module_bpm_ != bpm()) ++out_.limited_tempos;
            }
            // A tempo sliding through the row plays it at the tempo that lasts as long.
            const double rate =
                slid > 0 ? std::clamp(6.0 * slid / speed_, kTrackerLeastBpm, kTrackerMostBpm)
                         : bpm();
            if (tempo_ != tempo_before && m_.loop_rules == TrackerLoopRules::ProTracker) {
                // ProTracker takes a new tempo from the row's second tick: its first plays at
                // the tempo before.
                const double first =
                    std::clamp(6.0 * tempo_before / speed_, kTrackerLeastBpm, kTrackerMostBpm);
                if (std::abs(first - out_.tempo_map.back().bpm) > 0.05)
                    out_.tempo_map.push_back({beat_, first});
                if (std::abs(rate - first) > 0.05)
                    out_.tempo_map.push_back({beat_ + 0.25 / speed_, rate});
            } else if (std::abs(rate - out_.tempo_map.back().bpm) > 0.05) {
                out_.tempo_map.push_back({beat_, rate});
            }
            const double ticks = std::clamp(std::round(speed_), 1.0, 4294967295.0);
            ticks_ = static_cast<std::uint32_t>(ticks);
            if (out_.channel_ticks + std::uint64_t{ticks_} * width > kTrackerChannelTickLimit) {
                out_.tick_limit_reached = true;
                return;
            }
            for (std::size_t c = 0; c < width; ++c) row_start(c, cells[c]);
            busy_.clear();
            for (std::size_t c = 0; c < width; ++c) {
                tick(0, beat_, c, cells[c]);
                if (acts_after_tick_zero(ch_[c], cells[c])) busy_.push_back(c);
            }
            later_ticks(cells);
            out_.channel_ticks += std::uint64_t{ticks_} * width;
            beat_ += length;

            if (slid > 0) {
                // The tempo the slide ended at plays on from the next row.
                tempo_ = slide_end_;
                if (std::abs(bpm() - out_.tempo_map.back().bpm) > 0.05)
                    out_.tempo_map.push_back({beat_, bpm()});
            }

            if (flow.leaves) {
                order = flow.order ? *flow.order : order + 1;
                row = flow.row;
                new_pattern();
            } else if (flow.loops) {
                row = flow.row;
                if (m_.loop_rules == TrackerLoopRules::FastTracker) next_pattern_row_ = row;
            } else {
                ++row;
            }
        }
    }

    // The ticks of the row after the first, on the channels that act in them: once a channel a
    // tick, the player's hottest loop. Kept out of the walk, whose size leaves `tick` a call in
    // it, so that `tick` is inlined here (a module whose delayed notes keep 64 channels busy at
    // speed 255 plays in less than half the instructions).
    [[gnu::noinline]] void later_ticks(std::span<const TrackerCell> cells) {
        for (std::uint32_t t = 1; t < ticks_ && !busy_.empty(); ++t) {
            const double at = beat_ + t * 0.25 / ticks_;
            for (std::uint32_t c : busy_) tick(t, at, c, cells[c]);
        }
    }

    // Whether a later tick of the row can change anything on the channel: a note waits for it,
    // or, while a note sounds, a cut or retrigger falls on it, an arpeggio steps or an effect
    // slides. Otherwise a sounding note's lanes keep the values written at tick 0, so the later
    // ticks pass the channel by.
    bool acts_after_tick_zero(const ChannelPlayState& s, const TrackerCell& cell) const {
        if (s.note_pending) return true;
        if (!s.sounding) return false;
        return (s.cut_pending && s.cut_tick < ticks_) ||
               (s.retrigger_active && s.retrigger_interval != 0 && s.retrigger_interval < ticks_) ||
               (s.arpeggio_active &&
                (s.arpeggio_x != 0 || s.arpeggio_y != 0 || s.arpeggio_offset != 0)) ||
               continuous(cell.effect.kind) || continuous(cell.volume_effect.kind);
    }

    std::uint32_t instrument_index(const ChannelPlayState& s) const {
        return s.instrument == 0 ? 0 : s.instrument - 1u;
    }

    TrackAccumulator& track(std::uint32_t instrument, std::uint32_t c) {
        const bool own = ch_[c].expressive;
        const std::uint64_t key =
            (std::uint64_t{instrument} << 32) | (own ? std::uint64_t{c} + 1 : 0);
        auto [at, made] = track_of_.try_emplace(key, tracks_.size());
        if (made) {
            TrackAccumulator acc;
            acc.instrument = instrument;
            if (own) acc.channel = c;
            tracks_.push_back(std::move(acc));
        }
        return tracks_[at->second];
    }

    void add_point(std::vector<TrackerLanePoint>& lane, double beat, float value) {
        lane.emplace_back(beat, value);
        ++events_;
    }

    void start_note(double beat, std::uint32_t c, std::uint8_t key) {
        ChannelPlayState& s = ch_[c];
        const std::uint32_t i = instrument_index(s);
        if (s.expressive) {
            TrackAccumulator& t = track(i, c);
            if (!t.pitch.empty()) add_point(t.pitch, beat - 0.0004, t.pitch.back().second);
            add_point(t.pitch, beat, s.pitch_offset);
            if (!t.volume.empty()) add_point(t.volume, beat - 0.0004, t.volume.back().second);
            add_point(t.volume, beat, s.volume);
            add_point(t.cutoff, beat, s.cutoff);
            add_point(t.resonance, beat, s.resonance);
            s.last_pitch_sent = s.pitch_offset;
            s.last_volume_sent = s.volume;
            s.note_velocity = 1.0f;
        } else {
            s.note_velocity = std::clamp(s.volume / 64.0f, 0.03f, 1.0f);
        }
        s.note_pan = s.pan;
        s.sounding = true;
        s.note_start = beat;
        s.note_instrument = i;
        s.note_key = key;
    }

    void end_note(double beat, std::uint32_t c, bool cut) {
        ChannelPlayState& s = ch_[c];
        if (!s.sounding) return;
        s.sounding = false;
        Note n;
        n.start = s.note_start;
        n.length = std::max(beat - s.note_start, 0.03);
        n.velocity = s.note_velocity;
        n.pan = s.note_pan;
        n.cutoff = 0.5f;
        n.reso = cut ? 0.0f : 0.5f;
        n.key = s.note_key;
        track(s.note_instrument, c).notes.push_back(std::move(n));
        events_ += kTrackerNoteEvents;
    }

    static std::uint8_t key_byte(std::int64_t key) {
        return static_cast<std::uint8_t>(std::clamp<std::int64_t>(key, 0, 127));
    }

    // Restarts the sounding note's sound at `key` when the channel has an instrument.
    void restart(double beat, std::uint32_t c, std::int64_t key) {
        end_note(beat, c, true);
        if (ch_[c].instrument != 0) start_note(beat, c, key_byte(key));
    }

    void row_start(std::uint32_t c, const TrackerCell& cell) {
        ChannelPlayState& s = ch_[c];
        const TrackerEffect& e = cell.effect;
        if (cell.instrument != 0) s.instrument = cell.instrument;
        if (cell.pan)
            s.pan = *cell.pan;
        else if (e.kind == K::SetPan)
            s.pan = e.value;
        s.note_pending = false;
        s.cut_pending = false;
        s.retrigger_active = false;
        s.arpeggio_active = e.kind == K::Arpeggio;
        if (s.arpeggio_active) {
            if (e.x != 0 || e.y != 0) {
                s.arpeggio_memory_x = low_byte(e.x);
                s.arpeggio_memory_y = low_byte(e.y);
            }
            s.arpeggio_x = s.arpeggio_memory_x;
            s.arpeggio_y = s.arpeggio_memory_y;
        }
        if (cell.note == kTrackerKeyOff || cell.note == kTrackerNoteCut) {
            end_note(beat_, c, cell.note == kTrackerNoteCut);
        } else if (cell.note >= 0) {
            const bool porta = e.kind == K::TonePortamento || e.kind == K::TonePortaVolumeSlide ||
                               cell.volume_effect.kind == K::TonePortamento;
            if (porta && s.sounding) {
                s.portamento_active = true;
                s.portamento_target = static_cast<float>(cell.note - s.key);
            } else {
                const std::int64_t at = e.kind == K::NoteDelay ? e.x : 0;
                if (at >= 0 && at < ticks_) {
                    s.note_pending = true;
                    s.pending_tick = static_cast<std::uint32_t>(at);
                    s.pending_note = cell.note;
                }
            }
        }
        if (cell.volume >= 0) s.volume = cell.volume;
        if (e.kind == K::NoteCut || e.kind == K::KeyOff) {
            s.cut_pending = e.x >= 0;
            s.cut_tick = static_cast<std::uint32_t>(std::max<int>(e.x, 0));
        } else if (e.kind == K::Retrigger) {
            s.retrigger_active = true;
            s.retrigger_interval = low_byte(e.x);
            s.retrigger_mode = low_byte(e.y);
        } else if (e.kind == K::FilterMacro) {
            if (e.x >= 0 && e.x < 128)
                s.cutoff = e.x;
            else if (e.x >= 128 && e.x <= 143)
                s.resonance = (e.x - 128) * 8.0f;
            if (s.sounding && s.expressive) {
                TrackAccumulator& t = track(s.note_instrument, c);
                add_point(t.cutoff, beat_, s.cutoff);
                add_point(t.resonance, beat_, s.resonance);
            }
        }
        if (!s.arpeggio_active && s.arpeggio_offset != 0 && s.sounding) {
            restart(beat_, c, s.key);
            s.arpeggio_offset = 0;
        }
    }

    // The semitones an Amiga period slide of `amount` moves the sounding note.
    float amiga_step(const ChannelPlayState& s, double amount) const {
        const double period = 428.0 * std::exp2((60.0 - s.key - s.pitch_offset) / 12.0);
        return static_cast<float>(12.0 * std::log2(period / std::max(period - amount, 20.0)));
    }

    float pitch_step(const ChannelPlayState& s, double amount) const {
        return m_.linear_slides ? static_cast<float>(amount / 16.0) : amiga_step(s, amount);
    }

    void portamento(ChannelPlayState& s, std::uint8_t speed) {
        if (!s.portamento_active) return;
        const float step =
            m_.linear_slides ? speed / 16.0f : std::abs(amiga_step(s, static_cast<double>(speed)));
        if (s.pitch_offset < s.portamento_target)
            s.pitch_offset = std::min(s.pitch_offset + step, s.portamento_target);
        else
            s.pitch_offset = std::max(s.pitch_offset - step, s.portamento_target);
    }

    void volume_slide(ChannelPlayState& s, std::int16_t x) {
        std::uint8_t amount = low_byte(x);
        if (amount == 0)
            amount = s.volume_slide_memory;
        else
            s.volume_slide_memory = amount;
        s.volume = std::clamp(s.volume + static_cast<std::int8_t>(amount), 0.0f, 64.0f);
    }

    void column_effect(ChannelPlayState& s, const TrackerEffect& e, std::uint32_t t) {
        const bool first = t == 0;
        switch (e.kind) {
            case K::PitchSlide: {
                std::int16_t amount = e.y;
                if (amount == 0)
                    amount = s.slide_memory;
                else
                    s.slide_memory = amount;
                if (!first) s.pitch_offset += pitch_step(s, amount);
                break;
            }
            case K::FinePitchSlide:
                if (first && e.y != 0) s.pitch_offset += pitch_step(s, e.y);
                break;
            case K::ExtraFinePitchSlide:
                if (first && e.y != 0) s.pitch_offset += 0.25f * pitch_step(s, e.y);
                break;
            case K::TonePortamento: {
                std::uint8_t speed = low_byte(e.x);
                if (speed == 0)
                    speed = s.portamento_memory;
                else
                    s.portamento_memory = speed;
                if (!first) portamento(s, speed);
                break;
            }
            case K::Vibrato:
            case K::FineVibrato:
                if (e.x != 0) s.vibrato_speed = low_byte(e.x);
                if (e.y != 0) s.vibrato_depth = low_byte(e.y);
                if (!first) s.vibrato_phase += s.vibrato_speed / 64.0f;
                break;
            case K::VolumeSlide:
                if (!first) volume_slide(s, e.x);
                break;
            case K::FineVolumeSlide:
                if (first)
                    s.volume =
                        std::clamp(s.volume + static_cast<std::int8_t>(low_byte(e.x)), 0.0f, 64.0f);
                break;
            case K::TonePortaVolumeSlide:
                if (!first) {
                    portamento(s, s.portamento_memory);
                    volume_slide(s, e.x);
                }
                break;
            case K::VibratoVolumeSlide:
                if (!first) {
                    s.vibrato_phase += s.vibrato_speed / 64.0f;
                    volume_slide(s, e.x);
                }
                break;
            case K::Tremolo:
                if (e.x != 0) s.tremolo_speed = low_byte(e.x);
                if (e.y != 0) s.tremolo_depth = low_byte(e.y);
                if (!first) s.tremolo_phase += s.tremolo_speed / 64.0f;
                break;
            default: break;
        }
    }

    // The pending note's sample, when the channel's instrument plays one at that key.
    const TrackerSample* playable(const ChannelPlayState& s, std::uint8_t key) const {
        if (s.instrument == 0 || s.instrument > m_.instruments.size()) return nullptr;
        const TrackerInstrument& inst = m_.instruments[s.instrument - 1u];
        if (key >= inst.sample_map.size()) return nullptr;
        const std::uint8_t i = inst.sample_map[key];
        if (i >= inst.samples.size() || inst.samples[i].data.empty()) return nullptr;
        return &inst.samples[i];
    }

    void tick(std::uint32_t t, double at, std::uint32_t c, const TrackerCell& cell) {
        ChannelPlayState& s = ch_[c];
        const TrackerEffect& e = cell.effect;
        if (s.note_pending && s.pending_tick == t) {
            s.note_pending = false;
            end_note(at, c, true);
            const std::uint8_t key = key_byte(s.pending_note);
            if (const TrackerSample* sample = playable(s, key)) {
                const TrackerInstrument& inst = m_.instruments[s.instrument - 1u];
                if (cell.volume < 0) s.volume = sample->volume;
                s.key = s.pending_note;
                s.pitch_offset = 0;
                s.portamento_active = false;
                s.vibrato_phase = 0;
                s.tremolo_phase = 0;
                s.arpeggio_offset = 0;
                float pan = 0;
                if (cell.pan)
                    pan = *cell.pan;
                else if (e.kind == K::SetPan)
                    pan = e.value;
                else if (inst.default_pan)
                    pan = *inst.default_pan;
                else if (sample->pan)
                    pan = *sample->pan * 0.7f;
                else if (c < m_.channel_pans.size())
                    pan = m_.channel_pans[c];
                s.pan = std::clamp(pan, -1.0f, 1.0f);
                if (inst.cutoff_set) {
                    s.cutoff = inst.cutoff;
                    s.resonance = inst.resonance_set ? inst.resonance : 0.0f;
                }
                start_note(at, c, key);
            }
        }
        if (!s.sounding) return;
        if (continuous(e.kind)) column_effect(s, e, t);
        if (continuous(cell.volume_effect.kind)) column_effect(s, cell.volume_effect, t);
        if (s.retrigger_active && t != 0 && s.retrigger_interval != 0 &&
            t % s.retrigger_interval == 0) {
            s.volume = std::clamp(retriggered_volume(s.volume, s.retrigger_mode), 0.0f, 64.0f);
            restart(at, c, s.key);
        }
        if (s.arpeggio_active) {
            const std::int32_t offset = t % 3 == 0 ? 0 : t % 3 == 1 ? s.arpeggio_x : s.arpeggio_y;
            if (offset != s.arpeggio_offset) {
                s.arpeggio_offset = offset;
                restart(at, c, std::int64_t{s.key} + offset);
            }
        }
        if (s.cut_pending && s.cut_tick == t) {
            s.cut_pending = false;
            end_note(at, c, e.kind == K::NoteCut);
        } else if (s.expressive && s.sounding) {
            lane_points(t, at, c, cell);
        }
    }

    static float retriggered_volume(float v, std::uint8_t mode) {
        switch (mode) {
            case 1: return v - 1;
            case 2: return v - 2;
            case 3: return v - 4;
            case 4: return v - 8;
            case 5: return v - 16;
            case 6: return v * 2.0f / 3.0f;
            case 7: return v * 0.5f;
            case 9: return v + 1;
            case 10: return v + 2;
            case 11: return v + 4;
            case 12: return v + 8;
            case 13: return v + 16;
            case 14: return v * 1.5f;
            case 15: return v * 2.0f;
            default: return v;
        }
    }

    void lane_points(std::uint32_t t, double at, std::uint32_t c, const TrackerCell& cell) {
        ChannelPlayState& s = ch_[c];
        const K kind = cell.effect.kind;
        constexpr double kTurn = 2.0 * std::numbers::pi;
        float scale = 0;
        if (kind == K::FineVibrato)
            scale = 1.0f / 64.0f;
        else if (kind == K::Vibrato || kind == K::VibratoVolumeSlide ||
                 cell.volume_effect.kind == K::Vibrato)
            scale = 1.0f / 16.0f;
        const float vibrato =
            s.vibrato_depth * scale * static_cast<float>(std::sin(kTurn * s.vibrato_phase));
        const bool trem = kind == K::Tremolo || cell.volume_effect.kind == K::Tremolo;
        const float tremolo =
            trem ? s.tremolo_depth * static_cast<float>(std::sin(kTurn * s.tremolo_phase)) * 3.0f
                 : 0.0f;
        TrackAccumulator& track_of_note = track(s.note_instrument, c);
        const float pitch = s.pitch_offset + vibrato;
        if (t == 0 || std::abs(pitch - s.last_pitch_sent) > 0.004f) {
            add_point(track_of_note.pitch, at, pitch);
            s.last_pitch_sent = pitch;
        }
        const float volume = std::clamp(s.volume + tremolo, 0.0f, 64.0f);
        if (t == 0 || std::abs(volume - s.last_volume_sent) > 0.4f) {
            add_point(track_of_note.volume, at, volume);
            s.last_volume_sent = volume;
        }
    }

    const TrackerModule& m_;
    std::uint32_t channels_;
    std::uint64_t event_limit_;  // the notes and lane points the walk may write
    std::vector<ChannelPlayState> ch_;
    std::vector<std::uint32_t> busy_;  // channels the later ticks of the row visit
    RowCells row_cells_;
    std::vector<TrackAccumulator> tracks_;
    std::unordered_map<std::uint64_t, std::size_t> track_of_;
    TrackerPlayback out_;
    double speed_ = 6, tempo_ = 125, beat_ = 0;
    std::uint32_t ticks_ = 1;
    std::uint64_t events_ = 0;
    // The places played (see `walk`): with no loop counting, and while one counts.
    std::unordered_set<std::uint64_t> visited_;
    std::unordered_set<PlayedPlace, PlayedPlaceHash> visited_looping_;
    // The sum of each loop's counter times its weight: 0 while no loop counts.
    std::uint64_t loop_state_ = 0;
    std::uint64_t next_pattern_row_ =
        0;                   // FastTracker: where a loop's jump leaves the next pattern
    double module_bpm_ = 0;  // the module's tempo as last changed
    double slide_end_ = 125;  // the tempo the row's slide ended at
    bool entered_ = true;     // no row of the order played yet
};

}  // namespace

std::uint64_t tracker_event_limit(std::size_t bytes) {
    const std::uint64_t scaled = kTrackerEventBase + kTrackerEventsPerByte * std::uint64_t{bytes};
    return std::min(scaled, kTrackerEventLimit);
}

TrackerPlayback play_tracker_module(const TrackerModule& module, std::uint64_t event_limit) {
    return Player(module, event_limit).play();
}

Result<ImportedSong> import_tracker_module(std::span<const std::uint8_t> bytes,
                                           std::string_view path, const std::string& sample_folder,
                                           TrackerSampleFiles files) {
    ZUNT_TRY(module, parse_tracker_module(bytes));
    const std::uint64_t event_limit = tracker_event_limit(bytes.size());
    TrackerPlayback played = play_tracker_module(module, event_limit);
    if (played.tick_limit_reached)
        return fail(fmt::format("module plays too long: more than {} channel ticks",
                                kTrackerChannelTickLimit));
    ImportedSong song;
    const auto cut = [&](std::string_view what) {
        song.left_out.push_back(fmt::format("module cut short after {} bars: more than {}",
                                            std::ceil(played.length_beats / 4), what));
    };
    if (played.step_limit_reached)
        cut(fmt::format("{} rows and skipped order entries", kTrackerStepLimit));
    if (played.event_limit_reached) cut(fmt::format("{} notes and lane points", event_limit));
    if (module.ignored_effects > 0) {
        std::string names;
        for (const std::string& n : module.ignored_names) names += (names.empty() ? "" : ", ") + n;
        if (module.ignored_more) names += ", ...";
        song.left_out.push_back(
            fmt::format("{} effect(s) not played: {}", module.ignored_effects, names));
    }
    if (played.limited_tempos > 0)
        song.left_out.push_back(fmt::format("{} tempo change(s) limited to {}..{} BPM",
                                            played.limited_tempos, kTrackerLeastBpm,
                                            kTrackerMostBpm));
    ZUNT_TRY(tracks, assemble_imported_tracks(module, played.tracks, path, bytes, sample_folder,
                                              files, &song.left_out));
    song.tempo = played.tempo_map.front().bpm;
    song.tracks = std::move(tracks);
    song.tempo_map = std::move(played.tempo_map);
    song.length_beats = played.length_beats;
    return song;
}

}  // namespace zunt::daw
