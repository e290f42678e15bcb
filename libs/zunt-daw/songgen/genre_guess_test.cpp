#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "songgen/import_describe.hpp"

namespace zunt::daw {
namespace {

ImportedTrack track(std::string name, std::uint8_t program, std::size_t notes,
                    std::uint8_t key = 60) {
    ImportedTrack t;
    t.name = std::move(name);
    t.program = program;
    for (std::size_t i = 0; i < notes; ++i) {
        Note n;
        n.start = static_cast<double>(i);
        n.length = 1;
        n.key = key;
        t.notes.push_back(n);
    }
    return t;
}

ImportedTrack kick_track(std::size_t kicks) {
    ImportedTrack t = track("Drums", 0, kicks, 36);
    t.melodic = false;
    return t;
}

ImportedSong song_of(std::optional<double> tempo, double beats, std::vector<ImportedTrack> tracks) {
    ImportedSong s;
    s.tempo = tempo;
    s.length_beats = beats;
    s.tracks = std::move(tracks);
    return s;
}

TEST(GenreGuess, NameWordsComeFirst) {
    // "Lines" holds "nes"; the plug-in name counts as a name too.
    EXPECT_EQ(ai_guess_genre(song_of(128, 48, {kick_track(40), track("Lines", 80, 4)})),
              "chiptune");
    ImportedTrack reese = track("Low", 38, 4);
    reese.source_instrument = "REESE machine";
    EXPECT_EQ(ai_guess_genre(song_of(140, 16, {reese})), "dubstep");
}

TEST(GenreGuess, FourOnTheFloorByTempo) {
    // 40 kicks over 12 bars is 3.33 a bar.
    struct Case {
        double tempo;
        const char* genre;
    };
    for (const Case& c : {Case{100, "disco"}, Case{122.9, "deep house"}, Case{128, "house"},
                          Case{140, "trance"}, Case{150, "hardstyle"}, Case{174, "drum and bass"}})
        EXPECT_EQ(ai_guess_genre(song_of(c.tempo, 48, {kick_track(40), track("Bass", 38, 8)})),
                  c.genre)
            << c.tempo;
    // 38 kicks is 3.17 a bar: not four on the floor, and the synth bass is not acoustic.
    EXPECT_EQ(ai_guess_genre(song_of(128, 48, {kick_track(38), track("Bass", 38, 8)})), "pop");
    // Kicks on a track with a program do not count.
    EXPECT_EQ(ai_guess_genre(song_of(128, 48, {kick_track(0), track("Kicks", 38, 40, 36)})), "pop");
}

TEST(GenreGuess, AcousticPartsAndQuietSongs) {
    // Two pianos without drums: the acoustic rule needs drums or more than three parts.
    EXPECT_EQ(ai_guess_genre(song_of(80, 16, {track("P1", 0, 4), track("P2", 1, 4)})), "ambient");
    EXPECT_EQ(ai_guess_genre(song_of(90, 16, {track("P1", 0, 4), track("P2", 1, 4)})), "cinematic");
    // Four parts, two acoustic, no drums.
    std::vector<ImportedTrack> four{track("Piano", 0, 4), track("Synth", 81, 4),
                                    track("Guitar", 25, 4), track("Pad", 89, 4)};
    EXPECT_EQ(ai_guess_genre(song_of(96, 16, four)), "folk");
    EXPECT_EQ(ai_guess_genre(song_of(100, 16, four)), "rock");
    four[0].name = "Violin";
    EXPECT_EQ(ai_guess_genre(song_of(96, 16, four)), "orchestral");
    // Without a tempo the song is judged at 120; parts without notes are not counted.
    EXPECT_EQ(ai_guess_genre(song_of(std::nullopt, 16, {kick_track(2), track("Lead", 81, 4)})),
              "pop");
    EXPECT_EQ(ai_guess_genre(song_of(60, 16, {kick_track(2), track("Lead", 81, 4)})), "lofi");
    EXPECT_EQ(ai_guess_genre(song_of(60, 16,
                                     {track("A", 0, 0), track("B", 0, 0), track("C", 0, 0),
                                      track("D", 0, 0), track("E", 0, 0)})),
              "ambient");
}

}  // namespace
}  // namespace zunt::daw
