// Body sound files: what the export writes (read back by soxi and python3-soundfile, the chunks by
// Python's zlib and json), the chunk walk, and imports that restore, estimate or fail without
// touching the body.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "le_bytes.hpp"
#include "sound_fixture.hpp"
#include "zunt/body/wavio.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::body {
namespace {

using testing::have_command;
using testing::run;

// The import takes its decoder as an argument; this wraps the music library's decoder in the
// result type it expects.
Result<DecodedSound> decode(std::span<const std::uint8_t> bytes) {
    ZUNT_TRY(d, music::decode_audio_bytes(bytes));
    return DecodedSound{std::move(d.stereo), d.sample_rate};
}

// A file that can't be read gives no bytes, and the chunk walk on them then fails in the test that
// asked.
Bytes file_bytes(const std::string& path) {
    auto r = read_whole_file(path);
    return r ? Bytes(r->begin(), r->end()) : Bytes{};
}

// A body with one second of a 1 kHz tone at 8 kHz (left at 0.5, right at 0.25) and one source.
BodyState recorded_body() {
    BodyState st;
    BodyRecording rec;
    rec.sample_rate = 8000;
    for (int i = 0; i < 8000; ++i) {
        // Eight samples make one cycle, so sample 2 falls on the crest and the peaks are 0.5 and
        // 0.25, up to float rounding. The 2:1 ratio lets the tests see that both channels get the
        // same scale.
        const float s = static_cast<float>(std::sin(2 * 3.141592653589793 * 1000 * i / 8000.0));
        rec.left.push_back(0.5f * s);
        rec.right.push_back(0.25f * s);
    }
    st.recording = rec;
    body_sources_add(st, 0.1f, 1.2f, -0.05f, 1, 330);
    return st;
}

// Four vertices and three triangles. The largest extent, 1.5 along z, sets the rounding tolerance
// in the restore test.
BodyMesh small_mesh() {
    BodyMesh m;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.5f};
    m.indices = {0, 1, 2, 0, 2, 3, 1, 3, 2};
    return m;
}

class BodyWavTest : public TempDirTest {
  protected:
    // A python3 with soundfile (Debian's, whatever python3 comes first on the PATH).
    static std::string python() {
        // The import itself is run, since an interpreter may be there without the module. An empty
        // answer means that the callers leave out their Python checks.
        if (run("/usr/bin/python3 -c 'import soundfile' > /dev/null 2>&1") == 0) return "/usr/bin/python3";
        if (run("python3 -c 'import soundfile' > /dev/null 2>&1") == 0) return "python3";
        return "";
    }
    // soxi's answer for one option (-c channels, -r rate, -s samples, -b bits), or -1.
    static long soxi(const std::string& option, const std::string& path) {
        // Errors go to /dev/null, and an answer that isn't a number, as when soxi is missing or
        // rejects the file, becomes -1.
        const std::string cmd = fmt::format("soxi {} '{}' 2>/dev/null", option, path);
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        long v = -1;
        if (std::fscanf(p, "%ld", &v) != 1) v = -1;
        pclose(p);
        return v;
    }
};

TEST_F(BodyWavTest, DefaultExportRepeatsFourTimesWithGaps) {
    const BodyState st = recorded_body();
    const std::string path = this->path("b.wav");
    auto r = body_wav_export(st, path);
    ASSERT_TRUE(r) << r.error();
    const Bytes file = file_bytes(path);
    EXPECT_EQ(*r, fmt::format("5.00 s, {} KB → {}", file.size() / 1024, path));
    auto chunks = riff_chunks(file);
    ASSERT_TRUE(chunks);
    ASSERT_EQ(chunks->size(), 3u);  // fmt, data, ZBDY: no mesh, no ZBMS
    const auto& data = (*chunks)[1].data;
    // Four repetitions of 1 s plus a 0.25 s gap are 5 s, at 8000 frames a second and 4 bytes a
    // frame.
    ASSERT_EQ(data.size(), 5u * 8000 * 4);
    int peak = 0;
    // Two bytes are joined low byte first, and the cast to 16 bits brings the sign back before the
    // absolute value is taken.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(data[i] | data[i + 1] << 8))));
    EXPECT_EQ(peak, 29490);  // round(0.9 × 32767)
    // The gap after each repetition is silent: the last 0.25 s of every 1.25 s.
    for (std::size_t frame = 8000; frame < 10000; ++frame)
        EXPECT_EQ(get_u32(data, frame * 4), 0u) << frame;
    EXPECT_EQ(st.recording->left.size(), 8000u);  // the body is only read

    if (have_command("soxi")) {
        EXPECT_EQ(soxi("-c", path), 2);
        EXPECT_EQ(soxi("-r", path), 8000);
        EXPECT_EQ(soxi("-s", path), 40000);
        EXPECT_EQ(soxi("-b", path), 16);
    }
    const std::string py = python();
    // The skip ends the test here, after the checks that need no Python have run.
    if (py.empty()) GTEST_SKIP() << "no python3-soundfile";
    // The script is passed to the shell in double quotes, so its own strings use single quotes.
    // The right channel's 14745 is half of 29490, as in the recording.
    const std::string script = fmt::format(
        "import soundfile, json, struct\n"
        "d, sr = soundfile.read('{0}', dtype='int16')\n"
        "assert d.shape == (40000, 2) and sr == 8000, (d.shape, sr)\n"
        "assert abs(d).max() == 29490 and abs(d[:, 1]).max() == 14745, abs(d).max()\n"
        "assert soundfile.info('{0}').subtype == 'PCM_16'\n"
        "b = open('{0}', 'rb').read()\n"
        "at = b.index(b'ZBDY')\n"
        "n = struct.unpack('<I', b[at + 4:at + 8])[0]\n"
        "doc = json.loads(b[at + 8:at + 8 + n])\n"
        "assert doc['sources'][0]['waveform'] == 'sine_burst', doc\n",
        path);
    // A failed assert makes Python exit with a non-zero status.
    EXPECT_EQ(run(py + " -c \"" + script + "\""), 0);
}

TEST_F(BodyWavTest, SampleFormats) {
    // The align column is bytes per stereo frame, 2 channels times the sample width. The last row
    // asks for 20 bits and expects plain 16-bit PCM.
    const struct {
        double bits;
        std::uint16_t format, align, depth;
        bool fact;
        const char* subtype;
    } cases[] = {
        {24, 1, 6, 24, false, "PCM_24"},
        {32, 3, 8, 32, true, "FLOAT"},
        {20, 1, 4, 16, false, "PCM_16"},
    };
    const std::string py = python();
    for (const auto& c : cases) {
        BodyState st = recorded_body();
        body_params_set(st.recipe.params, "wav_bits", c.bits);
        // One repetition without a gap leaves the 8000 recorded frames, which the frame counts
        // below rely on.
        body_params_set(st.recipe.params, "wav_repeat", 1);
        body_params_set(st.recipe.params, "wav_gap", 0);
        const std::string path = this->path(fmt::format("b{}.wav", c.bits));
        ASSERT_TRUE(body_wav_export(st, path));
        const Bytes file = file_bytes(path);
        auto chunks = riff_chunks(file);
        ASSERT_TRUE(chunks);
        const auto& fmt_data = (*chunks)[0].data;
        // In the fmt chunk the format code is at byte 0, the byte rate at 8, the frame size at 12
        // and the depth at 14.
        EXPECT_EQ(fmt_data[0] | fmt_data[1] << 8, c.format) << c.bits;
        EXPECT_EQ(fmt_data[12] | fmt_data[13] << 8, c.align) << c.bits;
        EXPECT_EQ(fmt_data[14] | fmt_data[15] << 8, c.depth) << c.bits;
        EXPECT_EQ(get_u32(fmt_data, 8), 8000u * c.align);
        // Float files carry a fact chunk with the frame count between fmt and data, which moves
        // data to third place.
        EXPECT_EQ(std::string((*chunks)[1].id.data(), 4), c.fact ? "fact" : "data");
        if (c.fact) {
            EXPECT_EQ(get_u32((*chunks)[1].data, 0), 8000u);
        }
        if (have_command("soxi")) {
            EXPECT_EQ(soxi("-b", path), c.depth) << c.bits;
            EXPECT_EQ(soxi("-s", path), 8000) << c.bits;
        }
        // Goes on to the next format instead of skipping the test, so that the header checks run
        // for all three without Python.
        if (py.empty()) continue;
        const std::string script = fmt::format(
            "import soundfile\n"
            "d, sr = soundfile.read('{}')\n"
            "i = soundfile.info('{}')\n"
            "assert d.shape == (8000, 2) and sr == 8000 and i.subtype == '{}', (d.shape, i.subtype)\n"
            "assert abs(abs(d).max() - 0.9) < 2e-4, abs(d).max()\n",
            path, path, c.subtype);
        EXPECT_EQ(run(py + " -c \"" + script + "\""), 0) << c.bits;
    }
}

// With a peak of 0 the scale comes from the floor in the export, a huge but finite number, and
// zero samples times it are still zero.
TEST_F(BodyWavTest, SilenceStaysSilence) {
    BodyState st = recorded_body();
    std::fill(st.recording->left.begin(), st.recording->left.end(), 0.0f);
    std::fill(st.recording->right.begin(), st.recording->right.end(), 0.0f);
    st.recording->left[5] = NAN;  // skipped by the peak, written as 0
    const std::string path = this->path("s.wav");
    ASSERT_TRUE(body_wav_export(st, path));
    const Bytes file = file_bytes(path);
    // The list of chunks is a temporary, but the span taken from it points into file, which is
    // still alive in the loop.
    const auto data = (*riff_chunks(file))[1].data;
    for (std::uint8_t b : data) ASSERT_EQ(b, 0);
}

TEST_F(BodyWavTest, OddRecipeIsPaddedAndTheMeshFollows) {
    BodyState st = recorded_body();
    st.mesh = small_mesh();
    const std::string path = this->path("m.wav");
    // Make the recipe text odd in length.
    for (int tries = 0; tries < 2; ++tries) {
        ASSERT_TRUE(body_wav_export(st, path));
        const Bytes file = file_bytes(path);
        const auto chunks = *riff_chunks(file);
        ASSERT_EQ(chunks.size(), 4u);
        // With an even recipe no pad byte is written and there is nothing to test. One more letter
        // in the source's name makes the JSON one byte longer, so the second pass gets an odd
        // length.
        if (chunks[2].data.size() % 2 == 0) {
            st.recipe.sources[0].name += "x";
            continue;
        }
        EXPECT_EQ(std::string(chunks[2].id.data(), 4), "ZBDY");
        EXPECT_EQ(std::string(chunks[3].id.data(), 4), "ZBMS");
        // Chunks are views into file, so the pointer difference is an offset, here that of the
        // byte right after the recipe text.
        const std::size_t pad = static_cast<std::size_t>(chunks[2].data.data() - file.data()) +
                                chunks[2].data.size();
        EXPECT_EQ(file[pad], 0);
        // The RIFF size leaves out the first eight bytes, its own id and length, but counts pad
        // bytes.
        EXPECT_EQ(get_u32(file, 4), file.size() - 8);
        const std::string py = python();
        if (py.empty()) GTEST_SKIP() << "no python3-soundfile";
        // Reads the file independently of riff_chunks: the zlib stream starts 36 bytes into the
        // mesh data, and ZBMS has to begin right after the recipe's pad byte.
        const std::string script = fmt::format(
            "import zlib, struct, json\n"
            "b = open('{}', 'rb').read()\n"
            "at = b.index(b'ZBMS')\n"
            "n = struct.unpack('<I', b[at + 4:at + 8])[0]\n"
            "c = b[at + 8:at + 8 + n]\n"
            "assert struct.unpack('<III', c[:12]) == (1, 4, 3)\n"
            "p = zlib.decompress(c[36:])\n"
            "assert p[-9:] == bytes([0, 2, 2, 3, 4, 2, 3, 4, 1]), list(p)\n"
            "at = b.index(b'ZBDY')\n"
            "n = struct.unpack('<I', b[at + 4:at + 8])[0]\n"
            "assert n % 2 == 1 and b[at + 8 + n] == 0 and b[at + 9 + n:at + 13 + n] == b'ZBMS'\n"
            "json.loads(b[at + 8:at + 8 + n])\n",
            path);
        EXPECT_EQ(run(py + " -c \"" + script + "\""), 0);
        return;
    }
    FAIL() << "recipe text stayed even";
}

TEST(BodyWav, ChunkWalk) {
    Bytes file;
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    for (char ch : std::string_view("RIFF\0\0\0\0WAVE", 12)) file.push_back(static_cast<std::uint8_t>(ch));
    EXPECT_TRUE(riff_chunks(file)->empty());  // 12 to 19 bytes: no chunks
    riff_push_chunk(file, {'a', 'b', 'c', 'd'}, Bytes{1, 2, 3});
    riff_push_chunk(file, {'e', 'f', 'g', 'h'}, Bytes{4, 5, 6, 7, 8, 9});
    auto whole = riff_chunks(file);
    ASSERT_TRUE(whole);
    // The second chunk is found if the walk steps over the pad byte: 3 bytes of data fill offsets
    // 20 to 22, and the next chunk starts at 24.
    ASSERT_EQ(whole->size(), 2u);
    EXPECT_EQ((*whole)[1].data.size(), 6u);
    file.resize(file.size() - 2);  // the second chunk now runs past the end
    auto cut = riff_chunks(file);
    ASSERT_EQ(cut->size(), 2u);
    EXPECT_EQ((*cut)[1].data.size(), 4u);
    Bytes huge(file.begin(), file.begin() + 12);
    riff_push_chunk(huge, {'x', 'x', 'x', 'x'}, Bytes{1});
    // Bytes 12 to 15 hold the chunk's id and 16 to 19 its length.
    huge[16] = huge[17] = huge[18] = huge[19] = 0xff;  // a length of 4 GiB - 1
    ASSERT_EQ(riff_chunks(huge)->size(), 1u);
    using namespace std::literals;
    // An empty file, one cut off after the first id, a wrong form type and a wrong outer id. The
    // sv suffix keeps the zero bytes in the text.
    for (std::string_view text : {""sv, "RIFF"sv, "RIFF\4\0\0\0WAVX"sv, "RIFX\4\0\0\0WAVE"sv}) {
        const Bytes b(text.begin(), text.end());
        auto r = riff_chunks(b);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "not a RIFF/WAVE file");
    }
}

TEST_F(BodyWavTest, ExportThenImportRestoresRecipeAndMesh) {
    BodyState st = recorded_body();
    st.mesh = small_mesh();
    body_params_set(st.recipe.params, "tension", 3.25);
    const std::string path = this->path("r.wav");
    ASSERT_TRUE(body_wav_export(st, path));

    BodyState back;
    // Leftovers of an earlier body, put there to see the import clear them.
    back.notes = {"old"};
    back.creases.push_back({});
    back.rest.emplace();
    auto r = body_wav_import(back, path, false, decode);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "exact recipe, 1 sources, 5.00 s");
    EXPECT_EQ(back.recipe, st.recipe);
    ASSERT_TRUE(back.mesh);
    EXPECT_EQ(back.mesh->indices, st.mesh->indices);
    // The tolerance is half a step of 16-bit rounding over the extent of 1.5: 1.5/65535/2, about
    // 1.1e-5.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(back.mesh->positions[i], st.mesh->positions[i], 1.5f / 131070);
    // Normals and planar texture coordinates come back worked out from the positions: unit
    // normals, u following x and v following y over 0..1.
    ASSERT_EQ(back.mesh->normals.size(), 12u);
    for (std::size_t v = 0; v < 4; ++v) {
        const float* n = &back.mesh->normals[3 * v];
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f) << v;
    }
    ASSERT_EQ(back.mesh->uvs.size(), 8u);
    // Vertex 3 differs from vertex 0 in z alone, so both map to (0, 0).
    const float uv[] = {0, 0, 1, 0, 0, 1, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(back.mesh->uvs[i], uv[i], 1e-4f) << i;
    EXPECT_TRUE(back.mesh_from_file);
    EXPECT_EQ(back.notes, (std::vector<std::string>{"parameters read from the file's ZBDY chunk",
                                                    "mesh restored from the ZBMS chunk"}));
    EXPECT_TRUE(back.creases.empty());
    EXPECT_FALSE(back.rest);
    ASSERT_TRUE(back.recording);
    EXPECT_EQ(back.recording->sample_rate, 8000u);
    // The recording that comes back is the exported sound with its four repetitions and gaps,
    // 40000 frames and not the original 8000.
    EXPECT_EQ(back.recording->left.size(), 40000u);

    // Asking for an estimate drops the stored mesh and replaces the notes.
    auto e = body_wav_import(back, path, true, decode);
    ASSERT_TRUE(e) << e.error();
    EXPECT_TRUE(e->starts_with("estimated from audio, ")) << *e;
    EXPECT_TRUE(e->ends_with(" sources, 5.00 s")) << *e;
    EXPECT_FALSE(back.mesh);
    EXPECT_FALSE(back.mesh_from_file);
    EXPECT_TRUE(back.notes.back().starts_with("centroid ")) << back.notes.back();
}

// An empty mesh differs from no mesh: its chunk is still written, and the import gives back a mesh
// without vertices. Normals and texture coordinates are then worked out from nothing.
TEST_F(BodyWavTest, ExportWithoutVerticesReadsBack) {
    BodyState st = recorded_body();
    st.mesh = BodyMesh{};
    const std::string path = this->path("out/e.wav");  // the missing folder is made
    ASSERT_TRUE(body_wav_export(st, path));
    BodyState back;
    auto r = body_wav_import(back, path, false, decode);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(back.mesh);
    EXPECT_TRUE(back.mesh->positions.empty());
}

TEST_F(BodyWavTest, FailedImportsChangeNothing) {
    BodyState base = recorded_body();
    base.mesh = small_mesh();
    const std::string good = this->path("g.wav");
    ASSERT_TRUE(body_wav_export(base, good));
    const Bytes file = file_bytes(good);

    // A damaged mesh chunk, a recipe that is not JSON, one without "params", 63 frames.
    auto write = [&](const std::string& name, const Bytes& bytes) {
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before the path is used.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    };
    Bytes damaged = file;
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    // Skips the chunk's id and length (8 bytes) and the 36 bytes ahead of the zlib stream, to
    // reach the stream's first byte.
    const std::size_t stream = text.find("ZBMS") + 8 + 36;
    ASSERT_LT(stream, damaged.size());
    damaged.at(stream) = 0x79;  // a zlib header of an unknown method
    // This sound is written without a recipe, so its import has to estimate, and 63 frames are too
    // few for that.
    const std::vector<float> short_sound(63, 0.1f);
    auto with_recipe = [&](std::string_view text) {
        std::vector<ChunkOut> chunks{{{'Z', 'B', 'D', 'Y'}, Bytes(text.begin(), text.end())}};
        return wav_encode_stereo(8000, std::vector<float>(100, 0.1f), std::vector<float>(100, 0.1f),
                                 16, chunks);
    };
    // Errors are compared by their beginning, since the rest can come from a library or the
    // system. The header-only WAVE file gets the decoder's own message, while the text file, which
    // isn't RIFF at all, gets the general one.
    const struct {
        std::string path;
        std::string error_start;
    } cases[] = {
        {path("none.wav"), path("none.wav") + ": No such file or directory"},
        {dir_.string(), dir_.string() + ": Is a directory"},
        {"/dev/zero", "/dev/zero: "},
        {write("t.wav", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}), "not a RIFF/WAVE file"},
        {write("w.wav", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), "probe failed"},
        {write("d.wav", damaged), "mesh inflate: "},
        {write("j.wav", with_recipe("{nope")), "ZBDY: "},
        {write("p.wav", with_recipe("{}")), "missing params"},
        {write("s.wav", wav_encode_stereo(8000, short_sound, short_sound, 16, {})),
         "audio is too short to analyse"},
    };
    for (const auto& c : cases) {
        // Every case starts from a fresh body with notes, a mesh and a rest state, all of which
        // have to survive the failure.
        BodyState st = recorded_body();
        st.notes = {"kept"};
        st.mesh = small_mesh();
        st.rest.emplace();
        auto r = body_wav_import(st, c.path, false, decode);
        ASSERT_FALSE(r) << c.path;
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
        EXPECT_EQ(st.notes, std::vector<std::string>{"kept"});
        EXPECT_EQ(st.recording->left.size(), 8000u);
        EXPECT_TRUE(st.mesh && st.rest);
        EXPECT_EQ(st.recipe.sources.size(), 1u);
    }
}

TEST(BodyWav, ExportWithoutRecording) {
    BodyState st;
    // The missing recording is reported before the path is touched.
    auto r = body_wav_export(st, "/dev/null/x.wav");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "run the simulation to completion first");
    st.recording = BodyRecording{{0.1f}, {0.1f}, 8000};
    // /dev/null is not a directory, so writing below it fails for any user, root included, and the
    // error names the path.
    auto w = body_wav_export(st, "/dev/null/x.wav");
    ASSERT_FALSE(w);
    EXPECT_TRUE(w.error().starts_with("/dev/null/x.wav: ")) << w.error();
}

}  // namespace
}  // namespace zunt::body
