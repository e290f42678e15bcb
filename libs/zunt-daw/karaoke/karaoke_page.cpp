// The karaoke player page.

#include "karaoke/karaoke_page.hpp"

#include "zunt/common/format_to.hpp"
#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "interchange/music_files.hpp"
#include "interchange/page_markup.hpp"
#include "karaoke/karaoke_writers.hpp"

namespace zunt::daw {

namespace {

// The included file has to expand to string literals. They last for the whole run, which is why
// the pieces below can be plain views into them.
constexpr std::string_view kTemplate =
#include "karaoke/karaoke_page_template.inc"
    ;

// The values index both kMarkers and the fills in karaoke_page_html, so the three lists must keep
// one order. End has no marker text and has to stay last.
enum class Marker : std::uint8_t { Fonts, Data, Settings, FontChoices, Pcs, Audio, Title, End };

constexpr std::array<std::string_view, 7> kMarkers = {"/*FONTS*/",       "/*DATA*/", "/*SETTINGS*/",
                                                      "/*FONTCHOICES*/", "/*PCS*/",  "/*AUDIO*/",
                                                      "<!--TITLE-->"};

// The template's text between markers, each piece followed by the marker after it.
struct PagePiece {
    std::string_view text;
    Marker then;
};

// Takes the earliest marker in the remaining text, whichever it is, and cuts there until none is
// left. Markers may therefore appear in another order, repeatedly or not at all. The result ends
// with one End piece, whose text may be empty.
std::vector<PagePiece> cut_template() {
    std::vector<PagePiece> pieces;
    std::string_view rest = kTemplate;
    for (;;) {
        std::size_t at = std::string_view::npos;
        std::size_t which = 0;
        for (std::size_t m = 0; m < kMarkers.size(); ++m) {
            const std::size_t found = rest.find(kMarkers[m]);
            // npos is the largest value, so a marker that is not found cannot win this comparison.
            if (found < at) {
                at = found;
                which = m;
            }
        }
        if (at == std::string_view::npos) {
            pieces.push_back({rest, Marker::End});
            return pieces;
        }
        pieces.push_back({rest.substr(0, at), static_cast<Marker>(which)});
        rest.remove_prefix(at + kMarkers[which].size());
    }
}

// The template is cut on the first call and the result is kept for the rest of the run;
// initialising a local static is thread-safe in C++.
const std::vector<PagePiece>& template_pieces() {
    static const std::vector<PagePiece> pieces = cut_template();
    return pieces;
}

std::string colour_text(std::uint32_t rgb) {
    // The mask limits the number to six digits and the padding fills it up to six, so 0x0000FF
    // gives #0000ff.
    return fmt::format("#{:06x}", rgb & 0xFFFFFF);
}

std::string_view true_false(bool on) {
    return on ? "true" : "false";
}

// Syllables and notes are written as bare arrays, so the page's script depends on the order of the
// values. A new word "la" from 1.5 to 2 seconds on key 60 becomes [1.500,2.000,"la",1,60]. An
// empty line stays as an empty array, which keeps line numbers equal to those of the song.
std::string data_object(const KaraokeSong& song) {
    std::string out = "{\"lines\":[";
    for (std::size_t i = 0; i < song.lines.size(); ++i) {
        if (i) out += ',';
        out += '[';
        for (std::size_t j = 0; j < song.lines[i].size(); ++j) {
            const KaraokeSyllable& s = song.lines[i][j];
            if (j) out += ',';
            fmt::format_to(std::back_inserter(out), "[{:.3f},{:.3f},{},{},{}]", s.start, s.end,
                           json_string_literal(s.text), s.new_word ? 1 : 0, s.key);
        }
        out += ']';
    }
    out += "],\"notes\":[";
    for (std::size_t i = 0; i < song.notes.size(); ++i) {
        const KaraokeNote& n = song.notes[i];
        if (i) out += ',';
        fmt::format_to(std::back_inserter(out), "[{:.3f},{:.3f},{}]", n.start, n.end, n.key);
    }
    fmt::format_to(std::back_inserter(out), "],\"length\":{:.3f},\"title\":{},\"bpm\":{:.2f}}}",
                   song.length, json_string_literal(song.title), song.bpm);
    return out;
}

// The font name can be free text and goes through json_string_literal. Colours need just plain
// quotes, as colour_text yields '#' and hexadecimal digits.
std::string settings_object(const KaraokeStyle& s) {
    return fmt::format(
        "{{\"font\":{},\"size\":{},\"unsung\":\"{}\",\"sung\":\"{}\",\"outline\":\"{}\","
        "\"outw\":{},\"outa\":{},\"texta\":{},\"bg1\":\"{}\",\"bg2\":\"{}\",\"lines\":{},"
        "\"cursor\":\"{}\",\"cursorc\":\"{}\",\"pitchcolor\":{},\"ribbon\":{},\"bold\":{},"
        "\"upper\":{}}}",
        json_string_literal(s.font), s.size, colour_text(s.unsung), colour_text(s.sung),
        colour_text(s.outline), s.outw, s.outa, s.texta, colour_text(s.bg1), colour_text(s.bg2),
        s.lines, cursor_mode_word(s.cursor), colour_text(s.cursorc), true_false(s.pitchcolor),
        true_false(s.ribbon), true_false(s.bold), true_false(s.upper));
}

// Puts the font files into the page itself as base64 data, so they need no separate download. The
// family is the id from karaoke_font_id, not the real name, and font_choices has to use the same
// id for a choice to find its font.
std::string font_rules(const std::vector<KaraokeFont>& fonts) {
    std::string out;
    for (const KaraokeFont& f : fonts) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(f.data.data());
        fmt::format_to(std::back_inserter(out),
                       "@font-face{{font-family:'{}';src:url(data:{};base64,{}) format('{}');}}\n",
                       karaoke_font_id(f.name), f.mime,
                       base64_text(std::span(bytes, f.data.size())),
                       f.mime == "font/otf" ? "opentype" : "truetype");
    }
    return out;
}

// Builds pairs of a visible label and a CSS font list. The three fixed entries come first, so a
// comma can go before each embedded font without a test for the first one.
std::string font_choices(const std::vector<KaraokeFont>& fonts) {
    std::string out =
        "[[\"System sans\",\"'Segoe UI',Arial,sans-serif\"],[\"Serif\",\"Georgia,serif\"],"
        "[\"Monospace\",\"Consolas,monospace\"]";
    for (const KaraokeFont& f : fonts)
        fmt::format_to(std::back_inserter(out), ",[{},{}]", json_string_literal(f.name),
                       json_string_literal(
                           fmt::format("'{}','Segoe UI',sans-serif", karaoke_font_id(f.name))));
    out += ']';
    return out;
}

// Gives the twelve quoted colours separated by commas, without brackets, starting with "#fa4646"
// for pitch class 0.
std::string pitch_colours() {
    std::string out;
    for (unsigned pc = 0; pc < 12; ++pc) {
        if (pc) out += ',';
        out += '"' + colour_text(karaoke_pitch_colour(pc)) + '"';
    }
    return out;
}

std::string title_text(std::string_view title) {
    std::string out;
    for (char c : title) {
        if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

// Keeps alphabetic characters and numerals of different scripts and drops the rest, such as spaces
// and quotes, so the id can be placed in a CSS string unescaped. "DejaVu Sans" becomes
// kwb_DejaVuSans.
std::string karaoke_font_id(std::string_view name) {
    std::string out = "kwb_";
    for (char32_t c : utf8_code_points_lossy(name)) {
        constexpr std::uint32_t kNumeric = U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK;
        const auto u = static_cast<UChar32>(c);
        if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & kNumeric) != 0)
            out += utf8_from_code_points(std::u32string_view(&c, 1));
    }
    return out;
}

std::string karaoke_page_html(const KaraokeSong& song, const KaraokeStyle& style,
                              const std::vector<KaraokeFont>& fonts) {
    // The order must be that of Marker: Fonts, Data, Settings, FontChoices, Pcs, Audio, Title.
    const std::array<std::string, 7> fills = {
        font_rules(fonts),     data_object(song), settings_object(style),
        font_choices(fonts),   pitch_colours(),   json_string_literal(style.audio),
        title_text(song.title)};
    // The first pass adds up the exact length, so the page is built in one allocation even when
    // embedded fonts make it large.
    std::size_t size = 0;
    for (const PagePiece& p : template_pieces())
        size += p.text.size() + (p.then == Marker::End ? 0 : fills[std::size_t(p.then)].size());
    std::string out;
    out.reserve(size);
    // The template was cut beforehand and the fills are not searched, so a song title that happens
    // to contain a marker's text is copied unchanged.
    for (const PagePiece& p : template_pieces()) {
        out += p.text;
        // End is 7, one past the last fill, so it must not be used as an index.
        if (p.then != Marker::End) out += fills[static_cast<std::size_t>(p.then)];
    }
    return out;
}

}  // namespace zunt::daw
