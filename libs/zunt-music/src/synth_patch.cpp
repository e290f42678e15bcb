// Patch text: lines of key=value pairs into a `SynthPatch`.
#include "zunt/music/synth_patch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text_pieces.hpp"

namespace zunt::music {

namespace {

// A patch number: a value that does not parse, or parses to NaN or an infinity, is no number, so
// nothing a patch says can carry a non-finite value into a voice.
std::optional<float> patch_number(std::string_view value) {
    const auto x = parse_f32(value);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return x;
}

// The fallback stands in for infinities too: "1e999" parses to an infinity, patch_number refuses
// it, and amp, for one, gets 0.8.
float number_or(std::string_view value, float fallback) {
    return patch_number(value).value_or(fallback);
}

// The text with the white space around every '=' removed.
std::string tighten_pairs(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    bool first = true;
    while (true) {
        const std::size_t eq = line.find('=');
        // An '=' goes back before each piece but the first, so the text keeps as many '=' as it
        // had.
        if (!first) out += '=';
        first = false;
        // Only the ends of a piece are trimmed. In "op1.ratio=2 op1.level = 0.25" the middle piece
        // is "2 op1.level", whose inner space survives to separate the two pairs.
        out += trim_space(line.substr(0, eq));
        if (eq == std::string_view::npos) break;
        line.remove_prefix(eq + 1);
    }
    return out;
}

// An unknown field leaves the operator as it is, but a known one with a bad number is reset:
// "op1.level=0.5 op1.level=x" ends with level 1.
void set_operator_field(SynthOperator& op, std::string_view field, std::string_view value) {
    if (field == "ratio") op.ratio = number_or(value, 1.0f);
    else if (field == "fixed") op.fixed = number_or(value, 0);
    else if (field == "level") op.level = number_or(value, 1.0f);
    else if (field == "detune") op.detune = number_or(value, 0);
    else if (field == "wave") op.wave = synth_wave_from_name(value);
    else if (field == "adsr") {
        // All four stages are replaced even when the text gives fewer: "0.5" sets attack 0.5,
        // decay 0.1, sustain 0.8 and release 0.3.
        const Adsr a = patch_adsr_parse(value);
        op.attack = a.attack, op.decay = a.decay, op.sustain = a.sustain, op.release = a.release;
    } else if (field == "fm") {
        const auto target = patch_op_number(value);
        // Capped so that a huge number cannot turn negative in the cast and be taken for -1, the
        // value for no target. The target may lie past the end of the operator list.
        op.target = target ? static_cast<std::int32_t>(std::min<std::uint64_t>(
                                 *target, std::numeric_limits<std::int32_t>::max()))
                           : -1;
    }
}

// Keys are matched exactly, capitals included, and unknown ones are ignored. Each filter
// parameter, even with a bad value, switches the filter on, so "filter.on=false" holds only if no
// such key follows it.
void set_key(SynthPatch& p, std::string_view key, std::string_view value) {
    if (key == "amp") p.amp = number_or(value, 0.8f);
    else if (key == "poly") {
        const auto n = parse_u64(value);
        // Text that is no number gives 16, while a 0 is raised to 1.
        p.poly = !n ? 16 : std::max<std::uint64_t>(*n, 1);
    } else if (key == "lfo.rate") p.lfo_rate = number_or(value, 5.0f);
    else if (key == "lfo.pitch") p.lfo_pitch = number_or(value, 0);
    else if (key == "lfo.cutoff") p.lfo_cutoff = number_or(value, 0);
    else if (key == "filter.cutoff") p.filter_cutoff = number_or(value, 1.0f), p.filter_on = true;
    else if (key == "filter.reso") p.filter_resonance = number_or(value, 0.2f), p.filter_on = true;
    else if (key == "filter.env") p.filter_env = number_or(value, 0), p.filter_on = true;
    else if (key == "filter.adsr") p.filter_adsr = patch_adsr_parse(value), p.filter_on = true;
    else if (key == "filter.on") p.filter_on = value != "0" && value != "false";
    else if (key.starts_with("op")) {
        const std::size_t dot = key.find('.');
        const auto index = patch_op_number(key.substr(0, dot));
        // Checked before the resize, so a huge operator number in a patch cannot make the list
        // huge.
        if (!index || *index >= kMaxOperators) return;
        // The list only grows, so operators set earlier keep their values whatever order the
        // numbers come in.
        if (p.operators.size() <= *index) p.operators.resize(*index + 1);
        if (dot != std::string_view::npos)
            set_operator_field(p.operators[*index], key.substr(dot + 1), value);
    }
}

void read_line(SynthPatch& p, std::string_view line) {
    // The comment is cut off before names are read, so a '#' ends a quoted name as well.
    line = trim_space(line.substr(0, line.find('#')));
    if (line.empty()) return;
    // A name takes the rest of its line, so it is handled before the line is split into words;
    // spaces and further '=' stay in it.
    if (line.starts_with("name") && line.find('=', 4) != std::string_view::npos) {
        std::string_view name = trim_space(line.substr(line.find('=') + 1));
        while (name.starts_with('"')) name.remove_prefix(1);
        while (name.ends_with('"')) name.remove_suffix(1);
        p.name = name;
        return;
    }
    // Without this "op1.level = 0.25" would split into three words, none of them a usable pair.
    // The words are views into `tight`, which has to outlive the loop.
    const std::string tight = tighten_pairs(line);
    for (std::string_view word : split_space(tight)) {
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos) continue;
        set_key(p, trim_space(word.substr(0, eq)), trim_space(word.substr(eq + 1)));
    }
}

}  // namespace

SynthPatch parse_synth_patch(std::string_view text) {
    SynthPatch p;
    for_each_line(text, [&](std::string_view line) { read_line(p, line); });
    // The result has at least one operator, even when the text names none.
    if (p.operators.empty()) p.operators.emplace_back();
    return p;
}

// A stage that is missing keeps its default, while one that is present but empty or unreadable
// becomes 0: "1,," gives 1, 0, 0 and the default release 0.3.
Adsr patch_adsr_parse(std::string_view text) {
    Adsr a{0, 0.1f, 0.8f, 0.3f};
    float* fields[] = {&a.attack, &a.decay, &a.sustain, &a.release};
    for (float* field : fields) {
        const std::size_t comma = text.find(',');
        *field = patch_number(trim_space(text.substr(0, comma))).value_or(0);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return a;
}

// Digits are gathered from anywhere in the text and the rest is skipped, so "op3" gives 2 and
// "o1p2" reads as 12 and gives 11.
std::optional<std::uint64_t> patch_op_number(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    const auto n = parse_u64(digits);
    // Zero is refused because subtracting 1 would wrap round to the largest 64-bit value. Text
    // without digits, or with too many for 64 bits, fails in parse_u64.
    if (!n || *n == 0) return std::nullopt;
    return *n - 1;
}

}  // namespace zunt::music
