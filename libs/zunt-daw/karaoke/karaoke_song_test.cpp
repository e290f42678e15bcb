/*
 * Checks how karaoke_song_build turns the notes of a project into timed syllables and lines, and
 * how karaoke_line_windows times those lines on screen. Most tests build a one-track project with
 * sung and one_clip, then flatten the result with texts_of or all_of when the line division does
 * not matter. At 60 bpm, beats and seconds are the same numbers, so expected times can be read
 * straight from the note positions. The cases sit close to the limits in the builder: the hold
 * distance, the line lengths, the pause and the shortest note.
 */
#include "karaoke/karaoke_song.hpp"

#include <gtest/gtest.h>

#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using testing::note_clip;

// Start and length are in beats, counted from the start of the clip.
Note sung(double start, double length, std::string lyric, std::uint8_t key = 60) {
    Note n;
    n.start = start;
    n.length = length;
    n.key = key;
    n.lyric = std::move(lyric);
    return n;
}

// A project at 60 bpm (a beat is a second) with one track of one clip of `notes` over 16 beats.
Project one_clip(std::vector<Note> notes, Clip clip = clip_new("c", 0, 16)) {
    // With no tempo map set, the times in seconds equal the beats, which the tests rely on.
    Project p;
    p.bpm = 60;
    p.name = "Song";
    // Only the content is replaced, so a clip passed in keeps its lyric text, language, start and
    // loop length.
    clip.content = NoteContent{std::move(notes)};
    Track t = track_new("Lead", TrackKind::Instrument, 0, nullptr);
    t.clips.push_back(std::move(clip));
    p.tracks.push_back(std::move(t));
    return p;
}

std::vector<std::string> texts_of(const KaraokeSong& song) {
    std::vector<std::string> out;
    for (const KaraokeLine& line : song.lines)
        for (const KaraokeSyllable& s : line) out.push_back(s.text);
    return out;
}

// Times and flags survive the flattening, but which line a syllable was in is lost.
std::vector<KaraokeSyllable> all_of(const KaraokeSong& song) {
    std::vector<KaraokeSyllable> out;
    for (const KaraokeLine& line : song.lines) out.insert(out.end(), line.begin(), line.end());
    return out;
}

TEST(KaraokeSong, AHoldWithinSixTenthsOfASecondLengthensTheSyllable) {
    struct Case {
        double hold_start;
        double end;
    } cases[] = {{1.5, 2.5}, {1.6, 1.0}};
    // "la" ends at 1. A hold at 1.5 is 0.5 s away and stretches it to 2.5; one at 1.6 is not
    // closer than 0.6 s, so the syllable keeps its end at 1.
    for (const Case& c : cases) {
        const KaraokeSong song =
            karaoke_song_build(one_clip({sung(0, 1, "la"), sung(c.hold_start, 1, "~")}), {});
        ASSERT_EQ(texts_of(song), std::vector<std::string>{"la"}) << c.hold_start;
        EXPECT_DOUBLE_EQ(song.lines[0][0].end, c.end) << c.hold_start;
        // The hold counts as a note in both cases, since the note list also serves pitch displays.
        EXPECT_EQ(song.notes.size(), 2u);
    }
}

TEST(KaraokeSong, NoteLyricsLoseLeadingTildesAndSplitAtHyphens) {
    // Only a bare "~" is a hold. "~la" loses its tilde and gets a leading space, so it begins a
    // word. The 1.5 s of "ba-na-na" are shared as three parts of 0.5 s, and "- -" has only blank
    // parts, so it adds no syllable.
    const KaraokeSong song = karaoke_song_build(
        one_clip({sung(0, 1, "o"), sung(1, 1, "~la"), sung(2, 1.5, "ba-na-na"), sung(4, 1, "- -")}),
        {});
    const auto s = all_of(song);
    ASSERT_EQ(texts_of(song), (std::vector<std::string>{"o", "la", "ba", "na", "na"}));
    EXPECT_TRUE(s[1].new_word);
    EXPECT_EQ(std::vector<bool>({s[2].new_word, s[3].new_word, s[4].new_word}),
              std::vector<bool>({true, false, false}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(s[2 + i].start, 2 + 0.5 * i);
        EXPECT_DOUBLE_EQ(s[2 + i].end, 2.5 + 0.5 * i);
        EXPECT_DOUBLE_EQ(s[2 + i].start_beat, 2 + 0.5 * i);
    }
    EXPECT_EQ(song.notes.size(), 4u);  // the hyphens-only note too
    EXPECT_DOUBLE_EQ(song.notes[3].start, 4);
}

TEST(KaraokeSong, OfAChordTheHighestNoteSingsUnlessItIsBlank) {
    struct Case {
        const char* low;
        const char* high;
        const char* want;
    } cases[] = {{"lo", "hi", "hi"}, {"lo", " ", "lo"}, {"lo", "", "lo"}};
    // Notes starting together are sorted highest key first and merged into that first one. A blank
    // top note borrows the lower lyric but keeps its own key, so the key is 64 in every case.
    for (const Case& c : cases) {
        const KaraokeSong song =
            karaoke_song_build(one_clip({sung(0, 2, c.low, 60), sung(0, 1, c.high, 64)}), {});
        ASSERT_EQ(texts_of(song), std::vector<std::string>{c.want}) << c.high;
        EXPECT_EQ(song.lines[0][0].key, 64);
        EXPECT_DOUBLE_EQ(song.lines[0][0].end, 2);  // the later of the two ends
        EXPECT_EQ(song.notes.size(), 1u);
    }
}

// The clip text is used for a note only while the note's lyric equals what the fit places there;
// otherwise the note's own lyric is shown.
TEST(KaraokeSong, NotesThatNoLongerSingTheClipTextShowWhatTheySing) {
    Clip clip = clip_new("c", 0, 16);
    clip.lyric_text = "la da\nlo mo";
    clip.lyric_lang = "fit:strict";
    // Never given the text: nothing is sung, nothing is shown.
    EXPECT_TRUE(
        karaoke_song_build(one_clip({sung(0, 1, ""), sung(1, 1, "")}, clip), {}).lines.empty());
    // Moved notes and a hold: each note shows its own syllable, tildes dropped.
    const KaraokeSong song = karaoke_song_build(
        one_clip({sung(0, 1, "la"), sung(1, 1, "~ne"), sung(2, 1, "lo"), sung(3, 1, "mo")}, clip),
        {});
    EXPECT_EQ(texts_of(song), (std::vector<std::string>{"la", "ne", "lo", "mo"}));
    // The notes touch and the text is short, so neither a pause nor the length can split it. The
    // second line must come from the break that the clip text puts before "lo".
    ASSERT_EQ(song.lines.size(), 2u);
    EXPECT_EQ(karaoke_line_text(song.lines[0]), "la ne");
}

TEST(KaraokeSong, AClipLyricTextFitsItsSungLinesAndEachStartsALine) {
    Clip clip = clip_new("c", 0, 16);
    clip.lyric_text = "la da\nlo mo";
    clip.lyric_lang = "fit:strict";
    const KaraokeSong song = karaoke_song_build(
        one_clip({sung(0, 1, "la"), sung(1, 1, "da"), sung(2, 1, "lo"), sung(3, 1, "mo")}, clip),
        {});
    ASSERT_EQ(song.lines.size(), 2u);
    EXPECT_EQ(karaoke_line_text(song.lines[0]), "la da");
    EXPECT_EQ(karaoke_line_text(song.lines[1]), "lo mo");
    EXPECT_TRUE(song.lines[0][0].line_break);
    EXPECT_FALSE(song.lines[0][1].line_break);
    // The break is carried by the first sounding syllable of each sung line, the first line
    // included.
    EXPECT_TRUE(song.lines[1][0].line_break);
    EXPECT_DOUBLE_EQ(song.lines[1][0].start, 2);
}

TEST(KaraokeSong, LinesBreakAtANewWordPastFortyCharactersOrAfterAPause) {
    std::vector<Note> words;
    // Each word counts five, its four letters and one for a space. After eight words the count is
    // 40, which is not past the limit; after nine it is 45, so the tenth word starts a new line.
    for (int i = 0; i < 12; ++i) words.push_back(sung(i, 1, "abcd"));
    const KaraokeSong long_line = karaoke_song_build(one_clip(words), {});
    ASSERT_EQ(long_line.lines.size(), 2u);
    EXPECT_EQ(long_line.lines[0].size(), 9u);  // 9 x 5 = 45 characters before the tenth

    // Parts of one word break only past eighty characters, between any two parts.
    const KaraokeSong parts = karaoke_song_build(
        one_clip({sung(0, 12, "abcdefghij-abcdefghij-abcdefghij-abcdefghij-ab")}), {});
    // The count before "ab" is 44, past forty, but "ab" does not begin a word, so the line goes
    // on.
    EXPECT_EQ(parts.lines.size(), 1u);
    std::string twenty = "abcdefghij";
    for (int i = 1; i < 20; ++i) twenty += "-abcdefghij";
    const KaraokeSong long_word = karaoke_song_build(one_clip({sung(0, 12, twenty)}), {});
    std::vector<std::size_t> sizes;
    for (const KaraokeLine& line : long_word.lines) sizes.push_back(line.size());
    // Seven parts count 77, still within eighty; the eighth brings 88, and the ninth then opens a
    // new line.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 8, 4}));  // 8 x 11 = 88 characters a line

    const KaraokeSong pauses =
        karaoke_song_build(one_clip({sung(0, 1, "a"), sung(2.3, 1, "b"), sung(4.61, 1, "c")}), {});
    ASSERT_EQ(pauses.lines.size(), 2u);  // 1.3 s keeps the line, 1.31 s breaks it
    EXPECT_EQ(karaoke_line_text(pauses.lines[0]), "a b");
}

TEST(KaraokeSong, ALoopedClipRepeatsItsNotesCutAtTheLoopEnd) {
    Clip clip = clip_new("c", 2, 16);
    clip.loop_length = 4;
    // Sixteen beats hold four passes of four. "b" has 0.02 beats left before the loop end and is
    // raised to the minimum of 0.05, while "gone" starts past the loop end and is skipped in each
    // pass.
    const KaraokeSong song = karaoke_song_build(
        one_clip({sung(0, 1, "a"), sung(3.98, 1, "b"), sung(4.5, 1, "gone")}, clip), {});
    const auto s = all_of(song);
    ASSERT_EQ(s.size(), 8u);
    for (int r = 0; r < 4; ++r) {
        EXPECT_DOUBLE_EQ(s[2 * r].start_beat, 2 + 4 * r);
        EXPECT_EQ(s[2 * r].text, "a");
        EXPECT_NEAR(s[2 * r + 1].start_beat, 5.98 + 4 * r, 1e-9);
        EXPECT_NEAR(s[2 * r + 1].end_beat - s[2 * r + 1].start_beat, 0.05, 1e-9);  // at least
    }
    // The clip starts at beat 2 and runs 16 beats, whatever its last note does.
    EXPECT_DOUBLE_EQ(song.length, 18);
}

TEST(KaraokeSong, TracksAreTheLyricTracksUnlessListed) {
    Project p = one_clip({sung(0, 1, "one")});
    Track plain = track_new("Bass", TrackKind::Instrument, 0, nullptr);
    plain.clips.push_back(note_clip(0, 4, {sung(0, 1, ""), sung(1, 1, "~")}));
    // The bass goes in front, so it is track 0, "Lead" is 1 and "Two" will be 2.
    p.tracks.insert(p.tracks.begin(), std::move(plain));
    Track two = track_new("Two", TrackKind::Instrument, 0, nullptr);
    two.clips.push_back(note_clip(0, 4, {sung(0.5, 1, "two"), sung(1.5, 1, "~"), sung(3, 1, "x")}));
    p.tracks.push_back(std::move(two));

    // Blank lyrics and bare holds do not count, which leaves the bass out and gives "Two" a count
    // of 2 from three notes.
    EXPECT_EQ(karaoke_lyric_tracks(p.tracks),
              (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}, {2, 2}}));
    const KaraokeSong every = karaoke_song_build(p, {});
    EXPECT_EQ(texts_of(every), (std::vector<std::string>{"one", "two", "x"}));
    EXPECT_EQ(every.notes.size(), 4u);  // the lyric tracks' notes only
    // Index 9 is skipped and track 2 is read twice; sorting by start then puts the equal syllables
    // side by side.
    const std::size_t listed[] = {2, 9, 2};
    EXPECT_EQ(texts_of(karaoke_song_build(p, listed)),
              (std::vector<std::string>{"two", "two", "x", "x"}));
    const std::size_t missing[] = {7};
    // A list whose indices are all out of range is not an empty list, so it does not fall back to
    // the lyric tracks. Title and length come from the whole project and are still filled.
    const KaraokeSong none = karaoke_song_build(p, missing);
    EXPECT_TRUE(none.lines.empty());
    EXPECT_EQ(none.title, "Song");
    EXPECT_DOUBLE_EQ(none.length, 16);
    // The bass track selected alone: notes, no lines.
    const std::size_t bass[] = {0};
    const KaraokeSong quiet = karaoke_song_build(p, bass);
    EXPECT_TRUE(quiet.lines.empty());
    EXPECT_EQ(quiet.notes.size(), 2u);
}

TEST(KaraokeSong, SecondsFollowTheTempoMap) {
    Project p = one_clip({sung(0, 2, "a"), sung(4, 2, "b")});
    p.tempo_map = {{0, 60}, {2, 120}};
    const auto s = all_of(karaoke_song_build(p, {}));
    ASSERT_EQ(s.size(), 2u);
    // Beats 0 to 2 take a second each, later ones half a second. Beat 4 is therefore at 2 + 2 x
    // 0.5 = 3 s and beat 6 at 4 s.
    EXPECT_DOUBLE_EQ(s[0].end, 2);
    EXPECT_DOUBLE_EQ(s[1].start, 3);
    EXPECT_DOUBLE_EQ(s[1].end, 4);
}

// The window code reads only the first syllable's start and the last one's end, so two short
// syllables are enough for a line.
KaraokeLine line_at(double first, double last) {
    KaraokeSyllable a, b;
    a.text = "a";
    a.start = first;
    a.end = first + 0.1;
    b.text = "b";
    b.start = last - 0.1;
    b.end = last;
    return {a, b};
}

TEST(KaraokeSong, LineWindowsWithOneAndTwoLinesOnScreen) {
    const std::vector<KaraokeLine> lines = {line_at(0.5, 1.0), line_at(1.1, 3.0),
                                            line_at(1.3, 2.0)};
    const auto one = karaoke_line_windows(lines, 1, 2.0, 0.4);
    // Line 0 hides at max(1.1 - 2, 1.0 + 0.1); line 1 shows at max(0, 1.1 + 0.05), no later
    // than 1.1 - 0.2.
    EXPECT_DOUBLE_EQ(one[0].show, 0);
    EXPECT_DOUBLE_EQ(one[0].hide, 1.1);
    EXPECT_DOUBLE_EQ(one[1].show, 0.9);
    const auto two = karaoke_line_windows(lines, 2, 1.0, 0.5);
    EXPECT_DOUBLE_EQ(two[0].hide, 1.1);  // min(1.0 + 0.5, max(1.3 - 1, 1.0 + 0.1))
    EXPECT_NEAR(two[1].show, 0.1, 1e-12);
    // No line follows to take this place, so the full hold applies: 3.0 + 0.5.
    EXPECT_DOUBLE_EQ(two[1].hide, 3.5);
    // Line 2 takes line 0's place: max(0.3, hide 0 + 0.15), no later than 1.3 - 0.4.
    EXPECT_DOUBLE_EQ(two[2].show, 0.9);
    EXPECT_DOUBLE_EQ(two[2].hide, 2.5);
}

}  // namespace
}  // namespace zunt::daw
