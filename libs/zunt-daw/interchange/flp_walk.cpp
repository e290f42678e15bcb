// The two walks over an FL Studio project's event stream: the song's channels, patterns and
// playlist for the import, and the automation clips with their placements.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "flp_project.hpp"
#include "music_files.hpp"
#include "music_import.hpp"

namespace zunt::daw {

namespace {

std::uint16_t flp_le16(const std::uint8_t* p) {
    // Both bytes are promoted to int before the shift, so nothing is lost: 0x01, 0x50 gives
    // 0x5001.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t flp_le32(const std::uint8_t* p) {
    // The bytes are widened to unsigned first; as plain ints, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Copies the bytes instead of casting the pointer, because the doubles lie at offsets such as 21
// that need not be aligned.
double flp_f64(const std::uint8_t* p) {
    double v;
    std::memcpy(&v, p, sizeof v);  // the files are little-endian, as is this machine
    return v;
}

// Calls `on(id, value, payload)` for every whole event: `value` is the data of ids below 192,
// `payload` the data of the others. Stops at the first event that does not fit.
template <class On>
void walk_events(std::span<const std::uint8_t> s, On&& on) {
    std::size_t at = 0;
    const std::size_t end = s.size();
    while (at < end) {
        const std::uint8_t id = s[at++];
        if (id < 192) {
            // The id alone fixes the width: below 64 one byte, below 128 two, below 192 four. An
            // unknown id can therefore still be stepped over.
            const std::size_t width = id < 64 ? 1 : id < 128 ? 2 : 4;
            if (end - at < width) return;
            const std::uint32_t value = width == 1   ? s[at]
                                        : width == 2 ? flp_le16(&s[at])
                                                     : flp_le32(&s[at]);
            at += width;
            on(id, value, std::span<const std::uint8_t>{});
            continue;
        }
        // The length comes in groups of seven bits, lowest first, with the high bit meaning that
        // another byte follows: 0x85, 0x01 is 5 + 128 = 133. Five groups make up to 35 bits, hence
        // the 64-bit type.
        std::uint64_t length = 0;
        for (int i = 0;; ++i) {
            if (at >= end) return;
            const std::uint8_t b = s[at++];
            length |= std::uint64_t{b & 0x7Fu} << (7 * i);
            if (i == 4 || !(b & 0x80)) break;
        }
        // Compared with the bytes left, not added to `at`, so a huge length cannot wrap; after
        // this test it also fits the casts to size_t.
        if (length > end - at) return;
        on(id, 0, s.subspan(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
}

// Hands each item of a playlist event to `add`. The size is settled once from the payload's start,
// then every record is checked for the base value itself, so a foreign record is skipped without
// shifting those after it.
template <class Add>
void split_playlist(std::span<const std::uint8_t> payload, bool strict, Add&& add) {
    const std::size_t size = flp_playlist_item_size(payload, strict);
    // A size of 0 means no usable layout, and as a step it would keep the loop below from ever
    // advancing.
    if (size == 0) return;
    for (std::size_t at = 0; at + size <= payload.size(); at += size) {
        const std::uint8_t* p = payload.data() + at;
        if (flp_le16(p + 4) != kFlpItemBase) continue;
        add(FlpPlaylistItem{flp_le32(p), flp_le32(p + 8), flp_le16(p + 6)});
    }
}

// What the automation walk gathers for one channel. Whether it becomes a lane is decided only
// after the walk, since kind, names and points may come in any order.
struct AutomationChannel {
    std::string name;
    std::string plugin_name;
    std::vector<AutoPoint> points;  // beats from the curve's start
    std::uint8_t kind = 0;
};

// The points of an automation event, or none when the event counts as absent or a point is bad.
std::optional<std::vector<AutoPoint>> automation_points(std::span<const std::uint8_t> payload) {
    // The fixed part is 21 bytes with the point count in its last four; 24-byte records follow.
    // This test also keeps the subtraction of 21 below from wrapping.
    if (payload.size() < 21) return std::nullopt;
    const std::uint32_t count = flp_le32(payload.data() + 17);
    if (count < 1 || count > kFlpEventPointLimit || payload.size() - 21 < std::size_t{count} * 24)
        return std::nullopt;
    std::vector<AutoPoint> points;
    points.reserve(count);
    // Each record stores its distance from the point before, so positions are running sums: steps
    // 0, 2, 4 give beats 0, 2, 6. As no step is negative, the beats never fall, which the lane
    // builder relies on.
    double position = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = payload.data() + 21 + std::size_t{i} * 24;
        const double step = flp_f64(p), value = flp_f64(p + 8);
        // One bad step or a value that is not finite rejects the whole event. A finite value out
        // of range is kept and clamped below, so 2 becomes 1.
        if (!std::isfinite(step) || step < 0 || step >= 1'000'000 || !std::isfinite(value))
            return std::nullopt;
        position += step;
        points.push_back({position, static_cast<float>(std::clamp(value, 0.0, 1.0))});
    }
    return points;
}

// The trim works on code points, so the text is decoded for it and encoded again afterwards.
std::string flp_trimmed(std::string_view text) {
    const std::u32string points = utf8_code_points_lossy(text);
    return utf8_from_code_points(trim_white_space(points));
}

}  // namespace

std::optional<FlpStream> flp_stream(std::span<const std::uint8_t> bytes) {
    // The minimum size covers the fixed reads below: the header length at byte 4 and the ticks per
    // beat at byte 12.
    if (bytes.size() < 23 || std::memcmp(bytes.data(), "FLhd", 4) != 0) return std::nullopt;
    // Held in 64 bits so that adding 12 cannot wrap, even for a stored length of 0xFFFFFFFF.
    const std::uint64_t header = flp_le32(bytes.data() + 4);
    if (header + 12 > bytes.size() || std::memcmp(bytes.data() + 8 + header, "FLdt", 4) != 0)
        return std::nullopt;
    // Skips two tags and two length fields of four bytes each. A file that ends inside the second
    // length field puts `begin` past its end; the length is then not read and the events stay
    // empty.
    const std::size_t begin = static_cast<std::size_t>(header) + 16;
    std::size_t end = begin;
    if (begin <= bytes.size())
        end = begin + static_cast<std::size_t>(std::min<std::uint64_t>(
                          flp_le32(bytes.data() + header + 12), bytes.size() - begin));
    FlpStream out;
    if (begin < bytes.size()) out.events = bytes.subspan(begin, end - begin);
    // Callers divide by this, so a stored 0 becomes 1.
    out.ppq = std::max<double>(flp_le16(bytes.data() + 12), 1);
    return out;
}

// Finds the item size from the payload's length, and 0 when there is none. Only the first item's
// base value is looked at. `strict` demands a whole number of items; otherwise a remainder is
// tolerated.
std::size_t flp_playlist_item_size(std::span<const std::uint8_t> payload, bool strict) {
    const std::size_t l = payload.size();
    if (l < 6 || flp_le16(payload.data() + 4) != kFlpItemBase) return 0;
    // Larger sizes are tried first and win a tie: 480 bytes are eight items of 60, not fifteen of
    // 32.
    for (std::size_t size : {60, 32, 12})
        if (l >= size && l % size == 0) return size;
    if (strict) return 0;
    // The lenient guess never falls back to 12: 70 bytes count as 60-byte items, 40 as 32-byte
    // ones, and 20 give nothing.
    return l >= 60 ? 60 : l >= 32 ? 32 : 0;
}

FlpProject flp_scan(std::span<const std::uint8_t> bytes) {
    FlpProject out;
    const auto stream = flp_stream(bytes);
    if (!stream) return out;
    out.ppq = stream->ppq;
    // Events describe whichever channel or pattern was selected last. Both pointers are null until
    // the first selection, and data arriving before it is dropped.
    FlpChannel* channel = nullptr;
    FlpPattern* pattern = nullptr;
    // Counts over all patterns together, so the note limit holds for the project and not for each
    // pattern.
    std::size_t notes = 0;
    walk_events(stream->events, [&](std::uint8_t id, std::uint32_t value,
                                    std::span<const std::uint8_t> data) {
        switch (id) {
            case 21:
                if (channel) channel->kind = static_cast<std::uint8_t>(value);
                break;
            // Selecting an id again finds its existing entry, so what was read for it earlier
            // stays.
            case 64: channel = &out.channels[static_cast<std::uint16_t>(value)]; break;
            case 65: pattern = &out.patterns[static_cast<std::uint16_t>(value)]; break;
            case 66:
                // The whole-number tempo only fills a gap, while event 156, in thousandths,
                // overwrites. The finer value therefore wins in either order: 128500 gives 128.5.
                if (!out.tempo) out.tempo = value;
                break;
            case 156: out.tempo = value / 1000.0; break;
            case 192:
                if (channel) channel->name = flp_text(data);
                break;
            case 196:
                // The first text that is not empty counts, unlike the names below, where a flag
                // lets even an empty first event settle the matter.
                if (channel && channel->sample_path.empty()) channel->sample_path = flp_text(data);
                break;
            case 201:
                if (channel && !channel->default_plugin_taken) {
                    channel->default_plugin_name = flp_text(data);
                    channel->default_plugin_taken = true;
                }
                break;
            case 203:
                if (channel && !channel->plugin_taken) {
                    channel->plugin_name = flp_text(data);
                    channel->plugin_taken = true;
                }
                break;
            case 224:
                if (!pattern) break;
                for (std::size_t at = 0; at + 24 <= data.size() && notes < kFlpNoteLimit;
                     at += 24) {
                    const std::uint8_t* p = data.data() + at;
                    pattern->notes.push_back(
                        {flp_le32(p), flp_le32(p + 8), flp_le16(p + 12), flp_le16(p + 6), p[21]});
                    ++notes;
                }
                break;
            case 233:
                split_playlist(data, false,
                               [&](const FlpPlaylistItem& item) { out.playlist.push_back(item); });
                break;
            default: break;
        }
    });
    return out;
}

std::vector<FlpAutomationLane> read_flp_automation(std::span<const std::uint8_t> bytes) {
    std::vector<FlpAutomationLane> out;
    const auto stream = flp_stream(bytes);
    if (!stream) return out;
    std::map<std::uint16_t, AutomationChannel> channels;
    std::vector<FlpPlaylistItem> playlist;
    AutomationChannel* channel = nullptr;
    walk_events(stream->events,
                [&](std::uint8_t id, std::uint32_t value, std::span<const std::uint8_t> data) {
                    // Channel selection and playlist items need no current channel, so they are
                    // handled before the null test that guards the remaining ids.
                    if (id == 64) {
                        channel = &channels[static_cast<std::uint16_t>(value)];
                    } else if (id == 233) {
                        // Strict here: a payload that is no whole number of items places no curve,
                        // though flp_scan may still read items from it.
                        split_playlist(data, true, [&](const FlpPlaylistItem& item) {
                            playlist.push_back(item);
                        });
                    } else if (!channel) {
                        return;
                    } else if (id == 21) {
                        channel->kind = static_cast<std::uint8_t>(value);
                    } else if (id == 192) {
                        channel->name = flp_text(data);
                    } else if (id == 203) {
                        if (channel->plugin_name.empty()) channel->plugin_name = flp_text(data);
                    } else if (id == 234) {
                        // A rejected event leaves the points of an earlier good one in place.
                        if (auto points = automation_points(data))
                            channel->points = std::move(*points);
                    }
                });
    // Each channel's items side by side in position order (file order at one position), so a
    // lane looks only at its own items.
    std::stable_sort(playlist.begin(), playlist.end(),
                     [](const FlpPlaylistItem& a, const FlpPlaylistItem& b) {
                         return a.item_index != b.item_index ? a.item_index < b.item_index
                                                             : a.position < b.position;
                     });
    const double ppq = stream->ppq;
    std::size_t placed = 0;
    for (const auto& [id, ch] : channels) {
        if (ch.kind != 5 || ch.points.empty()) continue;
        FlpAutomationLane lane;
        // The smaller of the lane's own limit and what the lanes before it left of the total. The
        // inner min keeps the subtraction from wrapping below zero.
        const std::size_t most =
            std::min(kFlpLanePointLimit,
                     kFlpAutomationPointLimit - std::min(placed, kFlpAutomationPointLimit));
        // Binary search, valid only because of the sort by item index above; an automation item's
        // index is the id of its channel.
        const auto own = std::ranges::equal_range(playlist, id, {}, &FlpPlaylistItem::item_index);
        if (import_note_steps_for_tests) *import_note_steps_for_tests += own.size();
        for (const FlpPlaylistItem& item : own) {
            const double start = item.position / ppq, length = item.length / ppq;
            for (std::size_t i = 0; i < ch.points.size(); ++i) {
                if (lane.points.size() >= most) break;
                const AutoPoint& p = ch.points[i];
                // The tolerance keeps a point that lies on the item's end from being cut off by
                // rounding.
                if (p.beat <= length + 1e-9) {
                    lane.points.push_back({start + p.beat, p.value});
                    continue;
                }
                // The curve is cut at the item's end with an interpolated point. From value 1 at
                // beat 2 to 0 at beat 6, an item of 4 beats ends at t = 0.5 with value 0.5. A
                // curve whose first point is already past the end has nothing to interpolate from
                // and adds nothing.
                if (i > 0) {
                    const AutoPoint& a = ch.points[i - 1];
                    const double t =
                        std::clamp((length - a.beat) / std::max(p.beat - a.beat, 1e-9), 0.0, 1.0);
                    lane.points.push_back(
                        {start + length, static_cast<float>(a.value + (p.value - a.value) * t)});
                }
                // Beats never fall within a curve, so every later point is past the end too.
                break;
            }
        }
        if (lane.points.empty()) continue;
        placed += lane.points.size();
        // Overlapping items can interleave their points; the stable sort keeps item order at equal
        // beats.
        std::stable_sort(lane.points.begin(), lane.points.end(),
                         [](const AutoPoint& a, const AutoPoint& b) { return a.beat < b.beat; });
        lane.name = !ch.plugin_name.empty() ? ch.plugin_name
                    : !ch.name.empty()      ? ch.name
                                            : "Automation " + std::to_string(id + 1);
        // Splits at the first separator only: "A - B - C" gives target "A" and parameter "B - C".
        const std::size_t dash = lane.name.find(" - ");
        if (dash == std::string::npos) {
            lane.parameter = lane.name;
        } else {
            lane.target = flp_trimmed(std::string_view(lane.name).substr(0, dash));
            lane.parameter = flp_trimmed(std::string_view(lane.name).substr(dash + 3));
        }
        out.push_back(std::move(lane));
    }
    return out;
}

}  // namespace zunt::daw
