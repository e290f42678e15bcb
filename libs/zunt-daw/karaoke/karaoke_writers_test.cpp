/*
 * Checks the karaoke writers by building small songs in memory and comparing the returned text,
 * partly as whole files and partly as lines picked out by prefix. The helpers below build
 * syllables and songs, and each test turns a style string into a style with karaoke_style_parse
 * before handing both to a writer. Times are chosen so that expected stamps and tag lengths can be
 * worked out by hand. The one piece of shared state, a constant one-line song, is copied before a
 * test changes it.
 */
#include "karaoke/karaoke_writers.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace zunt::daw {
namespace {

// The defaults describe a syllable that opens a word on key 60; pass false for `new_word` to join
// it to the syllable before without a space.
KaraokeSyllable syl(std::string text, double start, double end, bool new_word = true,
                    std::uint8_t key = 60) {
    KaraokeSyllable s;
    s.text = std::move(text);
    s.start = start;
    s.end = end;
    s.new_word = new_word;
    s.key = key;
    return s;
}

// Title and length are fixed because the writers put them in headers; a test that checks the LRC
// length sets its own.
KaraokeSong song_of(std::vector<KaraokeLine> lines) {
    KaraokeSong song;
    song.title = "Demo";
    song.lines = std::move(lines);
    song.length = 95;
    return song;
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> lines_with(const std::string& text, std::string_view prefix) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t nl = text.find('\n', from);
        // Without a final newline `nl` is npos, and the huge count is cut to the end of the text.
        // The break below must then come before `nl + 1`, which would wrap to 0 and restart the
        // scan.
        const std::string line = text.substr(from, nl - from);
        if (line.starts_with(prefix)) out.push_back(line);
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return out;
}

const KaraokeSong kOneLine = song_of({{syl("la", 5, 6)}});

// ASS colours read alpha, blue, green, red, with alpha 00 opaque, so &H003CC8FF is the opaque RGB
// colour FFC83C.
TEST(KaraokeAss, StyleLinesFromTheStyle) {
    const std::string def = karaoke_ass_text(kOneLine, karaoke_style_parse(""), "");
    EXPECT_EQ(lines_with(def, "Style: Karaoke")[0],
              "Style: Karaoke,Arial,64,&H003CC8FF,&H00FFFFFF,&H00000000,&H66000000,-1,0,0,0,100,"
              "100,0,0,1,4.0,2.0,5,20,20,20,1");
    EXPECT_EQ(lines_with(def, "Style: Count")[0],
              "Style: Count,Arial,51.2,&H003CC8FF,&H003CC8FF,&H00000000,&H80000000,-1,0,0,0,100,"
              "100,0,0,1,4.0,0,5,20,20,20,1");
    EXPECT_TRUE(
        def.starts_with("[Script Info]\nTitle: Demo\nScriptType: v4.00+\nPlayResX: "
                        "1920\nPlayResY: 1080\nWrapStyle: 2\nScaledBorderAndShadow: "
                        "yes\n\n[V4+ Styles]\n"));

    // At h=720 sizes shrink by 720/1080: font 64 becomes 42.67, outline 4.0 becomes 2.7 and shadow
    // 2.0 becomes 1.3. An opacity of 0.5 gives alpha 80, and the shadow's own alpha 66 (opacity
    // 0.6) becomes B3 (opacity 0.3). With cursor=none the unsung colour is replaced by the sung
    // one, even where the style sets it.
    struct Case {
        const char* style;
        const char* font;
        const char* want;
    } cases[] = {
        {"h=720", "DejaVu Sans",
         "Style: Karaoke,DejaVu Sans,42.666668,&H003CC8FF,&H00FFFFFF,&H00000000,&H66000000,-1,0,"
         "0,0,100,100,0,0,1,2.7,1.3,5,20,20,20,1"},
        {"texta=0.5;outa=0.5;bold=0", "",
         "Style: Karaoke,Arial,64,&H803CC8FF,&H80FFFFFF,&H80000000,&HB3000000,0,0,0,0,100,100,0,"
         "0,1,4.0,2.0,5,20,20,20,1"},
        {"cursor=none;unsung=#102030", "",
         "Style: Karaoke,Arial,64,&H003CC8FF,&H003CC8FF,&H00000000,&H66000000,-1,0,0,0,100,100,0,"
         "0,1,4.0,2.0,5,20,20,20,1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines_with(karaoke_ass_text(kOneLine, karaoke_style_parse(c.style), c.font),
                             "Style: Karaoke")[0],
                  c.want)
            << c.style;
}

// With lead=1 the event opens at 1.00 for a line starting at 2.0, so the first tag waits 100
// hundredths. The rest from 2.5 to 2.8 becomes a 30-hundredth tag around the space, which keeps
// "world" on time, and the event ends 0.5 s after the last syllable.
TEST(KaraokeAss, LineEventsCarryTimingTagsAtTheirSlot) {
    const KaraokeSong song =
        song_of({{syl("a", 0.2, 0.5)},
                 {syl("Hel", 2.0, 2.3), syl("lo", 2.3, 2.5, false), syl("world", 2.8, 3.4)}});
    const std::string ass = karaoke_ass_text(song, karaoke_style_parse("lead=1;countdown=0"), "");
    const auto events = lines_with(ass, "Dialogue:");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(
        events[1],
        "Dialogue: 0,0:00:01.00,0:00:03.90,Karaoke,,0,0,0,,{\\an5\\pos(960,886)}{\\k100}{\\kf30}"
        "Hel{\\kf20}lo{\\k30} {\\kf60}world");
    EXPECT_EQ(lines_with(ass, "[Events]").size(), 1u);

    // A syllable of 0.004 s still takes one hundredth; pop and none use "\k", fill "\ko"; the
    // pitch colour goes into the tag; braces are shown, not read as overrides.
    const KaraokeSong tiny = song_of({{syl("{x}", 1.0, 1.004, true, 62)}});
    struct Case {
        const char* style;
        const char* tail;
    } cases[] = {
        {"countdown=0", "{\\kf1}\\{x\\}"},
        {"countdown=0;cursor=pop", "{\\k1}\\{x\\}"},
        {"countdown=0;cursor=none", "{\\k1}\\{x\\}"},
        {"countdown=0;cursor=fill", "{\\ko1}\\{x\\}"},
        {"countdown=0;pitchcolor=1;upper=1", "{\\kf1\\1c&H46FAFA&}\\{X\\}"},
    };
    for (const Case& c : cases) {
        const auto e =
            lines_with(karaoke_ass_text(tiny, karaoke_style_parse(c.style), ""), "Dialogue:");
        ASSERT_EQ(e.size(), 1u);
        EXPECT_TRUE(e[0].ends_with(c.tail)) << c.style << ": " << e[0];
    }
}

// The time from an event's start at which its syllable `text` lights: the timing tags before it.
double ass_lights_at(const std::string& event, std::string_view text) {
    // Tag lengths are hundredths of a second; -1 means the text was not found, which no start in
    // these tests equals.
    double cs = 0;
    std::size_t at = event.find("{\\k");
    while (at != std::string::npos) {
        // Skips the letter in "\kf" or "\ko" so that `digits` lands on the number.
        std::size_t digits = at + 3;
        while (digits < event.size() && !std::isdigit(static_cast<unsigned char>(event[digits])))
            ++digits;
        const std::size_t close = event.find('}', at);
        // Only the beginning of the text after the tag is compared, so a word that is a prefix of
        // an earlier one in the same event would match too soon.
        if (event.compare(close + 1, text.size(), text) == 0) return cs / 100;
        cs += std::stod(event.substr(digits, close - digits));
        at = event.find("{\\k", close);
    }
    return -1;
}

TEST(KaraokeAss, LegatoSyllablesLightWhereTheyStart) {
    // Eight syllables half a second apart, each held 0.55 s; and one held over two later ones.
    const char* words[] = {"one", "two", "three", "four", "five", "six", "seven", "eight"};
    KaraokeLine legato;
    // Each word overlaps the next by 0.05 s. Tags that summed the held lengths would drift:
    // "eight" would light at 3.85 s instead of 3.5 s.
    for (int i = 0; i < 8; ++i) legato.push_back(syl(words[i], 0.5 * i, 0.5 * i + 0.55));
    const KaraokeLine held = {syl("long", 0, 2), syl("a", 0.5, 0.7), syl("b", 1.5, 1.6),
                              syl("c", 2.5, 3)};
    for (const KaraokeLine& line : {legato, held}) {
        const auto events = lines_with(
            karaoke_ass_text(song_of({line}), karaoke_style_parse("countdown=0;lead=0"), ""),
            "Dialogue:");
        ASSERT_EQ(events.size(), 1u);
        for (const KaraokeSyllable& s : line)
            EXPECT_DOUBLE_EQ(ass_lights_at(events[0], s.text), s.start) << s.text << events[0];
    }
}

// A line's slot is its index modulo the lines on screen: the fourth line, index 3, takes slot 1 of
// two and slot 0 of three.
TEST(KaraokeAss, SlotsRepeatByLinesOnScreen) {
    std::vector<KaraokeLine> lines;
    for (int i = 0; i < 4; ++i) lines.push_back({syl("x", 10.0 * i, 10.0 * i + 1)});
    const KaraokeSong song = song_of(lines);
    const auto two =
        lines_with(karaoke_ass_text(song, karaoke_style_parse("countdown=0"), ""), "Dialogue:");
    EXPECT_NE(two[3].find("\\pos(960,886)"), std::string::npos);  // slot 1 of 2
    const auto three = lines_with(
        karaoke_ass_text(song, karaoke_style_parse("countdown=0;lines=3"), ""), "Dialogue:");
    EXPECT_NE(three[3].find("\\pos(960,497)"), std::string::npos);  // slot 0 of 3: 0.46 x 1080
}

// A first line at 2.0 leaves room for just two one-second dot events, at 0 and 1. The second line
// gets a cue of three when the rest since 3.0 lasts 6 s: a start at 9.0 qualifies and 8.99 does
// not, giving 5 or 2 events.
TEST(KaraokeAss, CountInDotsBeforeTheFirstLineAndAfterLongRests) {
    struct Case {
        double second_start;
        std::size_t cues;
    } cases[] = {{9.0, 2}, {8.99, 1}};
    for (const Case& c : cases) {
        const KaraokeSong song = song_of({{syl("a", 2.0, 3.0)}, {syl("b", c.second_start, 10)}});
        const std::string ass = karaoke_ass_text(song, karaoke_style_parse(""), "");
        const auto dots = lines_with(ass, "Dialogue: 1,");
        ASSERT_EQ(dots.size(), 2 + 3 * (c.cues - 1)) << c.second_start;
        EXPECT_EQ(
            dots[0],
            "Dialogue: 1,0:00:00.00,0:00:01.00,Count,,0,0,0,,{\\an5\\pos(960,567)\\fad(80,80)}"
            "● ●");
        EXPECT_EQ(
            dots[1],
            "Dialogue: 1,0:00:01.00,0:00:02.00,Count,,0,0,0,,{\\an5\\pos(960,567)\\fad(80,80)}"
            "●");
        if (c.cues == 2) {
            // Three dots counting down to 9.0 begin at 6.0.
            EXPECT_TRUE(dots[2].starts_with("Dialogue: 1,0:00:06.00,0:00:07.00"));
        }
    }
    EXPECT_TRUE(lines_with(karaoke_ass_text(kOneLine, karaoke_style_parse("countdown=0"), ""),
                           "Dialogue: 1,")
                    .empty());
}

// The carriage return and the newline each become one space, hence two in the result. A break left
// in place would produce a second "[Events]" line.
TEST(KaraokeAss, TitleLineBreaksBecomeSpaces) {
    KaraokeSong song = kOneLine;
    song.title = "a\r\n[Events]";
    const std::string ass = karaoke_ass_text(song, karaoke_style_parse(""), "");
    EXPECT_EQ(lines_with(ass, "Title:")[0], "Title: a  [Events]");
    EXPECT_EQ(lines_with(ass, "[Events]").size(), 1u);
    EXPECT_EQ(lines_with(lrc_text(song, false), "[ti:")[0], "[ti:a  [Events]]");
}

TEST(KaraokeSubtitles, Stamps) {
    EXPECT_EQ(srt_stamp(3723.4567), "01:02:03,457");
    EXPECT_EQ(srt_stamp(-1), "00:00:00,000");
    // 400000 s is 111 h 6 min 40 s, so the hours field widens instead of wrapping.
    EXPECT_EQ(srt_stamp(400000), "111:06:40,000");
    EXPECT_EQ(lrc_stamp(83.456), "01:23.46");
    EXPECT_EQ(lrc_stamp(std::nan("")), "00:00.00");
    EXPECT_EQ(lrc_stamp(6000), "100:00.00");
    // The hundredths stop at the largest unsigned 64-bit value, 18446744073709551615, which is
    // then split into minutes and seconds as usual.
    EXPECT_EQ(lrc_stamp(1e300), "3074457345618258:36.15");  // saturated hundredths
}

TEST(KaraokeSubtitles, PlainSrtShowsALineAtMostOneSecondEarly) {
    const KaraokeSong song = song_of({{syl("la", 1.0, 2.0)}});
    EXPECT_EQ(karaoke_srt_text(song.lines, false, 0.5), "1\n00:00:00,500 --> 00:00:02,400\nla\n\n");
    // A lead of 3 is cut to 1 s, so the cue opens at 4.0; it closes 0.4 s after the syllable ends.
    EXPECT_EQ(karaoke_srt_text(song_of({{syl("la", 5.0, 6.0)}}).lines, false, 3),
              "1\n00:00:04,000 --> 00:00:06,400\nla\n\n");
    EXPECT_EQ(karaoke_srt_text({}, false, 2), "");
}

// Each cue runs until the next syllable starts, not until its own ends: "lo" ends at 2.5 but its
// cue lasts to 2.8. The last cue stays 0.4 s past the line's end.
TEST(KaraokeSubtitles, SungSrtColoursOneMoreSyllableACue) {
    const KaraokeSong song =
        song_of({{syl("Hel", 2.0, 2.3), syl("lo", 2.3, 2.5, false), syl("world", 2.8, 3.4)}});
    EXPECT_EQ(karaoke_srt_sung_text(song.lines, karaoke_style_parse("lead=0.5")),
              "1\n00:00:01,500 --> 00:00:02,000\nHello world\n\n"
              "2\n00:00:02,000 --> 00:00:02,300\n<font color=\"#FFC83C\">Hel</font>lo world\n\n"
              "3\n00:00:02,300 --> 00:00:02,800\n<font color=\"#FFC83C\">Hello </font>world\n\n"
              "4\n00:00:02,800 --> 00:00:03,800\n<font color=\"#FFC83C\">Hello world</font>\n\n");
    // A syllable less than 1 ms after the one before: that cue is skipped, numbers run on.
    const KaraokeSong close =
        song_of({{syl("a", 1.0, 1.0004), syl("b", 1.0004, 1.5), syl("c", 1.5, 2.0)}});
    const std::string srt = karaoke_srt_sung_text(close.lines, karaoke_style_parse("lead=0.5"));
    // Starts 1.0 and 1.0004 both round to 1000 ms, so the cue colouring just "a" would be empty.
    // The lead-in cue and those for "b" and "c" remain.
    EXPECT_EQ(lines_with(srt, "00:").size(), 3u);
    EXPECT_NE(srt.find("3\n00:00:01,500 --> 00:00:02,400\n"), std::string::npos) << srt;
    EXPECT_EQ(srt.find("4\n"), std::string::npos);
}

TEST(KaraokeSubtitles, LrcLinesWithWordStamps) {
    KaraokeSong song =
        song_of({{syl("Hel", 12.3, 12.6), syl("lo", 12.6, 13.1, false), syl("world", 13.1, 13.9)}});
    // Rounding to whole seconds has to happen before the split into minutes, so that 59.996 gives
    // 01:00 and not 00:60.
    song.length = 59.996;
    EXPECT_EQ(lrc_text(song, false),
              "[ti:Demo]\n[la:song]\n[length:01:00]\n"
              "[00:12.30]<00:12.30>Hel<00:12.60>lo <00:13.10>world<00:13.90>\n");
    // A song without lines still gets its headers.
    song.lines.clear();
    song.length = 185.2;
    EXPECT_EQ(lrc_text(song, false), "[ti:Demo]\n[la:song]\n[length:03:05]\n");
}

// The é takes two bytes in UTF-8, so upper-casing ASCII letters alone would fail here. The
// lower-case </font> shows that the markup is left as it is.
TEST(KaraokeSubtitles, UpperCaseInEveryWriter) {
    const KaraokeSong song = song_of({{syl("café", 1.0, 2.0)}});
    const KaraokeStyle upper = karaoke_style_parse("upper=1");
    EXPECT_NE(karaoke_srt_text(song.lines, true, 2).find("CAFÉ"), std::string::npos);
    EXPECT_NE(karaoke_srt_sung_text(song.lines, upper).find("CAFÉ</font>"), std::string::npos);
    EXPECT_NE(lrc_text(song, true).find(">CAFÉ<"), std::string::npos);
    EXPECT_NE(karaoke_ass_text(song, upper, "").find("}CAFÉ"), std::string::npos);
}

}  // namespace
}  // namespace zunt::daw
