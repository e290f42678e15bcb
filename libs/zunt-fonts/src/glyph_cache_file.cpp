// Writer and reader of the glyph cache files. The reader is lenient about what it does not need
// (unknown commands, words that are not numbers, extra numbers) and strict about what would make
// an outline wrong or unbounded (missing or non-finite numbers, coordinates far off the em).
#include "glyph_cache_file.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "zunt/common/whole_file.hpp"
#include "utf8.hpp"

namespace zunt::fonts {
namespace {

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

void append_escaped(std::string& out, std::string_view text) {
    for (char32_t c : utf8_decode(text)) {
        if (is_control(c))
            out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(c));
        else
            utf8_append(out, c);
    }
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        std::size_t j = i;
        while (j < s.size() && !is_space(s[j])) ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != b[i]) return false;
    return true;
}

std::size_t digits(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    return j - i;
}

// The decimal float grammar: optional sign, then "inf", "infinity", "nan" or digits with an
// optional point and exponent (".5" and "5." included). Hex floats and "nan(...)" are not floats.
bool float_syntax(std::string_view w) {
    std::size_t i = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
    const std::string_view rest = w.substr(i);
    if (ieq(rest, "inf") || ieq(rest, "infinity") || ieq(rest, "nan")) return true;
    const std::size_t int_digits = digits(w, i);
    i += int_digits;
    std::size_t frac_digits = 0;
    if (i < w.size() && w[i] == '.') {
        frac_digits = digits(w, i + 1);
        i += 1 + frac_digits;
    }
    if (int_digits + frac_digits == 0) return false;
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < w.size() && (w[j] == '+' || w[j] == '-')) ++j;
        const std::size_t exp_digits = digits(w, j);
        if (exp_digits == 0) return false;
        i = j + exp_digits;
    }
    return i == w.size();
}

// A word as a float: none when it is not one; overflow gives an infinity.
std::optional<float> read_float(std::string_view w) {
    if (!float_syntax(w)) return std::nullopt;
    const std::string z(w);
    return std::strtof(z.c_str(), nullptr);
}

// Four decimals when they read back as the same float (0.5 is written 0.5000), else the shortest
// text that does, so an outline read back from its file equals the one built from the font.
void append_number(std::string& out, float v) {
    std::string text = fmt::format("{:.4f}", v);
    if (std::strtof(text.c_str(), nullptr) != v) text = fmt::format("{}", v);
    out += text;
}

// No glyph reaches this far from its origin; a file that says otherwise is damaged or planted,
// and its coordinates would make flattening and filling work without end.
constexpr float kMaxCoordinateEm = 256.0f;

class CacheReader {
  public:
    std::optional<GlyphOutline> parse(std::string_view text) {
        while (!text.empty()) {
            const std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            line = trim(line);
            if (line.empty()) continue;
            if (!(line.front() == '#' ? header(line) : command(line))) return std::nullopt;
        }
        finish();
        return std::move(out_);
    }

  private:
    bool header(std::string_view line) {
        const std::size_t at = line.find("adv=");
        if (at == std::string_view::npos) return true;
        const auto ws = words_of(line.substr(at + 4));
        if (ws.empty()) return true;
        const auto v = read_float(ws.front());
        if (!v) return true;
        if (!std::isfinite(*v)) return false;
        out_.advance = *v;
        return true;
    }

    bool command(std::string_view line) {
        const auto ws = words_of(line);
        std::vector<float> nums;
        for (std::size_t i = 1; i < ws.size(); ++i) {
            const auto v = read_float(ws[i]);
            if (!v) continue;
            if (!std::isfinite(*v)) return false;
            nums.push_back(*v);
        }
        const std::string_view cmd = ws.front();
        if (cmd == "M") {
            finish();
            if (nums.size() < 2) return false;
            open_ = true;
            contour_.start = {nums[0], nums[1]};
            if (!in_range(contour_.start)) return false;
        } else if (cmd == "L" || cmd == "Q" || cmd == "C") {
            if (!open_) return true;
            const auto kind = cmd == "L" ? SegmentKind::Line
                                         : (cmd == "Q" ? SegmentKind::Quad : SegmentKind::Cubic);
            OutlineSegment s{kind, {}};
            if (nums.size() < 2 * s.point_count()) return false;
            for (std::size_t k = 0; k < s.point_count(); ++k) {
                s.pts[k] = {nums[2 * k], nums[2 * k + 1]};
                if (!in_range(s.pts[k])) return false;
            }
            contour_.segments.push_back(s);
        } else if (cmd == "Z") {
            finish();
        }
        return true;
    }

    static bool in_range(EmPoint p) {
        return std::fabs(p[0]) <= kMaxCoordinateEm && std::fabs(p[1]) <= kMaxCoordinateEm;
    }

    // Unlike the font's outline builder, a cached contour is kept even without segments.
    void finish() {
        if (open_) out_.contours.push_back(std::move(contour_));
        contour_.segments.clear();
        open_ = false;
    }

    GlyphOutline out_;
    OutlineContour contour_;  // meaningful while `open_`
    bool open_ = false;
};

}  // namespace

std::string font_cache_dir(std::string_view name, std::optional<float> weight,
                           std::string_view font_bytes) {
    const std::uint64_t h = fnv1a64(font_bytes);
    if (weight) return fmt::format("cache/fonts/{}@{}-{:016x}", name, *weight, h);
    return fmt::format("cache/fonts/{}-{:016x}", name, h);
}

std::string glyph_cache_text(std::string_view font_name, char32_t ch, const GlyphOutline& outline) {
    std::string out = "# zunt glyph \xE2\x80\x94 font=";
    append_escaped(out, font_name);
    out += fmt::format(" cp={} char=", static_cast<std::uint32_t>(ch));
    std::string one;
    utf8_append(one, ch);
    append_escaped(out, one);
    out += " adv=";
    append_number(out, outline.advance);
    out += '\n';
    auto append_point = [&out](EmPoint p) {
        out += ' ';
        append_number(out, p[0]);
        out += ' ';
        append_number(out, p[1]);
    };
    static constexpr const char* kLetters[] = {"L", "Q", "C"};
    for (const OutlineContour& c : outline.contours) {
        out += 'M';
        append_point(c.start);
        out += '\n';
        for (const OutlineSegment& s : c.segments) {
            out += kLetters[static_cast<int>(s.kind)];
            for (std::size_t k = 0; k < s.point_count(); ++k) append_point(s.pts[k]);
            out += '\n';
        }
        out += "Z\n";
    }
    return out;
}

std::optional<GlyphOutline> glyph_cache_parse(std::string_view text) {
    if (!utf8_valid(text)) return std::nullopt;
    return CacheReader{}.parse(text);
}

std::optional<GlyphOutline> glyph_cache_read(const std::string& dir, char32_t ch) {
    const auto text =
        read_whole_file(fmt::format("{}/{}.zunt", dir, static_cast<std::uint32_t>(ch)));
    if (!text) return std::nullopt;
    return glyph_cache_parse(*text);
}

void glyph_cache_write(const std::string& dir, char32_t ch, std::string_view text) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = fmt::format("{}/{}.zunt", dir, static_cast<std::uint32_t>(ch));
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

}  // namespace zunt::fonts
