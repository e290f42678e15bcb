#pragma once
// What the tracker readers share beyond the model: the byte view that reads zeros past the end
// (each byte on its own, so a field that straddles the end keeps its leading bytes; positions are
// 64-bit and never wrap), the size budget that turns a crafted file's huge claims into "module too
// large", the frames shared between headers that name one sample, the effect translation of
// every format, and the four readers themselves.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tracker_module.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw::tracker {

class Bytes {
  public:
    explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint64_t size() const { return data_.size(); }
    std::span<const std::uint8_t> span() const { return data_; }
    std::uint8_t u8(std::uint64_t at) const { return at < data_.size() ? data_[at] : 0; }
    // `at + k`, held at the largest position instead of wrapping.
    static std::uint64_t after(std::uint64_t at, std::uint64_t k) {
        return at > ~std::uint64_t{0} - k ? ~std::uint64_t{0} : at + k;
    }
    std::int8_t i8(std::uint64_t at) const { return static_cast<std::int8_t>(u8(at)); }
    std::uint16_t u16(std::uint64_t at) const {
        return static_cast<std::uint16_t>(u8(at) | u8(after(at, 1)) << 8);
    }
    std::int16_t i16(std::uint64_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::uint64_t at) const {
        return std::uint32_t{u16(at)} | std::uint32_t{u16(after(at, 2))} << 16;
    }
    std::uint16_t u16be(std::uint64_t at) const {
        return static_cast<std::uint16_t>(u8(at) << 8 | u8(after(at, 1)));
    }
    bool has(std::uint64_t at) const { return at < data_.size(); }
    // The bytes from `at` up to `at + n`, cut at the end of the data.
    std::span<const std::uint8_t> slice(std::uint64_t at, std::uint64_t n) const {
        if (at >= data_.size()) return {};
        return data_.subspan(at, std::min<std::uint64_t>(n, data_.size() - at));
    }
    std::string text(std::uint64_t at, std::uint64_t width) const {
        return read_text_field(data_, at, width);
    }

  private:
    std::span<const std::uint8_t> data_;
};

inline constexpr std::uint64_t kMaxPatternBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kPatternBytesPerByte = 64;
inline constexpr std::uint64_t kPackedReadsPerByte = 4;
inline constexpr std::uint64_t kMaxSampleCopies = std::uint64_t{1} << 20;

// What a module may still allocate, and how much packed pattern data its readers may still go
// through. Every reader asks as it keeps a pattern cell, and before it decodes frames, copies a
// sample record or reads a pattern's packed data. A kept cell is charged the bytes it takes in its
// pattern (`TrackerPattern::kCellBytes`), and a finished pattern holds exactly its cells, so the
// patterns never take more than was charged. A cell that holds something takes at least one byte
// of the file (an IT entry that reuses its channel's mask and values), which is where the 64 bytes
// a byte come from; empty cells and rows cost nothing. Frames are charged for every header that
// names them, even when an earlier header named the same bytes and the frames are shared: a file
// of a few kilobytes can point thousands of headers at one sample of its whole length.
//
// Packed pattern data is charged for every pattern that reads it, as far as it reaches in the
// file. IT and S3M patterns are found through offsets: slots naming one offset read it once and
// share its cells (`SharedPatterns`), but 65,535 slots can name as many offsets inside one block
// of 64 KB, each reading on to its end through entries that give empty cells, which cost nothing
// to keep: 4 GB of entries read out of a file of 200 to 330 KB. Real files' patterns do not
// overlap, so their packed data sum to less than the file; four times its size plus 1 MiB leaves
// room for files whose patterns overlap a little, and keeps the readers within a few passes over
// the file. (XM and MOD patterns follow one another and read each byte once.)
class Budget {
  public:
    explicit Budget(std::uint64_t file_size)
        : pattern_bytes_left_(
              std::min(kMaxPatternBytes, file_size * kPatternBytesPerByte + (1u << 20))),
          frames_left_(file_size * 8 + (1u << 20)),
          packed_left_(file_size * kPackedReadsPerByte + (1u << 20)) {}
    Result<void> cell() { return take(pattern_bytes_left_, TrackerPattern::kCellBytes); }
    Result<void> frames(std::uint64_t n) { return take(frames_left_, n); }
    Result<void> sample_copy() { return take(copies_left_, 1); }
    // The packed bytes of one pattern, before they are read.
    Result<void> packed(std::uint64_t bytes) { return take(packed_left_, bytes); }

  private:
    static Result<void> take(std::uint64_t& left, std::uint64_t n) {
        if (n > left) return too_large();
        left -= n;
        return {};
    }
    [[gnu::cold]] static Result<void> too_large() { return fail("module too large"); }
    std::uint64_t pattern_bytes_left_;
    std::uint64_t frames_left_;
    std::uint64_t packed_left_;
    std::uint64_t copies_left_ = kMaxSampleCopies;
};

// A reader's patterns, read one at a time into a block reused from one to the next: every cell
// the pattern keeps besides the ones it held is charged to the budget, and a finished pattern
// keeps a copy of its cells in exactly their room.
class PatternWriter {
  public:
    explicit PatternWriter(Budget& budget) : budget_(budget) {}
    void start(std::uint64_t rows, std::uint64_t channels) {
        rows_ = rows, channels_ = channels;
        cells_.clear();
    }
    // The cell at a place of the pattern being read; an empty cell keeps nothing there.
    Result<void> put(std::uint64_t row, std::uint64_t channel, const TrackerCell& cell) {
        if (cells_.put(row, channel, cell)) return budget_.cell();
        return {};
    }
    TrackerPattern finish() const { return TrackerPattern(rows_, channels_, cells_); }

  private:
    Budget& budget_;
    TrackerPattern::Cells cells_;
    std::uint64_t rows_ = 0, channels_ = 0;
};

// The patterns of a reader whose slots name their packed data by offset (IT, S3M): each offset
// is read once, and a later slot naming it gets a copy that shares its cells, its reading's
// untranslatable effects counted again as if it were read anew.
class SharedPatterns {
  public:
    // Appends the pattern read at `at` before, when there is one.
    bool reuse(TrackerModule& m, std::uint64_t at) {
        const auto found = read_.find(at);
        if (found == read_.end()) return false;
        const auto [index, ignored] = found->second;
        copies_.emplace_back(m.patterns.size(), index);
        m.patterns.push_back(m.patterns[index]);
        m.ignored_effects += ignored;
        return true;
    }
    // The pattern appended last was read at `at`, counting `ignored` untranslatable effects.
    void read(const TrackerModule& m, std::uint64_t at, std::uint64_t ignored) {
        read_.emplace(at, std::pair{m.patterns.size() - 1, ignored});
    }
    // Every pattern cut to its first `channels` cells: each pattern read once, and each copy made
    // again from its cut pattern, so the work follows the cells read, not the slots.
    void keep_channels(TrackerModule& m, std::size_t channels) const {
        auto copy = copies_.begin();
        for (std::size_t i = 0; i < m.patterns.size(); ++i) {
            if (copy != copies_.end() && copy->first == i)
                m.patterns[i] = m.patterns[(copy++)->second];
            else
                m.patterns[i].keep_channels(channels);
        }
    }

  private:
    std::map<std::uint64_t, std::pair<std::size_t, std::uint64_t>> read_;
    std::vector<std::pair<std::size_t, std::size_t>> copies_;  // (copy, pattern read), in order
};

// Sample frames decoded once for each place and way a file stores them: headers that name the
// same bytes in the same encoding share one buffer.
class DecodedSamples {
  public:
    // Where the data starts, its length and the header bits that shape the frames.
    using Key = std::array<std::uint64_t, 4>;
    template <typename Decode>
    SampleFrames get(const Key& key, Decode&& decode) {
        auto [at, fresh] = frames_.try_emplace(key);
        if (fresh) at->second = SampleFrames(decode());
        return at->second;
    }

  private:
    std::map<Key, SampleFrames> frames_;
};

// Effect translation. Each writes the cell's effect (and its volume or pan where the command
// sets them) and counts untranslatable commands in the module.
void translate_numbered_effect(TrackerModule& module, TrackerCell& cell, std::uint8_t command,
                               std::uint8_t param, bool xm);
void translate_letter_effect(TrackerModule& module, TrackerCell& cell, std::uint8_t command,
                             std::uint8_t param, bool it);
void translate_xm_volume(TrackerCell& cell, std::uint8_t v);
void translate_it_volume(TrackerCell& cell, std::uint8_t v);

// Tables.
extern const std::uint16_t kModPeriods[36];
// The rate at which ProTracker plays period 428 (key 60): the PAL Amiga's clock, 7,093,789.2 Hz,
// over twice the period. Players and our MOD writer tune a MOD by it.
inline constexpr double kModKey60Rate = 8287.14;
extern const std::uint8_t kItPortamentoSpeeds[10];
struct NibbleCommand {
    TrackerEffectKind kind;
    std::int8_t sign;  // of the low nibble's amount; 0: unsigned
};
extern const NibbleCommand kExtendedCommands[16];
extern const NibbleCommand kSpecialCommands[16];

Result<TrackerModule> read_mod(Bytes data, std::uint32_t channels);
Result<TrackerModule> read_s3m(Bytes data);
Result<TrackerModule> read_xm(Bytes data);
Result<TrackerModule> read_it(Bytes data);

}  // namespace zunt::daw::tracker
