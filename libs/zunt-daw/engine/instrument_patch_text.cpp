// Writing an instrument's state, and its track's effects, as patch text: a comment line naming
// the instrument, the name and type lines, the file line of an instrument played from a file,
// parameter lines wrapped at 88 bytes and one line per effect.
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "zunt/daw/patch_text.hpp"

namespace zunt::daw {

namespace {

constexpr std::size_t kLineWidth = 88;

std::string_view display_name(std::string_view kind) {
    if (kind == "drums") return "Zunt Membrane";
    if (kind == "growl") return "Zunt Growl";
    if (kind == "voice") return "Zunt Voice";
    if (kind == "prism") return "Zunt Prism";
    return "Zunt Synth X";
}

// Three decimals; "NaN", "inf" and "-inf" for the special values.
std::string value_text(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return fmt::format("{:.3f}", v);
}

// A parameter's key: every space becomes "_", so the key stays one word. The reader turns "_"
// back into a space only after a key's last full stop, which keeps a drum piece word such as
// "closed_hat" as it is while "closed_hat.fx_verb" names the piece's "fx verb".
std::string patch_key_text(std::string_view name) {
    std::string key(name);
    for (char& ch : key)
        if (ch == ' ') ch = '_';
    return key;
}

// A line break in a name or path would read back as further lines: it is written as a blank.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return out;
}

}  // namespace

std::string instrument_patch_text(std::string_view kind, std::string_view track_name,
                                  std::span<const SavedParam> params,
                                  std::span<const FxSpec> effects, std::string_view file) {
    std::string out = fmt::format(
        "# {} patch \u2014 edit freely; load from the Instrument tab\nname = \"{}\"\ntype = {}\n",
        display_name(kind), one_line(track_name), kind);
    if (!file.empty()) out += fmt::format("file = {}\n", one_line(file));
    std::string line;
    const auto flush = [&] {
        if (line.empty()) return;
        line.pop_back();  // the space after the last entry
        out += line;
        out += '\n';
        line.clear();
    };
    for (const SavedParam& p : params) {
        const std::string entry = patch_key_text(p.name) + "=" + value_text(p.value) + " ";
        if (!line.empty() && line.size() + entry.size() > kLineWidth) flush();
        line += entry;
    }
    flush();
    for (const FxSpec& fx : effects) {
        out += "fx " + fx.name;
        for (const SavedParam& p : fx.params) out += " " + p.name + "=" + value_text(p.value);
        out += '\n';
    }
    return out;
}

}  // namespace zunt::daw
