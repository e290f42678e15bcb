// The stems bundle: the parameters document, the DAWproject documents, and the folder the export
// writes, read back with unzip and xmllint.
#include "interchange/stems_bundle.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "interchange/bundle_params.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged; a file that is missing gives an empty text, so a comparison with the
// expected text fails instead of throwing.
std::string bundle_text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on the disk
// before the next line reads them.
void bundle_put(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// An instrument whose saved state is given.
class StateInstrument final : public Instrument {
  public:
    explicit StateInstrument(std::vector<SavedParam> state) : state_(std::move(state)) {}
    void note_on_pan(std::uint8_t, float, float, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void render(std::span<float>) override {}
    std::vector<Param> params() const override { return {}; }
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "state"; }
    // Hands the given list back in its order and with its values untouched, so a test can feed in
    // what a real instrument would hardly save, such as a NaN.
    std::vector<SavedParam> save_params() const override { return state_; }

  private:
    std::vector<SavedParam> state_;
};

// The kind is set apart from the instrument object, because the export goes by the kind alone to
// tell SoundFont tracks from those with a patch. The default state gives tests that don't care
// about it one parameter.
Track bundle_track(std::string name, std::string kind, std::vector<Clip> clips,
                   std::vector<SavedParam> state = {{"cutoff", 0.5f}}) {
    Track t = track_new(std::move(name), TrackKind::Instrument, 0,
                        std::make_unique<StateInstrument>(std::move(state)));
    t.instrument_kind = std::move(kind);
    t.clips = std::move(clips);
    return t;
}

// Looks up single values by JSON pointer, so a further key in the document breaks nothing here.
// The range starts at beat 8, and times in the document count from there.
TEST(BundleParams, DocumentValues) {
    Project p;
    p.name = "Song";
    // The point at beat 4 lies before the start and is kept with a negative time, 4 - 8 = -4.
    p.tempo_map = {{4, 90}};
    // JSON has no NaN or infinity, so this value must come out as null. The names are out of
    // alphabetical order to show that the saved order stays.
    p.tracks.push_back(bundle_track("Keys", "synth", {}, {{"b", 0.8f}, {"a", std::nanf("")}}));
    p.tracks.back().level = 1;
    p.tracks.back().pan = -0.5f;
    // The points stay in the order given, 10 - 8 = 2 before 2 - 8 = -6, and are not sorted by
    // time.
    p.tracks.back().automation = {{"vol", {{10, 0.25f}, {2, INFINITY}}}};
    // Effect parameters become the keys of an object, so of two with the same name one value
    // remains, the later 0.5.
    static const FxParamSpec twice[] = {{"mix", 0.25f}, {"mix", 0.5f}};
    p.tracks.back().effects.push_back(fx_slot_new("Echo", twice, nullptr));
    p.tracks.push_back(bundle_track("Font", "sf2", {}));
    p.tracks.push_back(bundle_track("Smp", "sampler", {}));
    p.tracks.push_back(track_new("Take", TrackKind::Audio, 0, nullptr));
    // Tracks are counted from 0 in the project but from 1 in the document: 0 to 1 is written as
    // from 1 to 2.
    p.routes.push_back({{36, 255}, 0, 1, 0.5f, RouteKind::Duck});
    // Given in reverse track order, so a stem must be found by its track number and not by its
    // place in the list.
    const BundleStem stems[] = {{"audio/s_04_Take.wav", 3}, {"audio/s_01_Keys.wav", 0}};
    const BundleFile midi[] = {{0, "midi/01 Keys.mid"}};
    // Two files for one track: the first one is the patch that the document names.
    const BundleFile instruments[] = {{0, "instruments/01 Keys.zunt"}, {0, "other"}};
    const nlohmann::json doc = bundle_params_json(p, stems, midi, 8, 16, instruments);
    const std::string text = doc.dump(2);
    // The library sorts object keys, so "bpm" comes before "format". The tempo is the one a new
    // project has, since the test sets none.
    EXPECT_TRUE(
        text.starts_with("{\n  \"bpm\": 120.0,\n  \"format\": \"ZidiDuroded stems bundle 1\",\n"))
        << text;
    EXPECT_FALSE(text.ends_with("\n"));
    struct Case {
        const char* pointer;
        const char* json;
    };
    // Levels are floats widened to double before they are written, hence 0.800000011920929 for
    // 0.8. A SoundFont track without a patch has an empty "soundfont", while tracks of other kinds
    // have null.
    const Case cases[] = {
        {"/tempo_map", "[[-4.0,90.0]]"},
        {"/range_beats", "[8.0,16.0]"},
        {"/time_signature", "[4,4]"},
        {"/master/effects", "[]"},
        {"/master/volume", "0.8999999761581421"},
        {"/routes", R"([{"amount":0.5,"from":1,"keys":[36,255],"kind":"duck","to":2}])"},
        {"/tracks/0/volume", "1.0"},
        {"/tracks/0/pan", "-0.5"},
        {"/tracks/0/index", "1"},
        {"/tracks/0/instrument_state", R"([["b",0.800000011920929],["a",null]])"},
        {"/tracks/0/effects", R"([{"bypass":false,"name":"Echo","params":{"mix":0.5}}])"},
        {"/tracks/0/automation", R"([{"param":"vol","points":[[2.0,0.25],[-6.0,null]]}])"},
        {"/tracks/0/midi", "\"midi/01 Keys.mid\""},
        {"/tracks/0/patch", "\"instruments/01 Keys.zunt\""},
        {"/tracks/0/stem", "\"audio/s_01_Keys.wav\""},
        {"/tracks/0/soundfont", "null"},
        {"/tracks/1/soundfont", "\"\""},
        {"/tracks/1/midi", "null"},
        {"/tracks/2/soundfont", "null"},
        {"/tracks/3/kind", "\"audio\""},
        {"/tracks/3/instrument_state", "[]"},
        {"/tracks/3/stem", "\"audio/s_04_Take.wav\""},
        {"/tracks/3/instrument", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.at(nlohmann::json::json_pointer(c.pointer)).dump(), c.json) << c.pointer;
    // Invalid UTF-8 fails in the serialiser, with its own text.
    p.tracks[0].name = "\xff";
    // Building the document works and only the dump throws, which is why the export must keep the
    // dump inside its try block.
    const auto bad = bundle_params_json(p, stems, midi, 8, 16, instruments);
    EXPECT_THROW((void)bad.dump(2), nlohmann::json::type_error);
}

// Compares both documents as whole texts, so white space, number formats and ids count too. Ids
// come from one counter that runs through a track's parts in both the structure and the
// arrangement, so an element added to one track shifts the ids of the tracks after it.
TEST(BundleDawproject, DocumentsLineByLine) {
    Project p;
    p.name = "A & B";
    p.bpm = 100;
    // The tempo written is the one in force at the start beat 8: 120 from the point at that very
    // beat, neither the project's 100 nor the later 60.
    p.tempo_map = {{8, 120}, {12, 60}};
    p.master_level = 0.5f;
    // With a loop of 4 beats the first note, from 3 to 5, is cut to a length of 1, and the second,
    // at 5, lies past the loop's end and is left out. The clip keeps its full 16 beats, and the
    // loop is given as attributes instead of being unrolled.
    Clip looped = testing::note_clip(8, 16, {testing::note(60, 3, 2, 0.5f), testing::note(62, 5, 1)});
    looped.loop_length = 4;
    Clip short_loop = testing::note_clip(10, 2, {testing::note(64, 0, 1)});
    // A loop this short is not written as one: the clip comes out without loop attributes, at 10 -
    // 8 = 2, and its note keeps the full beat.
    short_loop.loop_length = 0.2;
    // The ampersand has to be escaped in attributes, in the file path and in the title, each of
    // which the expected texts contain.
    p.tracks.push_back(bundle_track("B&ss", "synth", {looped, short_loop}));
    // The top byte is dropped from the colour, giving #ff8800; a small value is padded with zeros,
    // so 0xAB gives #0000ab.
    p.tracks[0].color = 0xAAFF8800;
    // Pan from -1 to 1 maps to 0 to 1, so the note track shows 0.0000. The stem's track stands at
    // the centre with volume 1 whatever the project's track says.
    p.tracks[0].pan = -1;
    // The first clip ends at beat 8, just where the range starts, and is left out. The second
    // began before it and gets the time 6 - 8 = -2, and its note of 0.01 beats is lengthened to
    // 0.03. The third has no notes but is written all the same.
    p.tracks.push_back(bundle_track("Pad", "synth",
                                    {testing::note_clip(0, 8, {testing::note(60, 0, 1)}),
                                     testing::note_clip(6, 4, {testing::note(67, 0, 0.01f)}), testing::note_clip(12, 4, {})}));
    p.tracks[1].color = 0xAB;
    // Note tracks are written muted whether or not the track is, so this one looks like the other
    // in that respect.
    p.tracks[1].muted = true;
    p.tracks.push_back(track_new("Take", TrackKind::Audio, 0, nullptr));
    // The second track has no stem and appears as a note track only, while the audio track appears
    // only with its stem.
    const BundleStem stems[] = {{"audio/s_01_B&ss.wav", 0}, {"audio/s_03_Take.wav", 2}};
    // Start and end are the same beat, so the stems' duration of 1.0000 does not come from the
    // length of the range.
    const auto entries = write_dawproject_xml(p, 44100, stems, 8, 8, 1);
    // Stops the test when the count is wrong, since the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "metadata.xml");
    EXPECT_EQ(std::string(entries[0].data.begin(), entries[0].data.end()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaData>\n  <Title>A &amp; B</Title>\n"
              "  <Application>ZidiDuroded</Application>\n</MetaData>\n");
    EXPECT_EQ(entries[1].name, "project.xml");
    EXPECT_EQ(std::string(entries[1].data.begin(), entries[1].data.end()),
              R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Project version="1.0">
  <Application name="ZidiDuroded" version="1.0"/>
  <Transport>
    <Tempo unit="bpm" value="120.0000" min="20" max="666"/>
    <TimeSignature numerator="4" denominator="4"/>
  </Transport>
  <Structure>
    <Track contentType="audio" loaded="true" id="id1" name="B&amp;ss" color="#ff8800">
      <Channel role="regular" audioChannels="2" destination="masterc" id="id2">
        <Volume unit="linear" value="1"/>
        <Pan unit="normalized" value="0.5"/>
        <Mute value="false"/>
      </Channel>
    </Track>
    <Track contentType="notes" loaded="true" id="id5" name="B&amp;ss (notes)" color="#ff8800">
      <Channel role="regular" audioChannels="2" destination="masterc" id="id6">
        <Volume unit="linear" value="0.8000"/>
        <Pan unit="normalized" value="0.0000"/>
        <Mute value="true"/>
      </Channel>
    </Track>
    <Track contentType="notes" loaded="true" id="id11" name="Pad (notes)" color="#0000ab">
      <Channel role="regular" audioChannels="2" destination="masterc" id="id12">
        <Volume unit="linear" value="0.8000"/>
        <Pan unit="normalized" value="0.5000"/>
        <Mute value="true"/>
      </Channel>
    </Track>
    <Track contentType="audio" loaded="true" id="id17" name="Take" color="#000000">
      <Channel role="regular" audioChannels="2" destination="masterc" id="id18">
        <Volume unit="linear" value="1"/>
        <Pan unit="normalized" value="0.5"/>
        <Mute value="false"/>
      </Channel>
    </Track>
    <Track contentType="audio" loaded="true" id="master" name="Master">
      <Channel role="master" audioChannels="2" id="masterc">
        <Volume unit="linear" value="0.5000"/>
      </Channel>
    </Track>
  </Structure>
  <Arrangement>
    <Lanes timeUnit="beats" id="arr">
      <Lanes track="id1" id="id3">
        <Clips id="id4">
          <Clip time="0" duration="1.0000" name="B&amp;ss">
            <Audio sampleRate="44100" channels="2" duration="1.0000">
              <File path="audio/s_01_B&amp;ss.wav"/>
            </Audio>
          </Clip>
        </Clips>
      </Lanes>
      <Lanes track="id5" id="id7">
        <Clips id="id8">
          <Clip time="0.00000" duration="16.00000" name="B&amp;ss" loopStart="0" loopEnd="4.0000" playStart="0">
            <Notes id="id9">
              <Note time="3.00000" duration="1.00000" channel="0" key="60" vel="0.500" rel="0.500"/>
            </Notes>
          </Clip>
          <Clip time="2.00000" duration="2.00000" name="B&amp;ss">
            <Notes id="id10">
              <Note time="0.00000" duration="1.00000" channel="0" key="64" vel="1.000" rel="1.000"/>
            </Notes>
          </Clip>
        </Clips>
      </Lanes>
      <Lanes track="id11" id="id13">
        <Clips id="id14">
          <Clip time="-2.00000" duration="4.00000" name="Pad">
            <Notes id="id15">
              <Note time="0.00000" duration="0.03000" channel="0" key="67" vel="1.000" rel="1.000"/>
            </Notes>
          </Clip>
          <Clip time="4.00000" duration="4.00000" name="Pad">
            <Notes id="id16">
            </Notes>
          </Clip>
        </Clips>
      </Lanes>
      <Lanes track="id17" id="id19">
        <Clips id="id20">
          <Clip time="0" duration="1.0000" name="Take">
            <Audio sampleRate="44100" channels="2" duration="1.0000">
              <File path="audio/s_03_Take.wav"/>
            </Audio>
          </Clip>
        </Clips>
      </Lanes>
    </Lanes>
  </Arrangement>
</Project>
)xml");
}

TEST(StemsBundle, SafeNamesAndReadme) {
    struct Case {
        std::string name;
        std::string safe;
    };
    // The number from another script stays and the stray byte becomes one "_". The last three
    // reach the limit of 200 bytes: a plain cut, a three-byte character that would straddle it,
    // and a cut that leaves a space at the end to be trimmed, so both give 199.
    for (const Case& c :
         {Case{"Bass/Lead: 2", "Bass_Lead_ 2"}, Case{"   ", "track"}, Case{"", "track"},
          Case{" Ünïcode-名前_٣ ", "Ünïcode-名前_٣"}, Case{"tab\there\xff", "tab_here_"},
          Case{"a.b", "a_b"}, Case{std::string(250, 'x'), std::string(200, 'x')},
          Case{std::string(199, 'x') + "名", std::string(199, 'x')},
          Case{std::string(199, 'x') + " yz", std::string(199, 'x')}})
        EXPECT_EQ(bundle_safe_name(c.name), c.safe) << c.name;

    Project p;
    p.name = "Demo";
    p.bpm = 128;
    const std::string plain = bundle_readme_text(p, 3, 0, true);
    // One line more than the README of a bundle without MIDI, which lacks the line about the midi
    // folder.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 18);
    EXPECT_TRUE(
        plain.starts_with("Demo - stems bundle from ZidiDuroded\n" + std::string(38, '=') +
                          "\n\nTempo: 128.00 BPM, 4/4. Every file starts at the same point, so "
                          "drop them all at bar 1.\n\naudio/            one WAV stem per "
                          "track (3), each"))
        << plain;
    EXPECT_TRUE(
        plain.ends_with("\n\nThe DAWproject reader support differs between programs; if one "
                        "rejects it, the WAV + MIDI route above always works.\n"));
    // Each point of the map counts as a change, the one at beat 0 too, so the text says 2.
    p.tempo_map = {{0, 100}, {8, 90}};
    const std::string noted = bundle_readme_text(p, 3, 8.5, true);
    EXPECT_NE(
        noted.find("\nTempo: 128.00 BPM, 4/4 (with 2 tempo changes - see the MIDI tempo track). "
                   "Every file starts at the same point (beat 8.5), so drop them all at bar 1.\n"),
        std::string::npos)
        << noted;
}

class StemsBundleFolder : public TempDirTest {
  protected:
    // A stem file of the bundle.
    void stem(const std::string& name, std::string_view bytes) {
        // The export expects the "audio" folder to be there with its stems, so the fixture plays
        // the part of the render job and makes it.
        fs::create_directories(dir_ / "B" / "audio");
        bundle_put((dir_ / "B" / name).string(), bytes);
    }
    std::string bundle(const std::string& name) const { return (dir_ / "B" / name).string(); }
};

// One export with a mix of tracks: plain names and odd ones, a shared font name, a missing font,
// an audio track and one whose only note is over before the start. The file list is compared as a
// whole, so a file too many fails as well as one too few.
TEST_F(StemsBundleFolder, WritesEveryPart) {
    fs::create_directories(path("one"));
    fs::create_directories(path("two"));
    // Two different fonts with the same file name, so that the copy's content tells which of them
    // was taken.
    bundle_put(path("one/bank.sf2"), "first bank");
    bundle_put(path("two/bank.sf2"), "second bank");
    Project p;
    p.name = "Song";
    // Takes the track count past 99, where file numbers need a third digit. These tracks have no
    // instrument object, so they add no instrument files, and without clips they add no MIDI files
    // either.
    for (int i = 0; i < 123; ++i)
        p.tracks.push_back(track_new(fmt::format("t{}", i + 1), TrackKind::Instrument, 0, nullptr));
    // The note runs from beat 0 to 2 and so is still sounding at the start beat 1, which is enough
    // for the track to get a MIDI file. The empty kind is not "sf2", so the instrument is written
    // as a patch.
    p.tracks[0] = bundle_track("Bass/Lead: 2", "", {testing::note_clip(0, 4, {testing::note(40, 0, 2)})});
    p.tracks[1] = bundle_track("   ", "sf2", {testing::note_clip(0, 4, {testing::note(60, 1, 1)})});
    p.tracks[1].patch = path("one/bank.sf2");
    p.tracks[2] = bundle_track("Pad", "sf2", {testing::note_clip(0, 4, {testing::note(62, 0, 2)})});
    p.tracks[2].patch = path("two/bank.sf2");
    p.tracks[3] = bundle_track("Gone", "sf2", {});
    p.tracks[3].patch = path("missing.sf2");
    p.tracks[4] = track_new("Take", TrackKind::Audio, 0, nullptr);
    // This note ends exactly at beat 1, where the range starts, so the track gets a patch file but
    // no MIDI file.
    p.tracks[5] = bundle_track("Early", "drums", {testing::note_clip(0, 4, {testing::note(36, 0, 1)})});
    p.tracks[6].clips = {testing::note_clip(0, 4, {testing::note(64, 2, 1)})};
    p.tracks[122].clips = {testing::note_clip(0, 4, {testing::note(65, 2, 1)})};
    stem("audio/s_01_Bass_Lead_ 2.wav", "RIFF one");
    stem("audio/s_05_Take.wav", "");
    const BundleStem stems[] = {{"audio/s_01_Bass_Lead_ 2.wav", 0}, {"audio/s_05_Take.wav", 4}};

    auto summary = export_stems_bundle(dir_ / "B", p, stems, 1, 4, 0.5, 48000);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    // The five MIDI files belong to tracks 1, 2, 3, 7 and 123, with project.mid not counted. The
    // four instruments are two patches and two tracks on one copied font, so the folder holds
    // three instrument files.
    EXPECT_EQ(*summary, "2 stems, 5 MIDI files, 4 instruments");
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "B"))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir_ / "B").string());
    // A directory is walked in no fixed order, so the names are sorted before the comparison.
    std::ranges::sort(files);
    EXPECT_EQ(files, (std::vector<std::string>{
                         "README.txt", "audio/s_01_Bass_Lead_ 2.wav", "audio/s_05_Take.wav",
                         "instruments/01 Bass_Lead_ 2.zunt", "instruments/06 Early.zunt",
                         "instruments/bank.sf2", "midi/01 Bass_Lead_ 2.mid", "midi/02 track.mid",
                         "midi/03 Pad.mid", "midi/07 t7.mid", "midi/123 t123.mid",
                         "midi/project.mid", "params.json", "project.dawproject"}));
    // The first bank of the name is the one copied; both tracks name it.
    EXPECT_EQ(bundle_text_of(bundle("instruments/bank.sf2")), "first bank");
    EXPECT_TRUE(bundle_text_of(bundle("instruments/01 Bass_Lead_ 2.zunt"))
                    .starts_with("# Zunt Synth X patch"));
    const auto doc = nlohmann::json::parse(bundle_text_of(bundle("params.json")));
    EXPECT_EQ(doc["tracks"][1]["patch"], "instruments/bank.sf2");
    EXPECT_EQ(doc["tracks"][2]["patch"], "instruments/bank.sf2");
    EXPECT_TRUE(doc["tracks"][3]["patch"].is_null());
    EXPECT_TRUE(doc["tracks"][5]["midi"].is_null());  // its note lies before beat 1
    EXPECT_EQ(doc["tracks"][122]["midi"], "midi/123 t123.mid");
    EXPECT_TRUE(bundle_text_of(bundle("README.txt")).find("(beat 1)") != std::string::npos);
    // Without the tool the test ends here and still passes; checks that need no outside program
    // belong above this line.
    if (!have_program("unzip")) return;
    // Lists the entries in the order they were stored: the two documents first, then the stems as
    // given, the empty one included.
    EXPECT_EQ(run_command_output(fmt::format("cd '{}' && unzip -Z1 project.dawproject", bundle("")))
                  .first,
              "metadata.xml\nproject.xml\naudio/s_01_Bass_Lead_ 2.wav\naudio/s_05_Take.wav\n");
    EXPECT_EQ(run_command_output(fmt::format("cd '{}' && unzip -p project.dawproject "
                                             "'audio/s_01_Bass_Lead_ 2.wav'",
                                             bundle("")))
                  .first,
              "RIFF one");
    if (!have_program("xmllint")) return;
    // Asks whether the documents are well-formed XML by the exit status, the second value; the
    // output is not compared.
    for (const char* entry : {"metadata.xml", "project.xml"})
        EXPECT_EQ(run_command_output(fmt::format("cd '{}' && unzip -p project.dawproject {} | "
                                                 "xmllint --noout - 2>&1",
                                                 bundle(""), entry))
                      .second,
                  0)
            << entry;
}

// Runs several exports into one folder, so each step starts from the files the last one left, and
// files whose absence is checked must be removed first.
TEST_F(StemsBundleFolder, AudioOnlyAndFailures) {
    Project p;
    p.tracks.push_back(track_new("Take", TrackKind::Audio, 0, nullptr));
    stem("audio/s_01_Take.wav", "RIFF");
    const BundleStem stems[] = {{"audio/s_01_Take.wav", 0}};
    auto summary = export_stems_bundle(dir_ / "B", p, stems, 0, 4, 0, 48000);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    // Without notes and instruments the counts are zero, yet the parameters, the container and the
    // README are still written.
    EXPECT_EQ(*summary, "1 stems, 0 MIDI files, 0 instruments");
    EXPECT_FALSE(fs::exists(bundle("midi/project.mid")));
    for (const char* f : {"params.json", "project.dawproject", "README.txt"})
        EXPECT_TRUE(fs::exists(bundle(f))) << f;
    // The README names no MIDI file, tempo track or route through one that the bundle lacks.
    p.tempo_map = {{0, 100}, {8, 90}};
    // A second export over the first must succeed and bring the README up to date with the new
    // tempo map.
    ASSERT_TRUE(export_stems_bundle(dir_ / "B", p, stems, 0, 4, 0, 48000));
    const std::string readme = bundle_text_of(bundle("README.txt"));
    EXPECT_EQ(readme.find("MIDI"), std::string::npos) << readme;
    EXPECT_EQ(readme.find("midi/"), std::string::npos) << readme;
    EXPECT_NE(readme.find("(with 2 tempo changes - see the tempo map in params.json)"),
              std::string::npos)
        << readme;
    EXPECT_EQ(std::count(readme.begin(), readme.end(), '\n'), 17);
    p.tempo_map.clear();

    // A stem that is not there names itself; no container is left behind.
    const BundleStem missing[] = {{"audio/none.wav", 0}};
    // The exports above left a finished container, so it has to go before its absence can say
    // something about the failing run.
    fs::remove(bundle("project.dawproject"));
    EXPECT_EQ(export_stems_bundle(dir_ / "B", p, missing, 0, 4, 0, 48000).error(),
              "audio/none.wav: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(bundle("project.dawproject")));
    // The name with ".part" must be gone too, so a failed container leaves no half-written file
    // beside its final name.
    EXPECT_FALSE(fs::exists(bundle("project.dawproject.part")));

    // params.json that cannot be written names itself, and the files before it stay.
    p.tracks.push_back(bundle_track("Keys", "synth", {testing::note_clip(0, 4, {testing::note(60, 0, 1)})}));
    fs::remove(bundle("params.json"));
    // A directory in the file's place makes the write fail for every user, root included, which
    // taking away permissions would not. The old file is removed first because a directory cannot
    // be made over it.
    fs::create_directories(bundle("params.json"));
    EXPECT_EQ(export_stems_bundle(dir_ / "B", p, stems, 0, 4, 0, 48000).error(),
              (dir_ / "B" / "params.json").string() + ": Is a directory (os error 21)");
    // A failure removes nothing that was written before it. The number is 02 because the audio
    // track before this one counts as well.
    EXPECT_TRUE(fs::exists(bundle("midi/02 Keys.mid")));
    EXPECT_TRUE(fs::exists(bundle("instruments/02 Keys.zunt")));

    // A folder that cannot be made names the sub-folder.
    bundle_put(path("file"), "x");
    // A plain file stands where the bundle folder should be, so making the first sub-folder,
    // "midi", fails, and the message carries its full path.
    EXPECT_EQ(export_stems_bundle(dir_ / "file", p, stems, 0, 4, 0, 48000).error(),
              path("file") + "/midi: Not a directory (os error 20)");
}

}  // namespace
}  // namespace zunt::daw
