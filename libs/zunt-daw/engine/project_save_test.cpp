/*
 * Runs project saves in a temporary folder and checks what they leave on disk: the JSON document,
 * the copied audio, SoundFont and sample files, the numbered MIDI and patch files, and the report
 * of what was left out. Most tests fill the fixture's live Project, take a snapshot, write it,
 * then read the document back and compare its names with the files beside it. Others build the
 * snapshot's document by hand, to place one file in a chosen field. The sets of known paths stand
 * for what the run has loaded and decide what a full save may copy. Project and folder last
 * through one test, so a second save meets what the first one left.
 */
#include "zunt/daw/project_save.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "../dsp/sampler_config.hpp"
#include "project_folder.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/patch_text.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;
using testing::note;
using testing::note_clip;

// A file that cannot be opened reads as an empty string, so a match against non-empty bytes also
// shows that the file is there.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every test gets a fresh proj folder for the document, with x and y beside it as places outside
// the project from which files have to be brought in.
class ProjectSave : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(dir_ / "proj");
        fs::create_directories(dir_ / "x");
        fs::create_directories(dir_ / "y");
    }

    // Takes a name relative to the temporary folder, makes the parent folders and returns the full
    // path, so the result can go straight into a clip or a set of known paths. A file already
    // there is overwritten.
    std::string file(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path(path(name)).parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is handed back.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    std::string doc_path() const { return (dir_ / "proj" / "song.json").string(); }

    // A track of audio clips naming `paths` (as decoded from).
    void add_audio_track(const std::vector<std::string>& paths) {
        Track track = track_new("Audio", TrackKind::Audio, 0, nullptr);
        for (const std::string& p : paths) {
            // Each path gets an audio object of its own, even when it repeats, so two clips
            // sharing one copy must come from the path or the bytes and not from a shared pointer.
            auto audio = testing::audio_of({0, 0}, 48000);
            audio->path = p;
            Clip clip = clip_new("a", 0, 4);
            clip.content = AudioContent{1, 0, 0, 0, audio};
            track.clips.push_back(std::move(clip));
        }
        project.tracks.push_back(std::move(track));
    }
    // Without an instrument the track still has its kind and its notes, which is how a test gets a
    // track that yields a MIDI file but no patch file.
    void add_note_track(const std::string& name, bool instrument = true) {
        Track track = track_new(name, TrackKind::Instrument, 0,
                                instrument ? std::make_unique<testing::SineInstrument>(48000.0f)
                                           : nullptr);
        track.instrument_kind = "synth";
        track.clips.push_back(note_clip(0, 4, {note(60, 0, 1)}));
        project.tracks.push_back(std::move(track));
    }

    // Passes the same flag to the snapshot and to the write. The predicates look into the
    // fixture's sets as they stand at the call, so a test can change the sets between two saves.
    Result<SaveReport> save(bool full = true) {
        const SaveKnownFiles known{
            [&](const std::string& p) { return known_audio.contains(p); },
            [&](const std::string& p) { return known_fonts.contains(p); },
            [&](const std::string& p) { return known_samples.contains(p); },
        };
        return project_save_write(project_save_snapshot(project, full), doc_path(), full, known);
    }
    // ASSERT cannot be used in a function that returns a value, so a failed read is recorded with
    // EXPECT and the caller goes on with a default document.
    ProjectDoc saved() {
        auto doc = project_doc_read(doc_path());
        EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error());
        return doc ? *doc : ProjectDoc{};
    }
    // Reads the document from disk anew and lists the paths in track and clip order. Clips without
    // an audio path, such as note clips, are skipped.
    std::vector<std::string> clip_paths() {
        std::vector<std::string> out;
        for (const TrackDoc& t : saved().tracks)
            for (const ClipDoc& c : t.clips)
                if (!c.audio_path.empty()) out.push_back(c.audio_path);
        return out;
    }
    // Lists one level, folders included; an empty name lists proj itself. The iterator throws when
    // the folder does not exist, so a missing side folder fails the test.
    std::set<std::string> names_in(const std::string& sub) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_ / "proj" / sub))
            out.insert(e.path().filename().string());
        return out;
    }

    Project project;
    // The lookups compare strings, so another spelling of the same file needs an entry of its own.
    std::set<std::string> known_audio;
    std::set<std::string> known_fonts;
    std::set<std::string> known_samples;
};

// Nine clips go through one save. The first three name one file and share one copy, the next two
// carry the same name with other bytes and get the numbers 2 and 3, and a file already below proj
// is named from there. The last three are not copied and end up with absolute paths.
TEST_F(ProjectSave, AudioCopiedOncePerFileAndNamedByCandidates) {
    // This name has no extension, yet the copy is expected as take.wav, so it competes for the
    // same name as the two files that follow.
    const std::string take = file("x/take", "AAAA");
    const std::string other = file("y/take.wav", "BBBBBB");      // another size
    // A comparison by size alone would take these four bytes for the copy of AAAA, and the clip
    // would play the wrong audio.
    const std::string same_size = file("y/twin/take.wav", "CCCC");  // equal size, other bytes
    const std::string inside = file("proj/rec/a.wav", "");
    // The path keeps its "." step, so it differs from take as a string while naming the same file.
    // It must not lead to a second copy.
    const std::string spelled = (dir_ / "x" / "." / "take").string();
    // Exists on disk but stays out of the known set below: a file that a project merely names is
    // not copied into its folder.
    const std::string unknown = file("x/secret.key", "KEY");
    known_audio = {take, other, same_size, inside, spelled};
    add_audio_track({take, take, spelled, other, same_size, inside, "rel/r.wav",
                     path("x/missing.wav"), unknown});
    ASSERT_TRUE(save());
    EXPECT_EQ(clip_paths(),
              (std::vector<std::string>{"audio/take.wav", "audio/take.wav", "audio/take.wav",
                                        "audio/take_2.wav", "audio/take_3.wav", "rec/a.wav",
                                        (fs::current_path() / "rel/r.wav").string(),
                                        path("x/missing.wav"), unknown}));
    EXPECT_EQ(names_in("audio"), (std::set<std::string>{"take.wav", "take_2.wav", "take_3.wav"}));
    EXPECT_EQ(read_text(dir_ / "proj" / "audio" / "take_3.wav"), "CCCC");
    // the live project still names the sources
    const auto& live = std::get<AudioContent>(project.tracks[0].clips[0].content);
    EXPECT_EQ(live.audio->path, take);
    // a second save finds the same copies by their bytes
    ASSERT_TRUE(save());
    // The live clips still name the sources, so the second save has to find names for them again.
    // Without the match it would go on to take_4.wav and further.
    EXPECT_EQ(names_in("audio").size(), 3u);
}

// Two tracks name one bank, while the folder already holds a different bank under that file name.
// The new copy takes the number 2 and both tracks share it.
TEST_F(ProjectSave, SoundFontReusedWithEqualBytesAndNumberedOtherwise) {
    const std::string font = file("x/bank.sf2", "SF2-ONE");
    known_fonts = {font};
    for (int i = 0; i < 2; ++i) {
        Track track = track_new("Keys", TrackKind::Instrument, 0, nullptr);
        track.instrument_kind = "sf2";
        // For an sf2 track the patch field holds the path of the bank itself.
        track.patch = font;
        project.tracks.push_back(std::move(track));
    }
    fs::create_directories(dir_ / "proj" / "soundfonts");
    file("proj/soundfonts/bank.sf2", "SF2-TWO");  // another bank of the same size
    ASSERT_TRUE(save());
    EXPECT_EQ(saved().tracks[0].patch, "soundfonts/bank_2.sf2");
    EXPECT_EQ(saved().tracks[1].patch, "soundfonts/bank_2.sf2");
    // The bank that was there first keeps its bytes; a name clash is settled by numbering the
    // newcomer, not by overwriting.
    EXPECT_EQ(read_text(dir_ / "proj" / "soundfonts" / "bank.sf2"), "SF2-TWO");
    // not loaded by the run: left where it is
    known_fonts.clear();
    ASSERT_TRUE(save());
    // The live track was never changed to the copied name, so with the set empty the document goes
    // back to the original path, even though bank_2.sf2 is still in the folder.
    EXPECT_EQ(saved().tracks[0].patch, font);
    EXPECT_FALSE(fs::exists(dir_ / "proj" / "patches" / "001 Keys.zunt"));  // sf2: no patch file
}

// A sampler's file names sit inside the track's configuration text, so the check has to decode the
// saved configuration again. The snapshot is made by hand, with no live sampler involved.
TEST_F(ProjectSave, SamplerZoneFilesGatheredIntoSamples) {
    const std::string kick = file("x/kick.wav", "KICK");
    const std::string inside = file("proj/kit/snare.wav", "SN");
    const std::string unknown = file("x/secret.key", "KEY");
    known_samples = {kick, inside};
    dsp::Config config;
    // Six zones: one file named twice, one already inside the project, a relative path, a file
    // that was not loaded, and an empty name that must stay empty.
    config.zones = {dsp::sampler_zone_new("k", kick), dsp::sampler_zone_new("k2", kick),
                    dsp::sampler_zone_new("s", inside), dsp::sampler_zone_new("r", "rel/r.wav"),
                    dsp::sampler_zone_new("u", unknown), dsp::sampler_zone_new("e", "")};
    config.zones[0].root = 69;
    SaveSnapshot snapshot;
    snapshot.doc = project_doc_new();
    TrackDoc& track = snapshot.doc.tracks.emplace_back();
    track.instrument = "sampler";
    track.config = dsp::sampler_config_to_json(config);
    // The document names no audio clip and no SoundFont, so those two predicates are left empty.
    const SaveKnownFiles known{{}, {}, [&](const std::string& p) { return known_samples.contains(p); }};
    ASSERT_TRUE(project_save_write(snapshot, doc_path(), true, known));

    auto read = dsp::sampler_config_from_json(saved().tracks.at(0).config);
    // The message is evaluated only when the assertion fails, which is the one case where error()
    // may be read.
    ASSERT_TRUE(read) << read.error();
    std::vector<std::string> files;
    for (const dsp::Zone& z : read->zones) files.push_back(z.file);
    EXPECT_EQ(files,
              (std::vector<std::string>{"samples/kick.wav", "samples/kick.wav", "kit/snare.wav",
                                        (fs::current_path() / "rel/r.wav").string(), unknown, ""}));
    EXPECT_EQ(read->zones[0].root, 69);  // the rest of the configuration as it was
    EXPECT_EQ(names_in("samples"), (std::set<std::string>{"kick.wav"}));
    EXPECT_EQ(read_text(dir_ / "proj" / "samples" / "kick.wav"), "KICK");
}

// File numbers are track positions counted from 1. The audio track in second place writes no MIDI
// or patch file, so the names run 001, 003, 004. The list in .saved-files records what a save
// wrote, and a later save deletes by that list rather than by the look of a name.
TEST_F(ProjectSave, NumberedFilesLeaveGapsAndOnlyListedOnesAreDeleted) {
    add_note_track("Lead");
    add_audio_track({});
    // The slash and the colon turn into underscores and the trailing space goes, which gives "003
    // a_b_c.mid".
    add_note_track("a/b:c ");
    add_note_track("Pad", false);
    fs::create_directories(dir_ / "proj" / "midi");
    file("proj/midi/intro.mid", "mine");
    // Looks just like a numbered file of the save, but no list names it, so it has to survive all
    // the saves below.
    file("proj/midi/009 Own.mid", "mine too");
    ASSERT_TRUE(save());
    EXPECT_EQ(names_in("midi"),
              (std::set<std::string>{".saved-files", "001 Lead.mid", "003 a_b_c.mid", "004 Pad.mid",
                                     "009 Own.mid", "intro.mid", "project.mid"}));
    // Pad has no instrument, so there is a 004 among the MIDI files and none here.
    EXPECT_EQ(names_in("patches"),
              (std::set<std::string>{".saved-files", "001 Lead.zunt", "003 a_b_c.zunt"}));
    const PatchRecord patch = patch_text_parse(read_text(dir_ / "proj" / "patches" / "001 Lead.zunt"));
    EXPECT_EQ(patch.name, "Lead");
    EXPECT_EQ(patch.type, "synth");

    // Tracks 3 and 4 are gone, so their files are listed by the last save but no longer written,
    // and the next save removes them.
    project.tracks.resize(1);
    ASSERT_TRUE(save());
    EXPECT_EQ(names_in("midi"), (std::set<std::string>{".saved-files", "001 Lead.mid", "009 Own.mid",
                                                       "intro.mid", "project.mid"}));
    EXPECT_EQ(names_in("patches"), (std::set<std::string>{".saved-files", "001 Lead.zunt"}));

    // a list edited to reach outside the folder is passed over
    file("proj/midi/.saved-files", "../song.json\n/proj/song.json\n009 Own.mid.x\n");
    // Seen from proj/midi the first entry is the document itself, the second is an absolute path,
    // and the third merely begins with the name of the user's file. None of them may lead to a
    // deletion.
    ASSERT_TRUE(save());
    EXPECT_TRUE(fs::exists(doc_path()));
    EXPECT_TRUE(fs::exists(dir_ / "proj" / "midi" / "009 Own.mid"));
}

// The audio file is known to the run, so it is the flag alone that keeps it from being copied.
TEST_F(ProjectSave, PlainSaveWritesTheDocumentAlone) {
    const std::string take = file("x/take.wav", "AAAA");
    known_audio = {take};
    add_audio_track({take});
    add_note_track("Lead");
    ASSERT_TRUE(save(false));
    EXPECT_EQ(clip_paths(), std::vector<std::string>{take});
    // An empty name lists proj itself: no side folders were made and no part file was left.
    EXPECT_EQ(names_in(""), std::set<std::string>{"song.json"});
    const std::string text = read_text(doc_path());
    // Fixes the layout of the text: name comes first, the indent is two spaces, and no newline
    // follows the closing brace.
    EXPECT_TRUE(text.starts_with("{\n  \"name\": \"Untitled\",\n"));
    EXPECT_TRUE(text.ends_with("}"));
}

// Files the project plays reached by any path (from the working directory, as a project opened
// from a relative folder holds them, or from anywhere): a full save takes them into the folder,
// a plain save names them from it, and effects' sources go along with the rest.
TEST_F(ProjectSave, EveryFileIsNamedFromTheDocumentsFolder) {
    const std::string take = file("x/take.wav", "AAAA");
    const std::string from_here =
        fs::relative(file("y/near.wav", "NN"), fs::current_path()).string();
    const std::string inside = file("proj/rec/a.wav", "R");
    const std::string font = fs::relative(file("x/bank.sf2", "SF2"), fs::current_path()).string();
    const std::string source = file("y/voice.wav", "VOICE");
    // Guards the premise of the test: with an absolute path here the relative case would go
    // unchecked.
    ASSERT_FALSE(from_here.starts_with('/'));
    // The relative spelling is what goes into the set, so the save has to ask about a path as the
    // project holds it, not just about its absolute form.
    known_audio = {take, from_here, inside};
    known_fonts = {font};
    add_audio_track({take, from_here, inside});
    Track keys = track_new("Keys", TrackKind::Instrument, 0, nullptr);
    keys.instrument_kind = "sf2";
    keys.patch = font;
    project.tracks.push_back(std::move(keys));
    // The live project has no effects, so they are added to the finished snapshot. The track and
    // the master name the same source, and both must end up with the same name in the document.
    const auto with_source = [&](SaveSnapshot snap) {
        FxDoc fx;
        fx.name = "Vurorez Uviziredur";
        fx.source = source;
        snap.doc.tracks[0].effects = {fx};
        snap.doc.master_effects = {fx};
        // voice.wav is not in known_audio; this entry is what tells the save that the effect
        // loaded it.
        snap.effect_sources.insert(source);
        return snap;
    };
    const SaveKnownFiles known{
        [&](const std::string& p) { return known_audio.contains(p); },
        [&](const std::string& p) { return known_fonts.contains(p); },
        {},
    };
    // Expected names for each kind of save. A copy is named from the folder, while a plain save
    // turns from_here into the absolute path of y/near.wav. The file below proj is rec/a.wav in
    // both.
    const struct {
        bool full;
        std::vector<std::string> clips;
        std::string font, source;
    } cases[] = {
        {true,
         {"audio/take.wav", "audio/near.wav", "rec/a.wav"},
         "soundfonts/bank.sf2",
         "audio/voice.wav"},
        {false, {take, path("y/near.wav"), "rec/a.wav"}, path("x/bank.sf2"), source},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        ASSERT_TRUE(project_save_write(with_source(project_save_snapshot(project, c.full)),
                                       doc_path(), c.full, known));
        const ProjectDoc doc = saved();
        EXPECT_EQ(clip_paths(), c.clips);
        EXPECT_EQ(doc.tracks[1].patch, c.font);
        EXPECT_EQ(doc.tracks[0].effects.at(0).source, c.source);
        EXPECT_EQ(doc.master_effects.at(0).source, c.source);
    }
    // Read after both runs, so these checks also show that the plain save left the copies of the
    // full one in place.
    EXPECT_EQ(read_text(dir_ / "proj" / "audio" / "near.wav"), "NN");
    EXPECT_EQ(read_text(dir_ / "proj" / "audio" / "voice.wav"), "VOICE");
    EXPECT_EQ(read_text(dir_ / "proj" / "soundfonts" / "bank.sf2"), "SF2");
    // the live project still names what it played
    EXPECT_EQ(project.tracks[1].patch, font);
}

// Two obstacles in turn: a file where the audio folder should go, which fails the save before the
// document is replaced, and a symbolic link at the part-file name, which must not stop it.
TEST_F(ProjectSave, FailuresKeepTheOldDocument) {
    const std::string take = file("x/take.wav", "AAAA");
    known_audio = {take};
    add_audio_track({take});
    file("proj/song.json", "old");
    file("proj/audio", "a file where the folder goes");
    const auto copy = save();
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error(),
              fmt::format("copy to {}: Not a directory (os error 20)", path("proj/audio")));
    EXPECT_EQ(read_text(doc_path()), "old");

    // With nothing left to copy, the file at proj/audio is no longer in the way and the save gets
    // as far as writing the document.
    known_audio.clear();
    // Gives the name the save itself will use, so the test can occupy it beforehand.
    const std::string part = part_path_for(doc_path());
    fs::create_symlink(take, part);  // removed as a stale part, never written through
    ASSERT_TRUE(save());
    // Writing through the link would have put the document's text in place of the audio in x.
    EXPECT_EQ(read_text(take), "AAAA");
    EXPECT_FALSE(fs::exists(part));
}

// A document naming one file of a kind: an audio clip's, a SoundFont's, a sampler zone's or an
// effect's source (which the effect decoded when `decoded`).
SaveSnapshot naming(std::string_view kind, const std::string& file, bool decoded = true) {
    SaveSnapshot snap;
    snap.doc = project_doc_new();
    TrackDoc& track = snap.doc.tracks.emplace_back();
    if (kind == "audio") {
        track.kind = "audio";
        track.clips.emplace_back().audio_path = file;
    } else if (kind == "soundfont") {
        track.instrument = "sf2";
        track.patch = file;
    } else if (kind == "sample") {
        track.instrument = "sampler";
        dsp::Config config;
        config.zones = {dsp::sampler_zone_new("k", file)};
        track.config = dsp::sampler_config_to_json(config);
    } else {
        // Any other kind counts as an effect, so a misspelt kind would silently test an effect's
        // source.
        FxDoc& fx = track.effects.emplace_back();
        fx.name = "Vurorez Uviziredur";
        fx.source = file;
        // Leaving this out is, for an effect's source, what a predicate answering false is for the
        // other kinds.
        if (decoded) snap.effect_sources.insert(file);
    }
    return snap;
}

// The file a saved document names for the one file of `naming`.
std::string named_in(const ProjectDoc& doc, std::string_view kind) {
    const TrackDoc& track = doc.tracks.at(0);
    if (kind == "audio") return track.clips.at(0).audio_path;
    if (kind == "soundfont") return track.patch;
    if (kind == "sample") {
        // A configuration that cannot be read gives a word that matches no expected path, so the
        // comparison in the test fails with a visible reason.
        auto config = dsp::sampler_config_from_json(track.config);
        return config ? config->zones.at(0).file : "unreadable";
    }
    return track.effects.at(0).source;
}

// Pairs each kind that naming() understands with the folder its copies go to. Effects' sources
// share the audio folder with the clips.
constexpr struct {
    std::string_view kind;
    std::string_view folder;
} kFileKinds[] = {
    {"audio", "audio"}, {"soundfont", "soundfonts"}, {"sample", "samples"}, {"effect", "audio"}};

// Accepts any path, so whether a file is copied depends on its state on disk alone. Effects'
// sources go by the snapshot's effect_sources instead.
const SaveKnownFiles kAllKnown{
    [](const std::string&) { return true; },
    [](const std::string&) { return true; },
    [](const std::string&) { return true; },
};

// The entries of a folder whose names end in ".part".
std::set<std::string> part_files(const fs::path& folder) {
    // Folders count as well as files, which the test with a folder at the part-file name relies
    // on.
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().ends_with(".part")) out.insert(e.path().string());
    return out;
}

// A folder planted at the document's part-file name stops no save: an empty one is removed, one
// holding files is left as it is and the save writes through another part name.
TEST_F(ProjectSave, AFolderAtThePartNameStopsNoSave) {
    add_note_track("Lead");
    file("proj/song.json", "old");
    const std::string part = part_path_for(doc_path());
    fs::create_directory(part);
    ASSERT_TRUE(save());
    EXPECT_NE(read_text(doc_path()), "old");
    EXPECT_FALSE(fs::exists(part));

    // file() takes names relative to the temporary folder, so the absolute part path is first made
    // relative. The file inside keeps the folder from being removed as an empty one.
    file(fs::relative(part + "/inside/mine", dir_).string(), "M");
    // Puts the old text back, so that the comparison below proves a second write.
    file("proj/song.json", "old");
    const auto saved_through = save();
    ASSERT_TRUE(saved_through) << saved_through.error();
    EXPECT_NE(read_text(doc_path()), "old");
    EXPECT_EQ(read_text(part + "/inside/mine"), "M");
    // Just the planted folder still ends in .part, so the other part file the save went through is
    // gone.
    EXPECT_EQ(part_files(dir_ / "proj"), std::set<std::string>{part});
}

// Whatever kind of file it is, a copy that cannot be made fails the save with the path that
// failed, and leaves the old document and no part file behind.
TEST_F(ProjectSave, EveryCopyThatFailsFailsTheSave) {
    const std::string take = file("x/take.wav", "AAAA");
    for (const auto& k : kFileKinds) {
        SCOPED_TRACE(k.kind);
        // Clears what the last kind left. Audio and effects use the same folder, so a leftover
        // there would blur which kind failed.
        fs::remove_all(dir_ / "proj");
        file("proj/song.json", "old");
        const std::string blocked = file(fmt::format("proj/{}", k.folder), "a file, not a folder");
        const auto r = project_save_write(naming(k.kind, take), doc_path(), true, kAllKnown);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), fmt::format("copy to {}: Not a directory (os error 20)", blocked));
        EXPECT_EQ(read_text(doc_path()), "old");
        EXPECT_EQ(part_files(dir_ / "proj"), std::set<std::string>{});
    }
    // a source that cannot be read is the path named
    fs::remove_all(dir_ / "proj");
    fs::create_directories(dir_ / "proj");
    ::mkfifo(path("x/pipe.wav").c_str(), 0644);
    // Called directly because a full save leaves a source that is not a regular file where it is
    // and reports it, as the next test shows. Here the error must name the source, not the target.
    const auto r = take_into_folder(path("proj"), path("x/pipe.wav"), "audio", {"pipe", "wav"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              fmt::format("copy {}: Invalid argument (os error 22)", path("x/pipe.wav")));
}

// A file a full save cannot take along, gone from the disk, not a regular file any more, or never
// loaded by the run, is named where it is and in the report; the save goes on.
TEST_F(ProjectSave, FilesLeftWhereTheyAreAreReported) {
    fs::create_directories(dir_ / "x" / "folder.wav");
    const std::string unread = file("x/unread.wav", "U");
    const SaveKnownFiles none{
        [](const std::string&) { return false; },
        [](const std::string&) { return false; },
        [](const std::string&) { return false; },
    };
    // read_by_run picks the predicates and also whether naming() lists the effect's source, since
    // the two ways of being known are separate.
    const struct {
        std::string file;
        std::string why;
        bool read_by_run;
    } cases[] = {
        {path("x/gone.wav"), "No such file or directory (os error 2)", true},
        {path("x/folder.wav"), "not a regular file", true},
        {unread, "the project did not load it", false},
    };
    for (const auto& k : kFileKinds)
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{} {}", k.kind, c.file));
            const auto r = project_save_write(naming(k.kind, c.file, c.read_by_run), doc_path(), true,
                                              c.read_by_run ? kAllKnown : none);
            ASSERT_TRUE(r) << r.error();
            // Comparing the whole list shows that the file is reported once and nothing else is.
            EXPECT_EQ(r->left,
                      std::vector<std::string>{fmt::format("{} not copied: {}", c.file, c.why)});
            // The path in the document is the one given, so the project still finds the file if it
            // comes back.
            EXPECT_EQ(named_in(saved(), k.kind), c.file);
        }
}

// The part files a killed save left in the folders a save writes are removed by the next save;
// the user's own files stay. Names of 251 to 255 bytes, of the document and of the files copied,
// save, their part files keeping within the limit.
TEST_F(ProjectSave, StalePartFilesGoAndLongNamesSave) {
    add_note_track("Lead");
    // other.json and 001 Gone.mid are not written by this save, so their part files must go by the
    // form of their names, not because the save happens to reuse them.
    for (const char* stale : {"proj/song.json", "proj/other.json", "proj/audio/old.wav",
                              "proj/midi/001 Gone.mid", "proj/patches/.saved-files"})
        file(fs::relative(part_path_for(path(stale)), dir_).string(), "half written");
    // Ends in .part but does not have the form part_path_for gives, so it belongs to the user.
    const std::string mine = file("proj/audio/mine.part", "the user's");
    ASSERT_TRUE(save());
    EXPECT_EQ(part_files(dir_ / "proj"), std::set<std::string>{mine});

    for (std::size_t length : {251u, 255u}) {
        SCOPED_TRACE(length);
        // Five bytes of the name are ".json" and four of the next are ".wav", so both names come
        // out at exactly the given length.
        const std::string doc = path("proj/" + std::string(length - 5, 'd') + ".json");
        const std::string name = std::string(length - 4, 't') + ".wav";
        project.tracks.clear();
        // Same name, other bytes, so the second file needs a numbered name although the first
        // already uses nearly the whole limit.
        add_audio_track({file("x/" + name, "ONE"), file("y/" + name, "TWO!")});
        const auto r =
            project_save_write(project_save_snapshot(project, true), doc, true, kAllKnown);
        ASSERT_TRUE(r) << r.error();
        const auto read = project_doc_read(doc);
        ASSERT_TRUE(read);
        const std::string second = read->tracks.at(0).clips.at(1).audio_path;
        EXPECT_EQ(read->tracks.at(0).clips.at(0).audio_path, "audio/" + name);
        // The 6 is "audio/". With 251 bytes the added "_2" fits and gives 253; with 255 it would
        // give 257, so the stem loses two bytes and the name stays at 255.
        EXPECT_EQ(second.size(), 6 + std::min(length + 2, std::size_t{255}));
        // The cut falls on the stem: number and extension must survive, or the name would clash
        // again or lose its type.
        EXPECT_TRUE(second.ends_with("_2.wav"));
        EXPECT_EQ(read_text(dir_ / "proj" / second), "TWO!");
    }
    EXPECT_EQ(part_files(dir_ / "proj"), std::set<std::string>{mine});
}

// The names and bytes of every file below a folder.
std::map<std::string, std::string> contents(const fs::path& folder) {
    // Keyed by the path below the folder, so an added, missing or changed file makes two of these
    // maps differ.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = read_text(e.path());
    return out;
}

// A received project whose side folders are symbolic links to another folder: a save neither
// writes, replaces nor deletes anything there, and says which folders it left; a link that stays
// inside the project folder is written through.
TEST_F(ProjectSave, SideFoldersThatLeadOutsideAreNotWrittenThrough) {
    const std::string take = file("x/take.wav", "AAAA");
    const std::string font = file("x/bank.sf2", "SF2");
    known_audio = {take};
    known_fonts = {font};
    add_note_track("Lead");
    add_audio_track({take});
    Track keys = track_new("Keys", TrackKind::Instrument, 0, nullptr);
    keys.instrument_kind = "sf2";
    keys.patch = font;
    project.tracks.push_back(std::move(keys));
    // The same name as the patch file of the first track, so a save that followed the link would
    // overwrite it.
    file("other/001 Lead.zunt", "theirs");
    file("other/007 Mine.zunt", "theirs too");
    file("other/project.mid", "their song");
    // A list like the one a save leaves: followed through the link, it would mark 007 Mine.zunt as
    // a stale file to delete.
    file("other/.saved-files", "001 Lead.zunt\n007 Mine.zunt\n001 Lead.mid\n");
    const auto before = contents(dir_ / "other");
    const struct {
        std::string sub;
        std::string told;
    } cases[] = {
        {"midi", "midi not written: \"midi\" leads outside the project folder"},
        {"patches", "patches not written: \"patches\" leads outside the project folder"},
        {"audio", take + " not copied: \"audio\" leads outside the project folder"},
        {"soundfonts", font + " not copied: \"soundfonts\" leads outside the project folder"},
    };
    // One side folder is a link in each round and the others are made normally, so exactly one
    // line may appear in the report.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        fs::remove_all(dir_ / "proj");
        fs::create_directories(dir_ / "proj");
        fs::create_directory_symlink(dir_ / "other", dir_ / "proj" / c.sub);
        const auto r = save();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->left, std::vector<std::string>{c.told});
        EXPECT_EQ(contents(dir_ / "other"), before);
    }
    // a link to a folder inside the project is written through
    fs::remove_all(dir_ / "proj");
    fs::create_directories(dir_ / "proj" / "kept");
    // The relative target is resolved from the folder that holds the link, so it leads to
    // proj/kept.
    fs::create_directory_symlink("kept", dir_ / "proj" / "patches");
    const auto r = save();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->left, std::vector<std::string>{});
    EXPECT_EQ(read_text(dir_ / "proj" / "kept" / "001 Lead.zunt").empty(), false);
}

TEST_F(ProjectSave, PathsThatAreNoFileToReplace) {
    // A save replaces its target, which must not happen to a folder or to a device such as
    // /dev/null, so each path is refused with a message of its own.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"", "empty path"},
        {path("proj"), "Is a directory (os error 21)"},
        {"/dev/null", "not a regular file"},
    };
    for (const auto& c : cases) {
        // The project has no tracks and so names no files, which is why the predicates can stay
        // empty.
        const auto r = project_save_write(project_save_snapshot(project, true), c.path, true, {});
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error(), c.error) << c.path;
    }
    EXPECT_FALSE(fs::exists(dir_ / "proj" / "midi"));
}

TEST(TrackFileNames, CleanedAsFileNames) {
    // Seven forbidden characters give seven underscores, while the two bytes of a C1 control give
    // one. Dots and spaces go from both ends, and a name with nothing left becomes "track". In the
    // last case a cut inside the two-byte character would leave broken UTF-8, so the whole
    // character goes.
    const struct {
        std::string name;
        std::string part;
    } cases[] = {
        {"a/b:c ", "a_b_c"},
        {"\"*<>?\\|", "_______"},
        {"tab\there\x7f", "tab_here_"},
        {"x\xc2\x85y \xc2\xa0z", "x_y \xc2\xa0z"},  // C1 controls only
        {"  ..Lead..  ", "Lead"},
        {" . ", "track"},
        {"", "track"},
        {std::string(199, 'a') + "\xc3\xa9", std::string(199, 'a')},  // cut at a character start
    };
    for (const auto& c : cases) EXPECT_EQ(track_file_name_part(c.name), c.part) << c.name;
    // Numbers are padded to three digits, and a longer one such as 1234 is written out in full.
    EXPECT_EQ(numbered_file_name(4, "Bass", ".mid"), "004 Bass.mid");
    EXPECT_EQ(numbered_file_name(1234, "Bass", ".zunt"), "1234 Bass.zunt");
}

TEST(TrackFileNames, CandidatesAndListedNames) {
    // Candidate 1 is the name as it is; later ones put the number before the last extension, so
    // "take.01" stays together as the stem.
    EXPECT_EQ(candidate_name(split_file_name("take.01.wav"), 1), "take.01.wav");
    EXPECT_EQ(candidate_name(split_file_name("take.01.wav"), 2), "take.01_2.wav");
    // A leading dot does not start an extension, so the number goes to the end.
    EXPECT_EQ(candidate_name(split_file_name(".hidden"), 3), ".hidden_3");
    for (const char* ok : {"001 a.mid", "123.zunt"}) EXPECT_TRUE(is_numbered_file_name(ok)) << ok;
    // Refused in turn: two digits, another extension, a path with slashes, no number, and neither
    // number nor extension. The slash matters most, as a listed name with one could lead out of
    // the folder.
    for (const char* no : {"01 a.mid", "001 a.midi", "001/../x.mid", "intro.mid", "x"})
        EXPECT_FALSE(is_numbered_file_name(no)) << no;
}

}  // namespace
}  // namespace zunt::daw
