/*
 * Checks the font name reader, the small text helpers and the file functions of the karaoke
 * outputs. The font cases build tiny fonts in memory with big-endian append helpers, so single
 * bytes can be cut or changed to reach the failure paths; one more case reads an installed font
 * and compares the result with fontconfig's. The file cases run on a temporary folder fixture. The
 * ffmpeg case changes PATH and the working folder, which belong to the whole process, and puts
 * both back before it ends.
 */
#include "karaoke/karaoke_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

// One entry for the synthetic name table. The bytes are stored as given, so the caller encodes
// them to suit the platform: utf16be for 0 and 3, plain bytes for 1.
struct NameRecord {
    std::uint16_t platform;
    std::uint16_t id;
    std::string bytes;
};

// Appends the low 16 bits with the high byte first, as font files store numbers. Higher bits are
// lost, so counts and sizes have to stay below 65536.
void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xFFFF);
}

std::string utf16be(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) put16(out, c);
    return out;
}

// A font of one table, "name", holding `records`.
std::string sfnt_with_names(const std::vector<NameRecord>& records) {
    std::string names;
    put16(names, 0);
    put16(names, static_cast<std::uint32_t>(records.size()));
    // The strings start after the 6-byte header and the 12-byte records, so two records put the
    // storage at 30.
    put16(names, static_cast<std::uint32_t>(6 + 12 * records.size()));
    std::string storage;
    for (const NameRecord& r : records) {
        put16(names, r.platform);
        // The encoding field, 1 for Windows Unicode text. It and the language after it just fill
        // the record, since font_family_name reads neither.
        put16(names, r.platform == 3 ? 1 : 0);
        put16(names, 0);
        put16(names, r.id);
        put16(names, static_cast<std::uint32_t>(r.bytes.size()));
        // The offset is the storage's length before this string is added, so the append has to
        // come afterwards.
        put16(names, static_cast<std::uint32_t>(storage.size()));
        storage += r.bytes;
    }
    names += storage;
    std::string font;
    put32(font, 0x00010000);
    // One table, followed by three search fields that the reader does not look at.
    put16(font, 1);
    put16(font, 16);
    put16(font, 0);
    put16(font, 0);
    font += "name";
    // The checksum is left at 0 because the reader does not verify it.
    put32(font, 0);
    // The name table follows the 12-byte header and its single 16-byte directory record, at offset
    // 28.
    put32(font, 12 + 16);
    put32(font, static_cast<std::uint32_t>(names.size()));
    return font + names;
}

TEST(KaraokeFonts, FamilyNamesOfSyntheticFonts) {
    // "Family" is taken first, the blank id 16 record is passed over, "Typo" replaces the id 1
    // name, and "Later" comes too late to replace another id 16 name.
    const std::string typographic = sfnt_with_names({{3, 1, utf16be(u"Family")},
                                                     {3, 16, utf16be(u"  ")},
                                                     {3, 16, utf16be(u"Typo")},
                                                     {3, 16, utf16be(u"Later")}});
    EXPECT_EQ(font_family_name(typographic), "Typo");
    EXPECT_EQ(
        font_family_name(sfnt_with_names({{3, 2, utf16be(u"Bold")}, {3, 1, utf16be(u"Fam")}})),
        "Fam");
    // Platform 1 strings are read as UTF-8: C3 A9 is one letter, while the stray FF in the next
    // case becomes U+FFFD.
    EXPECT_EQ(font_family_name(sfnt_with_names({{1, 1, "Caf\xc3\xa9"}})), "Café");
    EXPECT_EQ(font_family_name(sfnt_with_names({{1, 1, "a\xff"}})), "a\xef\xbf\xbd");
    // An odd last byte is dropped, a lone surrogate becomes U+FFFD.
    EXPECT_EQ(font_family_name(sfnt_with_names({{0, 1, utf16be(u"ab") + "x"}})), "ab");
    EXPECT_EQ(font_family_name(sfnt_with_names({{3, 1, utf16be(u"a\xD800")}})), "a\xef\xbf\xbd");
    EXPECT_EQ(font_family_name(sfnt_with_names({{3, 2, utf16be(u"Bold")}})), std::nullopt);

    // Cut anywhere before the string's end, the font has no name.
    const std::string plain = sfnt_with_names({{3, 1, utf16be(u"Fam")}});
    // The string is the last thing in the font, so a prefix of whatever length loses at least one
    // byte that the reader needs.
    for (std::size_t n = 0; n < plain.size(); ++n)
        EXPECT_EQ(font_family_name(plain.substr(0, n)), std::nullopt) << n;

    // A collection: the first font's offset at byte 12.
    std::string ttc = "ttcf";
    put32(ttc, 0x00010000);
    put32(ttc, 1);
    // The collection header is 16 bytes long, so the first font begins right behind it at 16.
    put32(ttc, 16);
    std::string shifted = sfnt_with_names({{3, 1, utf16be(u"InTtc")}});
    // Table offsets are from the file's start.
    shifted[12 + 8 + 3] = static_cast<char>(shifted[12 + 8 + 3] + 16);
    EXPECT_EQ(font_family_name(ttc + shifted), "InTtc");
    std::string past = ttc;
    // Byte 13 is the second highest of the font offset, which changes from 16 to 0x400010.
    past[13] = static_cast<char>(0x40);  // far past the end
    EXPECT_EQ(font_family_name(past + shifted), std::nullopt);
    // 15 bytes are one short of holding the first font's offset.
    EXPECT_EQ(font_family_name(std::string_view("ttcf\0\0\0\0\0\0\0\0\0\0\0", 15)), std::nullopt);
}

// Depends on the machine: without the font file the test is skipped, and without fc-scan the fixed
// name is the sole check.
TEST(KaraokeFonts, DejaVuSansIsNamedAsFontconfigNamesIt) {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const auto data = read_whole_file(path);
    if (!data) GTEST_SKIP() << path << " is not installed";
    EXPECT_EQ(font_family_name(*data), "DejaVu Sans");
    if (!have_program("fc-scan")) return;
    const auto [family, status] =
        run_command_output(std::string("fc-scan --format '%{family}' ") + path);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(font_family_name(*data), family);
}

TEST(KaraokeFonts, MimeTypesFontsFolderAndList) {
    EXPECT_EQ(font_mime_type("Font.OTF"), "font/otf");
    EXPECT_EQ(font_mime_type("a.otf.bak"), "font/ttf");
    EXPECT_EQ(font_mime_type("otf"), "font/ttf");
    EXPECT_EQ(font_mime_type(".otf"), "font/otf");
    // The key has to be followed directly by '=', so a space before it means no match. The next
    // two cases show that a space after '=' is kept, that one before ';' is trimmed, and that the
    // first match wins.
    EXPECT_EQ(karaoke_fontsdir_value("fontsdir = x"), "");
    EXPECT_EQ(karaoke_fontsdir_value("a=1;fontsdir= x"), " x");
    EXPECT_EQ(karaoke_fontsdir_value("w=1; fontsdir=/f ;fontsdir=/g"), "/f");
    std::vector<KaraokeFont> list;
    karaoke_font_list_add(list, {"A", "", "font/ttf"});
    EXPECT_FALSE(karaoke_font_list_lacks(list, "A"));
    EXPECT_TRUE(karaoke_font_list_lacks(list, "a"));
}

// The separator case ends with U+2027, which differs from U+2028 in its last byte alone and has to
// come through unescaped.
TEST(KaraokeFonts, StringLiteralsForAPageScript) {
    struct Case {
        std::string_view text;
        std::string_view want;
    } cases[] = {
        {"a</script>b", "\"a\\u003c/script>b\""},
        {"say \"hi\"\\\n", "\"say \\\"hi\\\"\\\\\\n\""},
        {"crlf\r\n", "\"crlf\\r\\n\""},
        {std::string_view("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xa7", "\"\\u2028|\\u2029|\xe2\x80\xa7\""},
        {"café", "\"café\""},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string_literal(c.text), c.want) << c.text;
}

class KaraokeFiles : public TempDirTest {};

TEST_F(KaraokeFiles, OutputFilesAndFolders) {
    std::vector<std::string> written;
    ASSERT_TRUE(karaoke_make_folder(path("out/deep")));
    ASSERT_TRUE(karaoke_write_output(path("out/deep"), written, "a.srt", "one"));
    // The second write replaces the contents but still adds its name, hence the two equal entries.
    ASSERT_TRUE(karaoke_write_output(path("out/deep"), written, "a.srt", "two"));
    EXPECT_EQ(written, (std::vector<std::string>{"a.srt", "a.srt"}));
    EXPECT_EQ(*read_whole_file(path("out/deep/a.srt")), "two");

    std::ofstream(path("file")) << "x";
    // A regular file stands where a parent folder is needed. The expected text includes the
    // system's own wording and error number, so it is tied to the platform.
    const auto folder = karaoke_make_folder(path("file/sub"));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), path("file/sub") + ": Not a directory (os error 20)");
    const auto file = karaoke_write_output(path("file"), written, "b.lrc", "x");
    ASSERT_FALSE(file);
    // Just the prefix is compared, since the rest of the message comes from replace_file_with.
    EXPECT_TRUE(file.error().starts_with("b.lrc: ")) << file.error();
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(KaraokeFiles, FfmpegIsTheFirstRegularFileOnPath) {
    std::filesystem::create_directories(path("a/ffmpeg"));  // a folder is passed over
    std::filesystem::create_directories(path("b"));
    std::ofstream(path("b/ffmpeg")) << "#!/bin/sh\n";
    const char* old = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards old serves just to
    // tell whether PATH was set at all.
    const std::string saved = old ? old : "";
    setenv("PATH", (path("a") + ":" + path("b")).c_str(), 1);
    // EXPECT rather than ASSERT lets the test run on to the restoring steps below after a
    // mismatch.
    EXPECT_EQ(find_ffmpeg(), path("b/ffmpeg"));
    setenv("PATH", path("a").c_str(), 1);
    EXPECT_EQ(find_ffmpeg(), "");
    // An empty entry is the working folder.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(path("b"));
    // The ':' at the end adds the empty entry, so the result is the bare name, relative to folder
    // b.
    setenv("PATH", (path("a") + ":").c_str(), 1);
    EXPECT_EQ(find_ffmpeg(), "ffmpeg");
    std::filesystem::current_path(here);
    if (old)
        setenv("PATH", saved.c_str(), 1);
    else
        unsetenv("PATH");
}

}  // namespace
}  // namespace zunt::daw
