// The ScreamTracker 3 (S3M) writer. Records, patterns and sample data start at 16-byte bounds
// and are found through parapointers (offset / 16): 16 bits for records and patterns, 24 for
// sample data. The layout is planned before anything is written, so that an item whose pointer
// would not fit its field is left out rather than pointed at the wrong place.
#include <algorithm>
#include <cmath>
#include <utility>

#include "tracker_export.hpp"
#include "tracker_write.hpp"

namespace zunt::daw {

using namespace tracker_write;

namespace {

// A 16-bit pointer reaches offset 0xFFFF x 16 = 1,048,560, so a record or pattern must start below
// 1 MiB, though it may end past it.
constexpr std::uint64_t kMaxRecordPointer = 0xFFFF;
constexpr std::uint64_t kMaxDataPointer = 0xFFFFFF;

std::uint64_t align16(std::uint64_t at) {
    return (at + 15) / 16 * 16;
}

// Players read only 16 bits of a sample's C4 speed: a sample whose speed is above that plays
// its notes octaves higher at a speed halved as often (a low root at 48 kHz needs this).
int s3m_octave_shift(const ExportSample& s) {
    // At 88,200 Hz one halving gives 44,100 and k is 1; at 192,000 Hz two give 48,000 and k is 2.
    // The pattern packer adds 12 x k keys and the record writer divides the speed by 2^k, so both
    // must take k from here or the pitch is off by octaves.
    int k = 0;
    while (k < 8 && rate_at_key_60(s) / std::exp2(k) > 65535.0) ++k;
    return k;
}

// The global volume (1..64) and master volume (16..127, stereo) whose product over 64 x 128 plays
// a full-scale frame at the module's level: the nearest product, the larger master volume on a
// tie. Players mix every channel at the master volume whatever their number.
std::pair<std::uint32_t, std::uint32_t> s3m_global_and_master(double level) {
    return volume_pair(export_volume_share(level, kS3mFullScaleLevel), {1, 64}, {16, 127});
}

// The packed rows of one pattern (its length field excluded).
void pack_s3m_pattern(Out& o, const TrackerExportModule& m, ExportRows rows, std::size_t channels,
                      bool break_row) {
    for (std::size_t r = 0; r < 64; ++r) {
        if (break_row && r + 1 == rows.size()) {
            // The break sits on the channel after the last written one, so it cannot displace a
            // cell's own command. That channel number must fit the five low bits, which is why the
            // planner asks for a break only below 32 channels.
            put8(o, 0x80 + static_cast<std::uint32_t>(channels));
            put8(o, 0x03);
            put8(o, 0x00);
        }
        if (r < rows.size() && m.channels != 0) {
            const auto& row = rows[r];
            const std::size_t cells = std::min(row.size(), channels);
            for (std::size_t c = 0; c < cells; ++c) {
                const ExportCell& cell = row[c];
                const bool note = !top_bit(cell.note);
                std::uint32_t flags = static_cast<std::uint32_t>(c);
                if (note || cell.instrument != 0) flags |= 0x20;
                if (!top_bit(cell.volume)) flags |= 0x40;
                if (cell.effect_kind != 0) flags |= 0x80;
                // Without a field bit there is nothing to store, and for channel 0 the byte would
                // be 0, which ends the row.
                if (flags < 0x20) continue;
                put8(o, flags);
                if (flags & 0x20) {
                    // These two are tested before the key arithmetic, where a value such as 200
                    // would be clamped to the top note, 119.
                    if (cell.note == kExportNoteOff || cell.note == kExportNoteCut) {
                        put8(o, 0xFE);
                    } else if (!note) {
                        put8(o, 0xFF);
                    } else {
                        const auto sample = first_sample_of(m, cell.instrument);
                        const int shift = sample && *sample < m.samples.size()
                                              ? 12 * s3m_octave_shift(m.samples[*sample])
                                              : 0;
                        // The high nibble is the octave and the low one the semitone, counted from
                        // key 12: key 60 gives n = 48 and 0x40, key 131 gives 119 and 0x9B, and
                        // key 11 is held at 0.
                        const int n = std::clamp(int{cell.note} + shift - 12, 0, 119);
                        put8(o, static_cast<std::uint32_t>(n / 12 * 16 + n % 12));
                    }
                    const auto first = first_sample_of(m, cell.instrument);
                    // An S3M record is itself a sample, so the column names the instrument's first
                    // sample, counted from 1, with 0 for none.
                    put8(o, first ? static_cast<std::uint32_t>(*first + 1) & 0xFF : 0);
                }
                if (flags & 0x40) put8(o, std::min<std::uint32_t>(cell.volume, 64));
                if (flags & 0x80) {
                    put8(o, cell.effect_kind == 1 ? 0x14 : 0x01);
                    put8(o, cell.effect_param);
                }
            }
        }
        // This 0 ends the row. Rows past the view get it too, since a pattern is read as 64 rows.
        put8(o, 0);
    }
}

// Where everything of an S3M goes.
struct S3mLayout {
    std::size_t patterns = 0;  // written
    std::size_t records = 0;   // instrument records written
    std::uint64_t order_count = 0;
    std::uint64_t header_end = 0;
    // Byte offsets, index for index with the records or patterns written; the writer divides them
    // by 16 for the pointer fields.
    std::vector<std::uint64_t> record_at, pattern_at, data_at;
    std::vector<bool> data_kept;
    std::uint64_t front = 0, total = 0;
};

S3mLayout plan_s3m(const TrackerExportModule& m, const std::vector<Out>& packed,
                   std::size_t patterns, std::size_t records) {
    S3mLayout l;
    l.patterns = patterns;
    l.records = records;
    // One 0xFF end mark is added and the count rounded up to even: 2 patterns give 4 orders, 3
    // give 4 and none gives 2.
    l.order_count = (patterns + 1 + 1) / 2 * 2;
    // The fixed header with its 32 channel settings, the orders, two bytes a pointer, then 32
    // pans. The writer must emit exactly these bytes: two patterns without records end at 96 + 4 +
    // 4 + 32 = 136, so the first pattern starts at 144.
    l.header_end = 0x60 + l.order_count + 2 * std::uint64_t{records} + 2 * patterns + 32;
    std::uint64_t at = l.header_end;
    for (std::size_t i = 0; i < records; ++i) {
        at = align16(at);
        l.record_at.push_back(at);
        at += 80;
    }
    for (std::size_t p = 0; p < patterns; ++p) {
        at = align16(at);
        l.pattern_at.push_back(at);
        at += 2 + packed[p].size();
    }
    l.front = at;
    for (std::size_t i = 0; i < records; ++i) {
        at = align16(at);
        l.data_at.push_back(at);
        // Data past the 24-bit reach takes no room, and the later samples, placed no lower, are
        // dropped with it. Their records stay, with length and pointer 0.
        const bool kept = at / 16 <= kMaxDataPointer;
        l.data_kept.push_back(kept);
        if (kept) at += 2 * std::uint64_t{m.samples[i].data.size()};
    }
    l.total = at;
    return l;
}

struct S3mPlan {
    std::vector<ExportRows> patterns;
    std::vector<Out> packed;
    std::size_t channels = 0;  // C: channels written from each row
    bool break_channel = false;
    S3mLayout layout;
};

S3mPlan plan_s3m_file(const TrackerExportModule& m, bool cut) {
    S3mPlan plan;
    plan.patterns = rows_to_patterns(m.rows);
    const std::size_t all = plan.patterns.size();
    plan.patterns.resize(std::min(all, export_pattern_limit(TrackerFormat::S3m)));
    plan.channels = static_cast<std::size_t>(std::min<std::uint64_t>(m.channels, 32));
    // The break marks the true end of the song, so none is written when the pattern limit has cut
    // patterns off.
    const bool short_end = !plan.patterns.empty() && plan.patterns.size() == all &&
                           plan.patterns.back().size() < 64 && m.channels < 32;
    for (std::size_t p = 0; p < plan.patterns.size(); ++p) {
        plan.packed.emplace_back();
        pack_s3m_pattern(plan.packed.back(), m, plan.patterns[p], plan.channels,
                         short_end && p + 1 == plan.patterns.size());
    }
    std::size_t patterns = plan.patterns.size(),
                records = std::min<std::size_t>(m.samples.size(), 0xFFFF);
    for (;;) {
        plan.layout = plan_s3m(m, plan.packed, patterns, records);
        if (!cut) break;
        // Leaving items out only moves the rest down, so this ends within a few rounds.
        const auto& r = plan.layout.record_at;
        const auto& q = plan.layout.pattern_at;
        const auto too_far = [](std::uint64_t at) { return at / 16 > kMaxRecordPointer; };
        // Offsets rise, so whatever follows the first item out of reach is out of reach too.
        // Records precede patterns: a record cut leaves no pattern in that round.
        const auto record_cut = std::find_if(r.begin(), r.end(), too_far);
        const auto pattern_cut = std::find_if(q.begin(), q.end(), too_far);
        if (record_cut == r.end() && pattern_cut == q.end()) break;
        records = static_cast<std::size_t>(record_cut - r.begin());
        patterns = static_cast<std::size_t>(pattern_cut - q.begin());
    }
    // The extra channel is switched on only when the last pattern, which holds the break, survived
    // the cut.
    plan.break_channel = short_end && plan.layout.patterns == plan.patterns.size();
    return plan;
}

}  // namespace

S3mSizes s3m_sizes(const TrackerExportModule& m) {
    // Without the cut the sizes are those of the song before any item is dropped for its pointer,
    // so a caller can see that it overflows.
    const S3mPlan plan = plan_s3m_file(m, false);
    return {plan.layout.front, plan.layout.total};
}

std::vector<std::uint8_t> write_s3m(const TrackerExportModule& m) {
    const S3mPlan plan = plan_s3m_file(m, true);
    const S3mLayout& l = plan.layout;
    const std::size_t enabled = plan.channels + (plan.break_channel ? 1 : 0);

    Out o;
    o.reserve(static_cast<std::size_t>(l.total));
    write_fixed_ascii(o, m.name, 28);
    put8(o, 0x1A);
    put8(o, 0x10);
    put16(o, 0);
    put16(o, static_cast<std::uint32_t>(l.order_count));
    put16(o, static_cast<std::uint32_t>(l.records));
    put16(o, static_cast<std::uint32_t>(l.patterns));
    put16(o, 0);
    put16(o, 0x1320);
    put16(o, 2);
    put_text(o, "SCRM");
    const auto [global, master] = s3m_global_and_master(m.level);
    put8(o, global);
    put8(o, m.speed);
    put8(o, m.tempo);
    put8(o, 0x80 + master);
    put8(o, 0);
    put8(o, 0xFC);
    zeros(o, 8 + 2);
    for (std::size_t i = 0; i < 32; ++i) {
        // Settings 0 to 7 are left channels and 8 to 15 right ones, repeating after eight; a
        // centred channel counts as right, and 0xFF switches a channel off.
        const bool left = i < m.channel_pans.size() && m.channel_pans[i] < 0.0f;
        put8(o, i >= enabled ? 0xFF : static_cast<std::uint32_t>(i % 8 + (left ? 0 : 8)));
    }
    for (std::uint64_t i = 0; i < l.order_count; ++i)
        put8(o, i < l.patterns ? static_cast<std::uint32_t>(i) : 0xFF);
    const std::size_t pointers = o.size();
    zeros(o, 2 * (l.records + l.patterns));
    for (std::size_t i = 0; i < 32; ++i) {
        std::uint32_t pan = 0;
        if (i < enabled)
            pan = 0x20 + (i < m.channel_pans.size() ? static_cast<std::uint32_t>(round_clamp(
                                                          m.channel_pans[i] * 7.5f + 7.5f, 0, 15))
                                                    : 8);
        put8(o, pan);
    }

    // Growing fills the gap with zeros. Resizing downwards would cut off written bytes, so items
    // must be written in the order the layout placed them.
    const auto pad_to = [&](std::uint64_t at) { o.resize(static_cast<std::size_t>(at)); };
    for (std::size_t i = 0; i < l.records; ++i) {
        const ExportSample& s = m.samples[i];
        pad_to(l.record_at[i]);
        set16(o, pointers + 2 * i, static_cast<std::uint32_t>(l.record_at[i] / 16));
        const bool kept = l.data_kept[i];
        const std::uint64_t data = kept ? l.data_at[i] / 16 : 0;
        const bool loop = kept && s.loop;
        put8(o, 1);
        zeros(o, 12);
        put8(o, static_cast<std::uint32_t>(data >> 16) & 0xFF);
        put16(o, static_cast<std::uint32_t>(data & 0xFFFF));
        put32(o, kept ? static_cast<std::uint32_t>(s.data.size()) : 0);
        put32(o, loop ? s.loop->start : 0);
        put32(o, loop ? s.loop->end : 0);
        put8(o, 64);
        put8(o, 0);
        put8(o, 0);
        put8(o, 4 + (loop ? 1 : 0));
        put32(o, static_cast<std::uint32_t>(
                     round_clamp(rate_at_key_60(s) / std::exp2(s3m_octave_shift(s)), 1000, 999'999)));
        zeros(o, 12);
        write_fixed_ascii(o, s.name, 28);
        put_text(o, "SCRS");
    }
    for (std::size_t p = 0; p < l.patterns; ++p) {
        pad_to(l.pattern_at[p]);
        set16(o, pointers + 2 * (l.records + p), static_cast<std::uint32_t>(l.pattern_at[p] / 16));
        put16(o, static_cast<std::uint32_t>(plan.packed[p].size() + 2));
        o.insert(o.end(), plan.packed[p].begin(), plan.packed[p].end());
    }
    for (std::size_t i = 0; i < l.records; ++i) {
        if (!l.data_kept[i]) continue;
        pad_to(l.data_at[i]);
        // Flipping the top bit turns signed frames into unsigned ones: -32768 becomes 0 and 0
        // becomes 0x8000.
        put_frames(o, m.samples[i].data,
                   [](std::int16_t f) { return static_cast<std::uint16_t>(f ^ 0x8000); });
    }
    return o;
}

}  // namespace zunt::daw
