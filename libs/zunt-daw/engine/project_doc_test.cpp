/*
 * Checks that project documents survive the trip to JSON text and back, and that the reader turns
 * bad text into exact messages. Writer tests change a new document, compare the text or fragments
 * of it, and mostly parse that text again to compare whole documents. Reader tests build text
 * through with_tracks and with_notes, so that a case spells out just the part it is about.
 * Messages are compared whole, with line and column, so a change of wording, position or check
 * order in the reader shows up here. The tests share no state.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "zunt/daw/project_doc.hpp"

namespace zunt::daw {
namespace {

// Gives "(read)" for text that parses, so one table of strings can hold both the failures and the
// texts that must be accepted.
std::string parse_error(std::string_view text) {
    auto doc = project_doc_parse(text);
    return doc ? "(read)" : doc.error();
}

// A project document text with `tracks` in place of the track list.
std::string with_tracks(std::string_view tracks) {
    // The tests rely on this exact layout: with an empty list the text is 59 bytes, the name's "p"
    // is at offset 9, and offset 1 is where a further leading key can be inserted.
    return R"({"name":"p","tempo_bpm":120,"master_level":0.9,"tracks":[)" + std::string(tracks) +
           "]}";
}

// A track list holding one note clip whose notes are `notes`.
std::string with_notes(std::string_view notes) {
    // Goes through with_tracks and leaves out many keys of the track and the clip, which lets a
    // test see the values the reader fills in for them.
    return with_tracks(
        R"({"name":"t","color":1,"kind":"instrument","level":1,"pan":0,"muted":false,)"
        R"("solo":false,"clips":[{"name":"c","start":0,"len":4,"midi_notes":[)" +
        std::string(notes) + "]}]}");
}

TEST(ProjectDoc, NewProjectPrettyTextIsExactAndReadsBackEqual) {
    // The same literal is the expected output and then the parser's input. It is compared byte for
    // byte, so key order, two-space indents, empty lists as [] and the lack of a final newline all
    // count.
    const std::string want = R"({
  "name": "Untitled",
  "tempo_bpm": 120.0,
  "tempo_map": [],
  "master_level": 0.9,
  "limiter": true,
  "master_effects": [],
  "master_auto": [],
  "loop_on": false,
  "loop_start": 0.0,
  "loop_end": 16.0,
  "meta": [],
  "routes": [],
  "scenes": [],
  "slots": [],
  "session_only": false,
  "performance_launch_quantize_beats": 4.0,
  "tracks": []
})";
    const ProjectDoc doc = project_doc_new();
    EXPECT_EQ(project_doc_to_json(doc, DocForm::Pretty), want);
    auto back = project_doc_parse(want);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, doc);
}

TEST(ProjectDoc, PrettyPairsTakeALineForEachElement) {
    ProjectDoc doc = project_doc_new();
    doc.tempo_map = {{0, 120}};
    const std::string text = project_doc_to_json(doc, DocForm::Pretty);
    // Indentation grows by two spaces a level: the key stands at 2, the pair's bracket at 4 and
    // its numbers at 6. A pair is not kept on one line, even though it has just two numbers.
    EXPECT_NE(text.find("  \"tempo_map\": [\n    [\n      0.0,\n      120.0\n    ]\n  ],\n"),
              std::string::npos)
        << text;
}

TEST(ProjectDoc, CompactNoteClipAndTrack) {
    ProjectDoc doc = project_doc_new();
    TrackDoc t;
    t.name = "t";
    t.kind = "instrument";
    t.level = 0.8f;
    ClipDoc c;
    c.name = "c";
    c.len = 1;
    c.midi_notes.push_back({.start = 0, .len = 1, .key = 60, .vel = 0.8f, .pan = 0, .cutoff = 0.5f, .reso = 0.5f, .lyric = {}});
    t.clips.push_back(c);
    doc.tracks.push_back(t);
    // A negative number in a pair, which must come out as [[-1,3]] without a decimal point.
    doc.slots = {{-1, 3}};
    const std::string text = project_doc_to_json(doc, DocForm::Compact);
    // Each fragment spans several neighbouring keys, so it pins their order as well as their
    // values. The first runs from the notes into audio_path, and the third ends at the brace that
    // closes the track.
    for (const char* part : {
             R"("midi_notes":[{"start":0.0,"len":1.0,"key":60,"vel":0.8,"pan":0.0,"cutoff":0.5,"reso":0.5,"lyric":""}],"audio_path":"")",
             R"("clips":[{"name":"c","start":0.0,"len":1.0,"midi_notes":)",
             R"("session":[],"auto":[],"config":""}])",
             R"("level":0.8,)",
             R"("routes":[],"scenes":[],"slots":[[-1,3]],)",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // This works only while no string in the document holds a space or line break; a name such as
    // "my clip" would make it fail with the writer still correct.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
    EXPECT_EQ(*project_doc_parse(text), doc);
}

// A float must be written with the shortest digits that read back as the same float, not widened
// to double first: 0.8f gives 0.8, and a third gives 0.33333334. Whole values keep a ".0", as in
// 16777216.0.
TEST(ProjectDoc, NumbersAtTheirOwnWidth) {
    struct Case {
        double bpm;
        float level;
        const char* want;
    };
    const Case cases[] = {
        {120, 0.8f, R"("tempo_bpm":120.0,"tempo_map":[],"master_level":0.8,)"},
        {0.1, 1.0f / 3, R"("tempo_bpm":0.1,"tempo_map":[],"master_level":0.33333334,)"},
        {1e300, 1e-30f, R"("tempo_bpm":1e+300,"tempo_map":[],"master_level":1e-30,)"},
        {-0.0, 16777216.0f, R"("tempo_bpm":-0.0,"tempo_map":[],"master_level":16777216.0,)"},
        {NAN, INFINITY, R"("tempo_bpm":null,"tempo_map":[],"master_level":null,)"},
    };
    for (const Case& c : cases) {
        ProjectDoc doc = project_doc_new();
        doc.tempo_bpm = c.bpm;
        doc.master_level = c.level;
        const std::string text = project_doc_to_json(doc, DocForm::Compact);
        EXPECT_NE(text.find(c.want), std::string::npos) << text;
        // NaN and infinity are written as null, which the reader refuses for a number, so the last
        // case has no way back and only its text is checked.
        if (std::isfinite(c.bpm)) {
            auto back = project_doc_parse(text);
            ASSERT_TRUE(back);
            // The equality below cannot see a lost sign, because -0.0 == 0.0 holds for doubles.
            EXPECT_EQ(std::signbit(back->tempo_bpm), std::signbit(c.bpm));
            EXPECT_EQ(*back, doc);
        }
    }
}

TEST(ProjectDoc, TextsAreEscapedOnlyWhereNeeded) {
    ProjectDoc doc = project_doc_new();
    // The slash after \x01 and the space after \x1f also end those hex escapes: a C++ hex escape
    // takes in every hex digit that follows, so "\x01f" would be a single character.
    doc.name = "a\"b\\c\td\ne\x01/f\b\f\r\x1f Ünï 日本";
    const std::string text = project_doc_to_json(doc, DocForm::Compact);
    EXPECT_NE(text.find(R"("name":"a\"b\\c\td\ne\u0001/f\b\f\r\u001f Ünï 日本")"),
              std::string::npos)
        << text;
    EXPECT_EQ(project_doc_parse(text)->name, doc.name);
    // Escapes the writer never makes still read.
    EXPECT_EQ(project_doc_parse(with_tracks("").replace(9, 1, R"(\u00e9\/\ud83d\ude00)"))->name,
              "é/😀");
}

TEST(ProjectDoc, AbsentKeysTakeTheirDefaults) {
    // A note given as an array may stop early: these four values are start, len, key and vel, and
    // the rest take their defaults. The project's own array form is stricter and must have all 17
    // elements.
    auto doc = project_doc_parse(with_notes(R"([0, 1, 60, 0.8])"));
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_TRUE(doc->limiter);
    EXPECT_FALSE(doc->loop_on);
    // An absent loop_end reads as 0, although a new project starts with 16. The defaults for
    // missing keys are thus not simply the values of project_doc_new.
    EXPECT_EQ(doc->loop_end, 0.0);
    EXPECT_EQ(doc->performance_launch_quantize_beats, 4.0);
    const TrackDoc& t = doc->tracks.at(0);
    EXPECT_EQ(t.instrument, "");
    EXPECT_EQ(t.config, "");
    const ClipDoc& c = t.clips.at(0);
    EXPECT_EQ(c.gain, 1.0f);
    EXPECT_EQ(c.audio_path, "");
    const NoteDoc want{.start = 0, .len = 1, .key = 60, .vel = 0.8f, .pan = 0, .cutoff = 0.5f, .reso = 0.5f, .lyric = {}};
    EXPECT_EQ(c.midi_notes.at(0), want);
}

TEST(ProjectDoc, TheArrayFormReadsLikeTheObjectForm) {
    ProjectDoc doc = project_doc_new();
    doc.meta = {{"k", "v"}};
    doc.routes.push_back({.kind = "duck", .from = 0, .to = 1, .amount = 0.5f, .keys = {36}});
    // The 17 values follow the order in which the writer puts the keys. The route inside is an
    // array too, and whole numbers such as 16 are accepted for floating-point fields.
    const std::string array = R"(["Untitled", 120, [], 0.9, true, [], [], false, 0, 16,
        [["k", "v"]], [["duck", 0, 1, 0.5, [36]]], [], [], false, 4, []])";
    auto back = project_doc_parse(array);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, doc);
}

TEST(ProjectDoc, ReaderErrorsSayWhatAndWhere) {
    struct Case {
        std::string text;
        const char* want;
    };
    // Columns count from 1. A value of the wrong type is reported where it starts, a syntax error
    // at the character that breaks the rule, and a missing field at the closing brace: the first
    // text is 45 bytes long and fails at column 45. Text that ends early is reported one past its
    // end, so 24 bytes give column 25. The invalid bytes stand in ordinary literals between raw
    // ones, because a raw literal would keep \xff as four characters.
    const Case cases[] = {
        {R"({"name":"p","tempo_bpm":120,"master_level":1})",
         "missing field `tracks` at line 1 column 45"},
        {with_tracks(R"({"name":"t","color":1,"kind":"instrument","level":1,"pan":0,"muted":false,
"solo":false,"clips":[{"name":"c","start":0,"len":4,"gain":1,"gain":2}]})"),
         "duplicate field `gain` at line 2 column 69"},
        {R"(["p", 120])", "invalid length 2, expected struct ProjectDoc with 17 elements at line 1 "
                          "column 10"},
        {R"({"name":"p","tempo_bpm":120,"master_level":1,"tracks":[],
  "tempo_map":[[1]]})",
         "invalid length 1, expected a tuple of size 2 at line 2 column 18"},
        {R"({"name":"p","tempo_bpm":120,"master_level":1,"tracks":[],"meta":[["a","b","c"]]})",
         "trailing characters at line 1 column 75"},
        {with_notes(R"({"start":0,"len":1,"key":60.0,"vel":1})"),
         "invalid type: floating point `60.0`, expected u8 at line 1 column 223"},
        {with_notes(R"({"start":0,"len":1,"key":256,"vel":1})"),
         "invalid value: integer `256`, expected u8 at line 1 column 223"},
        {with_notes(R"({"start":0,"len":1,"key":255,"vel":null})"),
         "invalid type: null, expected f32 at line 1 column 233"},
        {R"({"name":"p","tempo_bpm":null,"master_level":1,"tracks":[]})",
         "invalid type: null, expected f64 at line 1 column 25"},
        {R"({"name":7,"tempo_bpm":1,"master_level":1,"tracks":[]})",
         "invalid type: integer `7`, expected a string at line 1 column 9"},
        {R"({"name":"p","tempo_bpm":1,"master_level":1,"tracks":{}})",
         "invalid type: map, expected a sequence at line 1 column 53"},
        {R"({"name":"p","tempo_bpm":1,"master_level":1,"tracks":["x"]})",
         "invalid type: string \"x\", expected struct TrackDoc at line 1 column 54"},
        {with_tracks("") + " \n\t", "(read)"},
        {with_tracks("") + " x", "trailing characters at line 1 column 61"},
        {with_tracks("").substr(0, 24), "EOF while parsing a value at line 1 column 25"},
        {R"({"name":"p","tempo_bpm":1,"master_level":1,"tracks":[],})",
         "trailing comma at line 1 column 56"},
        {R"({"name":"p" "tempo_bpm":1})", "expected `,` or `}` at line 1 column 13"},
        {R"({"name":"p","tempo_bpm":01})", "invalid number at line 1 column 26"},
        {R"({"name":"p","tempo_bpm":1e999})", "number out of range at line 1 column 25"},
        {R"({"name":"a)" "\xff" R"(","tempo_bpm":1})", "invalid UTF-8 at line 1 column 11"},
        {R"({"name":"a)" "\xed\xa0\x80" R"(","tempo_bpm":1})", "invalid UTF-8 at line 1 column 11"},
        {"{\"name\":\"a\tb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        {R"({"name":"\x"})", "invalid escape at line 1 column 11"},
        {R"({"name":"p","tempo_bpm":tru})", "expected ident at line 1 column 28"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.want) << c.text;
}

// Documents past a bound fail at the first record beyond it, before reading it: what follows
// that record here is not even JSON, so a reader that went on would fail otherwise.
TEST(ProjectDoc, RecordsPastTheirBoundsFailWhereTheyStart) {
    const std::string track =
        R"({"name":"t","color":1,"kind":"instrument","level":1,"pan":0,"muted":false,"solo":false)";
    // `track` has no closing brace, so `members`, which must bring its own leading comma, can be
    // added to each track before it is closed.
    const auto tracks = [&](std::size_t n, std::string_view members = "") {
        std::string list;
        for (std::size_t i = 0; i < n; ++i)
            list += (i ? "," : "") + track + std::string(members) + "}";
        return list;
    };
    // Replaces the final "]}" with ",@", which leaves the length unchanged and puts the '@' on the
    // last byte, exactly where track 4097 would start.
    const auto cut = [](std::string text) { return text.substr(0, text.size() - 2) + ",@"; };
    const std::string clip = R"({"name":"c","start":0,"len":4})";
    // One clip goes into "clips" and one into "session", since both count towards the same bound.
    // Three such tracks hold 6 clips, and with a bound of 5 the sixth, the last session clip, is
    // the one refused.
    const std::string two_clips = ",\"clips\":[" + clip + "],\"session\":[" + clip + "]";
    const std::string note = R"({"start":0,"len":1,"key":60,"vel":1})";
    const std::string two_notes =
        R"(,"clips":[{"name":"c","start":0,"len":4,"midi_notes":[)" + note + "," + note + "]}]";
    const std::string fx = R"({"name":"Delay","params":[],"bypass":false})";
    const auto chain = [&](std::size_t n) {
        std::string list;
        for (std::size_t i = 0; i < n; ++i) list += (i ? "," : "") + fx;
        return "[" + list + "]";
    };
    const auto with_master = [](std::string text, const std::string& effects) {
        return text.insert(1, "\"master_effects\":" + effects + ",");
    };
    // The cases below show 5 as the bound on clips, 3 on notes and 2 on effects in a chain. Clips
    // and notes are counted over the whole document: two tracks with two notes each make 4 and
    // fail at the fourth.
    const DocLimits small{4, 5, 3, 2};
    const std::string full = with_tracks(tracks(4096));
    const std::string past_tracks = cut(full);
    const std::string past_clips = with_tracks(tracks(3, two_clips));
    const std::string past_notes = with_tracks(tracks(2, two_notes));
    // The effects bound holds for each chain alone.
    const std::string past_chain = with_tracks(tracks(1, ",\"effects\":" + chain(3)));
    const std::string past_master = with_master(with_tracks(""), chain(3));
    const std::string past_default = with_tracks(tracks(1, ",\"effects\":" + chain(65)));
    // The column of the record that passes the bound: the last one of its kind, or the '@'.
    const auto at = [](std::string_view what, std::size_t pos) {
        return fmt::format("more than {} at line 1 column {}", what, pos + 1);
    };
    // Empty limits stand for the defaults, which the cases pin from both sides: 4096 tracks and 64
    // effects read, and one more of either fails.
    const struct {
        std::string text;
        DocLimits limits;
        std::string want;
    } cases[] = {
        {full, {}, "(read)"},
        {past_tracks, {}, at("4096 tracks", past_tracks.size() - 1)},
        {with_tracks(tracks(2, two_clips)), small, "(read)"},
        {past_clips, small, at("5 clips", past_clips.rfind(clip))},
        {with_tracks(tracks(1, two_notes)), small, "(read)"},
        {past_notes, small, at("3 notes", past_notes.rfind(note))},
        {with_master(with_tracks(tracks(3, ",\"effects\":" + chain(2))), chain(2)), small,
         "(read)"},
        {past_chain, small, at("2 effects in a chain", past_chain.rfind(fx))},
        {past_master, small, at("2 effects in a chain", past_master.rfind(fx))},
        {with_tracks(tracks(1, ",\"effects\":" + chain(64))), {}, "(read)"},
        {past_default, {}, at("64 effects in a chain", past_default.rfind(fx))},
    };
    // The failing text is cut to 200 bytes because the one with 4096 tracks runs to more than
    // 300,000.
    for (const auto& c : cases) {
        auto doc = project_doc_parse(c.text, c.limits);
        EXPECT_EQ(doc ? "(read)" : doc.error(), c.want) << c.text.substr(0, 200);
    }
}

TEST(ProjectDoc, NestingStopsAt128Levels) {
    // An unknown key's value is skipped, but no deeper than the limit allows.
    const auto nested = [](int levels) {
        return with_tracks("").insert(1, R"("deep":)" + std::string(levels, '[') +
                                             std::string(levels, ']') + ",");
    };
    // The document's own object is a level as well, so 127 arrays make 128. With 128 arrays the
    // last opening bracket is one too deep; it stands at column 1 + 7 + 128 = 136, after the brace
    // and the key.
    EXPECT_EQ(parse_error(nested(127)), "(read)");
    EXPECT_EQ(parse_error(nested(128)), "recursion limit exceeded at line 1 column 136");
}

TEST(ProjectDoc, UnknownKeysAreSkippedButMustBeWellFormed) {
    std::string text = with_tracks("");
    text.insert(1, R"("color":{"a":[1,2.5e3,"x",true,null,{}]},)");
    EXPECT_EQ(parse_error(text), "(read)");
    // Goes in ahead of the "color" key, so the reader meets it first. Column 11 is the bracket
    // right after the comma, which shows that a skipped value is still checked for syntax.
    text.insert(1, R"("bad":[1,],)");
    EXPECT_EQ(parse_error(text), "trailing comma at line 1 column 11");
}

}  // namespace
}  // namespace zunt::daw
