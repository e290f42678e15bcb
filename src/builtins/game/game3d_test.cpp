// The game layer's builtins as scripts call them: the bridge, models and voices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "builtins/family_test.hpp"
#include "builtins/graphics/font_record.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/sound/sound_record.hpp"
#include "platform/audio/fake_audio.hpp"
#include "runtime/game3d/state.hpp"
#include "runtime/game3d/testing/ztm1_builder.hpp"
#include "zunt/audio/sources.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/fonts/test_font.hpp"
#include "zunt/image/image_codec.hpp"

namespace zunt {
namespace {

using namespace family_test;
using game3d::game3d_of;
using game3d::testing::cube_group;
using game3d::testing::ztm1_bytes;

// A test's calls share one interpreter, so models, textures and voices pile up from call to call.
// GoogleTest builds a new fixture for each test, so numbering starts again at 0.
class Game3dBuiltins : public TempDirTest {
  protected:
    std::string write(const std::string& name, const std::string& bytes) {
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the path is returned. Binary mode keeps them unchanged on platforms that translate line
        // ends.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    Outcome run(const std::string& body) { return eval_in(st_, body); }
    Interp st_;
};

TEST_F(Game3dBuiltins, UnknownNamesWithTheLayersPrefixesFailHere) {
    // These cover a made-up name, a bare prefix and `tm_loa`, which is one letter short of a real
    // builtin. They must get the layer's own message, not a general one.
    for (const char* name : {"tm_xyz", "coll_nothing", "pfx_", "tm_loa"})
        EXPECT_EQ(run(std::string(name) + "()"),
                  err(fmt::format("unknown game3d builtin '{}'", name)));
}

TEST_F(Game3dBuiltins, ModelsLoadAndAnswerTheirQueries) {
    // "stone wall" stands first and contains "wall", so asking for "wall" shows that an exact name
    // beats an earlier partial match: the answer is 1, not 0. Asking for "stone" still finds group
    // 0 by part of its name.
    auto two = cube_group("stone wall");
    const std::string m = write("m.ztm", ztm1_bytes({two, cube_group("wall")}));
    // A mesh without groups is still a model: it loads as number 1 and answers 0 groups.
    write("empty.ztm", ztm1_bytes({}));
    ::testing::internal::CaptureStderr();
    // The order matters, because the rows run on one interpreter: the first two need an empty
    // model list and the later ones need both loads. The row with "0" and -4 shows that numeric
    // text is converted and that a negative group number reads as group 0.
    const struct {
        std::string body;
        Outcome want;
    } cases[] = {
        {"tm_groups()", ok("0")},
        {"tm_group(0, \"wall\")", ok("-1")},
        {"tm_load(\"" + m + "\")", ok("0")},
        {"tm_load(\"" + path("empty.ztm") + "\")", ok("1")},
        {"tm_groups()", ok("2")},
        {"tm_groups(1)", ok("0")},
        {"tm_groups(7)", ok("0")},
        {"tm_group(0, \"wall\")", ok("1")},
        {"tm_group(0, \"stone\")", ok("0")},
        {"tm_group(1, \"wall\")", ok("-1")},
        {"tm_group(9, \"wall\")", ok("-1")},
        {"tm_group_name(0, 1)", ok("wall")},
        {"tm_group_name(0, 2)", ok("")},
        {"tm_group_name(\"0\", -4)", ok("stone wall")},
        {"tm_group_tris(0, 1)", ok("12")},
        {"tm_group_tris(3, 0)", ok("0")},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Game3dBuiltins, FailedLoadsSayOneLineAndAddNothing) {
    std::string cut = ztm1_bytes({cube_group("wall")});
    // One missing byte at the end is enough for the load to be refused as truncated.
    cut.resize(cut.size() - 1);
    write("cut.ztm", cut);
    write("bad.ztm", "ZTM0\0\0\0\0");
    const struct {
        std::string file;
        std::string line;
    } cases[] = {
        {path("missing.ztm"),
         "tm_load: " + path("missing.ztm") + ": No such file or directory (os error 2)\n"},
        {path("cut.ztm"), "tm_load: truncated\n"},
        {path("bad.ztm"), "tm_load: " + path("bad.ztm") + ": not an ZTM1 mesh\n"},
    };
    // Standard error is captured afresh for each file, so every message is matched to its own
    // load. The script sees -1 rather than an error.
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run("tm_load(\"" + c.file + "\")"), ok("-1"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }
    EXPECT_TRUE(game3d_of(st_).models.empty());
}

TEST_F(Game3dBuiltins, VoiceChangesTheFirstPlayingVoiceWithTheId) {
    EXPECT_EQ(run("tm_voice(1, 0.5, 2)"), ok("()"));  // no engine: nothing to change
    platform::FakeAudio fake;
    // The fake device offers one format, two channels of F32 at 48000. The sample added below has
    // the same rate.
    fake.ranges = std::vector<platform::ConfigRange>{{2, platform::SampleFormat::F32, 48000, 48000}};
    open_sound_output(st_, fake);
    // The engine exists only once the output is open, so this dereference has to follow
    // open_sound_output.
    auto& se = *sound_engine(st_);
    audio::audio_engine_add_sample(se, std::vector<float>(4800, 0.1f), 48000);
    // Sample numbers start at 0 but voice ids start at 1, so ids 1 and 2 are entries 0 and 1 of
    // the voice list. The asserts stop the test here if the ids differ, as the checks below rely
    // on them.
    ASSERT_EQ(run("audio_sample_play(0)"), ok("1"));
    ASSERT_EQ(run("audio_sample_play(0)"), ok("2"));
    // Id 2 must change. For id 1, a gain of -1 and a rate of 0 must both be ignored, and id 77
    // matches no voice.
    const Case cases[] = {
        {"tm_voice(2, 0.25, 1.5)", ok("()")},
        {"tm_voice(1, -1, 0)", ok("()")},
        {"tm_voice(77, 0, 9)", ok("()")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    se.with([](audio::AudioEngine& e) {
        // A failed assert returns from this lambda alone, which is enough to keep the indexing
        // below within bounds.
        ASSERT_EQ(e.voices.size(), 2u);
        EXPECT_EQ(e.voices[1].gain, 0.25f);
        EXPECT_EQ(e.voices[1].rate, 1.5f);
        EXPECT_EQ(e.voices[0].gain, 1.0f);
        EXPECT_EQ(e.voices[0].rate, 1.0f);
    });
}

TEST_F(Game3dBuiltins, TexturesLoadByContentAndCount) {
    image::Image red{300, 200, std::vector<std::uint8_t>(300 * 200 * 4, 0)};
    // Pixels are four bytes, red first and alpha last. Setting bytes 0 and 3 of each gives opaque
    // red, which comes back as the texel 0xffff0000 at the end of the test.
    for (std::size_t i = 0; i < red.pixels.size(); i += 4) red.pixels[i] = 255, red.pixels[i + 3] = 255;
    ASSERT_TRUE(image::image_encode(red, path("red.png")));
    // The suffix test is case-sensitive, so `.SVG` does not reach the SVG reader and the copy is
    // decoded as the PNG it is. The `.dat` copy shows that a picture needs no known suffix.
    std::filesystem::copy_file(path("red.png"), path("red.SVG"));
    std::filesystem::copy_file(path("red.png"), path("red.dat"));
    write("pic.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    write("nosize.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    write("junk.png", "not a picture");
    ::testing::internal::CaptureStderr();
    // Loading red.png twice gives 0 and 1, so textures are not shared by path. The failed loads
    // and glyphs take no number, which is why the final count is 5.
    const struct {
        std::string body;
        Outcome want;
    } cases[] = {
        {"tm_tex_count()", ok("0")},
        {"tm_tex_load(\"" + path("red.png") + "\", 100)", ok("0")},
        {"tm_tex_load(\"" + path("red.png") + "\", 100)", ok("1")},
        {"tm_tex_load(\"" + path("red.SVG") + "\", 3)", ok("2")},  // a PNG by its bytes
        {"tm_tex_load(\"" + path("red.dat") + "\")", ok("3")},
        {"tm_tex_load(\"" + path("pic.svg") + "\", 16)", ok("4")},
        {"tm_tex_load(\"" + path("nosize.svg") + "\")", ok("-1")},
        {"tm_tex_load(\"" + path("junk.png") + "\")", ok("-1")},
        {"tm_tex_load(\"" + path("none.png") + "\")", ok("-1")},
        {"tm_glyph(0, \"A\")", ok("[-1, 0]")},
        {"tm_glyph(-1, \"A\")", ok("[-1, 0]")},
        {"tm_tex_count()", ok("5")},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    // The three failed loads print one line each, in call order. The glyph failures print nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tm_tex_load: " + path("nosize.svg") + ": document has no size\n"
              "tm_tex_load: " + path("junk.png") + ": The image format could not be determined\n"
              "tm_tex_load: " + path("none.png") + ": No such file or directory (os error 2)\n");
    const auto& tex = game3d_of(st_).textures;
    // Sides are rounded up to a power of two and kept within limits: 100 becomes 128, 3 is raised
    // to 8, no argument means 256, and 16 stays as it is.
    EXPECT_EQ(tex[0]->width, 128u);
    EXPECT_NE(tex[0], tex[1]);
    EXPECT_EQ(tex[2]->width, 8u);
    EXPECT_EQ(tex[3]->width, 256u);
    EXPECT_EQ(tex[4]->width, 16u);
    EXPECT_EQ(tex[0]->texels[0], 0xffff0000u);
}

TEST_F(Game3dBuiltins, GlyphsBecomeTexturesOfTheirSide) {
    const auto bytes = read_whole_file(fonts::test::kDejaVuSans);
    ASSERT_TRUE(bytes.has_value());
    auto font = fonts::vfont_from_bytes(*bytes, "DejaVuSans");
    ASSERT_TRUE(font.has_value());
    // The font goes straight into the interpreter's list as font 0, so no font builtin is
    // involved.
    fonts_of(st_).push_back(std::move(*font));
    // Only the first character of "Ab" is used. The side of 10 is below the glyph minimum and
    // becomes 16.
    const Outcome a = run("tm_glyph(0, \"Ab\", 10)");
    ASSERT_FALSE(a.error);
    EXPECT_TRUE(a.text.starts_with("[0, 0.")) << a.text;
    EXPECT_EQ(run("tm_glyph(0, \"\")"), ok("[-1, 0]"));  // a space has no area
    EXPECT_EQ(run("tm_glyph(1, \"A\")"), ok("[-1, 0]"));
    // The letter takes two bytes in UTF-8, so it must be decoded, not read as a byte. Its number
    // is 1 because the two failures above added nothing. The extent is left unchecked, and 5000 is
    // cut to 2048.
    EXPECT_EQ(run("tm_glyph(0, \"Ж\", 5000)").text.substr(0, 4), "[1, ");
    const auto& tex = game3d_of(st_).textures;
    ASSERT_EQ(tex.size(), 2u);
    EXPECT_EQ(tex[0]->width, 16u);
    EXPECT_EQ(tex[1]->width, 2048u);
}

TEST_F(Game3dBuiltins, RipplesHoleAndFieldOfView) {
    // Thirteen calls overfill a list that holds twelve. The last call passes 0 where the others
    // pass 2, so its values land on their limits.
    for (int i = 0; i < 13; ++i)
        ASSERT_EQ(run(fmt::format("tm_ripple({}, 0, 9, 0, 0, {})", i, i == 12 ? 0 : 2)), ok("()"));
    // The reference stays good across the calls below because they change the same state object in
    // place.
    const auto& s = game3d_of(st_);
    ASSERT_EQ(s.ripples.size(), 12u);
    EXPECT_EQ(s.ripples.front().x, 1.0f);  // the first one was dropped
    // Values outside their range are moved to a limit, not refused: the last call's 9 and zeros
    // come out as 3, 1, 0.5 and 0.05.
    EXPECT_EQ(s.ripples.back().life, 0.05f);
    EXPECT_EQ(s.ripples.back().amplitude, 3.0f);
    EXPECT_EQ(s.ripples.back().speed, 1.0f);
    EXPECT_EQ(s.ripples.back().wavelength, 0.5f);
    EXPECT_FALSE(s.ripple_animation);
    // Without an argument the switch turns on, while 0.5 turns it off again.
    EXPECT_EQ(run("tm_ripple_use()"), ok("()"));
    EXPECT_TRUE(s.ripple_animation);
    EXPECT_EQ(run("tm_ripple_use(0.5)"), ok("()"));
    EXPECT_FALSE(s.ripple_animation);
    EXPECT_EQ(run("tm_ripple_clear()"), ok("()"));
    EXPECT_TRUE(s.ripples.empty());
    EXPECT_EQ(run("tm_hole(1, \"2\", 3, 4)"), ok("()"));
    EXPECT_EQ(s.hole, (std::array<float, 4>{1, 2, 3, 4}));
    auto& g = gfx_of(st_);
    // With 90 degrees the focal length is half the width, as the tangent of 45 degrees is 1: 800 /
    // 2 = 400. The width given as 1600 yields 800, and a call without an angle falls back to the
    // height, 600.
    g.width = 800, g.height = 600;
    EXPECT_EQ(run("tm_fov(90)"), ok("()"));
    EXPECT_EQ(g.proj_focal, 400.0f);
    EXPECT_EQ(run("tm_fov(90, 1600)"), ok("()"));
    EXPECT_EQ(g.proj_focal, 800.0f);
    EXPECT_EQ(run("tm_fov()"), ok("()"));
    EXPECT_EQ(g.proj_focal, 600.0f);
}

TEST_F(Game3dBuiltins, DrawingWithBadIndicesDrawsNothing) {
    write("cube.ztm", ztm1_bytes({cube_group("wall")}));
    ASSERT_EQ(run("tm_load(\"" + path("cube.ztm") + "\")"), ok("0"));
    auto& g = gfx_of(st_);
    g.width = 64, g.height = 48;
    // The buffer must hold width x height pixels. Starting from all zeros lets the checks below
    // spot any painted pixel.
    g.framebuffer.assign(64 * 48, 0);
    // tm_draw answers how many triangles it queued. A model, group or texture that does not exist
    // gives 0, while -1 as group and texture draws the whole cube, 12.
    const Case cases[] = {
        {"tm_draw(-1)", ok("0")},
        {"tm_draw(1)", ok("0")},
        {"tm_draw(0, -1, 0, 0, 0, 6)", ok("0")},  // no texture 0 yet
        {"tm_draw(0, 5, -1, 0, 0, 6)", ok("0")},
        {"tm_draw(0, -1, -1, 0, 0, 6)", ok("12")},
        {"tm_draw(0, 0, \"x\", 0, 0, 6, 1, 0, 16777215, 1, 0, 0, 1, 1, 0, 0, 1)", ok("2")},
        {"tm_quad(3)", ok("()")},
        {"tm_billboard(3)", ok("()")},
        {"tm_sprite(3, 32, 24)", ok("()")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    // The two successful tm_draw rows account for these: 12 + 2 = 14. The three rows with texture
    // 3 add nothing.
    EXPECT_EQ(g.draw_list.cmds.size(), 14u);
    // Drawing the cube queues commands and paints nothing yet, so the buffer is still blank.
    EXPECT_EQ(g.framebuffer, std::vector<std::uint32_t>(64 * 48, 0));
    // The glow and the soft disc draw.
    EXPECT_EQ(run("tm_quad(-2, 0, 0, 6)"), ok("()"));
    EXPECT_EQ(run("tm_billboard(-1, 0, 0, 6)"), ok("()"));
    // The quad and the billboard add four commands between them, 14 + 4 = 18.
    EXPECT_EQ(g.draw_list.cmds.size(), 18u);
    EXPECT_EQ(run("tm_sprite(-1, 32, 24)"), ok("()"));
    // A sprite goes into the framebuffer during the call and does not wait in the draw list.
    EXPECT_NE(g.framebuffer, std::vector<std::uint32_t>(64 * 48, 0));
}

}  // namespace
}  // namespace zunt
