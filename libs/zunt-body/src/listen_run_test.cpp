#include "zunt/body/listen_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "zunt/body/wavio.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::body {
namespace {

// A closed box 0.3 m wide, 0.5 m tall and 0.2 m deep standing on y = 0, faces wound outward.
BodyMesh box() {
    BodyMesh m;
    for (int i = 0; i < 8; ++i)
        m.positions.insert(m.positions.end(), {i & 1 ? 0.15f : -0.15f, i & 2 ? 0.5f : 0.0f,
                                               i & 4 ? 0.1f : -0.1f});
    m.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return m;
}

// A state with the box and a short, coarse listening run: 64 steps at 8000 Hz.
BodyState small_state(double excite = 0) {
    BodyState st;
    st.mesh = box();
    // Raw values: the parameter table would raise the duration to 0.1 s.
    st.recipe.params["sig_sr"] = 8000;
    st.recipe.params["sig_dur"] = 0.001;
    st.recipe.params["sig_excite"] = excite;
    return st;
}

void run_to_end(BodyState& st) {
    for (int guard = 0; !listen_done(st) && guard < 1000; ++guard)
        listen_step(st, std::numeric_limits<float>::infinity());
    ASSERT_TRUE(listen_done(st));
}

// The frames of a 16-bit stereo WAV file.
std::size_t wav_frames(const std::string& path) {
    const auto file = read_whole_file(path);
    if (!file) return 0;
    const auto chunks = riff_chunks(std::span(reinterpret_cast<const std::uint8_t*>(file->data()),
                                              file->size()));
    if (!chunks || chunks->size() != 2) return 0;
    return (*chunks)[1].data.size() / 4;
}

class ListenRunTest : public TempDirTest {};

TEST_F(ListenRunTest, WithoutARun) {
    BodyState st;
    EXPECT_EQ(listen_step(st, 30), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_FALSE(listen_done(st));
    EXPECT_EQ(listen_finish(st, path("a.wav")).error(), "start listening first");
    EXPECT_EQ(listen_begin(st).error(), "no mesh to listen to; preview a body or simulate first");
    EXPECT_FALSE(st.listen);
}

TEST_F(ListenRunTest, ChunksOfAtMost32Steps) {
    BodyState st = small_state();
    ASSERT_EQ(listen_begin(st), 64u);
    EXPECT_EQ(listen_finish(st, path("a.wav")).error(), "signature has not run");
    // A zero, NaN or negative budget runs exactly one chunk; the end returns at once.
    using Pos = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(listen_step(st, std::nanf("")), (Pos{32, 64}));
    EXPECT_FALSE(listen_done(st));
    EXPECT_EQ(listen_step(st, -std::numeric_limits<float>::infinity()), (Pos{64, 64}));
    EXPECT_TRUE(listen_done(st));
    EXPECT_EQ(listen_step(st, 0), (Pos{64, 64}));
    EXPECT_EQ(st.listen->wave.mic_out[0].size(), 64u);
    // The run no longer needs the mesh.
    st.mesh.reset();
    EXPECT_TRUE(listen_finish(st, path("a.wav")));
}

TEST_F(ListenRunTest, ChannelLengthsPerExcitation) {
    // 64 recorded samples at 8000 Hz: raw keeps them, the tap adds 320 − 1, the voice 4800 − 1.
    const struct {
        double excite;
        std::size_t frames;
        const char* message;
    } cases[] = {{0, 64, "0.01 s"}, {1, 320 + 63, "0.05 s"}, {1.6, 4800 + 63, "0.61 s"}};
    for (const auto& c : cases) {
        BodyState st = small_state(c.excite);
        ASSERT_TRUE(listen_begin(st));
        run_to_end(st);
        const std::string out = path("sig.wav");
        const auto done = listen_finish(st, out);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(*done, std::string(c.message) + " signature → " + out);
        EXPECT_EQ(wav_frames(out), c.frames) << c.excite;
        EXPECT_EQ(st.spectrum.size(), 48u);
        ASSERT_FALSE(st.notes.empty());
        EXPECT_EQ(st.notes[0].rfind("signature: ", 0), 0u) << st.notes[0];
        // The click reaches the ears: the spectrum is not silent.
        float peak = 0;
        for (float b : st.spectrum) peak = std::max(peak, b);
        EXPECT_FLOAT_EQ(peak, 1.0f);
    }
}

TEST_F(ListenRunTest, AFailedWriteChangesNothing) {
    BodyState st = small_state();
    ASSERT_TRUE(listen_begin(st));
    run_to_end(st);
    st.spectrum = {7};
    st.notes = {"kept"};
    // A file where the path needs a folder: the folder cannot be made.
    std::ofstream(path("blocker")) << "x";
    for (const std::string& bad : {dir_.string(), path("blocker/sig.wav"), std::string("/dev/zero"),
                                  std::string()}) {
        EXPECT_FALSE(listen_finish(st, bad)) << bad;
        EXPECT_EQ(st.spectrum, std::vector<float>{7});
        EXPECT_EQ(st.notes, std::vector<std::string>{"kept"});
    }
    // The run itself is untouched and can still be written, into folders made for it.
    EXPECT_TRUE(listen_finish(st, path("out/sig.wav")));
    EXPECT_EQ(st.spectrum.size(), 48u);
}

TEST_F(ListenRunTest, AFailedBeginKeepsTheFormerRunAndANewOneReplacesIt) {
    BodyState st = small_state();
    ASSERT_TRUE(listen_begin(st));
    run_to_end(st);
    // A mesh 100 m across needs far more than 20,000,000 cells.
    BodyMesh big = box();
    big.positions[0] = big.positions[1] = big.positions[2] = -100;
    st.mesh = big;
    EXPECT_EQ(listen_begin(st).error(), "signature grid is too large; lower sig_sr");
    EXPECT_TRUE(listen_done(st));
    st.mesh = BodyMesh{};
    EXPECT_FALSE(listen_begin(st));
    st.mesh->indices = {0, 1, 2};
    EXPECT_EQ(listen_begin(st).error(), "mesh has no vertices");
    EXPECT_TRUE(listen_done(st));

    // A second run discards the first one's recordings.
    st.mesh = box();
    ASSERT_TRUE(listen_begin(st));
    EXPECT_EQ(st.listen->wave.steps, 0u);
    EXPECT_EQ(listen_finish(st, path("a.wav")).error(), "signature has not run");
}

}  // namespace
}  // namespace zunt::body

namespace zunt::body {
namespace {

TEST_F(ListenRunTest, HostileMeshesRunOrFailCleanly) {
    // A vertex that is not a number, every index out of range, indices that do not fill a
    // triangle, every vertex not a number: the run starts (nothing solid where the triangles are
    // unusable) and finishes.
    std::vector<BodyMesh> meshes(3, box());
    meshes[0].positions[4] = std::nanf("");
    for (auto& i : meshes[1].indices) i = 0xFFFFFFFFu;
    meshes[2].indices.resize(meshes[2].indices.size() - 2);
    // No usable vertex at all.
    meshes.push_back(box());
    for (float& v : meshes.back().positions) v = std::nanf("");
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        BodyState st = small_state();
        st.mesh = meshes[k];
        const auto total = listen_begin(st);
        ASSERT_TRUE(total) << k << ": " << total.error();
        run_to_end(st);
        const auto done = listen_finish(st, path("h.wav"));
        ASSERT_TRUE(done) << k << ": " << done.error();
        EXPECT_EQ(st.spectrum.size(), 48u) << k;
    }
}

}  // namespace
}  // namespace zunt::body
