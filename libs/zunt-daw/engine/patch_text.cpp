// The patch text reader: line by line, a comment cut at "#", then an effect line, a file line, a
// name line, or key=value pairs. White space is Unicode's White_Space set, read from UTF-8.
#include "zunt/daw/patch_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>

#include "zunt/common/whole_file.hpp"
#include "zunt/daw/fx_params.hpp"

namespace zunt::daw {

namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The byte length of the white-space character at the start of `s`, 0 when none stands there.
std::size_t white_space_at(std::string_view s) {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
    std::size_t len = 0;
    std::uint32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) len = 2, c = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) len = 3, c = b0 & 0x0F;
    else return 0;  // four-byte characters and stray bytes hold no white space
    if (s.size() < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    return is_white_space(c) ? len : 0;
}

// The byte length of the white-space character that ends `s`, 0 when none does.
std::size_t white_space_before_end(std::string_view s) {
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len)
        if (white_space_at(s.substr(s.size() - len)) == len) return len;
    return 0;
}

std::string_view trim(std::string_view s) {
    while (std::size_t n = white_space_at(s)) s.remove_prefix(n);
    while (std::size_t n = white_space_before_end(s)) s.remove_suffix(n);
    return s;
}

std::string_view trim_quotes(std::string_view s) {
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return s;
}

// The words of `s` between runs of white space.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0, at = 0;
    while (at < s.size()) {
        if (std::size_t n = white_space_at(s.substr(at))) {
            if (at > start) out.push_back(s.substr(start, at - start));
            at += n;
            start = at;
        } else {
            ++at;
        }
    }
    if (at > start) out.push_back(s.substr(start, at - start));
    return out;
}

// A 32-bit float in decimal or exponent notation with an optional sign, or inf, infinity and nan
// in any case; the whole text must be the number.
std::optional<float> read_f32(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty() || s.find('(') != std::string_view::npos) return std::nullopt;
    float value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = s.find(from, at)) != std::string_view::npos; at = hit + from.size())
        out.append(s.substr(at, hit - at)).append(to);
    out.append(s.substr(at));
    return out;
}

// For "name = ..." and "file = ...": the text after the "=", or none when the line is not one.
std::optional<std::string> whole_line_value(std::string_view line, std::string_view word) {
    if (!line.starts_with(word) || line.size() <= 3) return std::nullopt;
    std::string_view rest = line.substr(word.size());
    while (std::size_t n = white_space_at(rest)) rest.remove_prefix(n);
    if (!rest.starts_with('=')) return std::nullopt;
    return std::string(trim_quotes(trim(rest.substr(1))));
}

// Whether a word is a name=value pair: an "=" after at least one character.
bool is_pair_word(std::string_view word) {
    const std::size_t eq = word.find('=');
    return eq != std::string_view::npos && eq > 0;
}

// The number of leading words that name the effect: the most words that spell a known effect's
// name ("Vox Reverb"), else every word before the first name=value pair (a name this build does
// not know keeps its blanks too).
std::size_t effect_name_words(std::span<const std::string_view> parts) {
    const std::span<const std::string_view> names = fx_effect_names();
    std::size_t longest = 0;
    for (std::string_view name : names) longest = std::max(longest, name.size());
    std::size_t known = 0;
    std::string joined;
    for (std::size_t n = 1; n <= parts.size() && joined.size() < longest; ++n) {
        if (n > 1) joined += ' ';
        joined += parts[n - 1];
        if (std::ranges::find(names, std::string_view(joined)) != names.end()) known = n;
    }
    if (known > 0) return known;
    const auto pair = std::ranges::find_if(parts, is_pair_word);
    return std::max<std::size_t>(1, static_cast<std::size_t>(pair - parts.begin()));
}

void read_effect_line(std::string_view rest, PatchRecord& patch) {
    const auto parts = words(rest);
    if (parts.empty()) return;
    const std::size_t name_words = effect_name_words(parts);
    FxSpec line;
    for (std::size_t i = 0; i < name_words; ++i) {
        if (i > 0) line.name += ' ';
        line.name += parts[i];
    }
    for (std::size_t i = name_words; i < parts.size(); ++i) {
        const std::size_t eq = parts[i].find('=');
        if (eq == std::string_view::npos) continue;
        if (auto value = read_f32(parts[i].substr(eq + 1)))
            line.params.push_back({std::string(parts[i].substr(0, eq)), *value});
    }
    patch.fx.push_back(std::move(line));
}

// A key's parameter name: "_" becomes a space after the key's last full stop, all through a key
// without one ("attack_time" is "attack time", "closed_hat.fx_verb" the closed hat's "fx verb").
std::string param_name(std::string_view key) {
    std::string name(key);
    const std::size_t dot = key.rfind('.');
    for (std::size_t i = dot == std::string_view::npos ? 0 : dot + 1; i < name.size(); ++i)
        if (name[i] == '_') name[i] = ' ';
    return name;
}

void read_pairs(std::string_view line, PatchRecord& patch) {
    std::string joined = replace_all(line, " = ", "=");
    joined = replace_all(joined, "= ", "=");
    joined = replace_all(joined, " =", "=");
    // Earlier writers kept the spaces of a key that holds a full stop ("snare.fx verb=0.500"): a
    // word with a full stop and no "=", and the words up to the next pair, begin that pair's key.
    std::string head;
    for (std::string_view word : words(joined)) {
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos) {
            if (!head.empty())
                head.append(" ").append(word);
            else if (word.find('.') != std::string_view::npos)
                head = word;
            continue;
        }
        std::string key(word.substr(0, eq));
        if (!head.empty() && key.find('.') == std::string::npos) key = head + " " + key;
        head.clear();
        const std::string_view value = trim_quotes(trim(word.substr(eq + 1)));
        const auto number = read_f32(value);
        // "type" names the instrument kind; with a number it is a parameter of the instrument's
        // own (the pluck's excitation), which a kind word never is.
        if (key == "type" && !number) {
            patch.type = std::string(value);
            continue;
        }
        if (!number) continue;
        patch.params.push_back({param_name(key), *number});
    }
}

void read_line(std::string_view line, PatchRecord& patch) {
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) return;
    if (line.starts_with("fx ")) return read_effect_line(line.substr(3), patch);
    if (auto file = whole_line_value(line, "file")) {
        patch.file = std::move(*file);
        return;
    }
    if (auto name = whole_line_value(line, "name")) {
        patch.name = std::move(*name);
        return;
    }
    read_pairs(line, patch);
}

}  // namespace

std::expected<std::string, int> read_patch_file(const std::string& path) {
    return read_regular_file(path, kPatchFileLimit);
}

PatchRecord patch_text_parse(std::string_view text) {
    PatchRecord patch;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        read_line(line, patch);
    }
    return patch;
}

}  // namespace zunt::daw
