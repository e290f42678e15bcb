// `daw_sheet_png` on small projects: the image's size and format, the page drawn for an index past
// the last, the cache (a repeat writes nothing, an edit draws anew, eight drawn entries, a new or
// opened project never drawn as the one before), empty projects, a temporary folder that cannot
// be made, and a font file whose own family replaces the sheet's family in the drawn page.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "api_sheet.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "notation/sheet_png.hpp"
#include "platform/window/scoped_env.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/fonts/test_font.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;
namespace ft = fonts::test;

// Puts a zero byte before each character, which is its big-endian UTF-16 form as long as the input
// stays below 0x80. The length doubles, so the name records further down must count these bytes
// and not the characters.
std::string utf16be(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

// A TrueType font of family `family` whose every printable ASCII character is one solid block
// (500 × 700 units, advance 600): text set in it looks like no system font.
std::string block_font(std::string_view family) {
    std::string cmap;  // format 4: 0x20..0x7E -> glyph 1 through the glyph array, 0xFFFF -> 0
    ft::put16(cmap, 0);
    ft::put16(cmap, 1);
    ft::put16(cmap, 3);
    ft::put16(cmap, 1);
    // The subtable starts at 12 because the two header values take 4 bytes and the single encoding
    // record takes 8.
    ft::put32(cmap, 12);
    std::string sub;
    const std::uint32_t count = 0x7E - 0x20 + 1;
    // These sixteen values fill 32 bytes and the glyph array adds 2 × 95, so the length field
    // comes to 222. The range offset 4 counts from its own position: it skips itself and the last
    // segment's 0 and lands on the array. The last segment needs no array, since 0xffff plus its
    // delta 1 wraps to glyph 0.
    for (std::uint32_t v : {4u, 16 + 16 + 2 * count, 0u, 4u, 4u, 1u, 0u, 0x7Eu, 0xffffu, 0u, 0x20u,
                            0xffffu, 0u, 1u, 4u, 0u})
        ft::put16(sub, v);
    for (std::uint32_t i = 0; i < count; ++i) ft::put16(sub, 1);
    cmap += sub;

    // One contour of four points. The x steps 0, 500, 0, -500 and y steps 0, 0, 700, 0 trace
    // (0,0), (500,0), (500,700), (0,700), which must agree with the bounding box written first.
    std::string glyph;
    for (std::uint32_t v : {1u, 0u, 0u, 500u, 700u, 3u, 0u}) ft::put16(glyph, v);
    // Flag 1 marks a point on the curve and sets none of the short or repeat bits, so every
    // coordinate below has to be a full 16-bit step.
    glyph += std::string(4, '\x01');
    // 0xffff - 499 is 65036, the 16-bit two's complement form of -500.
    for (std::uint32_t dx : {0u, 500u, 0u, 0xffffu - 499}) ft::put16(glyph, dx);
    for (std::uint32_t dy : {0u, 0u, 700u, 0u}) ft::put16(glyph, dy);
    std::string loca;
    // Short offsets are stored halved, so the glyph data must have an even length: 14 + 4 + 8 + 8
    // = 34 bytes gives 17. The equal first two offsets leave glyph 0 empty.
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(glyph.size() / 2)})
        ft::put16(loca, v);
    std::string hmtx;
    for (std::uint32_t v : {500u, 0u, 600u, 0u}) ft::put16(hmtx, v);

    const std::string names[] = {utf16be(family), utf16be("Regular"), utf16be(family),
                                 utf16be("Blocks-Regular")};
    // Name ids for family, style, full name and PostScript name, in the order of the strings
    // above. The family is what the alias test expects to read back.
    const std::uint32_t ids[] = {1, 2, 4, 6};
    std::string name;
    ft::put16(name, 0);
    ft::put16(name, 4);
    // The strings begin after the 6-byte header and four 12-byte records, at 54.
    ft::put16(name, 6 + 12 * 4);
    std::string strings;
    for (int i = 0; i < 4; ++i) {
        // Each record takes the string's offset from the current size of the pool, so it has to be
        // written before its string is appended. With the family "Zunt Test Blocks" the first
        // string covers 32 bytes and the second record points at 32.
        for (std::uint32_t v : {3u, 1u, 0x409u, ids[i], static_cast<std::uint32_t>(names[i].size()),
                                static_cast<std::uint32_t>(strings.size())})
            ft::put16(name, v);
        strings += names[i];
    }
    name += strings;
    // The tables are listed in ascending tag order, the order an sfnt directory calls for.
    return ft::sfnt(0x00010000, {{"cmap", cmap},
                                 {"glyf", glyph},
                                 {"head", ft::head_table()},
                                 {"hhea", ft::hhea_table()},
                                 {"hmtx", hmtx},
                                 {"loca", loca},
                                 {"maxp", ft::maxp_table()},
                                 {"name", name}});
}

// The zero defaults double as the answer for a file that is missing or is not a PNG, so a size
// check against them fails plainly.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour = 0;
};

std::string png_file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Reads the fixed start of a PNG: 8 signature bytes, the 4-byte chunk length, "IHDR" at 12, then
// width at 16, height at 20, depth at 24 and colour type at 25. That is why 26 bytes are the least
// it accepts.
PngHeader png_header(const std::string& path) {
    const std::string b = png_file_bytes(path);
    if (b.size() < 26 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR"))
        return {};
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        // The cast keeps bytes from 0x80 up from being sign-extended: the last byte of width 200
        // is 0xC8, which a signed char would turn into -56.
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
        return v;
    };
    return {u32(16), u32(20), static_cast<std::uint8_t>(b[24]), static_cast<std::uint8_t>(b[25])};
}

// Gives every test its own temporary folder and a fresh state, so image files and cache entries of
// one test cannot satisfy another.
class SheetPng : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(dir_ / "tmp");
        tmpdir.emplace("TMPDIR", (dir_ / "tmp").c_str());
        state = quiet_state();
    }
    // Undoes the setup in reverse: the state goes while TMPDIR still points into the test folder,
    // and the override ends before the base class tears down.
    void TearDown() override {
        state.reset();
        tmpdir.reset();
        TempDirTest::TearDown();
    }
    Project& project() { return engine_of(*state).project; }
    // One track with a note in each of `bars` bars.
    void melody(int bars) {
        std::vector<Note> notes;
        for (int b = 0; b < bars; ++b)
            notes.push_back(note(static_cast<std::uint8_t>(60 + b % 12), b * 4.0, 2));
        Track t = track_new("Lead", TrackKind::Instrument, 0, nullptr);
        t.clips.push_back(note_clip(0, bars * 4.0, std::move(notes)));
        project().tracks.push_back(std::move(t));
        // The track is pushed behind the builtins' back, and the image cache is keyed by the edit
        // count. Without this step a request made before the melody would be answered again from
        // its old entry.
        ++state->revision;  // as the builtins that change the project do
    }
    DawResult png(std::vector<DawValue> args) { return call(*state, "daw_sheet_png", args); }
    // Anything but a full seven-value answer yields a text that names no image, so callers that
    // then read the file get empty bytes or a zero header instead of a crash.
    static std::string path_of(const DawResult& r) {
        const DawList* l = r.value.as_list();
        return l && l->size() == 7 && (*l)[6].as_str() ? *(*l)[6].as_str() : "(no path)";
    }
    std::optional<platform::ScopedEnv> tmpdir;
    std::unique_ptr<DawState> state;
};

TEST_F(SheetPng, WidthsAndHeightsOfRgbaImages) {
    melody(2);
    // Heights follow the page's 1400 × 990 shape, rounded up: 200 × 990 / 1400 is 141.4 and
    // becomes 142, while portrait gives 200 × 1400 / 990, so 283. Widths 5000 and 100 are clamped
    // to 3200 and 200, and a missing width also ends at 200.
    struct Case {
        std::vector<DawValue> args;
        std::uint32_t width, height;
    } cases[] = {
        {{S("")}, 200, 142},
        {{S("landscape=0"), S(""), N(0), N(200)}, 200, 283},
        {{S(""), S(""), N(0), N(5000)}, 3200, 2263},
        {{S(""), S(""), N(0), N(100)}, 200, 142},
        {{S(""), S(""), N(0), S("640")}, 640, 453},
    };
    for (const Case& c : cases) {
        const DawResult r = png(c.args);
        const std::vector<double> n = list_of(r);
        ASSERT_EQ(n.size(), 7u) << values_text(r);
        EXPECT_EQ(n[3], c.width);
        EXPECT_EQ(n[4], c.height);
        const PngHeader h = png_header(path_of(r));
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.depth, 8);
        EXPECT_EQ(h.colour, 6);  // RGBA
    }
    EXPECT_EQ(state->status, "");
}

TEST_F(SheetPng, PagePastTheLastDrawsTheLastIntoItsOwnPrivateFile) {
    melody(40);
    // Index 99 is cut to the last page, 1, for the drawing and the file name, while the cache key
    // checked below keeps the 99 that was asked for.
    const DawResult r = png({S(""), S(""), N(99)});
    ASSERT_EQ(list_of(r).size(), 7u) << values_text(r);
    EXPECT_EQ(list_of(r)[0], 2) << "the project should engrave as two pages";
    EXPECT_EQ(list_of(r)[1], 40);
    EXPECT_EQ(list_of(r)[2], 1);
    const fs::path file = path_of(r);
    EXPECT_EQ(file.filename().string(), fmt::format("kwb_sheet_{}_p1.png", ::getpid()));
    const fs::path folder = file.parent_path();
    EXPECT_EQ(folder.parent_path(), dir_ / "tmp");
    EXPECT_TRUE(folder.filename().string().starts_with("kwb_sheet_"));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(state->sheet_png_cache.back().first,
              fmt::format("{}|||99|200", state->revision + engine_of(*state).change_counter));
    // Page 0 of the same score goes to its own file in the same folder.
    EXPECT_EQ(path_of(png({S(""), S(""), N(0)})),
              (folder / fmt::format("kwb_sheet_{}_p0.png", ::getpid())).string());
}

TEST_F(SheetPng, ARepeatWritesNothingAndAnEditDrawsAnew) {
    melody(2);
    const DawResult first = png({S(""), S(""), N(0), N(300)});
    ASSERT_EQ(list_of(first).size(), 7u) << values_text(first);
    const std::string file = path_of(first);
    // Removing the file exposes a redraw: a hit returns the stored list without looking at the
    // disk, so the file must stay missing.
    fs::remove(file);
    EXPECT_EQ(values_text(png({S(""), S(""), N(0), N(300)})), values_text(first));
    EXPECT_FALSE(fs::exists(file)) << "a cache hit draws nothing";

    // Adds a note of key 72 at beat 1. The edit raises the revision, which changes the cache key
    // although the arguments of the next request are the same.
    EXPECT_EQ(num_of(call(*state, "daw_sheet_edit", {N(0), N(4), N(72), N(1), N(1)})), 1);
    const DawResult again = png({S(""), S(""), N(0), N(300)});
    // The serial rises by one only, because the hit in between did not count as a drawing.
    EXPECT_EQ(list_of(again)[5], list_of(first)[5] + 1);
    EXPECT_TRUE(fs::exists(file));
    ASSERT_EQ(state->sheet_png_cache.size(), 1u) << "the stale entry names the same file";
    EXPECT_EQ(values_text(DawResult::of(DawValue::list(state->sheet_png_cache[0].second))),
              values_text(again));
}

TEST_F(SheetPng, ADrawnEntryPastEightTrimsTheOldestOnce) {
    // With no tracks each width stores an empty answer and returns before the trimming step, so
    // the cache can grow past its limit of eight.
    for (int w = 200; w < 210; ++w) EXPECT_EQ(values_text(png({S(""), S(""), N(0), N(w)})), "");
    ASSERT_EQ(state->sheet_png_cache.size(), 10u) << "empty answers are kept without trimming";
    melody(2);
    // The drawn page becomes the eleventh entry, and the trim removes a single one from the front,
    // width 200, instead of cutting down to eight.
    ASSERT_EQ(list_of(png({S("")})).size(), 7u);
    ASSERT_EQ(state->sheet_png_cache.size(), 10u);
    EXPECT_TRUE(state->sheet_png_cache.front().first.ends_with("|201"));
}

TEST_F(SheetPng, NothingToDrawIsAnEmptyListKeptWithoutMessage) {
    state->status = "earlier";
    const std::uint64_t serial = state->png_serial;
    EXPECT_EQ(values_text(png({S("")})), "");
    project().tracks.push_back(track_new("Empty", TrackKind::Instrument, 0, nullptr));
    // Width 400 makes a second key even though the revision was not raised, hence the two entries
    // expected at the end.
    EXPECT_EQ(values_text(png({S(""), S(""), N(0), N(400)})), "");
    EXPECT_EQ(state->status, "earlier");
    EXPECT_EQ(state->png_serial, serial);
    EXPECT_EQ(state->sheet_png_cache.size(), 2u);
}

TEST_F(SheetPng, UnusableTemporaryFolderIsReportedInTheStatus) {
    melody(2);
    // Nothing can be created beneath /dev/null, so making the folder fails with the system's "Not
    // a directory".
    platform::ScopedEnv bad("TMPDIR", "/dev/null");
    const std::uint64_t serial = state->png_serial;
    EXPECT_EQ(values_text(png({S("")})), "");
    EXPECT_EQ(state->status,
              "Sheet music: /dev/null/kwb_sheet_XXXXXX: Not a directory (os error 20)");
    // The serial is raised before the folder is made, so a failed drawing uses one up. The failure
    // itself is not cached, which lets the next call try again.
    EXPECT_EQ(state->png_serial, serial + 1);
    EXPECT_TRUE(state->sheet_png_cache.empty());
}

TEST_F(SheetPng, FontFileFamilyReplacesTheSheetFamily) {
    melody(2);
    const std::string options = "font=voroduzi;title=Blocks Of Text";
    fs::create_directories(dir_ / "fonts");
    fs::create_directories(dir_ / "none");
    // Copies the bytes at once, since every call here draws page 0 to the same path. Each drawing
    // also drops the older entry for that path, so the last request for the empty folder is a real
    // redraw and not a hit.
    const auto drawn = [&](const std::string& folder) {
        const DawResult r = png({S(options), S(folder), N(0), N(600)});
        return png_file_bytes(path_of(r));
    };
    const std::string plain = drawn(path("none"));
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(sheet_fonts_for(path("none")).aliases.empty());

    ft::write_file(dir_ / "fonts" / "Voroduzi.ttf", block_font("Zunt Test Blocks"));
    // A file that is no font must give no alias, which is why one alias is expected from a folder
    // of two files.
    ft::write_file(dir_ / "fonts" / "Rudadu.otf", "not a font");
    const std::string blocks = drawn(path("fonts"));
    ASSERT_FALSE(blocks.empty());
    EXPECT_NE(blocks, plain) << "the block font should change the drawn pixels";
    const SheetFonts fonts = sheet_fonts_for(path("fonts"));
    ASSERT_EQ(fonts.aliases.size(), 1u);
    EXPECT_EQ(fonts.aliases[0].sheet_family, "KWBVoroduzi");
    EXPECT_EQ(fonts.aliases[0].file_family, "Zunt Test Blocks");

    // Back to a folder without the font: the block face is gone again.
    EXPECT_EQ(drawn(path("none")), plain);
}

// A project document of `parts` synthesiser tracks, each with a half note in each of `bars` bars.
std::string song_document(int bars, int parts) {
    ProjectDoc doc = project_doc_new();
    for (int p = 0; p < parts; ++p) {
        TrackDoc t;
        t.name = fmt::format("Part {}", p + 1);
        t.kind = "instrument";
        t.instrument = "synth";
        t.level = 0.8f;
        ClipDoc c;
        c.len = bars * 4.0;
        for (int b = 0; b < bars; ++b) {
            NoteDoc n;
            n.start = b * 4.0;
            n.len = 2;
            n.key = 60;
            n.vel = 0.8f;
            c.midi_notes.push_back(n);
        }
        t.clips.push_back(std::move(c));
        doc.tracks.push_back(std::move(t));
    }
    return project_doc_to_json(doc, DocForm::Pretty);
}

TEST_F(SheetPng, ANewOrOpenedProjectIsNeverShownAsTheOneBefore) {
    std::ofstream(path("a.json")) << song_document(8, 3);
    std::ofstream(path("b.json")) << song_document(5, 2);
    // The sheet's bars, parts and image serial, and the tracker's channels and length.
    const auto shown = [&] {
        // The arguments are the same for every project, so only the edit count in the key
        // separates them. If it repeated after a load, the previous project's page would come
        // back.
        const std::vector<double> page = list_of(png({S("")}));
        const std::string sheet =
            page.size() == 7 ? fmt::format("{} bars {} parts #{}", page[1], page[2], page[5])
                             : fmt::format("{} values", page.size());
        return fmt::format("{}; tracker {} channels {} beats", sheet,
                           list_of(call(*state, "daw_trk_channels")).size() / 2,
                           num_of(call(*state, "daw_trk_length")));
    };
    const std::uint64_t serial = state->png_serial;
    ASSERT_EQ(num_of(call(*state, "daw_project_load", {S(path("a.json"))})), 1);
    // The last of eight notes starts at beat 28 and lasts 2, so the tracker length is 30, not the
    // clip's 32. The second song ends at 16 + 2 = 18 in the same way.
    EXPECT_EQ(shown(), fmt::format("8 bars 3 parts #{}; tracker 3 channels 30 beats", serial + 1));
    ASSERT_EQ(num_of(call(*state, "daw_project_load", {S(path("b.json"))})), 1);
    EXPECT_EQ(shown(), fmt::format("5 bars 2 parts #{}; tracker 2 channels 18 beats", serial + 2));
    // An empty project draws nothing, so the page list has no values and no serial to show.
    call(*state, "daw_new");
    EXPECT_EQ(shown(), "0 values; tracker 0 channels 0 beats");
}

TEST(SheetFontAliases, EveryOccurrenceReplacedAsXmlText) {
    // The first family holds characters that XML reserves. A raw quote from it would close the
    // font-family attribute early, so the name has to go in escaped, in the attribute and in the
    // text alike.
    const std::vector<SheetFontAlias> aliases = {{"KWBDurovu", "A&B \"Sans\""},
                                                 {"KWBVoroduzi", "Vo"}};
    EXPECT_EQ(sheet_fonts_aliased("<t font-family=\"'KWBDurovu',x\">KWBDurovu KWBVoroduzi</t>",
                                  aliases),
              "<t font-family=\"'A&amp;B &quot;Sans&quot;',x\">A&amp;B &quot;Sans&quot; Vo</t>");
}

}  // namespace
}  // namespace zunt::daw
