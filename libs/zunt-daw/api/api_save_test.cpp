#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "zunt/common/test_dir.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/fx_params.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/shared_audio.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/daw/testing/sf2_writer.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::engine_of;
using testing::list_of;
using testing::N;
using testing::num_of;
using testing::S;
using testing::str_of;

class SaveBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = testing::quiet_state();
    }
    double save(std::vector<DawValue> args = {}) {
        return num_of(call(*state, "daw_project_save", std::move(args)));
    }
    double save_copy(const std::string& p) {
        return num_of(call(*state, "daw_project_save_copy", {S(p)}));
    }
    std::string status() { return str_of(call(*state, "daw_status")); }

    std::unique_ptr<DawState> state;
};

TEST_F(SaveBuiltins, SaveRemembersThePathAndReportsIt) {
    EXPECT_EQ(save(), 0);  // no path given, none remembered
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(fs::is_empty(dir_));

    const std::string doc = path("p/song.json");
    state->dirty = true;
    EXPECT_EQ(save({S(doc)}), 1);
    EXPECT_EQ(state->project_path, doc);
    EXPECT_FALSE(state->dirty);
    EXPECT_EQ(status(), "Saved " + doc);
    EXPECT_TRUE(fs::exists(path("p/midi/project.mid")));
    EXPECT_TRUE(project_doc_read(doc).has_value());

    state->dirty = true;
    for (const std::string& bad : {path("p"), std::string("/dev/zero")}) {
        EXPECT_EQ(save({S(bad)}), 0) << bad;
        EXPECT_EQ(state->project_path, doc);
        EXPECT_TRUE(state->dirty);
    }
    EXPECT_EQ(status(), "Save failed: not a regular file");
    EXPECT_EQ(save(), 1);  // to the remembered path
    EXPECT_EQ(status(), "Saved " + doc);
}

TEST_F(SaveBuiltins, CopyWritesTheDocumentAloneAndChangesNothing) {
    state->status = "kept";
    state->dirty = true;
    EXPECT_EQ(save_copy(""), 0);
    EXPECT_EQ(save_copy(path("")), 0);  // the folder itself
    EXPECT_EQ(save_copy(path("c/copy.json")), 1);
    EXPECT_TRUE(fs::exists(path("c/copy.json")));
    EXPECT_FALSE(fs::exists(path("c/midi")));
    EXPECT_EQ(state->project_path, "");
    EXPECT_TRUE(state->dirty);
    EXPECT_EQ(status(), "kept");
}

TEST_F(SaveBuiltins, OnlyAudioTheRunDecodedIsCopied) {
    std::vector<float> tone(960, 0.25f);
    for (const char* name : {"src/take.wav", "src/changed.wav"})
        ASSERT_TRUE(write_audio_file({}, tone, path(name)));
    std::ofstream(path("src/key.wav")) << "not audio at all";
    ASSERT_TRUE(audio_map_get(path("src/take.wav"), state->audio_map));
    ASSERT_TRUE(audio_map_get(path("src/changed.wav"), state->audio_map));
    ASSERT_TRUE(write_audio_file({}, std::vector<float>(96, 0.5f), path("src/changed.wav")));
    {
        DawEngine& engine = testing::engine_of(*state);
        std::lock_guard<std::mutex> hold(engine.lock);
        Track track = track_new("Audio", TrackKind::Audio, 0, nullptr);
        for (const char* name : {"src/take.wav", "src/changed.wav", "src/key.wav"}) {
            auto audio = testing::audio_of({0, 0}, 48000);
            audio->path = path(name);
            Clip clip = clip_new("a", 0, 4);
            clip.content = AudioContent{1, 0, 0, 0, audio};
            track.clips.push_back(std::move(clip));
        }
        engine.project.tracks.push_back(std::move(track));
    }
    ASSERT_EQ(save({S(path("p/song.json"))}), 1);
    const auto doc = project_doc_read(path("p/song.json"));
    ASSERT_TRUE(doc);
    const auto& clips = doc->tracks[0].clips;
    EXPECT_EQ(clips[0].audio_path, "audio/take.wav");
    EXPECT_EQ(clips[1].audio_path, "audio/changed.wav");  // rewritten since: copied as it is now
    EXPECT_EQ(fs::file_size(path("p/audio/changed.wav")), fs::file_size(path("src/changed.wav")));
    EXPECT_EQ(clips[2].audio_path, path("src/key.wav"));
    EXPECT_EQ(fs::file_size(path("p/audio/take.wav")), fs::file_size(path("src/take.wav")));
    EXPECT_FALSE(fs::exists(path("p/audio/key.wav")));
}

// A received document whose effects name a file of the user's as their source (a Compressor has
// none; the growl effect cannot read a text file) opens, and a full save copies nothing of it:
// the new document names the file where it is, and the status says it was not copied.
TEST_F(SaveBuiltins, EffectSourcesNoEffectReadAreNotCopied) {
    fs::create_directories(path("private"));
    const std::string secret = path("private/secrets.txt");
    std::ofstream(secret) << "not for anyone else";
    ProjectDoc doc = project_doc_new();
    doc.master_effects.emplace_back().name = "Compressor";
    doc.master_effects.back().source = secret;
    TrackDoc& track = doc.tracks.emplace_back();
    track.name = "Keys";
    for (const char* name : {"Compressor", "Vurorez Uviziredur"}) {
        track.effects.emplace_back().name = name;
        track.effects.back().source = secret;
    }
    fs::create_directories(path("in"));
    std::ofstream(path("in/song.json")) << project_doc_to_json(doc, DocForm::Pretty);
    ASSERT_EQ(num_of(call(*state, "daw_project_load", {S(path("in/song.json"))})), 1) << status();

    const std::string out = path("out/song.json");
    ASSERT_EQ(save({S(out)}), 1);
    EXPECT_EQ(status(), fmt::format("Saved {}; {} not copied: the project did not load it", out,
                                    secret));
    EXPECT_FALSE(fs::exists(path("out/audio")) && !fs::is_empty(path("out/audio")));
    const auto saved = project_doc_read(out);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->master_effects.at(0).source, secret);
    for (const FxDoc& fx : saved->tracks.at(0).effects) EXPECT_EQ(fx.source, secret) << fx.name;
}

// The working directory for the life of one case, put back after it.
class InFolder {
  public:
    explicit InFolder(const fs::path& folder) : back_(fs::current_path()) {
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(back_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    fs::path back_;
};

// The frames of the clips of a project's first track.
std::vector<std::size_t> first_track_frames(DawState& state) {
    DawEngine& engine = engine_of(state);
    std::lock_guard<std::mutex> hold(engine.lock);
    std::vector<std::size_t> frames;
    if (engine.project.tracks.empty()) return frames;
    for (const Clip& clip : engine.project.tracks[0].clips)
        if (const auto* audio = std::get_if<AudioContent>(&clip.content))
            frames.push_back(audio->audio ? audio->audio->frames() : 0);
    return frames;
}

// A file touched or rewritten after the run read it, named by a relative or an absolute path,
// saved full or plain and opened from another folder: the clip plays the file as it is now, and
// no document names a file from the working directory it was saved in.
TEST_F(SaveBuiltins, FilesChangedSinceTheyWereReadAreSavedAndFoundFromAnywhere) {
    enum class Change { None, Touched, Rewritten };
    const struct {
        Change change;
        bool relative;
        bool full;
    } cases[] = {
        {Change::None, true, true},       {Change::None, false, true},
        {Change::Touched, true, true},    {Change::Touched, false, true},
        {Change::Rewritten, true, true},  {Change::Rewritten, false, true},
        {Change::None, true, false},      {Change::None, false, false},
        {Change::Touched, true, false},   {Change::Touched, false, false},
        {Change::Rewritten, true, false}, {Change::Rewritten, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(
            fmt::format("change {} relative {} full {}", int(c.change), c.relative, c.full));
        const fs::path work = dir_ / fmt::format("w{}", n++);
        const std::string kick = (work / "media" / "kick.wav").string();
        std::size_t frames_now = 960;
        {
            InFolder in(work);
            ASSERT_TRUE(write_audio_file({}, std::vector<float>(2 * 960, 0.25f), kick));
            state = testing::quiet_state();
            ASSERT_EQ(num_of(call(*state, "daw_track_add", {S("audio")})), 0);
            const std::string named = c.relative ? "media/kick.wav" : kick;
            ASSERT_EQ(num_of(call(*state, "daw_clip_add_audio", {N(0), S(named), N(0)})), 0);
            if (c.change == Change::Touched)
                fs::last_write_time(kick, fs::last_write_time(kick) + std::chrono::seconds(5));
            if (c.change == Change::Rewritten) {
                frames_now = 480;
                ASSERT_TRUE(write_audio_file({}, std::vector<float>(2 * 480, 0.5f), kick));
            }
            if (c.full) {
                ASSERT_EQ(save({S("q/song.json")}), 1);
                EXPECT_EQ(status(), "Saved q/song.json");
            } else {
                ASSERT_EQ(save_copy("q/song.json"), 1);
            }
        }
        const std::string doc = (work / "q" / "song.json").string();
        const auto saved = project_doc_read(doc);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->tracks.at(0).clips.at(0).audio_path, c.full ? "audio/kick.wav" : kick);
        InFolder elsewhere(dir_ / "elsewhere");
        state = testing::quiet_state();
        ASSERT_EQ(num_of(call(*state, "daw_project_load", {S(doc)})), 1);
        EXPECT_EQ(status(), "Opened " + doc);
        EXPECT_EQ(first_track_frames(*state), std::vector<std::size_t>{frames_now});
    }
}

// A project opened from a relative folder holds its files from the working directory: saved onto
// itself after a file was touched, it still names them inside its folder, and a plain save
// elsewhere names them by absolute paths.
TEST_F(SaveBuiltins, ProjectOpenedFromARelativeFolderKeepsItsFilesInside) {
    const std::string kick = path("media/kick.wav");
    ASSERT_TRUE(write_audio_file({}, std::vector<float>(2 * 960, 0.25f), kick));
    ASSERT_EQ(num_of(call(*state, "daw_track_add", {S("audio")})), 0);
    ASSERT_EQ(num_of(call(*state, "daw_clip_add_audio", {N(0), S(kick), N(0)})), 0);
    ASSERT_EQ(save({S(path("proj/song.json"))}), 1);
    InFolder in(dir_);
    state = testing::quiet_state();
    ASSERT_EQ(num_of(call(*state, "daw_project_load", {S("proj/song.json")})), 1);
    const std::string copy = path("proj/audio/kick.wav");
    fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(5));
    ASSERT_EQ(save(), 1);
    EXPECT_EQ(project_doc_read("proj/song.json")->tracks.at(0).clips.at(0).audio_path,
              "audio/kick.wav");
    ASSERT_EQ(save_copy("q/copy.json"), 1);
    EXPECT_EQ(project_doc_read("q/copy.json")->tracks.at(0).clips.at(0).audio_path, copy);
}

// A project of every instrument kind and every effect, with an audio clip, a sampler zone and an
// effect source, saved into a/, opened, saved into b/, and opened there after a/ and the files it
// was made from are gone: both documents and every value read back are the same, and so is the
// bounce.
class SaveRoundTrip : public SaveBuiltins {
  protected:
    double num(std::string_view name, std::vector<DawValue> args = {}) {
        const DawResult r = call(*state, name, std::move(args));
        EXPECT_EQ(r.kind, DawResult::Kind::Value) << name << ": " << r.error;
        return num_of(r);
    }
    std::string tone_file(const std::string& name, float hz) {
        std::vector<float> tone(2 * 24000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * std::sin(float(i / 2) * hz * 6.2831853f / 48000.0f);
        EXPECT_TRUE(write_audio_file({}, tone, path(name)));
        return path(name);
    }
    std::string file_text(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The live project as compact document text.
    std::string live_text() {
        DawEngine& e = engine_of(*state);
        std::lock_guard<std::mutex> hold(e.lock);
        return project_doc_to_json(project_to_doc(e.project), DocForm::Compact);
    }
    // The song of a saved document as an engine of its own renders it, its files found from
    // the document's folder.
    std::vector<float> bounce(const std::string& doc_path) {
        const auto doc = project_doc_read(doc_path);
        EXPECT_TRUE(doc) << (doc ? "" : doc.error());
        if (!doc) return {};
        AudioMap audio;
        const auto engine = job_engine_from_doc(*doc, fs::path(doc_path).parent_path().string(),
                                                48000.0f, audio);
        auto heard = engine_render_offline(*engine, {.start = 0, .end = 8, .tail = 0.5});
        EXPECT_TRUE(heard) << (heard ? "" : heard.error());
        return heard ? *heard : std::vector<float>{};
    }
    void build() {
        const std::string bank = path("src/bank.sf2");
        fs::create_directories(path("src"));
        testing::write_bytes(bank, testing::Sf2Writer::one_tone().bytes());
        const std::string take = tone_file("src/take.wav", 330);
        const std::string sample = tone_file("src/kick.wav", 110);
        const std::string source = tone_file("src/source.wav", 550);
        for (const char* kind :
             {"synth", "voice", "prism", "growl", "pluck", "drums", "script", "sampler"})
            ASSERT_GE(num("daw_track_add", {S(kind)}), 0) << kind;
        ASSERT_GE(num("daw_track_add", {S("sf2"), S(bank)}), 0);
        ASSERT_EQ(list_of(call(*state, "daw_smp_add", {N(7), S(sample)})), std::vector<double>{0});
        const double audio = num("daw_track_add", {S("audio")});
        ASSERT_GE(num("daw_clip_add_audio", {N(audio), S(take), N(1)}), 0) << state->status;
        DawEngine& e = engine_of(*state);
        for (std::size_t t = 0; t < 9; ++t) {
            num("daw_inst_random", {N(double(t)), N(11)});
            ASSERT_GE(num("daw_clip_add_midi", {N(double(t)), N(0), N(8)}), 0);
            for (int k = 0; k < 4; ++k)
                num("daw_note_add", {N(double(t)), N(0), N(k * 2), N(1.5), N(48 + 7 * k), N(0.8)});
        }
        std::size_t at = 0;
        for (std::string_view name : fx_effect_names()) {
            const double track = double(at++ % 9);
            const double slot = num("daw_fx_add", {N(track), S(std::string(name))});
            if (slot < 0) continue;
            {
                std::lock_guard<std::mutex> hold(e.lock);
                FxSlot& fx = e.project.tracks[std::size_t(track)].effects[std::size_t(slot)];
                for (std::size_t j = 0; j < fx.params.size(); ++j)
                    fx_slot_set_param(fx, j, std::fmod(0.29f * float(at + j), 1.0f));
            }
            if (name == "Vurorez Uviziredur") {
                ASSERT_EQ(num("daw_fx_load", {N(track), N(slot), S(source)}), 1);
            }
        }
    }
};

TEST_F(SaveRoundTrip, EverythingSavedOpenedAndSavedElsewherePlaysTheSame) {
    build();
    ASSERT_EQ(save({S(path("a/song.json"))}), 1) << status();
    ASSERT_EQ(num("daw_project_load", {S(path("a/song.json"))}), 1);
    EXPECT_EQ(status(), "Opened " + path("a/song.json"));
    const std::string opened_a = live_text();
    const std::vector<float> heard_a = bounce(path("a/song.json"));
    ASSERT_EQ(save({S(path("b/song.json"))}), 1) << status();
    fs::rename(path("a"), path("a-gone"));
    fs::rename(path("src"), path("src-gone"));
    ASSERT_EQ(num("daw_project_load", {S(path("b/song.json"))}), 1);
    EXPECT_EQ(status(), "Opened " + path("b/song.json"));

    // The two documents name the same files inside their folders.
    EXPECT_EQ(file_text(path("b/song.json")), file_text(path("a-gone/song.json")));
    for (const char* file :
         {"soundfonts/bank.sf2", "audio/take.wav", "audio/source.wav", "samples/kick.wav"})
        EXPECT_TRUE(fs::is_regular_file(path("b/") + file)) << file;
    // The project opened from b/ is the one opened from a/, its files found in b/.
    std::string want = opened_a;
    for (std::size_t at = 0; (at = want.find(path("a/"), at)) != std::string::npos;)
        want.replace(at, path("a/").size(), path("b/"));
    EXPECT_EQ(live_text(), want);
    EXPECT_EQ(want.find(path("src")), std::string::npos);
    const std::vector<float> heard_b = bounce(path("b/song.json"));
    ASSERT_EQ(heard_b.size(), heard_a.size());
    EXPECT_GT(testing::peak(heard_a), 0.01f);
    EXPECT_TRUE(heard_b == heard_a);
}

// A full save of a project with a SoundFont, a sample, an effect source and an audio clip into a
// folder where one of their subfolders cannot be made fails and says where; a file gone from the
// disk since it was read is named where it was, and the status says so.
TEST_F(SaveRoundTrip, BlockedCopiesFailTheSaveAndGoneFilesAreTold) {
    build();
    for (const char* blocked : {"soundfonts", "samples", "audio"}) {
        SCOPED_TRACE(blocked);
        const std::string doc = path(fmt::format("q-{}/song.json", blocked));
        const std::string where = path(fmt::format("q-{}/{}", blocked, blocked));
        fs::create_directories(fs::path(where).parent_path());
        std::ofstream(where) << "a file where the folder goes";
        EXPECT_EQ(save({S(doc)}), 0);
        EXPECT_EQ(status(),
                  fmt::format("Save failed: copy to {}: Not a directory (os error 20)", where));
        EXPECT_FALSE(fs::exists(doc));
    }
    fs::remove(path("src/take.wav"));
    const std::string doc = path("g/song.json");
    ASSERT_EQ(save({S(doc)}), 1);
    EXPECT_EQ(status(),
              fmt::format("Saved {}; {} not copied: No such file or directory (os error 2)", doc,
                          path("src/take.wav")));
    const auto saved = project_doc_read(doc);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->tracks.back().clips.at(0).audio_path, path("src/take.wav"));
}

// A project opened while its SoundFont, sample and effect source are away, saved into another
// folder fully and plainly: once the files are back where the first document had them, both new
// documents open without problems, their files found there.
TEST_F(SaveRoundTrip, FilesMissingAtOpeningAreFoundFromWhereverTheProjectIsSaved) {
    build();
    ASSERT_EQ(save({S(path("a/song.json"))}), 1) << status();
    const struct {
        const char* file;
        const char* away;
    } moved[] = {{"a/soundfonts", "away-fonts"},
                 {"a/samples", "away-samples"},
                 {"a/audio/source.wav", "away-source.wav"}};
    for (const auto& m : moved) fs::rename(path(m.file), path(m.away));
    ASSERT_EQ(num("daw_project_load", {S(path("a/song.json"))}), 1);
    EXPECT_TRUE(status().starts_with("Opened " + path("a/song.json") + " with problems: "));
    ASSERT_EQ(save({S(path("b/song.json"))}), 1);
    const std::string told = status();
    for (const char* gone : {"a/soundfonts/bank.sf2", "a/samples/kick.wav", "a/audio/source.wav"})
        EXPECT_NE(told.find(path(gone) + " not copied: No such file or directory"),
                  std::string::npos)
            << gone << " in " << told;
    ASSERT_EQ(save_copy(path("c/song.json")), 1);
    for (const auto& m : moved) fs::rename(path(m.away), path(m.file));
    for (const char* doc : {"b/song.json", "c/song.json"}) {
        SCOPED_TRACE(doc);
        ASSERT_EQ(num("daw_project_load", {S(path(doc))}), 1);
        EXPECT_EQ(status(), "Opened " + path(doc));
        const std::string text = file_text(path(doc));
        for (const char* file :
             {"a/soundfonts/bank.sf2", "a/samples/kick.wav", "a/audio/source.wav"})
            EXPECT_NE(text.find(path(file)), std::string::npos) << file;
    }
}

// A synth track playing a rising line: something to describe.
Track described_track(std::string name, TrackKind kind, std::vector<Note> notes) {
    Track track = track_new(std::move(name), kind, 0, nullptr);
    track.instrument_kind = "synth";
    track.clips.push_back(note_clip(0, 8, std::move(notes)));
    return track;
}

std::vector<Note> rising_line(int count, std::uint8_t first) {
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i) {
        Note n;
        n.start = i;
        n.length = 1;
        n.key = static_cast<std::uint8_t>(first + i);
        notes.push_back(n);
    }
    return notes;
}

std::string style_meta_value(const Project& project, std::string_view key) {
    for (const auto& [k, v] : project.meta)
        if (k == key) return v;
    return "(none)";
}

TEST_F(SaveBuiltins, StyleDescribedOnceForEachChange) {
    DawEngine& e = engine_of(*state);
    e.project.tracks.push_back(described_track("Lead", TrackKind::Instrument, rising_line(8, 60)));
    const std::string doc = path("song.json");
    EXPECT_EQ(save({S(doc)}), 1);
    EXPECT_EQ(state->style_descriptions, 0u);  // nothing changed since the project was made
    EXPECT_TRUE(e.project.meta.empty());

    ++state->revision;
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(save_copy(path("copy.json")), 1);
    EXPECT_EQ(state->style_descriptions, 1u);
    const std::string story = style_meta_value(e.project, "style_story");
    EXPECT_TRUE(story.starts_with("A relaxed piece in ")) << story;
    EXPECT_TRUE(style_meta_value(e.project, "style_fields").starts_with("key="))
        << e.project.meta.size();
    EXPECT_EQ(state->revision, 1u);  // the description itself is no edit
    const auto saved = project_doc_read(doc);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->meta, e.project.meta);

    // A take the render thread commits raises only the engine's own count.
    {
        std::lock_guard<std::mutex> hold(e.lock);
        e.project.tracks[0].clips.push_back(note_clip(8, 8, rising_line(8, 72)));
        ++e.change_counter;
    }
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(state->style_descriptions, 2u);
    EXPECT_NE(style_meta_value(e.project, "style_story"), story);
}

TEST_F(SaveBuiltins, StyleEntriesReplacedInPlaceOrAppended) {
    DawEngine& e = engine_of(*state);
    e.project.tracks.push_back(described_track("Lead", TrackKind::Instrument, rising_line(8, 60)));
    e.project.meta = {{"a", "1"}, {"style_story", "old"}, {"b", "2"}};
    ++state->revision;
    EXPECT_EQ(save_copy(path("one.json")), 1);
    ASSERT_EQ(e.project.meta.size(), 4u);
    EXPECT_EQ(e.project.meta[1].first, "style_story");
    EXPECT_NE(e.project.meta[1].second, "old");
    EXPECT_EQ(e.project.meta[3].first, "style_fields");

    // Audio tracks (even with notes) and tracks of audio clips alone are not described.
    e.project.meta.clear();
    e.project.tracks.clear();
    e.project.tracks.push_back(described_track("Bus", TrackKind::Audio, rising_line(8, 60)));
    Track takes = track_new("Takes", TrackKind::Instrument, 0, nullptr);
    Clip audio = clip_new("take", 0, 4);
    audio.content = AudioContent{};
    takes.clips.push_back(std::move(audio));
    e.project.tracks.push_back(std::move(takes));
    ++state->revision;
    EXPECT_EQ(save_copy(path("two.json")), 1);
    ASSERT_EQ(e.project.meta.size(), 2u);
    EXPECT_EQ(e.project.meta[0], (std::pair<std::string, std::string>{
                                     "style_story", "An empty project: nothing to describe yet."}));
    EXPECT_EQ(e.project.meta[1], (std::pair<std::string, std::string>{"style_fields", ""}));
}

}  // namespace
}  // namespace zunt::daw
