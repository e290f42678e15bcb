#pragma once
// The tracker module in memory: what the MOD, S3M, XM, IT and MPTM readers make of a file's bytes,
// with every difference between the formats settled (key numbering, one effect vocabulary, 16-bit
// mono frames, instruments with key maps and envelopes). The import that plays a module reads only
// this model, never a file format.
//
// Sample frames are held behind a shared, read-only buffer: an instrument's copy of a sample is a
// record of its own, but fifty instruments that name one sample hold one buffer of frames between
// them, as do sample headers that name the same bytes the same way. A module's patterns never take
// more than 256 MiB, nor more than 64 bytes per byte of its file plus 1 MiB; it never holds past 8
// decoded frames per byte of its file plus 2^20 (each header charged for its frames, shared or
// not), nor past 2^20 instrument sample records, and its readers never go through more packed
// pattern data than 4 bytes per byte of its file plus 1 MiB: a crafted file of a few hundred bytes
// can declare far more, and such a file answers "module too large" instead of exhausting memory or
// time, as does a reader that runs out of memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw {

enum class TrackerEffectKind : std::uint8_t {
    None = 0,
    SetSpeed = 1,
    SetTempo = 2,
    PositionJump = 3,
    PatternBreak = 4,
    SetVolume = 5,
    SetPan = 6,
    NoteCut = 7,
    NoteDelay = 8,
    KeyOff = 9,
    Arpeggio = 10,
    PitchSlide = 11,
    FinePitchSlide = 12,
    ExtraFinePitchSlide = 13,
    TonePortamento = 14,
    Vibrato = 15,
    FineVibrato = 16,
    VolumeSlide = 17,
    FineVolumeSlide = 18,
    TonePortaVolumeSlide = 19,
    VibratoVolumeSlide = 20,
    Tremolo = 21,
    Retrigger = 22,
    SampleOffset = 23,
    FilterMacro = 24,
    PatternLoop = 25,
    PatternDelay = 26,
    TempoSlide = 27,        // x: the tempo's change each tick after the first (0: the last one's)
    FinePatternDelay = 28,  // x: ticks added to the row
};

// One effect command in the shared vocabulary. `x` holds an 8-bit amount (0..255, or -128..127
// for the signed slide amounts), `y` a 16-bit one; a kind uses only the slots it names.
struct TrackerEffect {
    TrackerEffectKind kind = TrackerEffectKind::None;
    std::int16_t x = 0;
    std::int16_t y = 0;
    float value = 0.0f;
    bool operator==(const TrackerEffect&) const = default;
};

inline constexpr std::int16_t kTrackerNoNote = -1;
inline constexpr std::int16_t kTrackerKeyOff = 200;
inline constexpr std::int16_t kTrackerNoteCut = 201;

struct TrackerCell {
    std::optional<float> pan;            // set by the volume column; -1 left .. +1 right
    TrackerEffect effect;                // the effect column
    TrackerEffect volume_effect;         // an effect packed in the volume column (XM, IT)
    std::int16_t note = kTrackerNoNote;  // MIDI key, or key off / note cut
    std::int16_t volume = -1;            // -1 none, else 0..64
    std::uint8_t instrument = 0;         // 1-based, 0 none; may exceed the instrument count
    bool operator==(const TrackerCell&) const = default;
    // Equal to `TrackerCell{}`; the fields most often set are looked at first.
    bool blank() const {
        return note == kTrackerNoNote && instrument == 0 && volume == -1 &&
               effect == TrackerEffect{} && volume_effect == TrackerEffect{} && !pan;
    }
};

// Walks the places of `owner`, each read as `(*owner)[at]`: a pattern's rows, a row's cells.
template <typename Owner>
struct IndexWalk {
    const Owner* owner;
    std::size_t at;
    decltype(auto) operator*() const { return (*owner)[at]; }
    IndexWalk& operator++() {
        ++at;
        return *this;
    }
    bool operator!=(const IndexWalk& other) const { return at != other.at; }
};

// A pattern: `size()` rows (at most 65,536) of `channels()` cells (at most 256). Only the cells
// that hold something are kept, in one block ordered by row then channel, each with its place: an
// empty cell, row or pattern costs nothing, and a kept cell costs `kCellBytes`, a cell's size,
// wherever it lies, so a pattern of 1,024 declared rows written only on its last row holds one
// cell. Reading a place that keeps no cell gives an empty one.
//
// A copy takes exactly the room its cells need, and none when the block it copies already takes
// exactly theirs: then the two share that block, read-only, until one of them changes a cell and
// takes a block of its own. IT and S3M slots that name one block of packed data are read once and
// share their cells this way, so a module's patterns take what its file holds, however many slots
// name each block.
class TrackerPattern {
  public:
    // A kept cell and its place. The place lies in the cell's own tail padding, so a kept cell
    // costs just what a cell does.
    struct Kept : TrackerCell {
        Kept(const TrackerCell& c, std::size_t row, std::size_t channel)
            : TrackerCell(c),
              channel_(static_cast<std::uint8_t>(channel)),
              row_(static_cast<std::uint16_t>(row)) {}
        const TrackerCell& cell() const { return *this; }
        std::size_t row() const { return row_; }
        std::size_t channel() const { return channel_; }
        // Row then channel, in one number that orders the kept cells.
        std::uint32_t place() const { return std::uint32_t{row_} << 8 | channel_; }

      private:
        std::uint8_t channel_;
        std::uint16_t row_;
    };
    static constexpr std::size_t kCellBytes = sizeof(Kept);
    static constexpr std::size_t kMaxRows = std::size_t{1} << 16;
    static constexpr std::size_t kMaxChannels = 256;

    // One row: `size()` cells, an empty one where the row keeps none.
    class ConstRow {
      public:
        ConstRow(std::span<const Kept> kept, std::size_t width) : kept_(kept), width_(width) {}
        std::size_t size() const { return width_; }
        const TrackerCell& operator[](std::size_t channel) const;
        // The cells kept, by channel.
        std::span<const Kept> kept() const { return kept_; }
        // Every cell of the row into `out` (its first `size()` places), empty ones included.
        void copy_to(std::span<TrackerCell> out) const;

        IndexWalk<ConstRow> begin() const { return {this, 0}; }
        IndexWalk<ConstRow> end() const { return {this, width_}; }

      private:
        std::span<const Kept> kept_;
        std::size_t width_;
    };

    // Kept cells in place order, put one at a time: a pattern's block, and what a reader builds
    // each pattern in before making the pattern from it.
    class Cells {
      public:
        Cells() = default;
        std::span<const Kept> kept() const { return kept_; }
        // The room the cells take, and whether it is exactly theirs.
        std::size_t held_bytes() const { return kept_.capacity() * sizeof(Kept); }
        bool exact() const { return kept_.capacity() == kept_.size(); }

        // The cell kept at a place, made empty when there was none.
        TrackerCell& write(std::size_t row, std::size_t channel);
        // Sets the cell at a place; an empty cell keeps nothing there. Whether one cell more is
        // kept than before.
        bool put(std::size_t row, std::size_t channel, const TrackerCell& cell) {
            // Readers write row after row, channel after channel: the place usually lies past
            // every kept one, and the cell is appended, or dropped when empty.
            if (kept_.empty() || kept_.back().place() < place(row, channel)) {
                if (cell.blank()) return false;
                kept_.emplace_back(cell, row, channel);
                return true;
            }
            return put_among(row, channel, cell);
        }
        // Drops the cells on channels from `channels` on, giving back their room.
        void keep_channels(std::size_t channels);
        // No cell kept; the room stays for the next cells.
        void clear() { kept_.clear(); }

      private:
        // The first kept cell at or after a place.
        std::vector<Kept>::iterator at_or_after(std::uint32_t at);
        // `put` at a place at or before the last kept one.
        bool put_among(std::size_t row, std::size_t channel, const TrackerCell& cell);
        std::vector<Kept> kept_;
    };

    TrackerPattern() = default;
    TrackerPattern(std::size_t rows, std::size_t channels)
        : rows_(std::min(rows, kMaxRows)), channels_(std::min(channels, kMaxChannels)) {}
    // `rows` rows of `channels` cells keeping a copy of `cells`, in exactly their room.
    TrackerPattern(std::size_t rows, std::size_t channels, const Cells& cells);
    TrackerPattern(const TrackerPattern& other);
    TrackerPattern& operator=(const TrackerPattern& other);
    TrackerPattern(TrackerPattern&&) noexcept = default;
    TrackerPattern& operator=(TrackerPattern&&) noexcept = default;
    std::size_t size() const { return rows_; }  // rows
    bool empty() const { return rows_ == 0; }
    std::size_t channels() const { return channels_; }
    ConstRow operator[](std::size_t row) const;
    // The cells kept, by row then channel.
    std::span<const Kept> kept() const { return cells_ ? cells_->kept() : std::span<const Kept>(); }
    // The room the kept cells take (shared or not).
    std::size_t held_bytes() const { return cells_ ? cells_->held_bytes() : 0; }
    // Whether the two hold their cells in one block.
    bool shares_cells_with(const TrackerPattern& other) const {
        return cells_ && cells_ == other.cells_;
    }

    // The cell kept at a place inside the pattern, made empty when there was none.
    TrackerCell& write(std::size_t row, std::size_t channel) { return own().write(row, channel); }
    // Sets the cell at a place inside the pattern; an empty cell keeps nothing there. Whether
    // the pattern keeps one cell more than before.
    bool put(std::size_t row, std::size_t channel, const TrackerCell& cell) {
        return own().put(row, channel, cell);
    }
    // Every row cut to its first `channels` cells (no more than it has).
    void keep_channels(std::size_t channels);

    IndexWalk<TrackerPattern> begin() const { return {this, 0}; }
    IndexWalk<TrackerPattern> end() const { return {this, rows_}; }

  private:
    static std::uint32_t place(std::size_t row, std::size_t channel) {
        return static_cast<std::uint32_t>(row << 8 | channel);
    }
    // The block, made when there is none and copied when it is shared, ready to change.
    Cells& own();
    std::size_t rows_ = 0;
    std::size_t channels_ = 0;
    std::shared_ptr<Cells> cells_;  // none until a cell is kept
};
static_assert(TrackerPattern::kCellBytes == sizeof(TrackerCell));

// Read-only 16-bit frames, shared between the instrument copies of one sample.
class SampleFrames {
  public:
    SampleFrames() = default;
    explicit SampleFrames(std::vector<std::int16_t> frames)
        : frames_(std::make_shared<const std::vector<std::int16_t>>(std::move(frames))) {}
    std::size_t size() const { return frames_ ? frames_->size() : 0; }
    bool empty() const { return size() == 0; }
    std::int16_t operator[](std::size_t i) const { return (*frames_)[i]; }
    std::span<const std::int16_t> span() const {
        return frames_ ? std::span<const std::int16_t>(*frames_) : std::span<const std::int16_t>();
    }
    // The buffer's identity: equal for copies of one sample.
    const void* buffer() const { return frames_.get(); }

  private:
    std::shared_ptr<const std::vector<std::int16_t>> frames_;
};

struct TrackerSample {
    std::string name;
    SampleFrames data;              // mono frames
    std::optional<float> pan;       // default pan (XM always, IT when asked)
    std::uint32_t c5_speed = 8363;  // Hz at the reference key
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;  // frame after the loop
    float finetune = 0.0f;       // cents
    std::int32_t relative_note = 0;
    float gain_db = 0.0f;
    bool looped = false;
    bool ping_pong = false;
    std::uint8_t volume = 0;  // 0..64
};

struct TrackerEnvelopePoint {
    std::int32_t tick = 0;
    float value = 0.0f;  // volume 0..64, pan -1..1, pitch -32..32, filter 0..1
};

struct TrackerEnvelope {
    std::vector<TrackerEnvelopePoint> points;
    std::optional<std::uint8_t> sustain;                        // index into points
    std::optional<std::pair<std::uint8_t, std::uint8_t>> loop;  // first and last index
    // The last point of an IT sustain loop that starts at `sustain` (not before it, within the
    // points); none: the sustain is the one point (XM; an IT sustain loop of one point).
    std::optional<std::uint8_t> sustain_end;
};

// How a format's players walk an instrument's envelopes and start its fade-out.
// FastTracker (XM): the sustain point holds until the key-off unless the loop's end comes first,
// the loop runs on after it, and the fade-out runs from the key-off. ImpulseTracker (IT, MPTM):
// while the key is down the sustain loop is the only loop, the plain loop runs on after the
// note-off, and the fade-out runs from the note-off when the envelope loops, else once it has
// passed its last point; a loop's last point lasts one tick before the walk goes back.
enum class TrackerEnvelopeRules : std::uint8_t { FastTracker, ImpulseTracker };

// How a format's players run pattern loops. Every channel keeps a loop of its own (start row and
// counter), except in ScreamTracker (S3M), where one loop serves all channels and a new pattern
// starts it at row 0 with its counter cleared. A loop that has finished starts at the row after it
// in ScreamTracker and ImpulseTracker (IT, MPTM), so an outer loop's repeats do not enter an inner
// one again; in ProTracker (MOD) and FastTracker (XM) it keeps its start. In FastTracker a loop's
// jump back also names the row at which the next pattern starts when this one runs to its end.
enum class TrackerLoopRules : std::uint8_t {
    ProTracker,
    FastTracker,
    ScreamTracker,
    ImpulseTracker
};

struct TrackerInstrument {
    std::string name;
    std::vector<TrackerSample> samples;  // this instrument's own copies
    std::vector<std::uint8_t>
        sample_map;  // 128 keys: index into samples, 255 none; empty: placeholder
    std::vector<std::int8_t> note_map;  // 128 keys: transpose in semitones
    TrackerEnvelope volume_envelope;
    TrackerEnvelope pan_envelope;
    TrackerEnvelope pitch_envelope;
    TrackerEnvelope filter_envelope;
    std::optional<float> default_pan;
    float random_volume = 0.0f;
    float random_pan = 0.0f;
    float random_cutoff = 0.0f;
    float random_resonance = 0.0f;
    float release = 0.0f;  // seconds
    float fade = 0.0f;     // seconds at the module's tempo, 0 none
    float gain_db = 0.0f;
    bool cutoff_set = false;
    std::uint8_t cutoff = 0;
    bool resonance_set = false;
    std::uint8_t resonance = 0;
};

// An S3M or IT order entry of 254 ("+++"): players pass it over.
inline constexpr std::uint32_t kTrackerOrderMarker = 0xFFFFFFFF;

// The commands not played that a module names at most.
inline constexpr std::size_t kTrackerIgnoredNames = 6;

struct TrackerModule {
    std::string name;
    // As the file numbers them, so that a jump lands where players land: an entry may name a
    // missing pattern or be a "+++" marker (kTrackerOrderMarker), both passed over.
    std::vector<std::uint32_t> orders;
    std::vector<TrackerPattern> patterns;
    std::vector<TrackerInstrument> instruments;
    std::vector<float> channel_pans;
    const char* format_name = "";
    std::uint32_t channels = 1;
    std::uint64_t ignored_effects = 0;       // commands the player does not play
    std::vector<std::string> ignored_names;  // the first distinct ones, as the format writes them
    bool ignored_more = false;               // others than those
    float mix_gain = 0.0f;
    bool linear_slides = false;
    std::uint8_t initial_speed = 6;
    std::uint8_t initial_tempo = 125;
    TrackerEnvelopeRules envelope_rules = TrackerEnvelopeRules::FastTracker;
    TrackerLoopRules loop_rules = TrackerLoopRules::ProTracker;
};

// The module held in a file's bytes, or why not: "not a tracker module", the MO3 refusal, "bad XM
// channel count" or "module too large". Damaged files otherwise read as far as they go.
Result<TrackerModule> parse_tracker_module(std::span<const std::uint8_t> bytes);

// Shared reading routines.

// Up to `width` bytes from `start` (fewer at the end), cut at the first zero, bytes outside 32..126
// made spaces, white space trimmed at both ends.
std::string read_text_field(std::span<const std::uint8_t> data, std::uint64_t start,
                            std::uint64_t width);

// Frames of raw PCM: 16-bit little-endian words (an odd last byte dropped) or bytes shifted up by
// 8; unsigned data has its sign bit flipped.
std::vector<std::int16_t> sample_bytes_to_i16(std::span<const std::uint8_t> raw, bool sixteen_bit,
                                              bool is_signed);

// The instrument that plays one sample on every key.
TrackerInstrument instrument_from_sample(TrackerSample sample);

// Counts a command the player does not play; the first few distinct ones are named.
inline void count_ignored_effect(TrackerModule& module, std::string name) {
    ++module.ignored_effects;
    auto& names = module.ignored_names;
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    if (names.size() < kTrackerIgnoredNames)
        names.push_back(std::move(name));
    else
        module.ignored_more = true;
}

// The frames of an IT 2.14 / 2.15 compressed sample: one sequence of exactly `frames` frames per
// channel, padded with zeros where the data ends early. The caller bounds `frames`.
std::vector<std::vector<std::int16_t>> decompress_it_sample(std::span<const std::uint8_t> data,
                                                            std::uint64_t offset,
                                                            std::uint32_t frames, bool sixteen_bit,
                                                            int channels, bool double_delta);

}  // namespace zunt::daw
