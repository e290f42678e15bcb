// The ASS writer: one style for the lines and one for the count-in dots, each line centred in one
// of up to four slots with a timing tag per syllable, then the count-in events.

#include "zunt/common/format_to.hpp"

#include <cmath>
#include <limits>

#include "karaoke/karaoke_out.hpp"
#include "karaoke/karaoke_text.hpp"
#include "karaoke/karaoke_writers.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {

namespace {

// The wheel of pitch classes around the circle of fifths (saturation 0.72, value 0.98).
constexpr std::uint32_t kPitchWheel[12] = {0xFA4646, 0x46A0FA, 0xFAFA46, 0xA046FA,
                                           0x46FA46, 0xFA46A0, 0x46FAFA, 0xFAA046,
                                           0x4646FA, 0xA0FA46, 0xFA46FA, 0x46FAA0};

// Slot heights as fractions of the picture height, by the number of lines on screen.
constexpr float kSlots1[] = {0.78f};
constexpr float kSlots2[] = {0.62f, 0.82f};
constexpr float kSlots3[] = {0.46f, 0.64f, 0.82f};
constexpr float kSlots4[] = {0.40f, 0.55f, 0.70f, 0.85f};

// The returned span holds exactly as many heights as the count given, provided that count is 1 to
// 4. karaoke_ass_text clamps it first, so the default branch there means 4, and i % visible stays
// inside the span.
std::span<const float> slots_of(std::uint32_t visible) {
    switch (visible) {
        case 1: return kSlots1;
        case 2: return kSlots2;
        case 3: return kSlots3;
        default: return kSlots4;
    }
}

// ASS alpha runs backwards: 0 is opaque and 255 is fully transparent, so the opacity is inverted
// after clamping. An opacity of 0.6 gives 0.4 * 255, rounded to 102.
std::uint32_t alpha_of(float a) {
    const float x = std::round((1.0f - std::clamp(a, 0.0f, 1.0f)) * 255.0f);
    return static_cast<std::uint32_t>(x);
}

// ASS orders the bytes as alpha, blue, green, red, so 0xFA4646 with alpha 0 becomes &H004646FA.
std::string ass_colour(std::uint32_t rgb, std::uint32_t alpha) {
    return fmt::format("&H{:02X}{:02X}{:02X}{:02X}", alpha, rgb & 0xFF, (rgb >> 8) & 0xFF,
                       (rgb >> 16) & 0xFF);
}

// The negated comparison sends NaN to 0 along with zero and negative values. Results of 2^32 or
// more are capped, because converting an out-of-range float to an integer is undefined.
std::uint32_t round_u32(float x) {
    if (!(x > 0)) return 0;
    const float r = std::round(x);
    if (r >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

// The k tag switches a syllable from the secondary to the primary colour at once, ko does so while
// hiding the outline until then, and kf sweeps the colour across. None still needs a timing tag;
// the Karaoke style then gives both colours the same value.
std::string_view tag_kind(CursorMode cursor) {
    switch (cursor) {
        case CursorMode::Pop:
        case CursorMode::None: return "k";
        case CursorMode::Fill: return "ko";
        default: return "kf";
    }
}

// Syllable text for an event: braces escaped so they show instead of opening override blocks.
void put_ass_text(KaraokeOut& out, std::string_view text) {
    for (char c : text) {
        if (c == '{' || c == '}') out.push_back('\\');
        out.push_back(c);
    }
}

// Blue, green and red of a 0xRRGGBB colour as upper-case hexadecimal digit pairs.
void put_bgr_hex(KaraokeOut& out, std::uint32_t rgb) {
    constexpr char kHex[] = "0123456789ABCDEF";
    // The lowest byte comes first, which is what turns 0xFA4646 into 4646FA.
    for (int shift : {0, 8, 16}) {
        const std::uint32_t v = (rgb >> shift) & 0xFF;
        out.push_back(kHex[v >> 4]);
        out.push_back(kHex[v & 15]);
    }
}

}  // namespace

// The remainder keeps the index inside the table for whatever number is passed. The player page
// builds its palette from this function too, so a change here recolours both outputs.
std::uint32_t karaoke_pitch_colour(unsigned pitch_class) {
    return kPitchWheel[pitch_class % 12];
}

// The header and styles are built as a string, copied into a buffer for the line events, and
// turned back into a string to which the count-in events are appended.
std::string karaoke_ass_text(const KaraokeSong& song, const KaraokeStyle& style,
                             std::string_view font_family) {
    const std::string_view font = font_family.empty() ? std::string_view("Arial") : font_family;
    const auto h = static_cast<float>(style.h);
    // Style sizes are meant for a picture 1080 high and are scaled to the real height: size 80 at
    // height 720 gives about 53.3. PlayResX and PlayResY carry the picture size, so positions and
    // sizes below are in its pixels.
    const float f = style.size * h / 1080.0f;
    const float o = style.outw * h / 1080.0f;
    const float s = style.shadow * h / 1080.0f;
    // The lower bound also matters for i % visible below, which would divide by zero if the style
    // asked for 0 lines.
    const std::uint32_t visible = std::clamp<std::uint32_t>(style.lines, 1, 4);
    const std::uint32_t x = style.w / 2;
    const std::span<const float> slots = slots_of(visible);
    const std::uint32_t text_alpha = alpha_of(style.texta);
    const bool no_cursor = style.cursor == CursorMode::None;

    // The header is read line by line, so the title has to stay on one line. WrapStyle 2 turns off
    // automatic wrapping, which keeps a long line within its own slot.
    std::string out = fmt::format(
        "[Script Info]\nTitle: {}\nScriptType: v4.00+\nPlayResX: {}\nPlayResY: {}\nWrapStyle: "
        "2\nScaledBorderAndShadow: yes\n\n",
        karaoke_one_line(song.title), style.w, style.h);
    out +=
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
        "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
        "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
    // The shadow has 60% of the outline's opacity: an outline opacity of 1 gives alpha 102,
    // written as &H66000000.
    const auto back = fmt::format("&H{:02X}000000", alpha_of(0.6f * style.outa));
    // The values must follow the order of the Format line above. Bold uses -1 for true, and
    // alignment 5 centres the text on its position both ways. Without a cursor the secondary
    // colour equals the primary, so waiting and sung syllables start from the same colour.
    fmt::format_to(std::back_inserter(out),
                   "Style: Karaoke,{},{},{},{},{},{},{},0,0,0,100,100,0,0,1,{:.1f},{:.1f},5,20,20,"
                   "20,1\n",
                   font, f, ass_colour(style.sung, text_alpha),
                   ass_colour(no_cursor ? style.sung : style.unsung, text_alpha),
                   ass_colour(style.outline, alpha_of(style.outa)), back, style.bold ? -1 : 0, o,
                   s);
    fmt::format_to(std::back_inserter(out),
                   "Style: Count,{},{},{},{},{},&H80000000,-1,0,0,0,100,100,0,0,1,{:.1f},0,5,20,"
                   "20,20,1\n\n",
                   font, f * 0.8f, ass_colour(style.sung, 0), ass_colour(style.sung, 0),
                   ass_colour(style.outline, alpha_of(style.outa)), o);
    out +=
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\n";

    const std::span<const KaraokeLine> lines = song.lines;
    const std::vector<KaraokeWindow> windows =
        karaoke_line_windows(lines, visible, style.lead, 0.5);
    const std::string_view kind = tag_kind(style.cursor);
    KaraokeOut buf;
    put(buf, out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const KaraokeLine& line = lines[i];
        const std::uint32_t y = round_u32(slots[i % visible] * h);
        put(buf, "Dialogue: 0,");
        put_ass_time(buf, windows[i].show);
        buf.push_back(',');
        put_ass_time(buf, windows[i].hide);
        put(buf, ",Karaoke,,0,0,0,,{\\an5\\pos(");
        put_uint(buf, x);
        buf.push_back(',');
        put_uint(buf, y);
        put(buf, ")}");
        const double first = line.empty() ? 0.0 : line.front().start;
        // Timing tags count hundredths of a second from the moment the event appears, not from the
        // song's start. A line shown at 10.0 whose first syllable starts at 11.5 therefore needs
        // an empty tag of 150 first.
        const std::int64_t lead_in = karaoke_round_i64((first - windows[i].show) * 100);
        if (lead_in > 0) {
            put(buf, "{\\k");
            put_uint(buf, static_cast<std::uint64_t>(lead_in));
            buf.push_back('}');
        }
        // The time up to which the tags written so far have accounted for the line.
        double p = first;
        for (std::size_t j = 0; j < line.size(); ++j) {
            const KaraokeSyllable& syl = line[j];
            // A pause needs an empty tag of its own, or the later syllables would light too early.
            // With p at 2.0 and the next start at 2.25, the tag is 25.
            const std::int64_t gap = karaoke_round_i64((syl.start - p) * 100);
            if (gap > 0) {
                put(buf, "{\\k");
                put_uint(buf, static_cast<std::uint64_t>(gap));
                buf.push_back('}');
            }
            // The space goes in before the syllable's own tag, so the highlight of the new word
            // begins at its first letter.
            if (j > 0 && syl.new_word) buf.push_back(' ');
            // Timing tags add up, so a syllable held into the next one lights only until the
            // next one starts.
            double until = syl.end;
            if (j + 1 < line.size() && line[j + 1].start < until) until = line[j + 1].start;
            // With start 1.0, end 1.8 and the next start at 1.5, the duration is 50. The minimum
            // of 1 covers syllables that round to nothing or end before they start.
            const std::int64_t d =
                std::max<std::int64_t>(karaoke_round_i64((until - syl.start) * 100), 1);
            put(buf, "{\\");
            put(buf, kind);
            put_uint(buf, static_cast<std::uint64_t>(d));
            // The \1c override sets the primary colour and stays in force for the text after it,
            // so each syllable writes its own.
            if (style.pitchcolor) {
                put(buf, "\\1c&H");
                put_bgr_hex(buf, karaoke_pitch_colour(syl.key % 12u));
                buf.push_back('&');
            }
            buf.push_back('}');
            if (style.upper)
                put_ass_text(buf, unicode_upper(syl.text));
            else
                put_ass_text(buf, syl.text);
            // Taking the larger value keeps p from moving back when a syllable ends before it
            // starts, which would count the same stretch twice as a gap.
            p = std::fmax(p, until);
        }
        buf.push_back('\n');
    }
    out = to_text(buf);
    if (!style.countdown) return out;

    const auto first_of = [&](std::size_t i) {
        return lines[i].empty() ? 0.0 : lines[i].front().start;
    };
    const auto last_of = [&](std::size_t i) {
        return lines[i].empty() ? 0.0 : lines[i].back().end;
    };
    // The first line gets a count-in, and so does a line that starts at least 6 seconds after the
    // previous one ends: an end at 20 and a start at 26 just qualifies.
    std::vector<double> cues;
    if (!lines.empty()) cues.push_back(first_of(0));
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (first_of(i) - last_of(i - 1) >= 6.0) cues.push_back(first_of(i));
    // The dots sit 1.6 font sizes above the top slot. With one line, height 1080 and size 80, that
    // is 842.4 - 128, rounded to 714; a negative result becomes 0.
    const std::uint32_t yc = round_u32(slots[0] * h - 1.6f * f);
    static constexpr std::string_view kDots[] = {"● ● ●", "● ●", "●"};
    for (double cue : cues) {
        for (int k = 0; k < 3; ++k) {
            // A cue at 10 gives three dots from 7, two from 8 and one from 9 to 10. Steps before
            // the song's start are dropped, so a cue at 1.5 keeps just the single dot from 0.5.
            const double t = cue - 3 + k;
            if (t < 0) continue;
            KaraokeOut event;
            put(event, "Dialogue: 1,");
            put_ass_time(event, t);
            event.push_back(',');
            put_ass_time(event, t + 1);
            // Doubled braces come out as single ones here, since this text is a format string.
            fmt::format_to(fmt::appender(event),
                           ",Count,,0,0,0,,{{\\an5\\pos({},{})\\fad(80,80)}}{}\n", x, yc, kDots[k]);
            out.append(event.data(), event.size());
        }
    }
    return out;
}

}  // namespace zunt::daw
