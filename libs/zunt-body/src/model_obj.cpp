// The OBJ reader: vertices ("v") and faces ("f", cut into fans) of Wavefront OBJ text; every other
// line is skipped, and unreadable numbers, unreadable indices and faces naming vertices not yet
// read are dropped rather than failing the load.
#include <charconv>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "gltf_ops.hpp"
#include "zunt/body/model_load.hpp"

namespace zunt::body {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The tokens of one line, split at white space.
class Tokens {
  public:
    explicit Tokens(std::string_view line) : rest_(line) {}
    std::optional<std::string_view> next() {
        std::size_t i = 0;
        while (i < rest_.size() && is_space(rest_[i])) ++i;
        if (i == rest_.size()) return std::nullopt;
        std::size_t j = i;
        while (j < rest_.size() && !is_space(rest_[j])) ++j;
        const std::string_view tok = rest_.substr(i, j - i);
        rest_.remove_prefix(j);
        return tok;
    }

  private:
    std::string_view rest_;
};

// The whole token as a float ("+" and exponents allowed; "inf" and "nan" too); none otherwise.
// A value beyond the float range reads as infinite.
std::optional<float> read_f32(std::string_view tok) {
    if (tok.starts_with('+')) tok.remove_prefix(1);
    if (tok.empty() || tok.starts_with('+')) return std::nullopt;
    float v = 0;
    const auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    if (r.ptr != tok.data() + tok.size()) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the float range: infinite, or zero below its smallest value.
        const std::string copy(tok);
        return std::strtof(copy.c_str(), nullptr);
    }
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

// The token's text before its first "/" as a signed decimal within 64 bits; none otherwise.
std::optional<std::int64_t> read_index_text(std::string_view tok) {
    tok = tok.substr(0, tok.find('/'));
    if (tok.starts_with('+')) tok.remove_prefix(1);
    if (tok.empty() || tok.starts_with('+')) return std::nullopt;
    std::int64_t v = 0;
    const auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    if (r.ec != std::errc() || r.ptr != tok.data() + tok.size()) return std::nullopt;
    return v;
}

// The next vertex index of a face line: v >= 1 is vertex v - 1, v < 0 counts back from the last
// vertex read; 0 and indices before the first vertex give an index no vertex has.
std::optional<std::uint64_t> obj_face_index_next(Tokens& toks, std::uint64_t vertices) {
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    while (auto tok = toks.next()) {
        const auto v = read_index_text(*tok);
        if (!v) continue;
        if (*v > 0) return static_cast<std::uint64_t>(*v - 1);
        if (*v == 0) return kNone;
        const std::uint64_t back = static_cast<std::uint64_t>(-(*v + 1)) + 1;
        return back <= vertices ? vertices - back : kNone;
    }
    return std::nullopt;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool utf8_valid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t n;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF)
            n = 2;
        else if (b0 >= 0xE0 && b0 <= 0xEF)
            n = 3, lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        else if (b0 >= 0xF0 && b0 <= 0xF4)
            n = 4, lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        else
            return false;
        if (i + n > s.size()) return false;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        for (std::size_t k = 2; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

Result<BodyModel> obj_model_read(std::string_view text, const std::string& path) {
    if (!utf8_valid(text))
        return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", path));
    std::vector<float> vertices;  // x, y, z a vertex
    BodyPart part{"obj", {}, true};
    gltf::Budget budget{kModelValueLimit};
    std::vector<std::uint64_t> face;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        Tokens toks(line);
        const auto kind = toks.next();
        if (kind == "v") {
            float xyz[3];
            int taken = 0;
            while (auto tok = toks.next())
                if (auto f = read_f32(*tok); f && taken < 3) xyz[taken++] = *f;
            if (taken == 3) vertices.insert(vertices.end(), xyz, xyz + 3);
        } else if (kind == "f") {
            const std::uint64_t count = vertices.size() / 3;
            face.clear();
            while (auto i = obj_face_index_next(toks, count)) face.push_back(*i);
            for (std::size_t j = 1; j + 1 < face.size(); ++j) {
                const std::uint64_t tri[3] = {face[0], face[j], face[j + 1]};
                if (tri[0] >= count || tri[1] >= count || tri[2] >= count) continue;
                if (auto ok = budget.take(9); !ok) return std::unexpected(ok.error());
                for (const std::uint64_t v : tri) {
                    const float* p = vertices.data() + 3 * v;
                    part.soup.insert(part.soup.end(), p, p + 3);
                }
            }
        }
    }
    BodyModel m;
    m.source = path;
    m.parts.push_back(std::move(part));
    return m;
}

}  // namespace zunt::body
