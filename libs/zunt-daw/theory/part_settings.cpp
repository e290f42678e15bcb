/*
 * Turns part settings between text, lists of key and value pairs, and the structure the rest of
 * the program uses. The text and JSON readers only collect pairs in order; one function then
 * builds the part from layers of pairs, taking the last value of each key. A style preset lays
 * down values first and explicit settings replace them, after the role is known, since the pattern
 * and the range depend on it. Values that do not read mostly leave what was there. Other functions
 * write a part back as text and filter pairs before they are layered.
 */
#include "theory/part_settings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "theory/style_presets.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {
namespace {

// Five slots per role; shorter rows end in empty words, so an empty search word must never be
// matched against them.
struct RoleWords {
    PartRole role;
    std::array<std::string_view, 5> words;
};
// clang-format off
constexpr std::array<RoleWords, 6> kRoleWords = {{
    {PartRole::Melody, {"melody", "topline", "lead", "tune"}},
    {PartRole::Chords, {"chords", "chord", "stabs", "comp", "keys"}},
    {PartRole::Bass, {"bass", "sub", "bassline"}},
    {PartRole::Arp, {"arp", "arpeggio", "arpeggios", "pluck"}},
    {PartRole::Pad, {"pad", "pads", "strings"}},
    {PartRole::Drums, {"drums", "drum", "drumbeat", "percussion", "groove"}},
}};
// clang-format on

struct DensityWord {
    std::string_view word;
    double density;
};
// clang-format off
constexpr std::array<DensityWord, 15> kDensityWords = {{
    {"low", 0.2}, {"slow", 0.2}, {"sparse", 0.2}, {"simple", 0.2}, {"minimal", 0.2},
    {"mid", 0.5}, {"medium", 0.5}, {"moderate", 0.5},
    {"busy", 0.8}, {"high", 0.8}, {"dense", 0.8}, {"active", 0.8},
    {"frantic", 0.95}, {"intense", 0.95}, {"very busy", 0.95},
}};
// clang-format on

// The last value of `key` in the layers, read as one list.
class LastPairs {
  public:
    // Keeps a view of the layers and find returns a pointer into them, so the layers must outlive
    // both.
    explicit LastPairs(std::span<const SpecPairs> layers) : layers_(layers) {}
    // Walks the layers and their pairs backwards, so the first hit is the one written last. Null
    // means the key is absent, which differs from a key with an empty value.
    const std::string* find(std::string_view key) const {
        for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer)
            for (auto pair = layer->rbegin(); pair != layer->rend(); ++pair)
                if (pair->first == key) return &pair->second;
        return nullptr;
    }

  private:
    std::span<const SpecPairs> layers_;
};

// Part settings value read as a number; none when it does not read.
std::optional<double> spec_number(std::string_view value) {
    return parse_decimal(theory_trim(value));
}

// A finite settings number clamped to lo..hi; none when it does not read or is not finite.
std::optional<double> spec_clamped(std::string_view value, double lo, double hi) {
    const auto x = spec_number(value);
    // Clamping would let a NaN through, so it is refused first and the caller keeps its earlier
    // value.
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return std::clamp(*x, lo, hi);
}

// A count: floored at 0 and cut to a whole number, 0 read as 1, at most `most`.
std::optional<std::uint32_t> spec_count(std::string_view value, std::uint32_t most) {
    const auto x = spec_number(value);
    if (!x) return std::nullopt;
    const std::uint64_t n = spec_whole(*x);
    // Clamps in 64 bits before narrowing. With a limit of 64, a count of 4294967297 becomes 64,
    // where narrowing first would have wrapped it to 1.
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 1, most));
}

// A whole number 0..255 written as digits with an optional leading "+".
std::optional<unsigned> range_bound(std::string_view text) {
    text = theory_trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    // At most three digits keeps the sum at 999 or less; 256 to 999 are then refused at the end.
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n <= 255 ? std::optional(n) : std::nullopt;
}

// Starts from the role's own range, so the role must be settled before the call. Text that fits no
// form leaves the range untouched.
void apply_range(PartSpec& wanted, std::string_view value) {
    const auto [low, high] = role_range(wanted.role);
    if (value == "low") {
        // Moves the range down an octave without going under 0: bass 28 to 52 becomes 16 to 40.
        wanted.range_low = static_cast<std::uint8_t>(std::max(low - 12, 0));
        wanted.range_high = static_cast<std::uint8_t>(std::max<int>(low, std::max(high - 12, 0)));
        return;
    }
    if (value == "high") {
        // Takes the top octave and adds one above it: bass 28 to 52 becomes 40 to 64.
        wanted.range_low = static_cast<std::uint8_t>(std::max<int>(low, high - 12));
        wanted.range_high = static_cast<std::uint8_t>(high + 12);
        return;
    }
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos) return;
    const auto lo = range_bound(value.substr(0, dash));
    const auto hi = range_bound(value.substr(dash + 1));
    // The high bound is limited before the width test, so an accepted range is never inverted.
    if (!lo || !hi) return;
    const unsigned limited = std::min(*hi, 120u);
    // The range must span more than seven semitones: "60-67" is ignored and "60-68" accepted.
    // "110-200" becomes 110 to 120, while "115-200" is ignored because 120 is not above 122.
    if (limited <= *lo + 7) return;
    wanted.range_low = static_cast<std::uint8_t>(*lo);
    wanted.range_high = static_cast<std::uint8_t>(limited);
}

// The result is either a literal or the argument itself, so it must not outlive the argument.
// "rhythm" becomes the feel here, although pairs from other sources can set the separate rhythm
// value.
std::string_view json_synonym(std::string_view key) {
    if (key == "type" || key == "part" || key == "role" || key == "instrument") return "kind";
    if (key == "progression" || key == "chords" || key == "chord_progression") return "prog";
    if (key == "length" || key == "num_bars" || key == "measures") return "bars";
    if (key == "scale" || key == "tonality") return "key";
    if (key == "rhythm") return "feel";
    return key;
}

bool json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string_view part_role_word(PartRole role) {
    static constexpr std::array<std::string_view, 6> kWords = {"melody", "chords", "bass",
                                                               "arp",    "pad",    "drums"};
    // The words must stand in the order of the roles. The remainder keeps an index past the end
    // inside the array.
    return kWords[static_cast<std::size_t>(role) % kWords.size()];
}

std::pair<std::uint8_t, std::uint8_t> role_range(PartRole role) {
    static constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 6> kRanges = {
        {{60, 84}, {50, 74}, {28, 52}, {60, 88}, {48, 72}, {35, 52}}};
    return kRanges[static_cast<std::size_t>(role) % kRanges.size()];
}

// The key and role passed in hold unless the pairs give readable ones. The order of the steps
// matters: style, key, role, preset values, range, then the explicit settings.
PartSpec part_spec_from_pairs(std::span<const SpecPairs> layers, Key key, PartRole role) {
    const LastPairs pairs(layers);
    PartSpec wanted;
    wanted.key = key;
    wanted.role = role;
    const StylePreset* preset = nullptr;
    if (const std::string* v = pairs.find("style")) {
        // The name is kept even when no preset matches it; the preset's values are then simply not
        // applied.
        wanted.style = *v;
        preset = style_preset_find(*v);
    }
    const std::string* key_value = pairs.find("key");
    const auto read_key = key_value ? key_from_text(*key_value) : std::nullopt;
    if (read_key) {
        wanted.key = *read_key;
    } else if (const std::string* mode = pairs.find("mode")) {
        // Used when no key is given or it does not read. The tonic stays, so "minor" turns a C
        // major argument into C minor; a value not starting with lower-case "min" means major.
        wanted.key.minor = mode->size() >= 3 && mode->starts_with("min");
    }
    if (const std::string* v = pairs.find("kind")) {
        const std::string word = theory_word(*v);
        for (const RoleWords& r : kRoleWords)
            if (std::find(r.words.begin(), r.words.end(), word) != r.words.end() && !word.empty())
                wanted.role = r.role;
    }
    if (preset) {
        wanted.density = preset->density;
        wanted.feel = preset->feel;
        wanted.contour = preset->contour;
        wanted.cpb = preset->cpb;
        // Depends on the final role, so the kind must be read before this. Roles other than bass
        // and chords start without a pattern.
        wanted.pattern = wanted.role == PartRole::Bass     ? preset->bass_pattern
                         : wanted.role == PartRole::Chords ? preset->chord_pattern
                                                           : std::string_view();
    }
    std::tie(wanted.range_low, wanted.range_high) = role_range(wanted.role);

    if (const std::string* v = pairs.find("bars"))
        if (const auto n = spec_count(*v, 64)) wanted.bars = *n;
    if (const std::string* v = pairs.find("density")) {
        // A number is clamped to 0..1. Text that is not a number is looked up as a word, so "busy"
        // gives 0.8, and an unknown word keeps the preset's or default density.
        if (const auto x = spec_number(*v)) {
            if (std::isfinite(*x)) wanted.density = std::clamp(*x, 0.0, 1.0);
        } else {
            const std::string word = theory_word(*v);
            for (const DensityWord& d : kDensityWords)
                if (d.word == word) wanted.density = d.density;
        }
    }
    if (const std::string* v = pairs.find("contour")) wanted.contour = theory_lower(*v);
    if (const std::string* v = pairs.find("feel")) wanted.feel = theory_lower(*v);
    if (const std::string* v = pairs.find("pattern")) wanted.pattern = theory_lower(*v);
    if (const std::string* v = pairs.find("cpb"))
        if (const auto x = spec_clamped(*v, 0.25, 4)) wanted.cpb = *x;
    if (const std::string* v = pairs.find("motif"))
        if (const auto n = spec_count(*v, 8)) wanted.motif = *n;
    // Unlike the numbers around it, a rate that does not read is stored as 0, meaning not set.
    if (const std::string* v = pairs.find("rate")) wanted.rate = parse_note_rate(*v);
    if (const std::string* v = pairs.find("rhythm")) wanted.rhythm = *v;
    if (const std::string* v = pairs.find("order")) wanted.order = theory_lower(*v);
    if (const std::string* v = pairs.find("gate"))
        if (const auto x = spec_clamped(*v, 0.05, 1.5)) wanted.gate = *x;
    if (const std::string* v = pairs.find("octaves"))
        if (const auto n = spec_count(*v, 4)) wanted.octaves = *n;
    if (const std::string* v = pairs.find("swing"))
        if (const auto x = spec_clamped(*v, 0, 1)) wanted.swing = *x;
    if (const std::string* v = pairs.find("fills"))
        if (const auto x = spec_clamped(*v, 0, 1)) wanted.fills = *x;
    if (const std::string* v = pairs.find("seed"))
        if (const auto x = spec_number(*v)) wanted.seed = spec_whole(*x);
    if (const std::string* v = pairs.find("range")) apply_range(wanted, *v);
    // Comes after the key is settled, because the progression is parsed against it.
    if (const std::string* v = pairs.find("prog")) {
        wanted.prog = *v;
        wanted.chords = parse_progression(*v, wanted.key);
    }
    return wanted;
}

SpecPairs spec_pairs_from_text(std::string_view text) {
    SpecPairs pairs;
    std::size_t start = 0;
    // The comparison includes the end so that the last piece is read too; start then moves past
    // the size and the loop stops, also for empty text.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        // Splits at the first "=", so a value may contain more of them. Pieces without one are
        // skipped: "bars=8;;key=a minor" gives two pairs.
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos)
            pairs.emplace_back(theory_word(piece.substr(0, eq)),
                               std::string(theory_trim(piece.substr(eq + 1))));
        start = end + 1;
    }
    return pairs;
}

PartSpec part_spec_from_text(std::string_view text, Key key) {
    const SpecPairs pairs = spec_pairs_from_text(text);
    return part_spec_from_pairs(std::span(&pairs, 1), key, PartRole::Melody);
}

std::string part_spec_to_text(const PartSpec& s) {
    return fmt::format(
        "key={};bars={};kind={};prog={};density={:.2f};contour={};feel={};pattern={};range={}-{};"
        "seed={};style={};cpb={};motif={};rate={};rhythm={};order={};gate={:.2f};octaves={};"
        "swing={:.2f};fills={:.2f}",
        key_text(s.key), s.bars, part_role_word(s.role), s.prog, s.density, s.contour, s.feel,
        s.pattern, s.range_low, s.range_high, s.seed, s.style, format_decimal(s.cpb), s.motif,
        format_decimal(s.rate), s.rhythm, s.order, s.gate, s.octaves, s.swing, s.fills);
}

std::string part_spec_describe(const PartSpec& s) {
    std::string out =
        fmt::format("{} | {} bars | {}", key_text(s.key), s.bars, part_role_word(s.role));
    if (!s.style.empty()) out += " | " + s.style;
    if (!s.prog.empty()) out += " | " + s.prog;
    // The limits lie between the density words' values: 0.2 is sparse, 0.5 medium and 0.8 busy.
    out += s.density < 0.3 ? " | sparse" : s.density < 0.65 ? " | medium" : " | busy";
    if (s.role == PartRole::Melody) out += " | " + s.contour;
    return out;
}

// Scans for quoted names followed by a colon instead of parsing the structure, so text around the
// object does no harm and names in nested objects join the same flat list. For example,
// {"type":"bass","bars":8} gives kind=bass and bars=8.
SpecPairs part_spec_pairs_from_json(std::string_view text) {
    SpecPairs pairs;
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < text.size() && json_space(text[i])) ++i;
    };
    while (i < text.size()) {
        if (text[i] != '"') {
            ++i;
            continue;
        }
        std::string key = quoted_text_read(text, i);
        skip_space();
        // A string without a colon is no name. The scan goes on from the current character, which
        // may open the next string.
        if (i >= text.size() || text[i] != ':') continue;
        ++i;
        skip_space();
        if (i >= text.size()) break;
        std::optional<std::string> value;
        const char c = text[i];
        if (c == '"') {
            value = quoted_text_read(text, i);
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            const std::size_t start = i;
            while (i < text.size() &&
                   ((text[i] >= '0' && text[i] <= '9') || text[i] == '-' || text[i] == '.'))
                ++i;
            value = std::string(text.substr(start, i - start));
        } else if (c == '[') {
            // The strings of an array are joined by blanks, so ["i","VI","III"] becomes "i VI
            // III", the form of a written progression. Other items are skipped, and an array
            // without strings still gives a pair, with an empty value.
            ++i;
            std::string joined;
            while (i < text.size() && text[i] != ']') {
                if (text[i] != '"') {
                    ++i;
                    continue;
                }
                const std::string item = quoted_text_read(text, i);
                if (!joined.empty()) joined += ' ';
                joined += item;
            }
            if (i < text.size()) ++i;
            value = std::move(joined);
        }
        // Values such as true, null or an object add no pair. Nothing of them has been consumed,
        // so the scan continues inside an object and finds its names.
        if (!value) continue;
        // The lower-cased name is a temporary that the returned view may point into; it lives
        // until the end of this statement, and the copy is made before then.
        pairs.emplace_back(std::string(json_synonym(theory_lower(key))), std::move(*value));
    }
    return pairs;
}

double parse_note_rate(std::string_view text) {
    const std::string t = theory_word(text);
    std::optional<double> rate;
    if (const std::size_t slash = t.find('/'); slash != std::string::npos) {
        const auto a = parse_decimal(theory_trim(std::string_view(t).substr(0, slash)));
        const auto b = parse_decimal(theory_trim(std::string_view(t).substr(slash + 1)));
        // A fraction is of a whole note and the result is in beats: "1/16" gives 1 * 4 / 16 =
        // 0.25. A plain number is taken as beats already. The test on the divisor prevents
        // division by zero.
        if (a && b && *b > 0) rate = *a * 4 / *b;
    }
    if (!rate) rate = parse_decimal(t);
    if (!rate || !std::isfinite(*rate)) return 0;
    // A written 0 stays 0 ("not set"), so part settings without a rate reads back the same.
    if (*rate == 0) return 0;
    // Limits a rate to between a sixteenth of a beat and four beats: "1/128" gives 0.03125 and is
    // raised to 0.0625.
    return std::clamp(*rate, 0.0625, 4.0);
}

// Reduces a shared style text to the pairs for one role. Text without "=" is a style name as a
// whole. Otherwise the shared keys come first and the role's prefixed ones after them, so the
// role's win: for the bass, "bass.cpb" overrides "cpb". Other unprefixed keys are dropped.
SpecPairs part_spec_normalise(std::string_view style_text, PartRole role) {
    SpecPairs pairs;
    if (style_text.find('=') == std::string_view::npos) {
        const std::string_view word = theory_trim(style_text);
        if (!word.empty()) pairs.emplace_back("style", std::string(word));
    } else {
        pairs = spec_pairs_from_text(style_text);
    }
    SpecPairs out;
    for (std::string_view carried : {"key", "style", "prog", "cpb"}) {
        for (auto p = pairs.rbegin(); p != pairs.rend(); ++p) {
            if (p->first != carried) continue;
            if (!p->second.empty()) out.push_back(*p);
            // Stops at the last value even if it is empty, so an empty value cancels an earlier
            // one.
            break;
        }
    }
    // Indexed by role, so the order must match; the pad shares the chords' prefix.
    static constexpr std::array<std::string_view, 6> kPrefixes = {"lead.", "chords.", "bass.",
                                                                  "arp.",  "chords.", "drums."};
    const std::string_view prefix = kPrefixes[static_cast<std::size_t>(role) % kPrefixes.size()];
    for (const SpecPair& p : pairs)
        if (std::string_view(p.first).starts_with(prefix))
            out.emplace_back(p.first.substr(prefix.size()), p.second);
    // An arpeggio without a contour of its own borrows the first one given for the lead.
    if (role == PartRole::Arp) {
        const bool has_contour = std::any_of(
            out.begin(), out.end(), [](const SpecPair& p) { return p.first == "contour"; });
        if (!has_contour) {
            for (const SpecPair& p : pairs) {
                if (p.first != "lead.contour") continue;
                out.emplace_back("contour", p.second);
                break;
            }
        }
    }
    return out;
}

// The request must already be in lower case. The words are found anywhere in it, so "keyboard"
// also counts as asking for a key. The other pairs keep their order, which the last-value rule
// depends on.
void spec_pairs_keep_asked(SpecPairs& pairs, std::string_view request_lower) {
    const bool prog = request_lower.find("progression") != std::string_view::npos ||
                      request_lower.find("chords") != std::string_view::npos;
    const bool key = request_lower.find("key") != std::string_view::npos;
    std::erase_if(pairs, [&](const SpecPair& p) {
        return (p.first == "prog" && !prog) || (p.first == "key" && !key);
    });
}

// Works on its own copy and returns it. A layer stripped this way leaves progression, key and
// chords per bar to the other layers or the defaults.
SpecPairs spec_pairs_drop_harmony(SpecPairs pairs) {
    std::erase_if(pairs, [](const SpecPair& p) {
        return p.first == "prog" || p.first == "key" || p.first == "cpb";
    });
    return pairs;
}

}  // namespace zunt::daw
