#pragma once
// What the tracker writers share: appending and patching little- and big-endian fields of a
// growing byte vector, the rounding of the formats' derived bytes (halves away from zero, then
// clamped; NaN as 0), and the few questions every writer asks of the export module.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "tracker_export.hpp"

namespace zunt::daw::tracker_write {

using Out = std::vector<std::uint8_t>;

inline void put8(Out& o, std::uint32_t v) {
    o.push_back(static_cast<std::uint8_t>(v));
}
inline void put16(Out& o, std::uint32_t v) {
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Out& o, std::uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}
inline void put16be(Out& o, std::uint32_t v) {
    o.push_back(static_cast<std::uint8_t>(v >> 8));
    o.push_back(static_cast<std::uint8_t>(v));
}
inline void zeros(Out& o, std::size_t n) {
    o.resize(o.size() + n);
}
inline void put_text(Out& o, std::string_view text) {
    for (const char c : text) o.push_back(static_cast<std::uint8_t>(c));
}
inline void set16(Out& o, std::size_t at, std::uint32_t v) {
    o[at] = static_cast<std::uint8_t>(v);
    o[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void set32(Out& o, std::size_t at, std::uint32_t v) {
    set16(o, at, v & 0xFFFF);
    set16(o, at + 2, v >> 16);
}

// Appends each frame as the 16-bit little-endian word that `word` makes of it, in one pass over
// storage grown once (sample data is most of a file).
template <typename Word>
void put_frames(Out& o, std::span<const std::int16_t> frames, Word word) {
    const std::size_t at = o.size();
    o.resize(at + 2 * frames.size());
    std::uint8_t* p = o.data() + at;
    for (const std::int16_t f : frames) {
        const std::uint16_t w = word(f);
        p[0] = static_cast<std::uint8_t>(w);
        p[1] = static_cast<std::uint8_t>(w >> 8);
        p += 2;
    }
}

// `v` rounded halves away from zero and clamped to lo..hi; NaN gives 0 (clamped).
template <typename F>
std::int64_t round_clamp(F v, std::int64_t lo, std::int64_t hi) {
    if (!(v == v)) v = 0;
    const F r = std::round(v);
    if (r <= static_cast<F>(lo)) return lo;
    if (r >= static_cast<F>(hi)) return hi;
    return static_cast<std::int64_t>(r);
}

// Two volumes that multiply, the first within `first` and the second within `second` (each a
// lowest and a highest value): the pair whose product comes nearest to `share` of the two highest,
// the larger second volume on a tie.
inline std::pair<std::uint32_t, std::uint32_t> volume_pair(
    double share, std::pair<std::uint32_t, std::uint32_t> first,
    std::pair<std::uint32_t, std::uint32_t> second) {
    const double target = share * first.second * second.second;
    std::pair<std::uint32_t, std::uint32_t> best{first.second, second.second};
    double miss = std::numeric_limits<double>::infinity();
    for (std::uint32_t b = second.second; b >= second.first && b >= 1; --b) {
        const auto a =
            static_cast<std::uint32_t>(round_clamp(target / b, first.first, first.second));
        const double off = std::fabs(static_cast<double>(a) * b - target);
        if (off < miss) {
            miss = off;
            best = {a, b};
        }
    }
    return best;
}

// The channels a MOD of `channels` channels writes per row: at least 4, at most 32.
inline std::size_t mod_channel_count(std::uint64_t channels) {
    return channels < 5 ? 4 : static_cast<std::size_t>(std::min<std::uint64_t>(channels, 32));
}

inline const ExportCell& empty_cell() {
    static const ExportCell cell;
    return cell;
}

inline bool top_bit(std::uint16_t v) {
    return (v & 0x8000) != 0;
}

// The sample an instrument starts with: its lowest key's sample, or sample 0.
inline std::uint64_t first_sample(const ExportInstrument& instrument) {
    for (std::uint64_t s : instrument.note_map)
        if (s != kExportNoSample) return s;
    return 0;
}

// The first sample of the 1-based instrument `number`, when the module has that instrument.
inline std::optional<std::uint64_t> first_sample_of(const TrackerExportModule& m,
                                                    std::uint16_t number) {
    if (number == 0 || number > m.instruments.size()) return std::nullopt;
    return first_sample(m.instruments[number - 1]);
}

// The distinct samples an instrument's map names (below the module's sample count), ascending.
inline std::vector<std::uint64_t> mapped_samples(const ExportInstrument& instrument,
                                                 std::size_t sample_count) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t s : instrument.note_map)
        if (s < sample_count) out.push_back(s);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Frequency of the key 60 for a sample whose root key plays `rate` (double precision).
inline double rate_at_key_60(const ExportSample& s) {
    return std::exp2((60.0 - static_cast<double>(s.root_key)) / 12.0) * s.rate;
}

// A point of a volume envelope: its tick and its level, 0..64.
struct EnvelopePoint {
    std::uint16_t tick = 0;
    std::uint8_t level = 0;
    bool operator==(const EnvelopePoint&) const = default;
};

// How a format's player fades a note out after its note-off: the share of full level the fade-out
// takes each tick, and whether it runs alongside the volume envelope (XM) or only once the
// envelope has ended (IT).
struct EnvelopeFade {
    double per_tick = 0;
    bool alongside = false;
};

// The volume envelope of an instrument whose sound falls after a note-off as `curve` says (see
// ExportInstrument), at most `max_points` points (at least 5): level 64 at ticks 0 and 1, the
// sustain point (point 1), then the level the curve asks for at each tick of the module's tempo
// (over the fade-out where that runs alongside), down to level 1, then 0 one tick later; never
// sounding past the fade-out's end. The first two points alone without a curve, or when the
// fade-out ends within two ticks.
std::vector<EnvelopePoint> release_envelope(std::span<const float> curve, std::uint8_t tempo,
                                            std::size_t max_points, EnvelopeFade fade);

}  // namespace zunt::daw::tracker_write
