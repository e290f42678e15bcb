/*
 * Runs song_plan_from_text on small requests and compares the resulting plan fields and notes. The
 * cases go from the prompt alone to the model's answer, a reference, a guide at rising strength,
 * and finally length fitting with extreme numbers. Several tests change one request step by step,
 * so a later check still carries the settings made before it.
 */
#include "songgen/song_request.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "songgen/request_words.hpp"
#include "songgen/song_arrange.hpp"

namespace zunt::daw {
namespace {

// Leaves fit, guide and reference at their defaults, so only the three arguments shape the plan.
// The seed is fixed because it appears in the plan's text.
SongPlan plan_from(std::string prompt, std::string lyrics = "", SpecPairs answer = {}) {
    SongRequest request;
    request.prompt = std::move(prompt);
    request.lyrics = std::move(lyrics);
    request.answer = std::move(answer);
    request.seed = 7;
    return song_plan_from_text(request);
}

// Looks for a whole note, not a part of one, so any change to a sentence's wording fails the tests
// that use it.
bool noted(const SongPlan& plan, std::string_view sentence) {
    return std::ranges::find(plan.notes, sentence) != plan.notes.end();
}

TEST(SongRequest, ThePromptPlan) {
    const SongPlan plan = plan_from("a dreamy lofi track at 85bpm with piano and a female vocal",
                                    "[Verse]\nwalking home\n[Chorus]\nla la la");
    const std::string text = song_plan_text(plan);
    // The prompt's 85 replaces lofi's own tempo, which is 82 in the cases below.
    EXPECT_TRUE(text.starts_with("genre=lofi; bpm=85; ")) << text;
    EXPECT_TRUE(text.ends_with("voice=aria; human=0.75; seed=7")) << text;
    EXPECT_TRUE(noted(plan, "genre lofi (from the prompt)"));
    EXPECT_TRUE(noted(plan, "Zunt Voice 'aria' sings the lyrics"));
    // An empty request: the pop row with its tempo, parts and form, no voice, and the notes.
    const SongPlan empty = plan_from("");
    EXPECT_EQ(empty.genre, "pop");
    EXPECT_EQ(empty.bpm, 112);
    EXPECT_EQ(empty.voice, "");
    EXPECT_EQ(empty.sections, default_form_sections(FormKind::Song, 1));
    EXPECT_EQ(empty.notes.front(), "genre pop (nothing named one)");
    // 72 bars at 112 bpm last 72 * 240 / 112 = 154.3 seconds. The sentence comes second because no
    // choice between genre and length wrote a note.
    EXPECT_EQ(empty.notes[1], "2:34 long (72 bars)");
    const std::vector<std::string> arranged = song_plan_arrange(empty).sentences;
    // Compared from the back, because the arranger's sentences must be the last notes whatever
    // number of them comes before.
    EXPECT_TRUE(std::equal(arranged.rbegin(), arranged.rend(), empty.notes.rbegin()));
}

TEST(SongRequest, WordsOfThePrompt) {
    struct Case {
        std::string prompt;
        double bpm;
        std::string voice;
        double human;
    };
    // The tempo is the genre's own wherever the prompt's number is refused: 300 is out of range,
    // "85bpm," does not end in the marker, and in "bpm 90" the marker comes first. "tight but
    // human" gives 0 because the words for a strict grid are tested before those for a loose feel.
    const std::vector<Case> cases = {
        {"a techno track at 300 bpm", 132, "", genre_default_human("techno")},
        {"lofi at 85bpm", 85, "", 0.75},
        {"lofi at 85 bpms", 85, "", 0.75},
        {"lofi at 85bpm,", 82, "", 0.75},
        {"lofi bpm 90", 82, "", 0.75},
        {"pop with a female vocal", 112, "aria", 0.35},
        {"pop with a male vocal", 112, "kai", 0.35},
        {"pop with a vocal", 112, "mei", 0.35},
        {"a tenor sings", 112, "kai", 0.35},
        {"an instrumental with vocals", 112, "", 0.35},
        {"tight but human", 112, "", 0},
        {"a loose live take", 112, "", 0.85},
    };
    for (const Case& c : cases) {
        const SongPlan plan = plan_from(c.prompt);
        EXPECT_EQ(plan.bpm, c.bpm) << c.prompt;
        EXPECT_EQ(plan.voice, c.voice) << c.prompt;
        EXPECT_EQ(plan.human, c.human) << c.prompt;
    }
    const SongPlan deep = plan_from("deep house, no drums");
    // The prompt also contains "house"; the longer name has to win.
    EXPECT_EQ(deep.genre, "deep house");
    EXPECT_EQ(std::ranges::count(deep.parts, "drums"), 0);
    const SongPlan folk = plan_from("folk song with drums and sub bass");
    std::vector<std::string> parts;
    for (std::string_view p : genre_lookup("folk").instruments) parts.emplace_back(p);
    // Only sub bass is added to the expected list: drums, named in the prompt as well, must not
    // appear a second time.
    parts.emplace_back("sub bass");
    EXPECT_EQ(folk.parts, parts);
}

TEST(SongRequest, TheModelsAnswer) {
    const SpecPairs answer = {{"genre", "techno"},
                              {"bpm", "128"},
                              {"key", "D minor"},
                              {"prog", "i VI III VII"},
                              {"chorus_progression", "i VI III VII"},
                              {"structure", "intro 8, drop 16, outro 8"},
                              {"instruments", "drums, strings"}};
    const SongPlan plan = plan_from("", "", answer);
    EXPECT_EQ(plan.genre, "techno");
    EXPECT_EQ(plan.bpm, 128);
    EXPECT_TRUE(plan.minor);
    // Tonics count semitones from C as 0, so D is 2.
    EXPECT_EQ(plan.tonic, 2);
    EXPECT_EQ(plan.prog, "i VI III VII");
    EXPECT_TRUE(noted(plan, "chords i VI III VII from the model, checked: they fit the key"));
    EXPECT_EQ(plan.sections,
              (std::vector<SongSection>{{"intro", 0.3, 8}, {"drop", 1.0, 16}, {"outro", 0.3, 8}}));
    EXPECT_NE(std::ranges::find(plan.parts, "strings"), plan.parts.end());
    // The chorus equal to the verse is dropped without a note.
    EXPECT_EQ(plan.chorus, "");
    EXPECT_FALSE(std::ranges::any_of(plan.notes,
                                     [](const std::string& n) { return n.starts_with("chorus"); }));
    // Two genre pairs: only the last counts; naming nothing, the reference decides.
    ReferenceProfile reference;
    // The other fields keep their defaults, no key and a tempo of 0, so this reference can decide
    // nothing but the genre.
    reference.genre = "house";
    SongRequest request;
    request.answer = {{"genre", "techno"}, {"genre", "polka"}};
    request.reference = &reference;
    EXPECT_TRUE(noted(song_plan_from_text(request), "genre house (sounds like the reference)"));
    request.reference = nullptr;
    // "polka" hides the earlier "techno" pair instead of falling back to it, so without a
    // reference the plan ends at pop.
    EXPECT_EQ(song_plan_from_text(request).genre, "pop");
    // Chords that read as no progression leave the genre's.
    const SongPlan junk = plan_from("", "", {{"prog", "banana"}});
    // An empty progression means no source supplied one. The A minor in the note is the default
    // key, as neither prompt nor answer names any.
    EXPECT_EQ(junk.prog, "");
    EXPECT_TRUE(noted(
        junk,
        "the model's chords \"banana\" are not a progression in A minor: the genre's are used"));
}

std::shared_ptr<const GuideAnalysis> test_guide() {
    auto guide = std::make_shared<GuideAnalysis>();
    guide->bpm = 96;
    guide->minor = false;
    guide->tonic = 7;
    guide->chords = "I IV V I";
    guide->bars = 24;
    // The bars add up to 24, the figure the form note gets by summing these sections.
    guide->sections = {{"intro", 0.3, 8}, {"verse", 0.55, 8}, {"chorus", 0.85, 8}};
    guide->parts = {{"Flute", {{0, 1, 0.8f, 72}}, "synth lead", PartRole::Melody},
                    {"Kit", {{0, 1, 0.8f, 36}}, "drums", PartRole::Drums}};
    return guide;
}

TEST(SongRequest, GuideByStrength) {
    SongRequest request;
    request.prompt = "ambient";
    request.guide = test_guide();
    // Strength 0 in the guide's fit: its form only.
    request.fit = SongFitMode::Midi;
    const SongPlan form = song_plan_from_text(request);
    EXPECT_EQ(form.sections, request.guide->sections);
    EXPECT_TRUE(noted(form, "the form and length of the guide MIDI (24 bars)"));
    EXPECT_EQ(form.bpm, 72);
    EXPECT_EQ(form.prog, "");
    // Strength 0 keeps the guide out of the plan even though its form was copied.
    EXPECT_EQ(form.guide, nullptr);
    // 0.25: tempo, key and chords, but neither its structure (0.3) nor its parts (0.4).
    request.fit = SongFitMode::Auto;
    request.guide_strength = 0.25;
    const SongPlan quarter = song_plan_from_text(request);
    EXPECT_EQ(quarter.bpm, 96);
    EXPECT_EQ(quarter.tonic, 7);
    EXPECT_FALSE(quarter.minor);
    EXPECT_EQ(quarter.prog, "I IV V I");
    EXPECT_TRUE(noted(quarter, "96 bpm from the guide MIDI"));
    EXPECT_TRUE(noted(quarter, "key G major from the guide MIDI"));
    EXPECT_NE(quarter.sections, request.guide->sections);
    // Compares pointers: the plan shares the request's guide and does not copy it.
    EXPECT_EQ(quarter.guide, request.guide);
    request.guide_strength = 0.5;
    const SongPlan half = song_plan_from_text(request);
    EXPECT_EQ(half.sections, request.guide->sections);
    // Ambient has no lead: the guide's melody part is added.
    EXPECT_TRUE(noted(half, "added a synth lead part like the guide's \"Flute\""));
}

TEST(SongRequest, FittingToSecondsAndLyrics) {
    SongRequest request;
    request.prompt = "pop at 120 bpm";
    request.fit = SongFitMode::Duration;
    request.target_seconds = 30;
    const SongPlan fitted = song_plan_from_text(request);
    std::uint64_t bars = 0;
    for (const SongSection& s : fitted.sections) {
        EXPECT_EQ(s.bars % 4, 0u);
        bars += s.bars;
    }
    // The target is 120 * 30 / 240 = 15 bars, and fitting stops once the total is less than 3 away
    // from it. With sections in multiples of four, that leaves 16.
    EXPECT_GE(bars, 13u);
    EXPECT_LE(bars, 17u);
    EXPECT_TRUE(fitted.notes[1].ends_with(", asked 0:30")) << fitted.notes[1];
    // 44 syllables on 4 lines at 120 bpm: 44 beats, 12 bars.
    request.fit = SongFitMode::Lyrics;
    const std::string line = "la la la la la la la la la la la\n";
    request.lyrics = "[Verse]\n" + line + line + line + line;
    const SongPlan sung = song_plan_from_text(request);
    // Only verses are checked, since the lyrics hold a single verse block.
    for (const SongSection& s : sung.sections) {
        if (s.name == "verse") {
            EXPECT_EQ(s.bars, 12u);
        }
    }
    EXPECT_TRUE(sung.notes[1].ends_with(
        ", sung sections sized to their lyrics (about 2.2 syllables a second)"))
        << sung.notes[1];
    // Hostile numbers: an infinite target and a length factor that is not a number.
    request.fit = SongFitMode::Duration;
    request.target_seconds = std::numeric_limits<double>::infinity();
    request.length_factor = std::numeric_limits<double>::quiet_NaN();
    const SongPlan odd = song_plan_from_text(request);
    // The infinite target counts as 0 seconds and becomes 4 bars, but shortening never goes below
    // three sections, so a form remains.
    EXPECT_FALSE(odd.sections.empty());
    // Two hours, or a lyric of thousands of lines: no section beyond the 64 bars a plan carries.
    request.target_seconds = 7200;
    request.lyrics = "[Verse]\n";
    // At 11 syllables a line this asks for about 22000 beats, or 5500 bars, far beyond what one
    // section may hold. The two hours alone ask for 3600 bars, so both the duration fit and the
    // lyric sizing meet the limit.
    for (int i = 0; i < 2000; ++i) request.lyrics += line;
    for (const SongSection& s : song_plan_from_text(request).sections) EXPECT_LE(s.bars, 64u);
}

}  // namespace
}  // namespace zunt::daw
