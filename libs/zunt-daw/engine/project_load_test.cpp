/*
 * Checks what a project document turns into when it is loaded, and what it turns back into when it
 * is saved. The ProjectLoad tests write a document in memory, put files it may name in a temporary
 * folder, and build from it either a bare Project, where the reported problems matter, or the
 * project of a running engine. Several then take a snapshot with project_to_doc and compare it
 * with the document, sometimes through the JSON text. The OfflineRender tests work on engines set
 * up by hand and check the length, progress and cancelling of a render. Expected numbers come from
 * the clamps, fallbacks and bounds of the load, so changing one of those limits means changing the
 * literals here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "../dsp/sampler.hpp"
#include "../dsp/sampler_config.hpp"
#include "../dsp/sf2_bank.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/default_compressors.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/daw/testing/sf2_writer.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using testing::kNaN;

// The OfflineRender tests rely on this rate as well: their expected frame counts are seconds times
// 48000.
constexpr float kLoadRate = 48000;

// The level of 1 lies inside the 0..2 the load allows, so it comes through unchanged unless a test
// sets another. The kind is compared as exact text: "audio" makes an audio track and other words
// make an instrument track.
TrackDoc track_doc(std::string name, std::string kind = "instrument") {
    TrackDoc t;
    t.name = std::move(name);
    t.kind = std::move(kind);
    t.level = 1;
    return t;
}

// With no audio path the load builds the clip from its notes; with one it must fetch the file, and
// the clip fails if that cannot be done.
ClipDoc clip_doc(std::string name, double len, std::string audio = "") {
    ClipDoc c;
    c.name = std::move(name);
    c.len = len;
    c.audio_path = std::move(audio);
    return c;
}

// The temporary folder serves as the project's base folder, so relative names in a document are
// found below it. The engine and the audio map last for one test, so a second load in the same
// test replaces the project but goes on with the same map.
class ProjectLoad : public TempDirTest {
  protected:
    DawEngine engine{kLoadRate, 1};
    AudioMap audio;

    // The problems of the load are not collected on this path. A test that checks the reported
    // lines calls project_from_doc itself with a LoadProblems.
    void load(const ProjectDoc& doc) {
        engine_load_project(engine, doc, dir_.string(), audio);
    }
};

TEST_F(ProjectLoad, TempoMapsUpToTheBoundLoadWholeAndLongerOnesSaySo) {
    struct Case {
        std::size_t points;
        std::vector<std::string> problems;
    };
    // The literal 100000 in the message pins the value of kMaxTempoPoints, while the sizes follow
    // the constant.
    const Case cases[] = {
        {kMaxTempoPoints, {}},
        {kMaxTempoPoints + 2,
         {"2 tempo point(s) left out: a project holds at most 100000 tempo points"}},
    };
    for (const Case& c : cases) {
        ProjectDoc doc = project_doc_new();
        // Falling beats: the earliest are kept.
        for (std::size_t i = c.points; i > 0; --i)
            doc.tempo_map.emplace_back(static_cast<double>(i), i % 2 ? 60.0 : 120.0);
        LoadProblems problems;
        // Nothing in this document names a file, so no base folder is needed.
        const Project p = project_from_doc(doc, std::nullopt, kLoadRate, audio, {}, {}, &problems);
        EXPECT_EQ(problems.lines, c.problems);
        ASSERT_EQ(p.tempo_map.size(), kMaxTempoPoints);
        // The order of sorting and cutting shows here. Of 100002 points given from beat 100002
        // down to 1, sorting first drops beats 100001 and 100002; cutting first would drop beats 2
        // and 1 and leave 3 at the front.
        EXPECT_EQ(p.tempo_map.front().beat, 1);
        EXPECT_EQ(p.tempo_map.back().beat, static_cast<double>(kMaxTempoPoints));
    }
}

TEST_F(ProjectLoad, MasterSectionIsClampedAndCleaned) {
    ProjectDoc doc = project_doc_new();
    doc.tempo_bpm = 1000;
    doc.master_level = 3;
    // Three of the five points go: one for its negative beat, two for a value that is not a
    // number. The tempo of 10 at beat 4 is raised to the lowest allowed, 20, and sorting puts it
    // before beat 8.
    doc.tempo_map = {{8, 90}, {-1, 100}, {4, 10}, {kNaN, 100}, {2, kNaN}};
    // A loop must end after it starts. An end equal to the start is replaced by the start plus 16
    // beats, here 8 + 16 = 24.
    doc.loop_start = 8;
    doc.loop_end = 8;
    doc.performance_launch_quantize_beats = 100;
    // The unknown effect is dropped from the chain, so the Delay becomes effect 0. Its mix is
    // looked up below by position, as the third parameter.
    doc.master_effects = {{"Nope", {}, false, "", ""}, {"Delay", {{"mix", 0.7f}}, true, "", ""}};
    // The point whose beat is not a number is dropped; the other three sort to beats 0, 4 and 4.
    doc.master_auto = {{"vol", {{4, 1}, {kNaN, 1}, {0, 0.5f}, {4, 0.25f}}}};
    load(doc);
    const Project& p = engine.project;
    EXPECT_EQ(p.bpm, 400);
    EXPECT_EQ(p.master_level, 2);
    ASSERT_EQ(p.tempo_map.size(), 2u);
    EXPECT_EQ(p.tempo_map[0].beat, 4);
    EXPECT_EQ(p.tempo_map[0].bpm, 20);
    EXPECT_EQ(p.tempo_map[1].beat, 8);
    EXPECT_EQ(p.tempo_map[1].bpm, 90);
    EXPECT_EQ(p.loop_start, 8);
    EXPECT_EQ(p.loop_end, 24);
    EXPECT_EQ(p.launch_quantum, 64);
    ASSERT_EQ(p.master_effects.size(), 1u);
    EXPECT_TRUE(p.master_effects[0].bypass);
    EXPECT_EQ(p.master_effects[0].params[2].value, 0.7f);
    ASSERT_EQ(p.master_automation.size(), 1u);
    const auto& pts = p.master_automation[0].points;
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0].value, 0.5f);
    EXPECT_EQ(pts[1].value, 1.0f);  // equal beats keep their order
    EXPECT_EQ(pts[2].value, 0.25f);

    // std::clamp would hand a NaN straight back, since both of its comparisons are false. The load
    // tests for finite values first and takes a default instead of the nearest bound: 120 for the
    // tempo, 0.9 for the level and 4 for the launch quantum.
    doc.tempo_bpm = kNaN;
    doc.master_level = std::numeric_limits<float>::quiet_NaN();
    doc.performance_launch_quantize_beats = kNaN;
    load(doc);
    EXPECT_EQ(engine.project.bpm, 120);
    EXPECT_EQ(engine.project.master_level, 0.9f);
    EXPECT_EQ(engine.project.launch_quantum, 4);
}

TEST_F(ProjectLoad, RoutesAndGridAreCheckedAgainstTheBuiltTracks) {
    ProjectDoc doc = project_doc_new();
    for (const char* name : {"a", "b", "c"}) doc.tracks.push_back(track_doc(name));
    // Track 0 gets one session clip, track 1 two and track 2 none. The grid check compares its
    // cells with these counts.
    doc.tracks[0].session = {clip_doc("s", 4)};
    doc.tracks[1].session = {clip_doc("s", 4), clip_doc("t", 4)};
    // With three tracks, the first route goes for leading to its own track and the second for
    // naming track 5. Of those left, the amount 9 is cut to 4 and the one that is not a number
    // becomes 0.5. Kinds are matched with their case, so "Duck" falls back to a send.
    doc.routes = {{"send", 0, 0, 1, {}},          {"duck", 0, 5, 1, {}},
                  {"mod", 0, 1, 9, {60}},         {"sidechain", 1, 2, NAN, {}},
                  {"Duck", 2, 0, 1, {}}};
    // A cell's column is a track and its value an index into that track's session clips. In the
    // first row 0 is valid for track 0, 3 is past the two clips of track 1, and -7 is negative.
    // The second row is cut from 300 to 256 columns; its column 1 keeps clip 0, while column 3 has
    // no track behind it.
    doc.slots = {{0, 3, -7}, std::vector<std::int32_t>(300, 0)};
    doc.scenes = std::vector<std::string>(1100, "s");
    load(doc);
    const Project& p = engine.project;
    ASSERT_EQ(p.routes.size(), 3u);
    EXPECT_EQ(p.routes[0].kind, RouteKind::Mod);
    EXPECT_EQ(p.routes[0].amount, 4);
    EXPECT_EQ(p.routes[0].keys, std::vector<std::uint8_t>{60});
    EXPECT_EQ(p.routes[1].kind, RouteKind::Sidechain);
    EXPECT_EQ(p.routes[1].amount, 0.5f);
    EXPECT_EQ(p.routes[2].kind, RouteKind::Send);
    EXPECT_EQ(p.slots[0], (std::vector<std::int32_t>{0, -1, -1}));
    ASSERT_EQ(p.slots[1].size(), 256u);
    EXPECT_EQ(p.slots[1][1], 0);
    EXPECT_EQ(p.slots[1][3], -1);
    EXPECT_EQ(p.scenes.size(), 1024u);
}

TEST_F(ProjectLoad, TracksTakeTheirKindsInstrumentsAndLevels) {
    // Sets a kind, one parameter and one effect, so the test can see whether each of the three
    // reached the track.
    std::ofstream(path("lead.zunt")) << "type = synth\ncutoff = 0.25\nfx Delay mix=0.1\n";
    ProjectDoc doc = project_doc_new();
    // "Audio" with a capital is not the word the load looks for, so the first track is an
    // instrument track and gets the default synth.
    doc.tracks = {track_doc("exact", "Audio"), track_doc("plain"), track_doc("tape", "audio"),
                  track_doc("patched"), track_doc("stated"), track_doc("unknown")};
    // Finite values go to the nearest bound, so level 5 becomes 2 and pan -3 becomes -1. Values
    // that are not numbers take the defaults, 0.8 for the level and 0 for the pan.
    doc.tracks[0].level = 5;
    doc.tracks[0].pan = NAN;
    doc.tracks[1].level = NAN;
    doc.tracks[1].pan = -3;
    doc.tracks[3].patch = "lead.zunt";
    // Same patch as the track before, but the saved state below makes plan_instrument return
    // before it opens the file. The cutoff is therefore 0.75, not 0.25, and the patch's Delay does
    // not appear.
    doc.tracks[4].patch = "lead.zunt";
    doc.tracks[4].instrument = "synth";
    doc.tracks[4].state = {{"cutoff", 0.75f}};
    doc.tracks[5].instrument = "theremin";
    load(doc);
    const auto& t = engine.project.tracks;
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].kind, TrackKind::Instrument);
    EXPECT_EQ(t[0].instrument_kind, "synth");
    EXPECT_EQ(t[0].level, 2);
    EXPECT_EQ(t[0].pan, 0);
    EXPECT_EQ(t[1].level, 0.8f);
    EXPECT_EQ(t[1].pan, -1);
    ASSERT_NE(t[1].instrument, nullptr);
    EXPECT_EQ(t[2].kind, TrackKind::Audio);
    EXPECT_EQ(t[2].instrument_kind, "");
    // No instrument is planned for an audio track, so its kind stays empty instead of falling back
    // to "synth".
    EXPECT_EQ(t[2].instrument, nullptr);
    // A patch file is read only without saved parameters.
    ASSERT_NE(t[3].instrument, nullptr);
    EXPECT_FLOAT_EQ(*t[3].instrument->get_param("cutoff"), 0.25f);
    // A patch that was read keeps the document's spelling; a name is made a file reference when
    // the patch file could not be read.
    EXPECT_EQ(t[3].patch, "lead.zunt");
    ASSERT_EQ(t[3].effects.size(), 1u);
    EXPECT_EQ(t[3].effects[0].name, "Delay");
    EXPECT_FLOAT_EQ(*t[4].instrument->get_param("cutoff"), 0.75f);
    EXPECT_TRUE(t[4].effects.empty());
    EXPECT_EQ(t[5].instrument, nullptr);
    // The unknown kind is kept although nothing was built for it, so the track does not turn into
    // a synth track.
    EXPECT_EQ(t[5].instrument_kind, "theremin");
}

// A document made in memory holds each chain to the bound; a patch file past it counts as one
// that cannot be read.
TEST_F(ProjectLoad, ChainsStopAtTheirBound) {
    // The type is drums, not the default synth, so that the test can tell whether anything of the
    // refused patch was used.
    std::string lines = "type = drums\n";
    for (int i = 0; i < 65; ++i) lines += "fx EQ\n";
    std::ofstream(path("crowded.zunt")) << lines;
    FxDoc eq;
    eq.name = "EQ";
    ProjectDoc doc = project_doc_new();
    doc.master_effects.assign(70, eq);
    doc.tracks = {track_doc("many"), track_doc("crowded")};
    doc.tracks[0].effects.assign(65, eq);
    doc.tracks[1].patch = "crowded.zunt";
    load(doc);
    EXPECT_EQ(engine.project.master_effects.size(), kMaxChainEffects);
    EXPECT_EQ(engine.project.tracks[0].effects.size(), kMaxChainEffects);
    const Track& crowded = engine.project.tracks[1];
    // plan_instrument returns before it takes over the type when the patch's chain is refused,
    // which leaves the document's empty kind and so a synth.
    EXPECT_EQ(crowded.instrument_kind, "synth");
    EXPECT_TRUE(crowded.effects.empty());
    // The file itself could be read, so the patch is not marked unread and its name stays
    // relative, unlike that of a patch file that is missing.
    EXPECT_EQ(crowded.patch, "crowded.zunt");
}

TEST_F(ProjectLoad, ScriptTracksComeBackFromTheirConfig) {
    ProjectDoc doc = project_doc_new();
    doc.tracks = {track_doc("knobs"), track_doc("broken"), track_doc("not json"),
                  track_doc("empty")};
    for (TrackDoc& t : doc.tracks) t.instrument = "script";
    // The knob value 0.25 must win over the 0.3 the source gives drive. The cutoff of 2 must not
    // be seen at the end, because load_params runs after the instrument is built and sets 0.125.
    doc.tracks[0].config =
        R"({"knobs":{"drive":0.25,"cutoff":2},"path":"a.dsp","source":"param drive 0.3\nparam cutoff 0.5\nout = saw(freq) * drive"})";
    doc.tracks[0].state = {{"cutoff", 0.125f}};  // the saved parameters come last
    // Valid JSON around a source that does not compile, while the next track's configuration is
    // not JSON at all. Both lead to no instrument.
    doc.tracks[1].config = R"({"path":"b.dsp","source":"out = nope"})";
    doc.tracks[2].config = "out = 1";
    load(doc);
    const auto& t = engine.project.tracks;
    ASSERT_EQ(t.size(), 4u);
    ASSERT_NE(t[0].instrument, nullptr);
    EXPECT_EQ(t[0].instrument->get_param("drive"), 0.25f);
    EXPECT_EQ(t[0].instrument->get_param("cutoff"), 0.125f);
    EXPECT_EQ(t[0].instrument->query("path"), "a.dsp");
    // A source that fails builds no instrument; the track keeps its configuration as read.
    EXPECT_EQ(t[1].instrument, nullptr);
    // The kind must outlive the failed build, or the kept configuration would be saved under the
    // wrong instrument.
    EXPECT_EQ(t[1].instrument_kind, "script");
    EXPECT_EQ(t[2].instrument, nullptr);
    ASSERT_NE(t[3].instrument, nullptr);  // no config: an empty script instrument
    EXPECT_EQ(t[3].instrument->name(), "Script Synth");
    // What loads snapshots as the same configuration.
    const ProjectDoc back = project_to_doc(engine.project);
    EXPECT_EQ(nlohmann::json::parse(back.tracks[0].config)["knobs"]["drive"], 0.25);
    // Equality of the whole text is possible because a script's configuration is kept untouched;
    // for a sampler the load moves the file names of the zones.
    EXPECT_EQ(back.tracks[1].config, doc.tracks[1].config);
}

TEST_F(ProjectLoad, SamplerTracksAreBuiltFromTheirConfiguration) {
    // 1000 stereo frames of a constant 0.25, so the rendered zone has a level that is easy to tell
    // from silence, and its length can be recognised in the snapshot.
    const std::vector<float> frames(2 * 1000, 0.25f);
    AudioFileSettings settings;
    settings.sample_rate = 44100;
    ASSERT_TRUE(write_audio_file(settings, frames, path("kit/tone.wav")));
    const std::string zone = R"({"name":"tone","file":"FILE","root":60,"lo":0,"hi":127,"vlo":1,)"
                             R"("vhi":127,"tune":0,"vol":0,"pan":0,"loop_mode":0,"loop_start":0,)"
                             R"("loop_end":0,"one_shot":false,"start":0,"end":0,"reverse":false,)"
                             R"("track":1})";
    // Works on a copy, since the replacement changes the text. FILE in capitals occurs once in the
    // template, and the search does not stop at the lower-case key before it.
    const auto config_naming = [&](const std::string& file) {
        std::string z = zone;
        z.replace(z.find("FILE"), 4, file);
        return R"({"zones":[)" + z + "]}";
    };
    // A missing sample file does not stop the build: the sampler exists and tells the failure
    // through its error query. Zones that are not a list give no instrument at all.
    const struct {
        std::string config;
        bool built;
        std::string files, error;
    } cases[] = {
        {config_naming("kit/tone.wav"), true, path("kit/tone.wav"), ""},
        {config_naming("kit/none.wav"), true, path("kit/none.wav"), path("kit/none.wav") + ": "},
        {"", true, "", ""},  // an empty sampler
        {R"({"zones":7})", false, "", ""},
    };
    ProjectDoc doc = project_doc_new();
    for (const auto& c : cases) {
        doc.tracks.push_back(track_doc("s"));
        doc.tracks.back().instrument = "sampler";
        doc.tracks.back().config = c.config;
    }
    load(doc);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Track& t = engine.project.tracks.at(i);
        EXPECT_EQ(t.instrument_kind, "sampler");
        ASSERT_EQ(t.instrument != nullptr, cases[i].built);
        if (!t.instrument) continue;
        EXPECT_EQ(t.instrument->name(), "Sampler");
        EXPECT_EQ(t.instrument->query("files"), cases[i].files);
        EXPECT_EQ(t.instrument->query("error").substr(0, cases[i].error.size()), cases[i].error);
        // An empty expected prefix would match any message in the line above, so the cases without
        // an error need this second check.
        EXPECT_EQ(t.instrument->query("error").empty(), cases[i].error.empty());
    }
    // The loaded zone sounds, and the snapshot keeps the configuration as the sampler holds it.
    engine.project.tracks[0].instrument->note_on(60, 1.0f);
    std::vector<float> block(128, 0.0f);
    engine.project.tracks[0].instrument->render(block);
    EXPECT_GT(block[2], 0.1f);
    const ProjectDoc snapshot = project_to_doc(engine.project);
    EXPECT_EQ(snapshot.tracks[0].config, engine.project.tracks[0].instrument->query("config"));
    // The document said loop_end 0 and the snapshot says 1000, the frame count of the file. This
    // shows that the text comes from the built sampler and is not a copy of what was loaded.
    EXPECT_NE(snapshot.tracks[0].config.find(R"("loop_end":1000)"), std::string::npos);
}

// The sampler's settings come back from a save and reopen as its document held them, also where
// the parameter list saved beside the document cannot hold them (gain past 12 dB, tune past 12
// semitones), and stay so through a second round.
TEST_F(ProjectLoad, SamplerSettingsComeBackAsSaved) {
    // Each entry changes a default configuration and leaves the other settings alone, so a
    // mismatch points at the settings it names. The functions capture nothing, which lets them
    // convert to plain function pointers.
    const struct {
        const char* name;
        void (*set)(dsp::Config&);
    } cases[] = {
        {"gain past the top", [](dsp::Config& c) { c.gain = 20; }},
        {"gain past the bottom", [](dsp::Config& c) { c.gain = -30.5f; }},
        {"tune past the top", [](dsp::Config& c) { c.tune = 15; }},
        {"tune past the bottom", [](dsp::Config& c) { c.tune = -13.25f; }},
        {"tune in range", [](dsp::Config& c) { c.tune = -3.5f; }},
        {"gain and tune in range",
         [](dsp::Config& c) {
             c.gain = 7.3f;
             c.tune = 0.1f;
         }},
        {"envelope controls past 1",
         [](dsp::Config& c) {
             c.attack = 1.5f;
             c.release = 2;
         }},
        {"filter below 0",
         [](dsp::Config& c) {
             c.cutoff = -0.25f;
             c.reso = -1;
         }},
        {"every control in range",
         [](dsp::Config& c) {
             c.attack = 0.3f;
             c.decay = 0.7f;
             c.sustain = 0.4f;
             c.release = 0.9f;
             c.cutoff = 0.55f;
             c.reso = 0.35f;
             c.rnd_vol = 0.8f;
             c.rnd_pan = 0.6f;
             c.rnd_cut = 0.1f;
             c.rnd_res = 0.2f;
         }},
    };
    ProjectDoc doc = project_doc_new();
    std::vector<dsp::Config> configs;
    // The wanted configurations are kept in the order of the tracks, so one index serves both in
    // the comparison below.
    for (const auto& c : cases) {
        configs.emplace_back();
        c.set(configs.back());
        doc.tracks.push_back(track_doc(c.name));
        doc.tracks.back().instrument = "sampler";
        doc.tracks.back().config = dsp::sampler_config_to_json(configs.back());
    }
    load(doc);
    // Round 0 saves what came from the original document. The load at the end of the round puts
    // the reread document back into the engine, so round 1 saves something that has already been
    // saved once, and a loss that adds up would show.
    for (int round = 0; round < 2; ++round) {
        auto reread = project_doc_parse(
            project_doc_to_json(project_to_doc(engine.project), DocForm::Compact));
        ASSERT_TRUE(reread) << reread.error();
        // Without a saved parameter list the test would prove nothing about the conflict:
        // track_from_doc applies the list after the configuration, and that is where settings out
        // of the list's range could be cut.
        ASSERT_FALSE(reread->tracks[0].state.empty());  // the parameter list is saved too
        // A fresh engine for the comparison, so nothing left over from the engine that did the
        // saving can make it pass.
        DawEngine reopened{kLoadRate, 1};
        engine_load_project(reopened, *reread, dir_.string(), audio);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(fmt::format("{}, round {}", cases[i].name, round));
            const Instrument* sampler = reopened.project.tracks.at(i).instrument.get();
            ASSERT_NE(sampler, nullptr);
            const auto config = dsp::sampler_config_from_json(sampler->query("config"));
            ASSERT_TRUE(config);
            EXPECT_EQ(*config, configs[i]);
        }
        engine_load_project(engine, *reread, dir_.string(), audio);
    }
    // A parameter set to another value than the document's still takes effect.
    Instrument& sampler = *engine.project.tracks[0].instrument;
    // Track 0 came from a document with gain 20. The list's values run from 0 to 1 over each
    // setting's range: tune covers -12 to 12 semitones, so 0.75 gives -12 + 0.75 * 24 = 6.
    sampler.load_params(std::vector<SavedParam>{{"gain", 0.5f}, {"tune", 0.75f}});
    const auto config = dsp::sampler_config_from_json(sampler.query("config"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->gain, -6.0f);
    EXPECT_EQ(config->tune, 6.0f);
}

TEST_F(ProjectLoad, MissingAudioLeavesPlaceholdersOnlyInTheLauncher) {
    ProjectDoc doc = project_doc_new();
    doc.tracks = {track_doc("t")};
    ClipDoc notes = clip_doc("n", 4);
    // Key, length and velocity are out of the usual bounds on purpose: clip_from_doc does not
    // check them.
    notes.midi_notes = {{.start = 3, .len = -1, .key = 200, .vel = 7, .pan = 0, .cutoff = 0.5f,
                         .reso = 0.5f, .lyric = "la"}};
    notes.tag = "ved:1";
    // The first clip is left out of the arrangement, so the notes move up to index 0.
    doc.tracks[0].clips = {clip_doc("gone", 4, "nowhere.wav"), notes};
    // Grid cells name session clips by index, so leaving one out would shift those after it; a
    // placeholder keeps the place. Its length is the document's but at least 1: 0.5 becomes 1, 6
    // stays, and NaN becomes 1 because its comparison with 1 is false.
    doc.tracks[0].session = {clip_doc("gone", 0.5, "nowhere.wav"), clip_doc("long", 6, "x.wav"),
                             clip_doc("nan", kNaN, "y.wav")};
    // Set before the load, which brings a single track. Index 1 is then out of range and
    // engine_swap_project must clear it.
    engine.armed_track = 1;
    load(doc);
    const Track& t = engine.project.tracks[0];
    ASSERT_EQ(t.clips.size(), 1u);
    EXPECT_EQ(t.clips[0].tag, "ved:1");
    const Note& n = std::get<NoteContent>(t.clips[0].content).notes.at(0);
    EXPECT_EQ(n.key, 200);  // copied as they are
    EXPECT_EQ(n.length, -1);
    EXPECT_EQ(n.velocity, 7);
    ASSERT_EQ(t.session_clips.size(), 3u);
    const std::pair<const char*, double> want[] = {
        {"gone (missing)", 1}, {"long (missing)", 6}, {"nan (missing)", 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.session_clips[i].name, want[i].first);
        EXPECT_EQ(t.session_clips[i].length, want[i].second);
        // A placeholder holds an empty list of notes, not audio content without its file.
        EXPECT_TRUE(std::get<NoteContent>(t.session_clips[i].content).notes.empty());
    }
    EXPECT_FALSE(engine.armed_track);
}

// Each part a load cannot build as its document says is told once, with the track it sits on;
// a SoundFont found below the document's folder is held by its absolute path.
TEST_F(ProjectLoad, WhatCannotBeBuiltIsToldWithItsTrack) {
    std::filesystem::create_directories(path("fonts"));
    testing::write_bytes(path("fonts/bank.sf2"), testing::Sf2Writer::one_tone().bytes());
    testing::write_bytes(path("fonts/junk.sf2"), "not a bank");
    // One effect that does not exist and one that does, so the patch is used in part: the Reverb
    // stays and the other is reported.
    std::ofstream(path("odd.zunt")) << "type = synth\nfx Tape Warble a=1\nfx Reverb\n";
    const auto effect = [](std::string name, std::string source = {}) {
        FxDoc d;
        d.name = std::move(name);
        d.source = std::move(source);
        return d;
    };
    struct Case {
        TrackDoc doc;
        std::string problem;  // how the line after the track's name begins; empty for none
    };
    std::vector<Case> cases;
    // The order of these calls matters. The track number in each expected line and the indices
    // into built.tracks further down both come from it, so a new case belongs at the end.
    const auto add = [&](std::string name, std::string problem, auto&& set) {
        TrackDoc t = track_doc(std::move(name));
        set(t);
        cases.push_back({std::move(t), std::move(problem)});
    };
    add("found", "", [](TrackDoc& t) { t.instrument = "sf2", t.patch = "fonts/bank.sf2"; });
    // The reason for a file that cannot be opened already begins with its path, and
    // build_instrument must not put the path in twice. The junk case below has a reason without a
    // path, which gets it added.
    add("keys", "soundfont " + path("fonts/none.sf2") + ": No such file or directory",
        [](TrackDoc& t) { t.instrument = "sf2", t.patch = "fonts/none.sf2"; });
    add("junk", "soundfont " + path("fonts/junk.sf2") + ": not a SoundFont 2 file",
        [](TrackDoc& t) { t.instrument = "sf2", t.patch = "fonts/junk.sf2"; });
    // The message uses the name as the document spells it, while the track keeps the full path, as
    // checked further down.
    add("lead", "patch gone.zunt: No such file or directory",
        [](TrackDoc& t) { t.patch = "gone.zunt"; });
    add("odd", "patch odd.zunt: unknown effect \"Tape Warble\" left out",
        [](TrackDoc& t) { t.patch = "odd.zunt"; });
    // Unknown effects of one chain are gathered into one line, including the one with an empty
    // name, and the known effect between them is kept.
    add("fx", "unknown effects \"Tape Warble\", \"\" left out", [&](TrackDoc& t) {
        t.effects = {effect("Tape Warble"), effect("Reverb"), effect("")};
    });
    // The effect itself exists and stays in the chain with the source it was made with; its empty
    // status text is how the load notices that the file was not taken.
    add("src", "effect \"Vurorez Uviziredur\": source gone.wav cannot be read",
        [&](TrackDoc& t) { t.effects = {effect("Vurorez Uviziredur", "gone.wav")}; });
    // Three clips name the same missing file, two in the arrangement and one in the launcher, and
    // one line is expected for the three.
    add("tape", "audio nowhere.wav cannot be read", [](TrackDoc& t) {
        t.kind = "audio";
        t.clips = {clip_doc("a", 4, "nowhere.wav"), clip_doc("b", 4, "nowhere.wav")};
        t.session = {clip_doc("c", 4, "nowhere.wav")};
    });
    // The sampler is built here, so this is a complaint about a sample and not an "is silent"
    // line.
    add("kit", "sample " + path("kit/none.wav") + ": ", [](TrackDoc& t) {
        t.instrument = "sampler";
        t.config = R"({"zones":[{"name":"n","file":"kit/none.wav","root":60,"lo":0,"hi":127,)"
                   R"("vlo":1,"vhi":127,"tune":0,"vol":0,"pan":0,"loop_mode":0,"loop_start":0,)"
                   R"("loop_end":0,"one_shot":false,"start":0,"end":0,"reverse":false,"track":1}]})";
    });
    add("what", "no instrument \"theremin\"", [](TrackDoc& t) { t.instrument = "theremin"; });
    // One envelope point past the limit makes a configuration that reads well but builds no
    // sampler. The two zones, one with a relative file and one with none, show below which names
    // the kept configuration moves.
    add("refused", "is silent: sampler config: an envelope of more than", [](TrackDoc& t) {
        dsp::Config config;
        config.zones = {dsp::sampler_zone_new("k", "kit/kick.wav"), dsp::sampler_zone_new("e", "")};
        config.env.resize(dsp::Sampler::kMaxEnvPoints + 1);
        t.instrument = "sampler";
        t.config = dsp::sampler_config_to_json(config);
    });
    ProjectDoc doc = project_doc_new();
    doc.master_effects = {effect("Nope")};
    for (const Case& c : cases) doc.tracks.push_back(c.doc);
    LoadProblems problems;
    const Project built = project_from_doc(doc, dir_.string(), kLoadRate, audio, {}, {}, &problems);

    // The master section is built before the tracks, so its line comes first.
    std::vector<std::string> want = {"master: unknown effect \"Nope\" left out"};
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (!cases[i].problem.empty())
            want.push_back(
                fmt::format("track {} \"{}\": {}", i + 1, cases[i].doc.name, cases[i].problem));
    // The equal count is what shows that nothing is told twice and that the found bank reports
    // nothing. The 11 lines expected here fit in the 16 a LoadProblems keeps; with more than five
    // further failing cases the rest would only be counted and this would fail.
    ASSERT_EQ(problems.lines.size(), want.size()) << problems.text();
    // The wanted texts are compared as beginnings, since some cases leave the end of the reason
    // open.
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(problems.lines[i].starts_with(want[i])) << problems.lines[i] << "\n" << want[i];
    EXPECT_EQ(built.tracks[0].patch, path("fonts/bank.sf2"));
    EXPECT_NE(built.tracks[0].instrument, nullptr);
    EXPECT_EQ(built.tracks[4].effects.size(), 1u);  // the Reverb of the patch
    // Files that could not be read stay the files the document named, whatever folder the
    // project is saved to next.
    EXPECT_EQ(built.tracks[1].patch, path("fonts/none.sf2"));
    EXPECT_EQ(built.tracks[3].patch, path("gone.zunt"));
    EXPECT_EQ(fx_slot_to_doc(built.tracks[6].effects).at(0).source, path("gone.wav"));
    // The kept text is parsed instead of compared, because moving the file names rewrites it.
    const auto refused = dsp::sampler_config_from_json(built.tracks[10].unbuilt_config);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->zones.at(0).file, path("kit/kick.wav"));
    // A zone without a file must stay so, and not come to name the project's folder.
    EXPECT_EQ(refused->zones.at(1).file, "");
    EXPECT_EQ(refused->env.size(), dsp::Sampler::kMaxEnvPoints + 1);

    // Past the lines kept, the rest are counted.
    LoadProblems many;
    // Of 20 lines the first 16, p0 to p15, are kept and the last 4 are counted.
    for (int i = 0; i < 20; ++i) many.add(fmt::format("p{}", i));
    EXPECT_EQ(many.lines.size(), LoadProblems::kMostLines);
    EXPECT_TRUE(many.text().starts_with("p0; p1; p2"));
    EXPECT_TRUE(many.text().ends_with("; p15; 4 more"));
}

// A file that is no SoundFont, named by thirty tracks, is read once per load, every track told.
TEST_F(ProjectLoad, AFailedSoundFontIsReadOncePerLoad) {
    testing::write_bytes(path("junk.sf2"), "RIFF\x04\0\0\0WAVEnot a bank at all");
    ProjectDoc doc = project_doc_new();
    for (int i = 0; i < 30; ++i) {
        TrackDoc t = track_doc(fmt::format("t{}", i));
        t.instrument = "sf2";
        // Both spellings lead to one absolute path, and that path is the key under which the
        // failure is remembered. Remembering it by the name in the document would open the file
        // twice.
        t.patch = i % 2 ? "junk.sf2" : path("junk.sf2");  // two spellings of one file
        doc.tracks.push_back(std::move(t));
    }
    // The failures are remembered inside one project_from_doc call. The second pass must open the
    // file once more, so a file mended in between would be noticed.
    for (int load = 1; load <= 2; ++load) {
        // The counter runs on across loads, so the difference is what counts.
        const std::size_t before = dsp::sf2_file_opens();
        LoadProblems problems;
        const Project built =
            project_from_doc(doc, dir_.string(), kLoadRate, audio, {}, {}, &problems);
        EXPECT_EQ(dsp::sf2_file_opens() - before, 1u) << load;
        // Some of the 30 lines are past the number kept, so the kept and the counted are added: 16
        // + 14.
        EXPECT_EQ(problems.lines.size() + problems.more, 30u);
        EXPECT_EQ(
            problems.lines.at(1),
            fmt::format("track 2 \"t1\": soundfont {}: not a SoundFont 2 file", path("junk.sf2")));
        for (const Track& track : built.tracks) EXPECT_EQ(track.instrument, nullptr);
    }
}

TEST_F(ProjectLoad, LoadingStopsTheEngine) {
    testing::add_sine_track(engine);
    // These three start away from their resting values, so the zeros after the load are the load's
    // doing.
    engine.playing = true;
    engine.song_position = 12;
    engine.launcher_clock = 3;
    testing::add_sine_track(engine);
    std::vector<float> block(512);
    // Renders once with two tracks, so whatever the engine sizes by track is in use before the
    // project becomes empty.
    engine_render_block(engine, block);
    load(project_doc_new());
    EXPECT_FALSE(engine.playing);
    EXPECT_EQ(engine.song_position, 0);
    EXPECT_EQ(engine.launcher_clock, 0);
    EXPECT_TRUE(engine.project.tracks.empty());
    // The engine renders on with fewer tracks, and with more again.
    engine.playing = true;
    engine_render_block(engine, block);
    ProjectDoc three = project_doc_new();
    three.tracks = {track_doc("a"), track_doc("b"), track_doc("c")};
    // Leads to the last of the new tracks, so the render after the load reaches track 2 through
    // the route as well as by itself.
    three.routes = {{"send", 0, 2, 1, {}}};
    load(three);
    engine.playing = true;
    engine_render_block(engine, block);
    // The launcher's state per track must have grown from none to three with the project.
    EXPECT_EQ(engine.launcher_playing.size(), 3u);
}

// A project with one of everything the document holds.
void fill_everything(DawEngine& engine) {
    // Expects an engine without tracks, since callers use index 0 for the instrument track and 1
    // for the audio track. The odd values are there for the text form: a name with quotes and a
    // line break, and a meta key that occurs twice and must keep both entries in order.
    Project& p = engine.project;
    p.name = "All \"of\" it\n";
    p.tempo_map = {{0, 120}, {8.5, 97.25}};
    p.meta = {{"k", "v"}, {"k", "w"}};
    p.scenes = {"A", "B"};
    // Must come before the next line, which needs an effect at index 0.
    ensure_master_compressor(p.master_effects, kLoadRate);
    p.master_effects[0].bypass = true;
    p.master_automation = {{"vol", {{0, 0.5f}, {4, 1}}}};
    p.loop_on = true;
    p.loop_start = 2;
    p.loop_end = 6;
    p.session_only = true;
    p.launch_quantum = 2;
    const std::size_t a = testing::add_track(engine, instrument_create("synth", kLoadRate));
    const std::size_t b = testing::add_track(engine, nullptr);
    p.tracks[a].instrument_kind = "synth";
    // Cannot be written as a JSON number, so the snapshot has to choose another value.
    p.tracks[a].level = std::numeric_limits<float>::quiet_NaN();
    p.tracks[a].pan = -0.25f;
    p.tracks[a].solo = true;
    p.tracks[a].clips.push_back(testing::note_clip(0, 4, {testing::note(60, 0, 1, 0.8f)}));
    p.tracks[a].clips[0].lyric_text = "la la";
    p.tracks[a].clips[0].tag = "ved:3";
    p.tracks[a].clips[0].loop_length = 2;
    p.tracks[a].session_clips.push_back(testing::note_clip(0, 2, {}));
    p.tracks[a].automation = {{"cutoff", {{1, 0.1f}}}};
    p.tracks[a].effects.push_back(*fx_create("Delay", kLoadRate));
    p.tracks[b].kind = TrackKind::Audio;
    p.tracks[b].muted = true;
    p.tracks[b].color = 0xFF00FF00;
    Clip audio_clip = clip_new("take", 4, 2);
    // Four samples that exist in memory under a path with no file behind it. Snapshots write the
    // path, so a test that loads the document again has to remove this clip first.
    auto shared = testing::audio_of({0, 0, 0, 0}, 8000);
    shared->path = "audio/take.wav";
    audio_clip.content = AudioContent{0.5f, -2, 96, 0.25, shared};
    audio_clip.tag = "ved:7";
    audio_clip.lyric_lang = "fi";
    p.tracks[b].clips.push_back(audio_clip);
    // Both routes join different existing tracks with amounts below 4, so the checks at load leave
    // them alone.
    p.routes = {{{36, 38}, b, a, 0.75f, RouteKind::Duck}, {{}, a, b, 1, RouteKind::Mod}};
    // The single filled cell names the one session clip of the instrument track.
    p.slots = {{0, -1}, {-1, -1}};
}

TEST_F(ProjectLoad, EveryProjectWritesBothFormsThatReadBackEqual) {
    fill_everything(engine);
    const ProjectDoc doc = project_to_doc(engine.project);
    EXPECT_EQ(doc.tracks[0].level, 0.0f);  // not finite: the value a required key reads as
    EXPECT_EQ(doc.tracks[1].clips[0].tag, "ved:7");
    EXPECT_EQ(doc.tracks[1].clips[0].audio_path, "audio/take.wav");
    EXPECT_EQ(doc.routes[0].kind, "duck");
    EXPECT_EQ(doc.tracks[1].kind, "audio");
    EXPECT_FALSE(doc.tracks[0].state.empty());
    for (DocForm form : {DocForm::Pretty, DocForm::Compact}) {
        // Comparing whole documents works because the snapshot holds no NaN: a NaN is not equal to
        // itself, and one left in the document would make the check fail even on a perfect copy.
        auto back = project_doc_parse(project_doc_to_json(doc, form));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, doc);
    }
    // Two snapshots of an unchanged project are the same text.
    EXPECT_EQ(project_doc_to_json(project_to_doc(engine.project), DocForm::Compact),
              project_doc_to_json(doc, DocForm::Compact));
}

TEST_F(ProjectLoad, ALoadedDocumentSnapshotsAsItself) {
    fill_everything(engine);
    engine.project.tracks[1].clips.clear();  // its audio exists only in memory
    const ProjectDoc doc = project_to_doc(engine.project);
    DawEngine other(kLoadRate, 1);
    engine_load_project(other, doc, std::nullopt, audio);
    // This holds as long as fill_everything stays within what the load accepts: tempos from 20 to
    // 400, levels up to 2, a launch quantum up to 64 and points in order of beat. A value outside
    // would come back changed and fail here with nothing wrong in the snapshot.
    EXPECT_EQ(project_to_doc(other.project), doc);
}

TEST_F(ProjectLoad, NonFiniteValuesNeverReachTheText) {
    fill_everything(engine);
    Project& p = engine.project;
    // Spoils one value of several kinds: a plain number, a point in each of two lists, an effect
    // parameter and a field of a note.
    p.bpm = kNaN;
    p.tempo_map.push_back({INFINITY, 100});
    p.master_automation[0].points.push_back({5, NAN});
    p.tracks[0].effects[0].params[0].value = NAN;
    std::get<NoteContent>(p.tracks[0].clips[0].content).notes[0].cutoff = NAN;
    const std::string text = project_doc_to_json(project_to_doc(p), DocForm::Compact);
    // JSON has no NaN or infinity, and nlohmann's writer puts null in their place, so the word
    // would give one away.
    EXPECT_EQ(text.find("null"), std::string::npos);
    auto back = project_doc_parse(text);
    ASSERT_TRUE(back) << back.error();
    // A plain number is replaced and an entry of a list is left out. The tempo reads as 0 and the
    // note's cutoff as 0.5, while the tempo map and the automation fall from three points to two
    // and the Delay from three parameters to two.
    EXPECT_EQ(back->tempo_bpm, 0);
    EXPECT_EQ(back->tempo_map.size(), 2u);
    EXPECT_EQ(back->master_auto[0].points.size(), 2u);
    EXPECT_EQ(back->tracks[0].effects[0].params.size(), 2u);
    EXPECT_EQ(back->tracks[0].clips[0].midi_notes[0].cutoff, 0.5f);
}

TEST(OfflineRender, LengthFollowsTheTempoMapPlusTheTail) {
    struct Case {
        double start, end, tail;
        std::vector<TempoPoint> map;
        std::uint64_t frames;
    };
    // Without a map the tempo is 120, so 8 beats last 4 s and a tail of 1 s makes 240000 frames.
    // An end before the start, or a bound that is not a number, leaves the tail alone. With {4,
    // 60} the first 4 beats take 2 s and the next 4 take 4 s. From beat 2 with 60 and then 240 it
    // is 2 s + 1 s. A huge range stops at 14400 s, and a negative tail cannot bring the length
    // below 0.
    const Case cases[] = {
        {0, 8, 1, {}, 240000},
        {4, 4, 1, {}, 48000},
        {4, 2, 0.5, {}, 24000},
        {kNaN, 8, 0, {}, 0},
        {0, kNaN, 1, {}, 48000},
        {0, 8, 0, {{4, 60}}, 48000 * 6},
        {2, 8, 0, {{0, 60}, {4, 240}}, 48000 * 3},
        {0, 1e12, 0, {}, 48000ull * 14400},
        {0, 8, -10, {}, 0},
    };
    for (const Case& c : cases) {
        DawEngine engine(kLoadRate, 1);
        engine.project.tempo_map = c.map;
        EXPECT_EQ(offline_frames(engine, {.start = c.start, .end = c.end, .tail = c.tail}),
                  c.frames)
            << c.start << ".." << c.end;
    }
}

TEST(OfflineRender, RendersInPiecesWithProgressAndCancels) {
    DawEngine engine(kLoadRate, 1);
    testing::add_sine_track(engine);
    engine.project.tracks[0].clips.push_back(
        testing::note_clip(0, 8, {testing::note(69, 0, 8)}));
    // A loop over the first beat, which would keep the song position below 1 if the render obeyed
    // it.
    engine.project.loop_on = true;
    engine.project.loop_end = 1;
    std::atomic<std::uint32_t> progress{0};
    auto out = engine_render_offline(engine, {.start = 0, .end = 8, .tail = 1, .progress = &progress});
    ASSERT_TRUE(out) << out.error();
    // 8 beats at 120 are 4 s, plus the tail of 1 s: 240000 frames of two samples each.
    EXPECT_EQ(out->size(), 480000u);
    // Progress is counted in thousandths, so 1000 is the end.
    EXPECT_EQ(progress.load(), 1000u);
    EXPECT_FALSE(engine.project.loop_on);
    EXPECT_TRUE(engine.offline);
    EXPECT_GT(engine.song_position, 8);  // the loop did not hold it back
    double energy = 0;
    // The first second in stereo. A sum of squares above 100 over 96000 samples means an RMS above
    // about 0.03, well clear of silence.
    for (std::size_t i = 0; i < 96000; ++i) energy += (*out)[i] * (*out)[i];
    EXPECT_GT(energy, 100);

    std::atomic<bool> cancel{false};
    std::size_t pieces = 0;
    const bool done = engine_render_offline_to(
        engine, {.start = 0, .end = 8, .tail = 1, .cancel = &cancel},
        [&](std::span<const float> piece) {
            // 1024 stereo frames a piece.
            EXPECT_EQ(piece.size(), 2048u);
            // The flag is raised during the third piece. That piece has already been delivered, so
            // the count must stop at 3.
            if (++pieces == 3) cancel = true;
        });
    EXPECT_FALSE(done);
    EXPECT_EQ(pieces, 3u);
    // Already set before the render starts, and the form that returns a buffer must answer with an
    // error instead of a part of the sound.
    cancel = true;
    EXPECT_EQ(engine_render_offline(engine, {.end = 8, .cancel = &cancel}).error(),
              "render cancelled");
}

TEST(OfflineRender, TheBufferFormRefusesHugeRenders) {
    DawEngine engine(kLoadRate, 1);
    // A billion beats at 120 are 500 million seconds, far past the 14400 the message names.
    EXPECT_EQ(engine_render_offline(engine, {.end = 1e9, .tail = 0}).error(),
              "render too long: 14400 s");
    // A sink takes any length piece by piece; this one only counts the first few.
    std::size_t pieces = 0;
    std::atomic<bool> cancel{false};
    // Stores false for the first three pieces and true at the fourth. Without it the test would go
    // on rendering for a very long time.
    engine_render_offline_to(engine, {.end = 1e9, .cancel = &cancel},
                             [&](std::span<const float>) { cancel = ++pieces == 4; });
    EXPECT_EQ(pieces, 4u);
}

TEST(JobEngine, BuildsItsOwnEngineFromADocument) {
    ProjectDoc doc = project_doc_new();
    doc.tempo_bpm = 90;
    AudioMap audio;
    // The rate differs from kLoadRate, so the check below shows that the engine took the one it
    // was given.
    auto engine = job_engine_from_doc(doc, std::nullopt, 44100, audio);
    EXPECT_EQ(engine->sample_rate, 44100);
    EXPECT_EQ(engine->project.bpm, 90);
}

}  // namespace
}  // namespace zunt::daw

namespace zunt::daw {
namespace {

// A stereo 16-bit WAV of `frames` frames of a quiet ramp.
void write_ramp_wav(const std::string& path, std::size_t frames) {
    // Two values a frame, one for each channel. They stay below 4000 of 32767, about an eighth of
    // full scale.
    std::vector<std::uint64_t> samples;
    for (std::size_t f = 0; f < 2 * frames; ++f)
        samples.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(f % 4000)));
    const auto bytes =
        music::testing::wav_file(music::testing::WavFormat::Pcm, 16, 2, 48000, samples);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ProjectLoad, EffectSourcesPreparedBeforehandAreInstalledWithoutTheFile) {
    write_ramp_wav(path("voice.wav"), 4800);
    // Too short for the effect to use, though the file itself reads well.
    write_ramp_wav(path("short.wav"), 63);
    ProjectDoc doc = project_doc_new();
    doc.tracks = {track_doc("t")};
    auto growl = [](std::string source) {
        FxDoc d;
        d.name = "Vurorez Uviziredur";
        d.source = std::move(source);
        return d;
    };
    // The third file does not exist yet while the sources are prepared.
    doc.tracks[0].effects = {growl("voice.wav"), growl("short.wav"), growl("later.wav")};
    // Names by its full path the file that the track's effect names by a relative one; both must
    // get the prepared sound.
    doc.master_effects = {growl(path("voice.wav"))};
    // Reads the files of the master and track effects, so it has to come before voice.wav is
    // removed.
    const FxSourceFetch sources = project_fx_sources(doc, dir_.string(), kLoadRate);
    // The prepared file is not needed any more, and one that was missing is not looked for again
    // under the lock.
    std::filesystem::remove(path("voice.wav"));
    write_ramp_wav(path("later.wav"), 4800);
    engine_load_project(engine, doc, dir_.string(), audio, {}, sources);
    const FxChain& chain = engine.project.tracks[0].effects;
    ASSERT_EQ(chain.size(), 3u);
    // The status text is the path of the source in use, so with the file gone it can only come
    // from what was prepared.
    EXPECT_EQ(chain[0].effect->status_text(), path("voice.wav"));
    EXPECT_EQ(chain[1].effect->status_text(), "") << "63 frames keep the built-in source";
    EXPECT_EQ(chain[2].effect->status_text(), "");
    ASSERT_EQ(engine.project.master_effects.size(), 1u);
    EXPECT_EQ(engine.project.master_effects[0].effect->status_text(), path("voice.wav"));
}

}  // namespace
}  // namespace zunt::daw
