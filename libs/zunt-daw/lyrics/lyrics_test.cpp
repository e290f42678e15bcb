/*
 * Checks the lyric functions against tables of input and expected output, from the converters of
 * single scripts up to word cutting, syllable splitting and pasted song sheets. The loops print
 * the input on a mismatch, so a failing row can be found. Some expected words are built by calling
 * the converters themselves, so those rows test the cutting and leave the sounds to the phoneme
 * tests. One test instead rebuilds the Mandarin table with the Python generator and compares it
 * with the committed file; it is skipped where its source data or Python is absent.
 */
#include "lyrics/lyrics.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lyrics/lyric_tables.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

struct Conversion {
    std::string in, out;
};

TEST(LyricPhonemes, LatinLetters) {
    // "day" stays "dai" here, because latin_to_ipa only maps letters; the respelling to "dei" is
    // seen in the split_syllables table. "kiss" shows a doubled letter sounding once, "cycle" the
    // soft and hard c, and "R2-d2!" that digits, hyphens and punctuation vanish.
    const Conversion cases[] = {{"shine", "ʃine"},  {"church", "tʃuɾtʃ"},
                                {"cycle", "sikle"}, {"yes", "jes"},
                                {"day", "dai"},     {"kiss", "kis"},
                                {"queen", "kween"}, {"box", "boks"},
                                {"Grüße", "gɾyse"}, {"a:", "aː"},
                                {"nyo", "ɲo"},      {"tsha tsa", "tʃatsa"},
                                {"R2-d2!", "ɾd"},   {"", ""}};
    for (const Conversion& c : cases) EXPECT_EQ(latin_to_ipa(c.in), c.out) << c.in;
}

TEST(LyricPhonemes, Kana) {
    // っ closes the mora before it with "ʔ" and ー lengthens it. At the start of a text neither has
    // a mora to join, so "っか" and "ーか" are both plain "ka". Han characters have no kana reading
    // and give nothing.
    const Conversion cases[] = {{"きって", "kiʔ-te"},
                                {"ラーメン", "ɾaː-me-ɴ"},
                                {"しゃしん", "ɕa-ɕi-ɴ"},
                                {"ふぁ", "ɸɯ-a"},
                                {"っか", "ka"},
                                {"ーか", "ka"},
                                {"きゃチュ", "kja-tɕɯ"},
                                {"東京", ""},
                                {"", ""}};
    for (const Conversion& c : cases) EXPECT_EQ(kana_to_ipa(c.in), c.out) << c.in;
}

TEST(LyricPhonemes, Hangul) {
    // Sounds change across blocks: in 음악 the final m moves over to the empty initial of the next
    // block, in 물이 the moved l becomes "ɾ", and in 아기 the k between vowels becomes "g". A loose
    // jamo such as ㄱ isn't a syllable block and gives nothing.
    const Conversion cases[] = {{"한국", "han-kuk̚"}, {"아기", "a-gi"}, {"음악", "ɯ-mak̚"},
                                {"물이", "mu-ɾi"},   {"ㄱa", ""},      {"", ""}};
    for (const Conversion& c : cases) EXPECT_EQ(korean_to_ipa(c.in), c.out) << c.in;
}

TEST(LyricPhonemes, MandarinAndPinyin) {
    // The blank matters: "ni3 hao3" is two syllables, but "ni3hao3" is taken as one, matches no
    // pinyin syllable and keeps its letters without the digits. U+3402 lies inside the indexed
    // range yet has no reading, so it covers the empty result of the lookup.
    const Conversion cases[] = {{"你好", "ni-xau"},     {"中国", "ʈʂʊŋ-kwo"},
                                {"是", "ʂɨ"},           {"学", "ɕɥe"},
                                {"去", "tɕʰy"},         {"音", "in"},
                                {"英", "iŋ"},           {"一", "i"},
                                {"的", "tɤ"},           {"ni3 hao3", "ni-xau"},
                                {"nǐhǎo'a", "nihao-a"}, {"ni3hao3", "nihao"},
                                {"\u3402", ""},         {"", ""}};
    for (const Conversion& c : cases) EXPECT_EQ(chinese_to_ipa(c.in), c.out) << c.in;
    EXPECT_EQ(pinyin_to_ipa("bo1"), "pwo");
    // After q a written u stands for ü, so the final is found as "van" and not "uan".
    EXPECT_EQ(pinyin_to_ipa("quan2"), "tɕʰɥɛn");
    EXPECT_EQ(pinyin_to_ipa("wo3"), "wo");
    EXPECT_EQ(pinyin_to_ipa("5'"), "");
}

TEST(LyricPhonemes, Thai) {
    // Vowels written before their consonant are sung after it, as in ไป, "paj". The ห of หนา is
    // silent, ครู keeps its cluster, and a tone mark on its own gives nothing.
    const Conversion cases[] = {{"หนา", "naː"},    {"ครู", "kʰruː"}, {"กิน", "kin"},
                                {"เก็บ", "kep̚"},    {"ไป", "paj"},   {"เรา", "raw"},
                                {"เรียน", "riːan"}, {"เรือ", "rɯːa"}, {"เรา ไป", "raw-paj"},
                                {"abc", "a"},      {"่", ""},        {"", ""}};
    for (const Conversion& c : cases) EXPECT_EQ(thai_to_ipa(c.in), c.out) << c.in;
}

TEST(LyricPhonemes, TokenPieces) {
    EXPECT_EQ(lyric_token_pieces(" won - der--ful "),
              (std::vector<std::string>{"won", "der", "ful"}));
    // Pieces that are blank after trimming are dropped, so a token of hyphens and blanks leaves an
    // empty list.
    EXPECT_TRUE(lyric_token_pieces("- -").empty());
}

// The Mandarin table regenerated from the Unihan readings equals the committed one.
class MandarinTable : public TempDirTest {};

TEST_F(MandarinTable, MatchesTheUnihanReadings) {
    const char* source = "/usr/share/unicode/Unihan_Readings.txt.bz2";
    // The source comes from a system package, so a machine without it skips the test instead of
    // failing.
    if (!std::filesystem::exists(source) || !std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "unicode-data or python3 is not installed";
    const std::string out = path("table.inc");
    const std::string dir_text = ZUNT_LYRICS_DIR;
    // The command goes through the shell; the single quotes keep paths with blanks in one piece.
    const std::string command = "/usr/bin/python3 '" + dir_text + "/mandarin_readings_gen.py' '" +
                                source + "' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto read = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    const std::string fresh = read(out);
    // A file that can't be opened reads as an empty text. Without this check, two missing files
    // would compare equal and the test would pass.
    EXPECT_FALSE(fresh.empty());
    EXPECT_EQ(fresh, read(dir_text + "/mandarin_readings_table.inc"));
    // Pins the summary line the generator writes. Newer source data that changes either count
    // needs both the committed table and this text updated.
    EXPECT_NE(fresh.find("26676 code points with a reading, 1406 distinct readings"),
              std::string::npos);
}

// Writes a list as "text/ipa" joined with "|", so a hold, which has no phonemes, shows as "~/".
std::string joined(const std::vector<LyricSyllable>& syllables) {
    std::string out;
    for (const LyricSyllable& s : syllables) {
        if (!out.empty()) out += '|';
        out += s.text + "/" + s.ipa;
    }
    return out;
}

TEST(SyllableSplitting, Table) {
    struct Case {
        std::string text;
        LyricScriptCode script;
        std::string syllables;
    };
    // Script 0 and script 2 differ on purpose: detected Latin text is respelled as English, so
    // "kai" is "kei" and "the" is "da", while text declared Latin keeps "kai" and "θe". "Love" is
    // "lav" under both. A dash between blanks is a hold, but the same dash inside "la—la" only
    // parts syllables. In "東京へ" the first character makes the whole word Chinese, so the kana
    // drops out.
    const Case cases[] = {
        {"I love you", 0, "I/i|love/lav|you/jau"},
        {"la — la", 0, "la/la|~/|la/la"},
        {"la—la", 0, "la/la|la/la"},
        {"~~", 0, ""},
        {"a-ha", 1, "a/a|ha/ha"},
        {"ʃa-la", 0, "ʃa/ʃa|la/la"},
        {"aː", 0, "aː/aː"},
        {"beau-ti-ful", 0, "beau/biu|ti/ti|ful/ful"},
        {"table", 0, "ta/ta|ble/ble"},
        {"apple", 0, "ap/ap|ple/ple"},
        {"happy", 0, "hap/hap|py/pi"},
        {"wanted", 0, "wan/wan|ted/ted"},
        {"hundred", 0, "hun/hun|dred/dɾed"},
        {"loved", 0, "loved/loved"},
        {"make", 0, "make/meik"},
        {"makes", 0, "makes/makes"},
        {"layer", 0, "la/la|yer/jeɾ"},
        {"know", 0, "know/now"},
        {"day", 0, "day/dei"},
        {"Love", 0, "Love/lav"},
        {"Love", 2, "Love/lav"},
        {"the", 0, "the/da"},
        {"the", 2, "the/θe"},
        {"kai", 2, "kai/kai"},
        {"kai", 0, "kai/kei"},
        {"don't,", 0, "dont/dont"},
        {"東京へ", 0, "東/tʊŋ|京/tɕiŋ"},
        {"きって", 0, "き/ki|て/te"},
        {"ラーメン しゃしん", 5, "ラ/ɾa|ー/|メ/me|ン/ɴ|しゃ/ɕa|し/ɕi|ん/ɴ"},
        {"한국", 0, "한/han|국/kuk̚"},
        {"เราไป", 0, "เราไป/raw"},
        {"เรา-ไป", 0, "เรา-ไป/raw-paj"},
        {"erzählen", 0, "erzäh/eɾzæh|len/len"},
        {"привет γεια", 0, ""},
        {"  \t\u3000 ", 0, ""},
        {"", 3, ""},
    };
    for (const Case& c : cases) {
        const std::vector<LyricSyllable> out = split_syllables(c.text, c.script);
        EXPECT_EQ(joined(out), c.syllables) << c.text << " script " << int{c.script};
        for (const LyricSyllable& s : out) {
            // Checks the promise of LyricSyllable on each result: only the two hold marks may come
            // without phonemes.
            const bool hold = s.text == "~" || s.text == "ー";
            EXPECT_TRUE(hold || !s.ipa.empty()) << c.text;
        }
    }
}

TEST(SyllableSplitting, LatinWordsAndRespelling) {
    // Pieces keep the case of the input. A single consonant between vowels opens the next syllable
    // ("bo", "xes"), and a silent final e adds none ("smile").
    EXPECT_EQ(latin_word_syllables("Wonderful"), (std::vector<std::string>{"Won", "der", "ful"}));
    EXPECT_EQ(latin_word_syllables("boxes"), (std::vector<std::string>{"bo", "xes"}));
    EXPECT_EQ(latin_word_syllables("smile"), (std::vector<std::string>{"smile"}));
    EXPECT_EQ(latin_word_syllables("ab"), (std::vector<std::string>{"ab"}));
    EXPECT_TRUE(latin_word_syllables("42").empty());
    // "-es" keeps its vowel only after a, c, e, g, h, i, j, o, s, u, x, y or z.
    using Pieces = std::vector<std::string>;
    // "fades" and "places" show the two sides: d isn't in the list, so its "-es" is silent, while
    // c is, so "ces" is a syllable of its own.
    const std::pair<const char*, Pieces> es_words[] = {
        {"fades", {"fades"}},         {"hides", {"hides"}},       {"provides", {"pro", "vides"}},
        {"decades", {"de", "cades"}}, {"makes", {"makes"}},       {"places", {"pla", "ces"}},
        {"wishes", {"wi", "shes"}},   {"judges", {"jud", "ges"}},
    };
    for (const auto& [word, pieces] : es_words)
        EXPECT_EQ(latin_word_syllables(word), pieces) << word;
    EXPECT_EQ(respell_consonants("knight"), "nit");
    EXPECT_EQ(respell_consonants("whack"), "wak");
    EXPECT_EQ(respell_consonants("phone"), "fone");
}

TEST(SungLines, Table) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines lines;
    };
    // "Am F" is dropped as a chord line, but a lone "Am" could be a word and stays. A slash
    // between blanks breaks the line, while "one/two" only becomes two words. A group goes when it
    // is a direction or a repeat count, so "(2x)" and "(7)" vanish but "(x)" leaves its letter.
    const Case cases[] = {
        {"[Verse 1]\nAm    F\nhello, my friend\nsing it again (x2)",
         {"hello my friend", "sing it again"}},
        {"one / two | three\u2028four\r\nfive", {"one", "two", "three", "four", "five"}},
        {"one/two", {"one two"}},
        {"hold me (oh yeah) now", {"hold me oh yeah now"}},
        {"go (Chorus) on (2x) (X3) (7) (x)", {"go on x"}},
        {"(CHORUS)\n(Guitar Solo)", {}},
        {"Am F", {}},
        {"Am", {"Am"}},
        {"G7 hello", {"G hello"}},
        {"Am7b5 C", {"Am b C"}},
        {"C#m7/G# Dsus4 (Emaj7)", {}},
        {"I 2 you, don't rock\u2019n", {"I you don't rock\u2019n"}},
        {"]]hello", {"hello"}},
        {"hello [unclosed label", {"hello"}},
        {"hello (unclosed group", {"hello unclosed group"}},
        {"a (b (c) d", {"a c d"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(lyric_sung_lines(c.text), c.lines) << c.text;
}

TEST(SungLines, InvalidBytesReadAsReplacement) {
    // The literal is split because a hex escape takes all hex digits that follow: unsplit, c and d
    // would be read as part of \xff.
    EXPECT_EQ(lyric_sung_lines("ab\xff"
                               "cd"),
              (std::vector<std::string>{"ab cd"}));
    // The text ends on a lead byte without its continuation. It reads as U+FFFD, which has no
    // sound, so the syllable before it is unchanged.
    EXPECT_EQ(joined(split_syllables("la\xc3", 0)), "la/la");
}

TEST(LyricWords, ScriptOfText) {
    // The rows sit on the edges of the rules: "ni6" has no valid tone, "n3" passes because the
    // letters aren't checked for being a real syllable, and U+FF76 is half-width katakana, outside
    // is_kana's ranges.
    const std::pair<std::string_view, LyricScriptCode> cases[] = {
        {"ni3", 3},         {"ni6", 2},          {"hello", 2},       {"", 2},
        {" l\u00fc4 ", 3},  {"\u0259\ud55c", 4}, {"\u304b\u306a", 5}, {"\uff76", 5},
        {"\u4f60", 3},      {"\u0e2a\u0e27\u0e31\u0e2a", 6},         {"\u0283\u0259", 1},
        {"n3", 3},          {"3", 2},            {"ni 3", 2},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(lyric_script_of_text(text), code) << text;
}

TEST(LyricWords, WordsContinuationsAndBrackets) {
    using Words = std::vector<std::string>;
    struct Case {
        std::string_view text;
        LyricScriptCode script;
        Words words;
    };
    // Most rows use script 1, where parts pass through unchanged, so only the cutting is tested.
    // "[] a" shows that empty brackets still take a place as "~", and "[a - b" that a missing
    // bracket ends at the text's end with the hyphen still parting syllables. In the script 0 row,
    // two scripts meet in one word.
    const Case cases[] = {
        {"hel-lo world", 1, {"hel-lo", "world"}},
        {"a - b", 1, {"a", "~b"}},
        {"a- b", 1, {"a", "~b"}},
        {"a -b", 1, {"a", "~b"}},
        {"a _ b ~ c", 1, {"a", "~b", "~c"}},
        {"[x y]", 1, {"x y"}},
        {"[x-y] [a - b", 1, {"x-y", "a-b"}},
        {"- a", 1, {"a"}},
        {"-a -- b", 1, {"a", "~b"}},
        {"[] a", 1, {"~", "a"}},
        {"a- [b]", 1, {"a", "~b"}},
        {"", 1, {}},
        {" \u3000 ", 1, {}},
        {"la-!!! !!!", 2, {"la", "~"}},
        {"hello", 2, {latin_to_ipa("hello")}},
        {"ni3-hao3", 3, {chinese_to_ipa("ni3") + "-" + chinese_to_ipa("hao3")}},
        {"\ud55c\uad6d", 4, {korean_to_ipa("\ud55c\uad6d")}},
        {"\u304b\u306a", 5, {kana_to_ipa("\u304b\u306a")}},
        {"\u0e2a\u0e27\u0e31\u0e2a", 6, {thai_to_ipa("\u0e2a\u0e27\u0e31\u0e2a")}},
        {"hello \ud55c-\u304b\u306a \u0283\u0259",
         0,
         {latin_to_ipa("hello"), korean_to_ipa("\ud55c") + "-" + kana_to_ipa("\u304b\u306a"),
          "\u0283\u0259"}},
    };
    for (const Case& c : cases) EXPECT_EQ(lyric_ipa_words(c.text, c.script), c.words) << c.text;
}

TEST(LyricScripts, ByName) {
    struct Case {
        const char* name;
        LyricScript want;
    };
    // An empty name and an unknown one both give None, so a caller can't tell them apart from the
    // result.
    for (const Case& c : {Case{"Pinyin", LyricScript::Chinese}, Case{"", LyricScript::None},
                          Case{" IPA\t", LyricScript::Ipa}, Case{"romaji", LyricScript::Latin},
                          Case{"Hangul", LyricScript::Korean}, Case{"kana", LyricScript::Japanese},
                          Case{"th", LyricScript::Thai}, Case{"klingon", LyricScript::None},
                          Case{"ja pan", LyricScript::None}})
        EXPECT_EQ(lyric_script_from_name(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace zunt::daw
