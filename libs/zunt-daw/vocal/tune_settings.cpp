// Settings texts, the vox link in the meta list, scales and pitch targets: see tune_settings.hpp.
#include "vocal/tune_settings.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/common/numfmt.hpp"

namespace zunt::daw {
namespace {

// Calls `f(key, value, piece)` for every piece that holds "=", in order.
template <class F>
void each_piece(std::string_view text, F&& f) {
    // Empty text gives one empty piece, which holds no "=" and is passed over. The position moves
    // past the size after the last piece, so substr gets no start beyond the end.
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        const std::string_view piece = text.substr(at, end - at);
        // The key ends at the first "=", so a value may hold more of them: "a=b=c" gives key a and
        // value "b=c".
        const std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            // A true result from `f` ends the walk, which is how settings_get stops at the first
            // match.
            if (f(piece.substr(0, eq), piece.substr(eq + 1))) return;
        }
        at = end + 1;
    }
}

constexpr std::string_view kVoxPrefix = "vox.";

}  // namespace

// The result is a view into `text`, so it is valid just as long as the characters behind `text`
// are.
std::optional<std::string_view> settings_get(std::string_view text, std::string_view key) {
    std::optional<std::string_view> found;
    each_piece(text, [&](std::string_view k, std::string_view v) {
        if (k != key) return false;
        found = v;
        return true;
    });
    return found;
}

// The first piece of the key decides even when it is unreadable: "x=bad;x=3" gives `fallback`, not
// 3.
double settings_number(std::string_view text, std::string_view key, double fallback) {
    const auto value = settings_get(text, key);
    if (!value) return fallback;
    const auto x = parse_decimal(*value);
    return x && std::isfinite(*x) ? *x : fallback;
}

// Every older piece of the key is dropped, so the appended one is the one settings_get finds:
// setting a to 9 in "a=1;b=2;;a=3" gives "b=2;a=9". The value goes in unescaped; one that may hold
// ";" has to pass through settings_text_encode first.
std::string settings_set(std::string_view text, std::string_view key, std::string_view value) {
    std::string out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        const std::string_view piece = text.substr(at, end - at);
        // Moved on before the two `continue`s below, which would otherwise loop on the same piece.
        at = end + 1;
        if (piece.empty()) continue;
        // The size test comes first so that the index is in range, and the "=" test keeps longer
        // keys: setting "v" leaves "vrate=5" in place.
        if (piece.size() > key.size() && piece.starts_with(key) && piece[key.size()] == '=')
            continue;
        out.append(piece);
        out += ';';
    }
    out.append(key);
    out += '=';
    out.append(value);
    return out;
}

// "%" has to be escaped along with ";", or a name that itself contains "%3B" would be read back as
// ";". Here "%3B" becomes "%253B" and decodes to "%3B" again.
std::string settings_text_encode(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '%')
            out += "%25";
        else if (c == ';')
            out += "%3B";
        else
            out += c;
    }
    return out;
}

std::string settings_text_decode(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Near the end substr returns fewer than three characters, which match no escape and are
        // copied as they are.
        const std::string_view rest = value.substr(i, 3);
        if (rest == "%25" || rest == "%3B" || rest == "%3b") {
            out += rest == "%25" ? '%' : ';';
            // Skips the two digits, with the loop stepping over "%". Decoded characters are not
            // scanned again, so "%253B" ends as "%3B" and not as ";".
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Compares without building the key. The exact size makes prefix and suffix meet without gap or
// overlap, so id "2" does not match "vox.12".
std::optional<std::string> vox_settings_get(const MetaList& meta, std::string_view id) {
    for (const auto& [key, value] : meta)
        if (key.size() == kVoxPrefix.size() + id.size() && key.starts_with(kVoxPrefix) &&
            key.ends_with(id))
            return value;
    return std::nullopt;
}

// Changes the first matching entry, the same one vox_settings_get reads, and leaves the order of
// the list as it was.
void vox_settings_put(MetaList& meta, std::string_view id, std::string text) {
    std::string key = std::string(kVoxPrefix) + std::string(id);
    for (auto& entry : meta)
        if (entry.first == key) {
            entry.second = std::move(text);
            return;
        }
    meta.emplace_back(std::move(key), std::move(text));
}

// A missing or unreadable value takes the default given here, and the result is then clamped, so
// the returned numbers are within the ranges noted in the struct.
VocalTuneSettings vocal_tune_settings_parse(std::string_view text) {
    const auto num = [&](std::string_view key, double fallback) {
        return settings_number(text, key, fallback);
    };
    VocalTuneSettings s;
    s.strength = std::clamp(num("strength", 1), 0.0, 1.0);
    s.retune = std::clamp(num("retune", 25), 0.0, 400.0);
    // The text holds milliseconds and the field seconds: 120 becomes 0.12.
    s.maxshift = std::clamp(num("maxshift", 120) / 1000, 0.01, 0.4);
    // The switch follows from the depth: a depth of 0.5 cents or less leaves vibrato off although
    // `vdepth` keeps its value.
    s.vibrato = num("vdepth", 0) > 0.5;
    s.vdepth = std::clamp(num("vdepth", 0), 0.0, 100.0);
    s.vrate = std::clamp(num("vrate", 5.5), 2.0, 9.0);
    s.vibrato_min_length = 0.25;
    s.tdepth = std::clamp(num("tdepth", 0), 0.0, 1.0);
    s.trate = std::clamp(num("trate", 5), 0.5, 12.0);
    s.fin = std::clamp(num("fin", 0), 0.0, 2.0);
    s.fout = std::clamp(num("fout", 0), 0.0, 2.0);
    s.align = num("align", 1) > 0.5;
    return s;
}

std::array<bool, 12> scale_mask(std::size_t index, std::int64_t root) {
    const ScaleRow& row = scale_table()[std::min(index, kScaleCount - 1)];
    std::array<bool, 12> mask{};
    // The second modulo brings negative roots into 0..11: -1 gives 11.
    const std::int64_t base = ((root % 12) + 12) % 12;
    for (std::size_t step = 0; step < 12; ++step)
        if (row.steps[step])
            mask[static_cast<std::size_t>((base + static_cast<std::int64_t>(step)) % 12)] = true;
    return mask;
}

std::vector<PitchTarget> pitch_targets_from_notes(std::span<const Note> notes, double spb,
                                                  double offset, double temperament, double root) {
    // Truncated towards zero, so 1.7 picks row 1. The range is tested before the cast, as casting
    // a double that does not fit is undefined; NaN fails the first test and stays at row 0.
    std::size_t row = 0;
    if (temperament > 0)
        row = temperament >= static_cast<double>(kTemperamentCount - 1)
                  ? kTemperamentCount - 1
                  : static_cast<std::size_t>(temperament);
    // The root truncated to a 32-bit integer (saturating; NaN as 0).
    const double r =
        std::isnan(root) ? 0.0 : std::clamp(std::trunc(root), -2147483648.0, 2147483647.0);
    const auto root_class = static_cast<std::int64_t>(r);
    const TemperamentRow& cents = temperament_table()[row];
    std::vector<PitchTarget> targets;
    targets.reserve(notes.size());
    for (const Note& note : notes) {
        PitchTarget t;
        t.start = note.start * spb + offset;
        t.end = note.length * spb + t.start;
        // Semitones above the root, 0..11, also for keys below it: key 60 on root 9 gives 3.
        const std::int64_t step = (((note.key - root_class) % 12) + 12) % 12;
        const double detune = cents.cents[static_cast<std::size_t>(step)] / 100.0;
        // Key 69 is 440 Hz. Key 64 on root 0 in row 1 is step 4, 13.69 cents flat, so about 327.0
        // Hz instead of 329.6.
        t.freq = 440.0 * std::exp2((static_cast<double>(note.key) - 69.0 + detune) / 12.0);
        targets.push_back(t);
    }
    return targets;
}

}  // namespace zunt::daw
