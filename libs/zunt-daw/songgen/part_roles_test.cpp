/*
 * Checks how imported tracks get their roles: the text reader and the name-and-notes guess are
 * tried alone, then whole walks run over small songs built in memory. A walk takes a JSON answer
 * parsed by ai_import_answer and is called until it returns none. For a melodic part, a bare role
 * as description means the model's role was kept, and "(guessed from name and range)" marks the
 * fallback.
 */
#include "songgen/part_roles.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zunt::daw {
namespace {

Note role_note(double start, double length, int key) {
    Note n;
    n.start = start;
    n.length = length;
    n.key = static_cast<std::uint8_t>(key);
    return n;
}

// AiPartWalk keeps a reference to its world, so this one is static and outlives the walks.
const SoundWorld& no_patches() {
    static const SoundWorld world{"/nonexistent-sound-world", nullptr};
    return world;
}

// Notes are laid end to end, so a part made here never holds a chord: two keys at length 0.5 start
// at 0 and 0.5.
ImportedTrack melodic_part(std::string name, std::uint8_t program, std::vector<int> keys,
                           double length = 1) {
    ImportedTrack t;
    t.name = std::move(name);
    t.program = program;
    double at = 0;
    for (int k : keys) {
        t.notes.push_back(role_note(at, length, k));
        at += length;
    }
    return t;
}

// The walk refers to the parsed answer without copying it, so the answer stays in a local; a
// temporary would be gone before the first ai_part_choice call.
std::vector<AiPartChoice> walk_all(const ImportedSong& song, std::string_view answer,
                                   std::string style) {
    const AiImportAnswer read = ai_import_answer(answer);
    AiPartWalk walk(song, read, std::move(style), no_patches());
    std::vector<AiPartChoice> out;
    while (auto c = ai_part_choice(walk)) out.push_back(*c);
    return out;
}

TEST(PartRoles, ModelRoleTextReadAsARoleWord) {
    // Case, punctuation and extra blanks do not matter, and a single known word is enough to name
    // a role.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"Supersaw", "supersaw lead"},
        {"dark synth lead", "synth lead"},
        {"  Rolling \t  Bass!! ", "rolling bass"},
        {"WARM PAD", "warm pad"},
        {"big bass thing", "pluck bass"},  // equal counts: the later role
        {"lead", "hyper lead"},
        {"!!!", std::nullopt},
        {"ab cd", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ai_role_from_text(text), want) << text;
}

TEST(PartRoles, GuessFromNameThenNotes) {
    // melodic_part cannot stack notes, so the chords are added by hand: four keys start together
    // at 0 and again at 4, held for 4 (pad) or 1 (stab).
    ImportedTrack short_chords = melodic_part("Part", 0, {});
    ImportedTrack long_chords = melodic_part("Part", 0, {});
    for (int bar = 0; bar < 2; ++bar)
        for (int k : {60, 64, 67, 71}) {
            long_chords.notes.push_back(role_note(bar * 4.0, 4, k));
            short_chords.notes.push_back(role_note(bar * 4.0, 1, k));
        }
    ImportedTrack drums;
    drums.melodic = false;
    drums.name = "Piano";
    // A telling name decides before the notes do. "Line" tells nothing, so there the notes decide:
    // keys 40 and 41 make a rolling bass at length 0.5 but a sub bass at 2, and at length 0.5 only
    // the keys separate pluck from supersaw lead.
    const std::pair<ImportedTrack, std::string_view> cases[] = {
        {melodic_part("Harpsichord", 6, {60}), "guitar"},
        {melodic_part("Harp Arp", 46, {60}), "arp"},
        {melodic_part("Sub Wobble", 38, {30}), "wobble bass"},
        {melodic_part("Violin 1", 40, {70}), "strings"},
        {melodic_part("Track 3", 0, {}), "arp"},
        {drums, "drums"},
        {melodic_part("Line", 0, {40, 41}, 0.5), "rolling bass"},
        {melodic_part("Line", 0, {40, 41}, 2), "sub bass"},
        {long_chords, "warm pad"},
        {short_chords, "stab chord"},
        {melodic_part("Line", 0, {70, 72}, 0.25), "arp"},
        {melodic_part("Line", 0, {60, 62}, 0.5), "pluck"},
        {melodic_part("Line", 0, {64, 72}, 0.5), "supersaw lead"},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(guess_role_from_track(t), want) << t.name;
}

// The roles given do not fit: a lead on key 40, a sub bass on keys 70 to 74, drums on a melodic
// track. Each is replaced by a guess from the notes.
TEST(PartRoles, RegisterRejectsAModelRole) {
    ImportedSong song;
    song.tracks.push_back(melodic_part("Line", 81, {40, 40, 40}, 1));
    song.tracks.push_back(melodic_part("Line", 33, {70, 72, 74}, 0.5));
    song.tracks.push_back(melodic_part("Line", 81, {70, 72, 74}, 0.5));
    const auto got = walk_all(
        song, R"({"parts": [{"part": 0, "role": "lead"}, {"part": 1, "role": "sub bass"},
                           {"part": 2, "role": "drums"}]})",
        "pop");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].description, "sub bass (guessed from name and range)");
    EXPECT_EQ(got[1].description, "supersaw lead (guessed from name and range)");
    EXPECT_EQ(got[2].role, "supersaw lead");
}

// With eight tracks a model role is accepted twice, so the third "warm pad" is refused and its
// notes are guessed to be a pluck.
TEST(PartRoles, OneRoleAtMostTheLimitTimes) {
    ImportedSong song;
    std::string answer = R"({"parts": [)";
    for (int i = 0; i < 8; ++i) {
        song.tracks.push_back(melodic_part("Line", 0, {60, 62}, 0.5));
        answer += fmt::format(R"({}{{"part": {}, "role": "warm pad"}})", i ? ", " : "", i);
    }
    answer += "]}";
    const AiImportAnswer read = ai_import_answer(answer);
    AiPartWalk walk(song, read, "pop", no_patches());
    EXPECT_EQ(walk.limit, 2u);
    std::vector<std::string> said;
    while (auto c = ai_part_choice(walk)) said.push_back(c->description);
    ASSERT_EQ(said.size(), 8u);
    EXPECT_EQ(said[0], "warm pad");
    EXPECT_EQ(said[1], "warm pad");
    EXPECT_EQ(said[2], "pluck (guessed from name and range)");

    // The limit is set at construction and grows with the song: twelve tracks give 4.
    for (int i = 0; i < 4; ++i) song.tracks.push_back(melodic_part("Line", 0, {60}));
    EXPECT_EQ(AiPartWalk(song, read, "pop", no_patches()).limit, 4u);
}

// Under "orchestral" the violin on program 40 loses the model's role while program 81 keeps its
// own; under "rock" the violin keeps the model's role too.
TEST(PartRoles, AcousticStylesIgnoreTheModelForGeneralMidiSounds) {
    ImportedSong song;
    song.tracks.push_back(melodic_part("Violin 1", 40, {70, 72}));
    song.tracks.push_back(melodic_part("Saw", 81, {70, 72}));
    const std::string_view answer =
        R"({"parts": [{"part": 0, "role": "supersaw lead"}, {"part": 1, "role": "arp"}]})";
    const auto orchestral = walk_all(song, answer, "orchestral");
    EXPECT_EQ(orchestral[0].description, "strings (guessed from name and range)");
    EXPECT_EQ(orchestral[1].description, "arp");
    EXPECT_EQ(walk_all(song, answer, "rock")[0].description, "supersaw lead");
}

TEST(PartRoles, DrumTracksDrumSamplesAndAudio) {
    ImportedSong song;
    ImportedTrack kit;
    kit.name = "Drums";
    kit.melodic = false;
    kit.channel = 9;
    song.tracks.push_back(kit);
    ImportedTrack crash = melodic_part("Crash 2", 0, {60});
    crash.sampler.emplace();
    crash.percussive = true;
    song.tracks.push_back(crash);
    // This track yields no choice but still takes position 2, so the next choice reports part 3.
    ImportedTrack audio = melodic_part("Vocal take", 0, {});
    audio.audio_clips.push_back({0, "take.wav"});
    song.tracks.push_back(audio);
    song.tracks.push_back(crash);
    song.tracks.push_back(crash);
    // Search words are lowercased and lose punctuation but keep the double blank. "!!" leaves
    // nothing, and the ten-word text is not used either; both fall back to the track name without
    // its number, "crash".
    const auto got = walk_all(
        song, R"({"parts": [{"part": 0, "role": "sub bass"},
                           {"part": 1, "role": "drums", "sample": "Crash  Cymbal!!"},
                           {"part": 3, "role": "drums", "sample": "!!"},
                           {"part": 4, "role": "drums", "sample": "a very long search for a bright crash cymbal sound"}]})",
        "house");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].part, 0u);
    EXPECT_EQ(got[0].role, "drums");
    EXPECT_EQ(got[0].description, "drums");
    EXPECT_EQ(got[1].part, 1u);
    EXPECT_EQ(got[1].kind, "lib");
    EXPECT_EQ(got[1].name, "crash  cymbal");
    EXPECT_EQ(got[1].description,
              "drum sample: \"crash  cymbal\" from the library, else its own sample");
    EXPECT_EQ(got[2].part, 3u);  // the audio track is passed over
    EXPECT_EQ(got[2].name, "crash");
    EXPECT_EQ(got[3].name, "crash");
}

}  // namespace
}  // namespace zunt::daw
