// Karaoke fonts and output files.

#include "karaoke/karaoke_files.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "karaoke/karaoke_text.hpp"
#include "lyrics/lyric_text.hpp"
#include "zunt/common/json_string.hpp"
#include "zunt/common/lossy_utf8.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {

namespace {

// Big-endian reads that fail past the end of the data.
struct FontBytes {
    std::string_view data;
    // The position is 64 bits wide, so sums of 32-bit font offsets cannot wrap round to a valid
    // place. The first test must come before the subtraction, which would otherwise underflow.
    // Sizes above 4 would not fit the result.
    std::optional<std::uint32_t> read(std::uint64_t at, unsigned size) const {
        if (at > data.size() || data.size() - at < size) return std::nullopt;
        std::uint32_t v = 0;
        for (unsigned i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
        return v;
    }
    std::optional<std::uint32_t> u16(std::uint64_t at) const { return read(at, 2); }
    std::optional<std::uint32_t> u32(std::uint64_t at) const { return read(at, 4); }
};

// UTF-16 big-endian; an odd last byte is dropped and lone surrogates become U+FFFD.
std::string utf16be_text(std::string_view s) {
    std::u32string out;
    const std::size_t units = s.size() / 2;
    // The casts to unsigned char stop bytes of 0x80 and above from being sign-extended into the
    // other half of the unit.
    const auto unit = [&](std::size_t i) {
        return static_cast<char32_t>((static_cast<unsigned char>(s[2 * i]) << 8) |
                                     static_cast<unsigned char>(s[2 * i + 1]));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
            // then passes over the low half, which would otherwise be read again as a lone
            // surrogate.
            out += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += U'\uFFFD';
        } else {
            out += u;
        }
    }
    return lyrics::encode(out);
}

std::string error_text(const std::error_code& ec) {
    return os_error_text(ec.value());
}

}  // namespace

// Follows the offsets from the font header to the table directory, from there to the name table,
// and from its records to the strings. The variable font is where the header starts: 0 for a
// single font, or the first offset listed in a collection.
std::optional<std::string> font_family_name(std::string_view data) {
    const FontBytes f{data};
    std::uint64_t font = 0;
    if (data.size() >= 4 && data.starts_with("ttcf")) {
        // The read of four bytes at 12 needs 16 bytes of data, so this test is what allows its
        // result to be dereferenced unchecked.
        if (data.size() <= 15) return std::nullopt;
        font = *f.u32(12);
    }
    const auto tables = f.u16(font + 4);
    if (!tables || *tables == 0) return std::nullopt;
    std::optional<std::uint64_t> name_table;
    // The directory follows the 12-byte header in records of 16 bytes, with the tag at 0 and the
    // table's offset at 8. The loop runs to the end even after a match, so a directory cut short
    // gives no name, and the last of several name tables wins.
    for (std::uint32_t i = 0; i < *tables; ++i) {
        const std::uint64_t rec = font + 12 + 16ull * i;
        const auto tag = f.u32(rec);
        const auto offset = f.u32(rec + 8);
        if (!tag || !offset) return std::nullopt;
        if (*tag == 0x6E616D65u) name_table = *offset;  // "name"
    }
    if (!name_table) return std::nullopt;
    // The record count is at byte 2 and the start of the string storage at byte 4, the latter
    // counted from the name table itself.
    const auto count = f.u16(*name_table + 2);
    const auto storage = f.u16(*name_table + 4);
    if (!count || !storage) return std::nullopt;
    std::optional<std::string> taken;
    bool taken_typographic = false;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Records are 12 bytes long and start after the 6-byte table header.
        const std::uint64_t rec = *name_table + 6 + 12ull * i;
        const auto platform = f.u16(rec);
        const auto id = f.u16(rec + 6);
        const auto length = f.u16(rec + 8);
        const auto offset = f.u16(rec + 10);
        if (!platform || !id || !length || !offset) return std::nullopt;
        // Other ids are passed over before their string is located, so a bad string range there
        // does no harm. For ids 1 and 16 a bad range rejects the font, even if a name was already
        // taken.
        if (*id != 1 && *id != 16) continue;
        const std::uint64_t at = *name_table + *storage + *offset;
        if (at > data.size() || data.size() - at < *length) return std::nullopt;
        const std::string_view raw = data.substr(at, *length);
        // Platforms 0 (Unicode) and 3 (Windows) store UTF-16. Strings of other platforms are read
        // as UTF-8, with invalid bytes replaced.
        std::string text = *platform == 0 || *platform == 3 ? utf16be_text(raw) : lossy_utf8(raw);
        const bool typographic = *id == 16;
        if (karaoke_blank(text)) continue;
        // The first usable name is kept, and just one later change is possible: from an id 1 name
        // to the first id 16 name.
        if (!taken || (typographic && !taken_typographic)) {
            taken = std::move(text);
            taken_typographic = typographic;
        }
    }
    return taken;
}

std::string font_mime_type(std::string_view file_name) {
    // The comparison lowers the case of the file name's side alone, so the literal has to stay in
    // lower case. The length test comes first to keep the index size - 4 from underflowing.
    const bool otf =
        file_name.size() >= 4 && (file_name[file_name.size() - 4] == '.') &&
        std::ranges::equal(file_name.substr(file_name.size() - 3), std::string_view("otf"),
                           [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
    return otf ? "font/otf" : "font/ttf";
}

// Names are compared byte for byte, so "A" and "a" count as different fonts.
bool karaoke_font_list_lacks(const std::vector<KaraokeFont>& list, std::string_view name) {
    return std::ranges::none_of(list, [&](const KaraokeFont& f) { return f.name == name; });
}

// Adds without looking for duplicates; to keep names unique, ask karaoke_font_list_lacks first.
void karaoke_font_list_add(std::vector<KaraokeFont>& list, KaraokeFont font) {
    list.push_back(std::move(font));
}

std::string karaoke_fontsdir_value(std::string_view style_text) {
    constexpr std::string_view kKey = "fontsdir=";
    // Each round moves past one ';'. After the last piece, from becomes size + 1 and ends the
    // loop. Trimming is done on the whole piece, so spaces right after the '=' remain part of the
    // value.
    for (std::size_t from = 0; from <= style_text.size();) {
        const std::size_t semi = std::min(style_text.find(';', from), style_text.size());
        const std::string_view piece = karaoke_trim(style_text.substr(from, semi - from));
        from = semi + 1;
        if (piece.starts_with(kKey)) return std::string(piece.substr(kKey.size()));
    }
    return {};
}

// A folder that already exists is a success. The error_code overload reports failures through ec
// instead of throwing a filesystem_error.
Result<void> karaoke_make_folder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", folder, error_text(ec)));
    return {};
}

Result<void> karaoke_write_output(const std::string& folder, std::vector<std::string>& written,
                                  const std::string& file_name, std::string_view contents) {
    // Joining with an absolute file_name would discard the folder, so the name has to be relative.
    const std::string path = (std::filesystem::path(folder) / file_name).string();
    if (auto ok = replace_file_with(path, contents); !ok)
        return std::unexpected(fmt::format("{}: {}", file_name, ok.error()));
    // Reached just after a successful write. Writing the same name twice lists it twice.
    written.push_back(file_name);
    return {};
}

// Works on text that is already quoted as JSON. The characters replaced here can occur just inside
// the quotes, so escaping them leaves the value the same. A raw '<' could begin a closing script
// tag, and older JavaScript engines treat U+2028 and U+2029 as line ends inside a string.
std::string json_string_literal(std::string_view text) {
    std::string quoted;
    append_json_string(quoted, text);
    std::string out;
    out.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '\xE2' && i + 2 < quoted.size() && quoted[i + 1] == '\x80' &&
                   (quoted[i + 2] == '\xA8' || quoted[i + 2] == '\xA9')) {
            out += quoted[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Both separators are three bytes in UTF-8 (E2 80 A8 and E2 80 A9); this step and the
            // loop's own pass over all three. Other characters beginning with E2 are copied byte
            // by byte.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string find_ffmpeg() {
    const auto regular = [](const std::string& path) {
        // stat follows symbolic links, so a link to a regular file counts. Execute permission is
        // not looked at.
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    if (const char* path = std::getenv("PATH")) {
        const std::string_view dirs(path);
        // The bound includes size so that an empty entry after a final ':' is still visited. A
        // PATH that is set but empty gives one such entry.
        for (std::size_t from = 0; from <= dirs.size();) {
            const std::size_t colon = std::min(dirs.find(':', from), dirs.size());
            const std::string_view dir = dirs.substr(from, colon - from);
            from = colon + 1;
            const std::string candidate = dir.empty()
                                              ? std::string("ffmpeg")
                                              : (std::filesystem::path(dir) / "ffmpeg").string();
            if (regular(candidate)) return candidate;
        }
        // Once PATH is set, the fixed install paths below are not tried, even if the search found
        // nothing.
        return {};
    }
    for (const char* candidate :
         {"C:/ffmpeg/bin/ffmpeg.exe", "C:/Program Files/ffmpeg/bin/ffmpeg.exe", "/usr/bin/ffmpeg",
          "/usr/local/bin/ffmpeg", "/opt/homebrew/bin/ffmpeg"})
        if (regular(candidate)) return candidate;
    return {};
}

}  // namespace zunt::daw
