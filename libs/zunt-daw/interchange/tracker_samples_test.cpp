// Sample folders and files of the tracker import, and the sampler set-ups made from instruments:
// names, rates, loops, zones, envelope settings, and a base folder that another user could have
// prepared.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tracker_builders.hpp"
#include "tracker_import.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {
namespace trk_samples {

namespace fs = std::filesystem;

// The base folder the import falls back to for `base`.
std::string fmt_uid(const std::string& base) {
    // Must spell the name as private_sample_base does, base then hyphen then effective user id, or
    // the fallback cases compare against a folder the import does not use.
    return base + "-" + std::to_string(::geteuid());
}

// Builds a mono ramp that rises by 100 a frame, so a frame's value tells its position: frame 199
// holds 19900. The ramp fits 16 bits up to 327 frames. Zero frames give a sample that counts as
// unplayable.
TrackerSample sample_of(std::string name, std::uint32_t rate = 8363, std::size_t frames = 200) {
    TrackerSample s;
    s.name = std::move(name);
    std::vector<std::int16_t> data(frames);
    for (std::size_t i = 0; i < frames; ++i) data[i] = static_cast<std::int16_t>(i * 100);
    s.data = SampleFrames(std::move(data));
    s.c5_speed = rate;
    s.volume = 64;
    return s;
}

// An instrument whose keys from each `firsts` entry up play the next sample.
TrackerInstrument keyed(std::vector<TrackerSample> samples, std::vector<int> firsts) {
    // Later entries of `firsts` overwrite earlier ones, so they must rise and each needs a sample
    // at its index. With {0, 40, 80}, key 50 passes 0 and 40 and ends on sample 1.
    TrackerInstrument inst;
    inst.name = "Keys";
    inst.samples = std::move(samples);
    inst.sample_map.assign(128, 0);
    // No transposition on any key, which leaves a zone's root at 60 unless a test changes the map
    // or the sample's own note.
    inst.note_map.assign(128, 0);
    for (int k = 0; k < 128; ++k)
        for (std::size_t s = 0; s < firsts.size(); ++s)
            if (k >= firsts[s]) inst.sample_map[k] = static_cast<std::uint8_t>(s);
    return inst;
}

// Puts the answers one after another, each with its own line end: channels, bits per sample, rate.
// A mono 16-bit file at 1000 Hz reads "1\n16\n1000\n".
std::string soxi(const std::string& path) {
    std::string out;
    for (const char* what : {"-c", "-b", "-r"})
        out += run_command_output(std::string("soxi ") + what + " '" + path + "'").first;
    return out;
}

std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    // A directory iterator gives no fixed order, so the names are sorted before tests compare them
    // with a list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TrackerSampleFolder, NamedAfterTheFileAndAHashOfItsBytes) {
    const std::vector<std::uint8_t> a = {'a'};  // FNV-1a: e40c292c
    // The stem ends at the last dot, so two.dots.mod keeps "two.dots" and its inner dot becomes an
    // underscore. A dot in first place starts no extension, which leaves .hidden whole. An empty
    // last part or ".." gives "module". Hyphens and letters such as ä stay, while an invalid byte
    // decodes to a replacement character and then turns into an underscore.
    const std::pair<const char*, const char*> cases[] = {
        {"/music/My Song!.it", "My_Song__e40c292c"},
        {"", "module_e40c292c"},
        {"a-b-2.xm", "a-b-2_e40c292c"},
        {"songs/..", "module_e40c292c"},
        {"songs/", "module_e40c292c"},
        {".hidden", "_hidden_e40c292c"},
        {"two.dots.mod", "two_dots_e40c292c"},
        {"b\xff.it", "b__e40c292c"},
        {"Tänze.s3m", "Tänze_e40c292c"},
    };
    for (const auto& [path, leaf] : cases)
        EXPECT_EQ(tracker_sample_folder(path, a, "/base"), std::string("/base/") + leaf) << path;

    // From 4096 bytes up the hash takes steps of size / 4096, here 8192 / 4096 = 2. It therefore
    // reads offsets 0, 2, 4 and so on, and modules that differ just in skipped bytes get the same
    // folder name.
    std::vector<std::uint8_t> big(8192, 0);
    const std::string plain = tracker_sample_folder("x", big, "/b");
    big[1] = 1;  // not among the bytes taken (every second one)
    EXPECT_EQ(tracker_sample_folder("x", big, "/b"), plain);
    big[2] = 1;
    EXPECT_NE(tracker_sample_folder("x", big, "/b"), plain);
}

// Drives build_tracker_sampler with one fixed module name and byte string, so that every set-up
// made on the same base lands in the folder that module_folder() works out again for the checks.
class TrackerSamplerSetup : public TempDirTest {
  protected:
    Result<std::optional<dsp::Config>> build(const TrackerModule& m, std::uint32_t instrument,
                                             const std::string& base) {
        // A new plan for each call carries over no record of files written before. Building the
        // same instrument again writes its samples again, over the old names. A test of sharing
        // between instruments has to keep one plan itself.
        TrackerSampleFolder folder = plan_tracker_sample_folder("tune.it", bytes, base);
        return build_tracker_sampler(m, instrument, folder);
    }
    // Unwraps both layers, the result and the optional inside it. A failure is recorded and an
    // empty Config returned, so callers check the zone count before they index zones.
    dsp::Config built(const TrackerModule& m, std::uint32_t instrument = 0) {
        auto out = build(m, instrument, path("base"));
        EXPECT_TRUE(out.has_value()) << (out ? "" : out.error());
        EXPECT_TRUE(out && out->has_value());
        return out && *out ? **out : dsp::Config{};
    }
    // Works the path out without making anything. It holds as long as the base itself is accepted
    // as private; after a fallback the files lie below the name with the user id.
    fs::path module_folder() const {
        return fs::path(tracker_sample_folder("tune.it", bytes, (dir_ / "base").string()));
    }
    std::vector<std::uint8_t> bytes = {1, 2, 3};
};

TEST_F(TrackerSamplerSetup, FileNamesRatesAndLoops) {
    TrackerModule m;
    // Two empty instruments come first, so the keyed one has index 2 and its files start with 03:
    // names count instruments from 1 but samples from 0.
    m.instruments.resize(2);
    // The rates lie outside the range a file may have: 0 is raised to 1000 and 500000 lowered to
    // 384000, as the soxi checks below show.
    TrackerSample slow = sample_of("Kick-01 (hi)", 0), fast = sample_of("", 500000),
                  plain = sample_of("  ");
    fast.looped = plain.looped = true;
    fast.loop_start = plain.loop_start = 100;
    // A loop has to be longer than 2 frames. 102 - 100 = 2 is refused, and the zone then ends at
    // the sample's 200 frames; 103 - 100 = 3 is accepted.
    fast.loop_end = 102;
    plain.loop_end = 103;
    plain.ping_pong = true;
    m.instruments.push_back(keyed({slow, fast, plain}, {0, 40, 80}));
    const dsp::Config c = built(m, 2);
    ASSERT_EQ(c.zones.size(), 3u);
    const fs::path folder = module_folder();
    // Sample names lose their hyphens here, unlike folder names. Each space or bracket becomes one
    // underscore, so the empty name adds nothing after 03_01_ and the two blanks add two.
    EXPECT_EQ(files_in(folder),
              (std::vector<std::string>{"03_00_Kick_01__hi_.wav", "03_01_.wav", "03_02___.wav"}));
    EXPECT_EQ(c.zones[0].file, (folder / "03_00_Kick_01__hi_.wav").string());
    EXPECT_EQ(c.zones[0].name, "Kick-01 (hi)");
    EXPECT_EQ(c.zones[1].name, "Keys");  // a blank sample name gives the instrument's
    // The rates in the file headers are checked just where the soxi program is installed; the
    // remaining checks need no outside tool.
    if (have_program("soxi")) {
        EXPECT_EQ(soxi(c.zones[0].file), "1\n16\n1000\n");
        EXPECT_EQ(soxi(c.zones[1].file), "1\n16\n384000\n");
        EXPECT_EQ(soxi(c.zones[2].file), "1\n16\n8363\n");
    }
    std::ifstream wav(c.zones[2].file, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(wav)), {});
    // A 44-byte WAV header, then 200 frames of 2 bytes each.
    ASSERT_EQ(data.size(), 44u + 400u);
    // 19900 is 0x4DBC. The casts matter because a plain char may be signed: 0xBC would then widen
    // to a negative number and spoil the bits joined to it.
    EXPECT_EQ(static_cast<std::uint8_t>(data[44 + 2 * 199]) |
                  static_cast<std::uint8_t>(data[45 + 2 * 199]) << 8,
              19900);  // the last frame, little-endian

    EXPECT_EQ(c.zones[1].loop_mode, 0);  // an end only 2 past the start
    EXPECT_EQ(c.zones[1].loop_end, 200u);
    // Mode 2 is a ping-pong loop; a forward loop would give 1.
    EXPECT_EQ(c.zones[2].loop_mode, 2);
    EXPECT_EQ(c.zones[2].loop_start, 100u);
    EXPECT_EQ(c.zones[2].loop_end, 103u);
}

TEST_F(TrackerSamplerSetup, ZonesFollowTheKeyMapAndShareFiles) {
    TrackerModule m;
    TrackerInstrument inst = keyed({sample_of("low"), sample_of("high")}, {0, 60});
    // Keys 48 to 59 still play "low" but 12 semitones up. A zone runs on while both sample and
    // transposition stay the same, so this splits the low range in two.
    for (int k = 48; k < 60; ++k) inst.note_map[k] = 12;
    // Lies above the 18 dB ceiling on a zone's volume, so every zone below reads 18.
    inst.gain_db = 20;
    m.instruments.push_back(inst);
    const dsp::Config c = built(m);
    ASSERT_EQ(c.zones.size(), 3u);
    // Lowest key, highest key and root of each zone. The root is 60 less the transposition, so the
    // shifted keys get 60 - 12 = 48.
    const int expected[3][3] = {{0, 47, 60}, {48, 59, 48}, {60, 127, 60}};
    for (int z = 0; z < 3; ++z) {
        EXPECT_EQ(c.zones[z].lo, expected[z][0]);
        EXPECT_EQ(c.zones[z].hi, expected[z][1]);
        EXPECT_EQ(c.zones[z].root, expected[z][2]);
        EXPECT_FLOAT_EQ(c.zones[z].vol, 18.0f);
        // The import sets no lower velocity bound, so this is the value a new zone starts with.
        EXPECT_EQ(c.zones[z].vlo, 1);
    }
    // Both zones play one sample with the same frames and rate, which is the key files are shared
    // by.
    EXPECT_EQ(c.zones[0].file, c.zones[1].file);
    EXPECT_EQ(files_in(module_folder()).size(), 2u);
}

TEST_F(TrackerSamplerSetup, NothingPlayableGivesNoSetup) {
    TrackerModule m;
    TrackerInstrument silent = keyed({sample_of("empty", 8363, 0)}, {0});
    // The first instrument has no samples and returns before any folder is touched. The second has
    // one without frames, so it gets as far as making the folder and then finds no key to build a
    // zone from.
    m.instruments = {TrackerInstrument{}, silent};
    for (std::uint32_t i : {0u, 1u}) {
        auto out = build(m, i, path("base"));
        // Having nothing to play is a success with an empty optional, not an error.
        ASSERT_TRUE(out.has_value());
        EXPECT_FALSE(out->has_value());
    }
    EXPECT_TRUE(fs::is_empty(module_folder()));  // made for the samples, none written
}

TEST_F(TrackerSamplerSetup, EnvelopeSettings) {
    TrackerModule m;
    m.initial_tempo = 125;  // 0.02 seconds a tick
    TrackerInstrument bare = keyed({sample_of("s")}, {0});
    TrackerInstrument shaped = bare;
    // At 0.02 seconds a tick the points lie at 0, 0.2 and 0.6 seconds. The attack ends on the
    // first point within 0.5 of the peak, here the second, and the decay runs the 0.4 seconds from
    // there to the sustain.
    shaped.volume_envelope.points = {{0, 0}, {10, 64}, {30, 32}};
    shaped.volume_envelope.sustain = 2;
    TrackerInstrument fading = bare;
    fading.fade = 0.5f;
    fading.cutoff_set = fading.resonance_set = true;
    fading.cutoff = 127;
    fading.resonance = 127;
    m.instruments = {bare, shaped, fading};

    const dsp::Config b = built(m, 0);
    EXPECT_FLOAT_EQ(b.attack, 0.0f);
    EXPECT_FLOAT_EQ(b.decay, 0.22079402f);
    EXPECT_FLOAT_EQ(b.sustain, 1.0f);
    // The shortest release, 0.012 seconds, as a setting: the square root of (0.012 - 0.004) / 6.
    EXPECT_NEAR(b.release, 0.0365148, 1e-6);
    EXPECT_TRUE(b.env.empty());
    EXPECT_FLOAT_EQ(b.cutoff, 1.0f);
    EXPECT_FLOAT_EQ(b.it_cut, 127.0f);

    // The settings read the envelope's ticks; its points sound a tick later (see below).
    const dsp::Config s = built(m, 1);
    EXPECT_FLOAT_EQ(s.attack, static_cast<float>(std::sqrt(0.1995 / 4)));
    EXPECT_FLOAT_EQ(s.decay, static_cast<float>(std::sqrt(0.395 / 4)));
    EXPECT_FLOAT_EQ(s.sustain, 0.5f);
    // The sustain sits on the last point, which leaves no time after it, so the release is held at
    // its least value of 0.012 seconds.
    EXPECT_FLOAT_EQ(s.release, static_cast<float>(std::sqrt(0.008 / 6)));
    // Each time is (tick + 1) * 0.02 and each volume is divided by 64. The silent point comes
    // first, with nothing to fall from, so no early silence is added.
    EXPECT_EQ(s.env, (std::vector<dsp::EnvPoint>{{0.02f, 0.0f}, {0.22f, 1.0f}, {0.62f, 0.5f}}));
    EXPECT_EQ(s.env_sustain, 2u);

    // Without an envelope an XM key-off cuts the note, whatever its fade-out; an IT note fades.
    const dsp::Config f = built(m, 2);
    EXPECT_TRUE(f.env.empty());
    EXPECT_FLOAT_EQ(f.fade, 0.0f);
    EXPECT_NEAR(f.release, 0.0365148, 1e-6);
    EXPECT_FLOAT_EQ(f.cutoff, 1.0f);
    EXPECT_FLOAT_EQ(f.reso, 1.0f);
    // The same instrument under the other rules shows that they alone decide whether the fade
    // counts.
    m.envelope_rules = TrackerEnvelopeRules::ImpulseTracker;
    const dsp::Config i = built(m, 2);
    // A flat envelope at full level, held on its second point, stands in for the missing one when
    // a note has to fade.
    EXPECT_EQ(i.env, (std::vector<dsp::EnvPoint>{{0.0f, 1.0f}, {0.001f, 1.0f}}));
    EXPECT_EQ(i.env_sustain, 1u);
    EXPECT_FLOAT_EQ(i.fade, 0.5f);
    // The fade of 0.5 seconds becomes the release: (0.5 - 0.004) / 6 under the root.
    EXPECT_FLOAT_EQ(i.release, static_cast<float>(std::sqrt(0.496 / 6)));
}

// The envelopes as the formats' players walk them. A player reaches each tick's value over the
// tick that follows, so every point sounds a tick after its tick, and the sampler lets go of the
// sustain a tick after the note-off (`env_tick`); a volume of 0 it plays at once, so the fall to a
// silent point ends a tick early (on the pan envelope it does not). An XM loop ends at its last
// point's time on a point of the loop's first value, after the value a tick before; an IT loop
// (plain or sustained) ends a tick after its last point on a point of its first value. Indices
// follow the added points. Notes play their volume as an amplitude (`vel_curve` 1).
TEST_F(TrackerSamplerSetup, EnvelopesWalkAsTheFormatsPlayersDo) {
    using Loop = std::optional<dsp::EnvLoop>;
    using Index = std::optional<std::uint64_t>;
    using Points = std::vector<dsp::EnvPoint>;
    // The tracker fields index the tracker's points, the expected ones the sampler's, and the two
    // drift apart as points are added. With the early silence in place, tracker point 3 is sampler
    // point 5.
    struct Case {
        const char* what;
        TrackerEnvelopeRules rules;
        std::optional<std::uint8_t> sustain, sustain_end;
        std::optional<std::pair<std::uint8_t, std::uint8_t>> loop;
        Points env, pan;  // seconds at 0.02 s a tick; volumes over 64
        Index env_sustain, env_sustain_end;
        Loop env_loop;
    };
    // The envelope (tick, volume): (0, 64), (1, 64), (3, 16), (5, 0).
    const Points shifted = {{0.02f, 1.0f}, {0.04f, 1.0f}, {0.08f, 0.25f}, {0.12f, 0.0f}};
    // Tick 4 lies halfway from 16 to 0, so its volume is 8, or 0.125. It sounds at 0.1 seconds and
    // drops to 0 at that same time; the order of these two points makes the drop.
    const Points silent_early = {{0.02f, 1.0f},  {0.04f, 1.0f}, {0.08f, 0.25f},
                                 {0.1f, 0.125f}, {0.1f, 0.0f},  {0.12f, 0.0f}};
    // An XM loop over points 1..3: a tick before point 3, the loop's first value at its time.
    const Points xm_loop = {{0.02f, 1.0f},  {0.04f, 1.0f}, {0.08f, 0.25f},
                            {0.1f, 0.125f}, {0.12f, 1.0f}, {0.12f, 0.0f}};
    // An IT loop ending on point 2 whose first value is 64.
    const Points back_to_one = {{0.02f, 1.0f},  {0.04f, 1.0f}, {0.08f, 0.25f}, {0.1f, 1.0f},
                                {0.1f, 0.125f}, {0.1f, 0.0f},  {0.12f, 0.0f}};
    // The point that returns to the loop's first value is still there, but the pair that drops to
    // silence at 0.1 seconds is volume-only. The sustain loop's end is index 3 in both lists, as
    // that pair comes after it.
    const Points back_to_one_pan = {
        {0.02f, 1.0f}, {0.04f, 1.0f}, {0.08f, 0.25f}, {0.1f, 1.0f}, {0.12f, 0.0f}};
    const auto F = TrackerEnvelopeRules::FastTracker, I = TrackerEnvelopeRules::ImpulseTracker;
    // In the second case the sustain falls on the XM loop's last point and maps to the loop's end,
    // 4, not to the point itself at 5. In the fifth, two IT loops end on point 2 and share one
    // added point, and both first values are 64. The one-point loop gets a second point a tick
    // later, so it runs from 5 to 6.
    const Case cases[] = {
        {"xm sustain and loop",
         F,
         1,
         {},
         std::pair{1, 3},
         xm_loop,
         xm_loop,
         1,
         {},
         dsp::EnvLoop{1, 4}},
        {"xm sustain at the loop's end",
         F,
         3,
         {},
         std::pair{1, 3},
         xm_loop,
         xm_loop,
         4,
         {},
         dsp::EnvLoop{1, 4}},
        {"it sustain point", I, 1, {}, {}, silent_early, shifted, 1, {}, {}},
        {"it sustain loop", I, 1, 2, {}, back_to_one, back_to_one_pan, 1, 3, {}},
        {"it loop and sustain loop ending together", I, 0, 2, std::pair{1, 2}, back_to_one,
         back_to_one_pan, 0, 3, dsp::EnvLoop{1, 3}},
        {"it loop of one point",
         I,
         {},
         {},
         std::pair{3, 3},
         {{0.02f, 1.0f},
          {0.04f, 1.0f},
          {0.08f, 0.25f},
          {0.1f, 0.125f},
          {0.1f, 0.0f},
          {0.12f, 0.0f},
          {0.14f, 0.0f}},
         {{0.02f, 1.0f}, {0.04f, 1.0f}, {0.08f, 0.25f}, {0.12f, 0.0f}, {0.14f, 0.0f}},
         {},
         {},
         dsp::EnvLoop{5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackerModule m;
        m.initial_tempo = 125;
        m.envelope_rules = c.rules;
        TrackerInstrument inst = keyed({sample_of("s")}, {0});
        inst.volume_envelope.points = {{0, 64}, {1, 64}, {3, 16}, {5, 0}};
        inst.volume_envelope.sustain = c.sustain;
        inst.volume_envelope.sustain_end = c.sustain_end;
        inst.volume_envelope.loop = c.loop;
        inst.pan_envelope = inst.volume_envelope;
        // The pan envelope is taken over unscaled while volumes are divided by 64, so this
        // division makes both expected lists use the same numbers.
        for (auto& p : inst.pan_envelope.points) p.value /= 64;
        m.instruments = {inst};
        const dsp::Config got = built(m);
        EXPECT_EQ(got.env_rules, c.rules == I ? 2 : 1);
        EXPECT_FLOAT_EQ(got.env_tick, 0.02f);
        EXPECT_EQ(got.vel_curve, 1.0f);
        EXPECT_EQ(got.env, c.env);
        EXPECT_EQ(got.env_sustain, c.env_sustain);
        EXPECT_EQ(got.env_sustain_end, c.env_sustain_end);
        EXPECT_EQ(got.env_loop, c.env_loop);
        // The pan envelope walks the same way, without the early silence.
        EXPECT_EQ(got.pan_env.pts, c.pan);
        // Indices can be compared just when the two point lists match; the early silence shifts
        // those that follow it.
        if (c.env == c.pan) {
            EXPECT_EQ(got.pan_env.sustain, c.env_sustain);
            EXPECT_EQ(got.pan_env.looped, c.env_loop);
        }
    }
}

TEST_F(TrackerSamplerSetup, TwoTracksOfOneInstrumentShareTheSetup) {
    TrackerModule m;
    m.instruments.push_back(keyed({sample_of("s")}, {0}));
    m.mix_gain = 1;
    std::vector<TrackAccumulator> raw(2);
    for (std::uint32_t c = 0; c < 2; ++c) {
        raw[c].channel = c;
        raw[c].notes.push_back(Note{});
    }
    // Uses the fixture's module name, bytes and base, so module_folder() below points at the
    // folder this import fills.
    auto tracks = assemble_imported_tracks(m, raw, "tune.it", bytes, path("base"));
    ASSERT_TRUE(tracks.has_value());
    ASSERT_EQ(tracks->size(), 2u);
    ASSERT_TRUE((*tracks)[0].sampler.has_value());
    EXPECT_EQ((*tracks)[0].sampler, (*tracks)[1].sampler);
    EXPECT_EQ(files_in(module_folder()), (std::vector<std::string>{"01_00_s.wav"}));
}

TEST_F(TrackerSamplerSetup, BaseFolderMustBePrivate) {
    TrackerModule m;
    m.instruments.push_back(keyed({sample_of("s")}, {0}));
    const std::string own = fmt_uid(path("base"));

    // Gives either the base really used or the error text, so one comparison covers both outcomes.
    // The two parent steps go from the sample file to the module's folder and on to the base.
    const auto base_used = [&](const std::string& base) -> std::string {
        auto out = build(m, 0, base);
        if (!out) return out.error();
        EXPECT_TRUE(out->has_value());
        return fs::path((**out).zones[0].file).parent_path().parent_path().string();
    };
    // A fresh base is made for the user alone.
    EXPECT_EQ(base_used(path("base")), path("base"));
    // Looks at the entry itself, as the import does, so a link in its place would not pass for the
    // folder.
    struct stat st {};
    ASSERT_EQ(::lstat(path("base").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The mode is set by a separate chmod because creation is subject to the umask. 0775 lets the
    // group write, which is enough for the import to turn to the name with the user id.
    fs::create_directory(path("open"));
    ::chmod(path("open").c_str(), 0775);
    EXPECT_EQ(base_used(path("open")), fmt_uid(path("open")));

    // The target is private in itself, so the link alone is the reason for the refusal. The empty
    // folder afterwards shows that nothing was written through it.
    fs::create_directory(path("elsewhere"));
    ::chmod(path("elsewhere").c_str(), 0700);
    fs::create_directory_symlink(path("elsewhere"), path("linked"));
    EXPECT_EQ(base_used(path("linked")), fmt_uid(path("linked")));
    EXPECT_TRUE(fs::is_empty(path("elsewhere")));

    // Giving a folder to another user needs root, so the owner check runs just then. The mode
    // stays 0700 to leave the owner as the sole reason.
    if (::geteuid() == 0) {
        fs::create_directory(path("foreign"));
        ::chmod(path("foreign").c_str(), 0700);
        ASSERT_EQ(::chown(path("foreign").c_str(), 65534, 65534), 0);
        EXPECT_EQ(base_used(path("foreign")), fmt_uid(path("foreign")));
    }

    // Both the base and its fallback exist and others may write to them, so no folder is left to
    // use. The error names the fallback, which is tried last.
    fs::create_directory(path("both"));
    ::chmod(path("both").c_str(), 0777);
    fs::create_directory(fmt_uid(path("both")));
    ::chmod(fmt_uid(path("both")).c_str(), 0770);
    EXPECT_EQ(base_used(path("both")), fmt_uid(path("both")) + ": not a private folder");
}

TEST_F(TrackerSamplerSetup, LinkAtASampleNameIsReplacedNotFollowed) {
    TrackerModule m;
    m.instruments.push_back(keyed({sample_of("s")}, {0}));
    // Base and module folder are made in advance with mode 0700, so the import accepts them and
    // reaches the link waiting at the sample's name.
    fs::create_directory(path("base"));
    ::chmod(path("base").c_str(), 0700);
    fs::create_directory(module_folder());
    ::chmod(module_folder().c_str(), 0700);
    { std::ofstream(path("victim")) << "keep"; }
    fs::create_symlink(path("victim"), module_folder() / "01_00_s.wav");
    built(m);
    // symlink_status looks at the link itself. A plain status would follow it to the victim, a
    // regular file too, and pass even if the link were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(module_folder() / "01_00_s.wav")));
    std::ifstream victim(path("victim"));
    std::string text;
    victim >> text;
    EXPECT_EQ(text, "keep");
    // One entry also shows that the temporary .part file was renamed and not left behind.
    EXPECT_EQ(files_in(module_folder()), (std::vector<std::string>{"01_00_s.wav"}));
}

TEST_F(TrackerSamplerSetup, ModuleImportsWithItsSamples) {
    const std::vector<std::uint8_t> xm = testing::fixture_xm();
    auto song = import_tracker_module(xm, "dir/fixture.xm", path("base"));
    ASSERT_TRUE(song.has_value()) << song.error();
    ASSERT_FALSE(song->tracks.empty());
    for (const ImportedTrack& t : song->tracks) {
        ASSERT_TRUE(t.sampler.has_value()) << t.name;
        for (const dsp::Zone& z : t.sampler->zones) EXPECT_TRUE(fs::is_regular_file(z.file));
    }
    EXPECT_GT(song->length_beats, 0.0);
    ASSERT_TRUE(song->tempo.has_value());

    // The entry answers modules with the song, its samples below the temporary folder.
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv, which may make the pointer from getenv invalid. After that `saved`
    // just tells whether the variable was set at all.
    const std::string before = saved ? saved : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
    // The environment is put back before the result is asserted, because a failed ASSERT leaves
    // the test at once and would pass the changed TMPDIR on to later tests.
    auto entry = import_music_file("fixture.xm", xm);
    if (saved)
        ::setenv("TMPDIR", before.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(entry.has_value()) << entry.error();
    EXPECT_EQ(entry->tracks.size(), song->tracks.size());
    EXPECT_TRUE(fs::is_directory(path("zididuroded-tracker")));
}

TEST_F(TrackerSamplerSetup, EachDistinctSampleIsWrittenOnce) {
    // 8 instruments whose keys spread over 16 headers of one 4096-frame sample: one file for
    // every zone of every instrument.
    const std::vector<std::uint8_t> module = testing::it_aliased_instruments(8, 16, 4096);
    auto song = import_tracker_module(module, "tune.it", path("base"));
    ASSERT_TRUE(song.has_value()) << song.error();
    ASSERT_EQ(song->tracks.size(), 8u);
    std::set<std::string> named;
    for (const ImportedTrack& t : song->tracks) {
        ASSERT_TRUE(t.sampler.has_value()) << t.name;
        // A zone ends where the sample index changes, even if the next index leads to the same
        // file, so shared frames cut the number of files but not of zones.
        EXPECT_EQ(t.sampler->zones.size(), 120u);
        for (const dsp::Zone& z : t.sampler->zones) named.insert(z.file);
    }
    const fs::path folder = tracker_sample_folder("tune.it", module, path("base"));
    // The shared file keeps the name it got from the first key that needed it: instrument 1,
    // sample 0.
    EXPECT_EQ(named, (std::set<std::string>{(folder / "01_00_sample.wav").string()}));
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"01_00_sample.wav"}));
    EXPECT_EQ(fs::file_size(folder / "01_00_sample.wav"), 44u + 2 * 4096);

    // One buffer at two rates is two files.
    TrackerModule m;
    // The copy shares its frames with the original, so the rate is the sole difference between the
    // two file keys.
    const TrackerSample slow = sample_of("s");
    TrackerSample fast = slow;
    fast.c5_speed = 44100;
    m.instruments = {keyed({slow, fast}, {0, 60})};
    EXPECT_EQ(built(m).zones.size(), 2u);
    EXPECT_EQ(files_in(module_folder()), (std::vector<std::string>{"01_00_s.wav", "01_01_s.wav"}));
}

TEST_F(TrackerSamplerSetup, FramesWrittenStopAtTheFolderLimit) {
    // Instrument 1 writes 300 frames, 2 another 200, 3 reuses instrument 1's sample.
    const TrackerSample a = sample_of("a", 8363, 300), b = sample_of("b", 8363, 200);
    TrackerModule m;
    m.instruments = {keyed({a}, {0}), keyed({b}, {0}), keyed({a}, {0})};
    for (const std::uint64_t limit : {500u, 499u}) {
        const std::string base = path(fmt::format("base{}", limit));
        // One plan serves all three instruments, so its file table and frame count build up as
        // they do over a whole import. Each limit has its own base, which keeps the file lists
        // apart.
        TrackerSampleFolder folder = plan_tracker_sample_folder("tune.it", bytes, base);
        folder.frame_limit = limit;
        std::vector<std::string> outcomes;
        for (std::uint32_t i = 0; i < 3; ++i) {
            auto out = build_tracker_sampler(m, i, folder);
            outcomes.push_back(out ? "ok" : out.error());
        }
        const std::string over = "module samples too large: more than 499 frames to write";
        // 300 + 200 = 500 just fits a limit of 500 but not one of 499. A refused instrument adds
        // nothing to the count, and the third needs no new frames, so it still succeeds after the
        // refusal.
        EXPECT_EQ(outcomes, (limit == 500 ? std::vector<std::string>{"ok", "ok", "ok"}
                                          : std::vector<std::string>{"ok", over, "ok"}));
        // The limit is checked before an instrument's first file is written, so the refused one
        // leaves nothing behind.
        EXPECT_EQ(files_in(tracker_sample_folder("tune.it", bytes, base)),
                  (limit == 500 ? std::vector<std::string>{"01_00_a.wav", "02_00_b.wav"}
                                : std::vector<std::string>{"01_00_a.wav"}));
    }
}

}  // namespace trk_samples
}  // namespace
}  // namespace zunt::daw
