#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compose/chord_plan.hpp"
#include "compose/part_generator.hpp"
#include "lyrics/lyrics.hpp"
#include "songgen/plan_of.hpp"
#include "songgen/section_notes.hpp"
#include "songgen/song_arrange.hpp"
#include "songgen/song_guide.hpp"
#include "songgen/sung_fit.hpp"
#include "theory/style_presets.hpp"

namespace zunt::daw {
namespace {

using testing::plan_of;

TEST(SectionSketch, SeedsRiserAndEnergy) {
    SongPlan plan = plan_of("pop", {"drums", "sub bass", "piano", "riser"},
                            {{"intro", 0.3, 8}, {"verse", 0.45, 8}, {"build", 1.0, 8}}, 5);
    const SongSection& intro = plan.sections[0];
    EXPECT_EQ(section_part_sketch(plan, 2, intro, 0).settings.seed -
                  section_part_sketch(plan, 1, intro, 0).settings.seed,
              7919u);
    plan.minor = true;
    plan.tonic = 1;
    const SectionSketch riser = section_part_sketch(plan, 3, plan.sections[2], 0);
    EXPECT_EQ(riser.notes, (std::vector<NoteEvent>{{0, 32, 0.7f, 61}}));
    const auto has_kick_or_snare = [](const SectionSketch& s) {
        return std::ranges::any_of(
            s.notes, [](const NoteEvent& n) { return n.key == 36 || n.key == 38 || n.key == 39; });
    };
    EXPECT_FALSE(has_kick_or_snare(section_part_sketch(plan, 0, plan.sections[0], 0)));
    EXPECT_TRUE(has_kick_or_snare(section_part_sketch(plan, 0, plan.sections[1], 0)));
    // Velocities: the generator's scaled by 0.75 + 0.3 energy, held to 0.05..1.
    for (const SongSection& s : plan.sections) {
        const SectionSketch piano = section_part_sketch(plan, 2, s, 0);
        std::vector<NoteEvent> raw = generate_part(piano.settings);
        std::ranges::stable_sort(raw, {}, &NoteEvent::start);
        ASSERT_EQ(raw.size(), piano.notes.size());
        const float factor = 0.75f + 0.3f * static_cast<float>(s.energy);
        for (std::size_t i = 0; i < raw.size(); ++i)
            EXPECT_EQ(piano.notes[i].velocity, std::clamp(raw[i].velocity * factor, 0.05f, 1.0f));
    }
    // The sung part: its range and a density of at most 0.65.
    const SectionSketch sung =
        section_part_sketch(plan, 2, plan.sections[2], sung_range_word(55, 74));
    EXPECT_EQ(sung.settings.range_low, 55);
    EXPECT_EQ(sung.settings.range_high, 74);
    EXPECT_EQ(sung.settings.density, 0.65);
}

TEST(SectionSketch, EveryPartOfASectionPlaysOneProgression) {
    SongPlan plan = plan_of("rock", {"drums", "pluck bass", "guitar", "organ", "strings"},
                            {{"verse", 0.5, 8}, {"chorus", 0.8, 8}}, 9);
    plan.minor = true;
    plan.tonic = 9;
    const auto sketch = [&](std::size_t part, std::size_t section) {
        return section_part_sketch(plan, part, plan.sections[section], 0).settings;
    };
    for (std::size_t s = 0; s < 2; ++s) {
        // The rock style's progressions are major: one of the three minor ones.
        const PartSpec first = sketch(0, s);
        EXPECT_TRUE(first.prog == "i VI III VII" || first.prog == "i iv VII III" ||
                    first.prog == "i VII VI VII")
            << first.prog;
        EXPECT_EQ(first.chords, parse_progression(first.prog, Key{9, true}));
        for (std::size_t p = 1; p < plan.parts.size(); ++p) {
            EXPECT_EQ(sketch(p, s).chords, first.chords) << plan.parts[p];
            EXPECT_NE(sketch(p, s).seed, first.seed);
        }
    }
    // A progression that does not read leaves the section's own; a written one is played, in
    // numerals or chord names.
    const PartSpec drawn = sketch(2, 0);
    plan.prog = "la la";
    EXPECT_EQ(sketch(2, 0).chords, drawn.chords);
    EXPECT_EQ(sketch(2, 0).prog, drawn.prog);
    plan.prog = "Am7 Dm7";
    EXPECT_EQ(sketch(2, 0).chords, (std::vector<ProgressionChord>{{9, 8}, {2, 8}}));
    EXPECT_EQ(sketch(2, 0).prog, "Am7 Dm7");
    plan.prog = "i iv v i";
    EXPECT_EQ(sketch(2, 0).prog, "i iv v i");
    EXPECT_EQ(sketch(3, 1).chords, parse_progression("i iv v i", Key{9, true}));
}

TEST(SectionSketch, FlatDegreesInAMinorKeyAreTheOnesSongwritersMean) {
    // i bVI bIII bVII in E minor: Em C G D, one chord a bar, every piano note a tone of its chord.
    SongPlan plan = plan_of("cinematic", {"piano"}, {{"verse", 0.55, 4}}, 3);
    plan.minor = true;
    plan.tonic = 4;
    plan.prog = "i bVI bIII bVII";
    const SectionSketch sketch = section_part_sketch(plan, 0, plan.sections[0], 0);
    const std::vector<ProgressionChord> meant = {{4, 1}, {0, 0}, {7, 0}, {2, 0}};
    EXPECT_EQ(sketch.settings.chords, meant);
    ASSERT_FALSE(sketch.notes.empty());
    for (const NoteEvent& n : section_part_notes(plan, 0, plan.sections[0], 0)) {
        const ProgressionChord& c = meant[static_cast<std::size_t>(n.start / 4) % 4];
        const ChordQuality& q = chord_qualities()[c.quality];
        const auto rel = static_cast<std::uint8_t>((n.key % 12 - c.root + 12) % 12);
        EXPECT_NE(std::find(q.intervals.begin(), q.intervals.begin() + q.tones, rel),
                  q.intervals.begin() + q.tones)
            << n.start << ": " << int{n.key};
    }
}

// Generated songs in minor keys, chord by chord: in every genre whose progressions are minor,
// every chord the chords and pads play lies in the key (natural minor, the raised leading tone),
// unless the section's progression writes a chromatic chord (a root off the scale), whose tones
// are then allowed too.
TEST(SectionNotes, MinorSongsStayInTheirKey) {
    const std::array<bool, 12> natural = {true,  false, true, true,  false, true,
                                          false, true,  true, false, true,  false};
    int sections = 0;
    for (const GenreProfile& genre : genre_table()) {
        const StylePreset* preset = style_preset_find(genre.style);
        if (!preset || !preset->minor) continue;
        for (std::uint8_t tonic : {9, 2, 7})
            for (std::uint64_t seed = 1; seed <= 4; ++seed) {
                SongPlan plan = plan_of(std::string(genre.name), {"stab chord", "warm pad"},
                                        {{"intro", 0.3, 4},
                                         {"verse", 0.55, 4},
                                         {"drop", 1.0, 4},
                                         {"chorus", 0.85, 4},
                                         {"outro", 0.3, 4}},
                                        seed);
                plan.minor = true;
                plan.tonic = tonic;
                for (const SongSection& section : plan.sections)
                    for (std::size_t part = 0; part < plan.parts.size(); ++part) {
                        const SectionSketch sketch = section_part_sketch(plan, part, section, 0);
                        std::array<bool, 12> allowed = natural;
                        allowed[11] = true;
                        for (const ProgressionChord& c : sketch.settings.chords) {
                            const auto root = static_cast<std::size_t>((c.root - tonic + 12) % 12);
                            if (natural[root]) continue;
                            const ChordQuality& q = chord_qualities()[c.quality];
                            for (std::size_t i = 0; i < q.tones; ++i)
                                allowed[(root + q.intervals[i]) % 12] = true;
                        }
                        ++sections;
                        for (const NoteEvent& n : section_part_notes(plan, part, section, 0))
                            EXPECT_TRUE(
                                allowed[static_cast<std::size_t>((n.key - tonic + 12) % 12)])
                                << genre.name << " in " << key_text({tonic, true}) << ", "
                                << section.name << " (" << sketch.settings.prog
                                << "): " << int{n.key};
                    }
            }
    }
    EXPECT_GT(sections, 1000);
}

TEST(SectionNotes, UnreadProgressionsAreTold) {
    SongPlan plan = plan_of("jazz", {"piano"}, {{"verse", 0.55, 4}, {"chorus", 0.85, 4}}, 2);
    struct Case {
        std::string prog, chorus, notes;
    };
    const PartSpec style = style_part_spec("jazz", PartRole::Chords, 4, false, 0, 0);
    const std::string verse_drawn = section_progression(plan, plan.sections[0], style).text;
    const std::string chorus_drawn = section_progression(plan, plan.sections[1], style).text;
    const std::string both =
        verse_drawn == chorus_drawn ? verse_drawn : verse_drawn + ", " + chorus_drawn;
    const Case cases[] = {
        {"", "", ""},
        {"Dm7 G7 Cmaj7 A7", "", ""},
        {"ii7 - V7 | Imaj7", "Am F", ""},
        {"la la", "", "; prog \"la la\" did not read: played the genre's " + both},
        {"la la", "vi IV", "; prog \"la la\" did not read: played the genre's " + verse_drawn},
        {"Dm7 x G7 y", "", "; prog \"Dm7 x G7 y\": \"x\", \"y\" did not read, played Dm7 G7"},
        {"I IV", "zz", "; chorus \"zz\" did not read: played the genre's " + chorus_drawn},
    };
    for (const Case& c : cases) {
        plan.prog = c.prog;
        plan.chorus = c.chorus;
        EXPECT_EQ(unread_progression_notes(plan), c.notes) << c.prog << " / " << c.chorus;
    }
    // A chorus written for a song without chorus-like sections is played nowhere: nothing told.
    plan.sections.pop_back();
    plan.chorus = "zz";
    plan.prog = "";
    EXPECT_EQ(unread_progression_notes(plan), "");
}

TEST(SectionNotes, ScaleStepsAndSplice) {
    EXPECT_EQ(scale_step(false, 0, 60, 1), 62);
    EXPECT_EQ(scale_step(false, 0, 61, 1), 62);  // from C, the last scale key not above C#
    EXPECT_EQ(scale_step(true, 9, 69, 2), 72);
    EXPECT_EQ(scale_step(false, 0, -5, -3), 0);
    EXPECT_EQ(scale_step(false, 0, 127, 9), 127);
    EXPECT_EQ(scale_pitches(true, 9).size(), 75u);
    std::vector<NoteEvent> notes = {{0, 1, 1, 60}, {3, 2, 1, 62}, {4.5, 1, 1, 64}, {8, 1, 1, 65}};
    const std::vector<NoteEvent> fresh = {{4, 8, 0.5f, 70}, {9, 1, 0.5f, 71}};
    splice_bar(notes, 1, fresh, 9);
    EXPECT_EQ(notes, (std::vector<NoteEvent>{
                         {0, 1, 1, 60}, {3, 1, 1, 62}, {4, 4, 0.5f, 70}, {8, 1, 1, 65}}));
}

TEST(SectionNotes, BassLockedToTheKick) {
    // Rolling, offbeat and walking basses keep their sketch.
    for (const char* genre : {"techno", "house", "jazz"}) {
        const SongPlan plan = plan_of(genre, {"drums", "bass"}, {{"verse", 0.8, 8}});
        EXPECT_EQ(section_part_notes(plan, 1, plan.sections[0], 0),
                  section_part_sketch(plan, 1, plan.sections[0], 0).notes)
            << genre;
    }
    PartSpec settings;
    settings.pattern = "octave";
    settings.density = 0;
    std::vector<double> kicks;
    for (int i = 0; i < 32; ++i) kicks.push_back(i);
    kicks.push_back(4.03);  // within 0.05 of a kick: one kick
    // Off-kick notes on every half beat; about one in five survives at density 0.
    std::size_t kept = 0, tried = 0;
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        settings.seed = seed;
        std::vector<NoteEvent> bass;
        for (int i = 0; i < 64; ++i)
            bass.push_back({i * 0.5, 0.5, 0.9f, static_cast<std::uint8_t>(40 + i % 3)});
        ASSERT_TRUE(lock_bass_to_kicks(bass, kicks, settings, 8));
        const auto on = std::ranges::count(bass, 0.92f, &NoteEvent::velocity);
        EXPECT_EQ(on, 32);
        kept += bass.size() - 32;
        tried += 32;
        for (const NoteEvent& n : bass) {
            if (n.velocity == 0.92f) {
                // The key of the bass note sounding at the kick.
                EXPECT_EQ(n.key, 40 + static_cast<int>(n.start * 2) % 3);
            } else {
                EXPECT_FLOAT_EQ(n.velocity, 0.72f);
            }
        }
        // Each note holds until the next (0.92 of the gap), the last until the end, at most 1.5.
        EXPECT_DOUBLE_EQ(bass.back().length, std::min((32 - bass.back().start) * 0.92, 1.5));
    }
    EXPECT_NEAR(static_cast<double>(kept) / static_cast<double>(tried), 0.2, 0.05);
    std::vector<NoteEvent> few = {{0, 1, 1, 40}};
    EXPECT_FALSE(lock_bass_to_kicks(few, {0, 4, 8}, settings, 8));
    settings.pattern = "walking";
    EXPECT_FALSE(lock_bass_to_kicks(few, kicks, settings, 8));
    // Through the song: disco's four-on-the-floor drums lock its octave bass.
    const SongPlan disco = plan_of("disco", {"drums", "pluck bass"}, {{"verse", 0.8, 8}});
    const std::vector<NoteEvent> locked = section_part_notes(disco, 1, disco.sections[0], 0);
    std::size_t distinct_kicks = 0;
    double last = -1;
    for (const NoteEvent& n : section_part_sketch(disco, 0, disco.sections[0], 0).notes)
        if (n.key == 36 && n.start - last > 0.05) {
            ++distinct_kicks;
            last = n.start;
        }
    EXPECT_GE(distinct_kicks, 8u);
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(locked, 0.92f, &NoteEvent::velocity)),
              distinct_kicks);
}

TEST(SectionNotes, ADubBassEndsByItsChordsEnd) {
    // The one-drop kick sits on beat 3: the sub bass on it would ring well into the next chord.
    std::size_t notes = 0, held = 0;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        const SongPlan plan = plan_of("dub", {"drums", "sub bass", "stab chord", "organ"},
                                      {{"verse", 0.8, 8}, {"chorus", 0.9, 8}}, seed);
        for (const SongSection& section : plan.sections) {
            const SectionSketch sketch = section_part_sketch(plan, 1, section, 0);
            SeededRng rng = seeded_rng_new(sketch.settings.seed);
            const std::vector<PlannedChord> chords = part_chord_plan(sketch.settings, rng);
            ASSERT_FALSE(chords.empty());
            for (const NoteEvent& n : section_part_notes(plan, 1, section, 0)) {
                // Where the chord sounding at the note's start gives way to another one.
                auto at = std::ranges::find_if(chords, [&](const PlannedChord& c) {
                    return n.start < c.start + c.length - 1e-9;
                });
                ASSERT_NE(at, chords.end());
                auto next = at;
                while (next != chords.end() && next->chord.root == at->chord.root &&
                       next->chord.quality == at->chord.quality)
                    ++next;
                const double change = next == chords.end() ? 4.0 * section.bars : next->start;
                EXPECT_LE(n.start + n.length, change + 1e-9)
                    << "seed " << seed << " " << section.name << ": note at " << n.start;
                ++notes;
                held += n.length > 1.5 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(notes, 40u);
    EXPECT_GT(held, 10u);  // the notes still ring to the chord's end
}

std::vector<std::uint8_t> note_keys(const std::vector<NoteEvent>& notes) {
    std::vector<std::uint8_t> keys;
    for (const NoteEvent& n : notes) keys.push_back(n.key);
    return keys;
}

TEST(SectionNotes, RepeatedVersesStayAnswerAndLift) {
    const SongPlan plan = plan_of("pop", {"synth lead"},
                                  {{"verse", 0.55, 8}, {"verse", 0.55, 8}, {"verse", 0.55, 8}});
    const std::vector<NoteEvent> sketch = section_part_sketch(plan, 0, plan.sections[0], 0).notes;
    ASSERT_FALSE(sketch.empty());
    EXPECT_EQ(section_part_notes(plan, 0, plan.sections[0], 0), sketch);
    // The second answers its first bar, a scale step up, in its last bar; the bars between stay.
    const std::vector<NoteEvent> second = section_part_notes(plan, 0, plan.sections[1], 0);
    const auto before_last = [](const std::vector<NoteEvent>& notes) {
        std::vector<NoteEvent> out;
        for (const NoteEvent& n : notes)
            if (n.start < 28 - 1e-6) out.push_back(n);
        return out;
    };
    EXPECT_EQ(before_last(second).size(), before_last(sketch).size());
    std::size_t answered = 0;
    for (const NoteEvent& n : second) answered += n.start >= 28 - 1e-6;
    std::size_t first_bar = 0;
    for (const NoteEvent& n : sketch) first_bar += n.start < 4;
    EXPECT_EQ(answered, first_bar);
    // The third is lifted an octave when that fits under the range's top plus 5.
    std::vector<NoteEvent> low = {{0, 1, 0.8f, 60}, {1.5, 1, 0.8f, 64}, {8, 1, 0.8f, 67}};
    const PartSpec settings = section_part_sketch(plan, 0, plan.sections[2], 0).settings;
    shape_melody(low, plan, 0, plan.sections[2], 0, settings);
    EXPECT_EQ(note_keys(low), (std::vector<std::uint8_t>{72, 76, 79}));
    // When it does not fit, the last occurrence answers instead.
    std::vector<NoteEvent> high = {{0, 1, 0.8f, 80}, {8, 1, 0.8f, 67}};
    shape_melody(high, plan, 0, plan.sections[2], 0, settings);
    EXPECT_EQ(high.size(), 3u);
    EXPECT_EQ(high.back().start, 28);
    // A sung part's note under its range moves up by octaves: 50 to 62 in 60..79.
    std::vector<NoteEvent> sung = {{0, 1, 0.8f, 70}, {5, 1, 0.8f, 50}};
    shape_melody(sung, plan, 0, plan.sections[1], sung_range_word(60, 79), settings);
    EXPECT_EQ(sung[1].key, 62);
    // A 2-bar repeat in the middle neither answers nor lifts.
    const SongPlan shorts = plan_of("pop", {"synth lead"},
                                    {{"verse", 0.55, 2}, {"verse", 0.55, 2}, {"verse", 0.55, 2}});
    EXPECT_EQ(section_part_notes(shorts, 0, shorts.sections[1], 0),
              section_part_sketch(shorts, 0, shorts.sections[1], 0).notes);
}

TEST(SectionNotes, ChorusesBorrowTheMotifOnChordTonesAndTheLastIsLifted) {
    SongPlan plan = plan_of("pop", {"synth lead"},
                            {{"verse", 0.55, 8}, {"chorus", 0.85, 8}, {"chorus", 0.85, 8}}, 3);
    plan.minor = true;
    plan.tonic = 9;
    const SectionSketch verse = section_part_sketch(plan, 0, plan.sections[0], 0);
    const SectionSketch chorus = section_part_sketch(plan, 0, plan.sections[1], 0);
    const std::vector<NoteEvent> first = section_part_notes(plan, 0, plan.sections[1], 0);
    SeededRng rng = seeded_rng_new(chorus.settings.seed);
    const std::vector<PlannedChord> timeline = part_chord_plan(chorus.settings, rng);
    std::vector<NoteEvent> motif;
    for (const NoteEvent& n : verse.notes)
        if (n.start < 4) motif.push_back(n);
    std::vector<NoteEvent> bar;
    for (const NoteEvent& n : first)
        if (n.start < 4) bar.push_back(n);
    ASSERT_EQ(bar.size(), motif.size());
    for (std::size_t i = 0; i < bar.size(); ++i) {
        EXPECT_EQ(bar[i].start, motif[i].start);
        const bool on_beat = std::abs(bar[i].start - std::round(bar[i].start)) <= 0.02;
        const int stepped = scale_step(true, 9, motif[i].key, 2);
        if (!on_beat) {
            EXPECT_EQ(bar[i].key % 12, stepped % 12);  // a passing note keeps its pitch class
            continue;
        }
        const auto chord = std::ranges::find_if(timeline, [&](const PlannedChord& c) {
            return c.start - 1e-6 <= bar[i].start && bar[i].start < c.start + c.length - 1e-6;
        });
        ASSERT_NE(chord, timeline.end());
        const ChordQuality& q = chord_qualities()[chord->chord.quality];
        const int interval = (bar[i].key - chord->chord.root + 120) % 12;
        EXPECT_NE(std::find(q.intervals.begin(), q.intervals.begin() + q.tones, interval),
                  q.intervals.begin() + q.tones);
    }
    // The last chorus is the first lifted an octave, when that fits, and never answered.
    const std::vector<NoteEvent> last = section_part_notes(plan, 0, plan.sections[2], 0);
    if (std::ranges::max(first, {}, &NoteEvent::key).key + 12 <= chorus.settings.range_high + 5) {
        std::vector<std::uint8_t> up = note_keys(first);
        for (auto& k : up) k = static_cast<std::uint8_t>(k + 12);
        EXPECT_EQ(note_keys(last), up);
    } else {
        EXPECT_EQ(last, first);
    }
}

TEST(SectionNotes, MotifSourcesAndTheSungRange) {
    // No verse: the theme gives the motif, mirrored in the development.
    const SongPlan plan =
        plan_of("cinematic", {"synth lead"}, {{"theme", 0.55, 8}, {"development", 0.5, 8}});
    std::vector<double> motif_starts, bar_starts;
    for (const NoteEvent& n : section_part_sketch(plan, 0, plan.sections[0], 0).notes)
        if (n.start < 4) motif_starts.push_back(n.start);
    for (const NoteEvent& n : section_part_notes(plan, 0, plan.sections[1], 0))
        if (n.start < 4) bar_starts.push_back(n.start);
    EXPECT_FALSE(motif_starts.empty());
    EXPECT_EQ(bar_starts, motif_starts);
    // The only motif source is this section: no motif, and nothing else to shape.
    const SongPlan alone = plan_of("pop", {"synth lead"}, {{"chorus", 0.85, 8}});
    EXPECT_EQ(section_part_notes(alone, 0, alone.sections[0], 0),
              section_part_sketch(alone, 0, alone.sections[0], 0).notes);
    // A sung chorus is fitted into its range: nothing under the lowest key.
    SongPlan sung = plan_of("pop", {"synth lead"}, {{"verse", 0.55, 8}, {"chorus", 0.85, 8}});
    sung.voice = "kai";
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        sung.seed = seed;
        for (const NoteEvent& n :
             section_part_notes(sung, 0, sung.sections[1], sung_range_word(60, 79))) {
            EXPECT_GE(n.key, 60);
            EXPECT_LE(n.key, 81);
        }
    }
}

std::shared_ptr<const GuideAnalysis> guide_of(bool minor, std::uint8_t tonic, std::uint32_t bars,
                                              std::vector<GuidePart> parts) {
    auto guide = std::make_shared<GuideAnalysis>();
    guide->minor = minor;
    guide->tonic = tonic;
    guide->bars = bars;
    guide->parts = std::move(parts);
    return guide;
}

// One note per bar at the bar's first beat, its key telling the bar.
GuidePart bar_counter(PartRole role, std::uint32_t bars, int base) {
    GuidePart part{"guide", {}, "", role};
    for (std::uint32_t b = 0; b < bars; ++b)
        part.notes.push_back({4.0 * b, 1, 0.5f, static_cast<std::uint8_t>(base + b)});
    return part;
}

TEST(GuideBars, BarsFollowTheGuideInKeyAndRegister) {
    SongPlan plan = plan_of("pop", {"piano"}, {{"verse", 0.55, 8}, {"chorus", 0.85, 8}}, 4);
    plan.guide = guide_of(true, 9, 8, {bar_counter(PartRole::Chords, 8, 60)});
    plan.guide_strength = 1;
    PartSpec settings;
    settings.range_low = 48;
    settings.range_high = 72;
    // A guide in A minor under C major: its relative key is C, no transposition. The song's
    // second section starts at bar 8: the 8-bar guide is read again from its first bar.
    for (std::size_t s = 0; s < 2; ++s) {
        std::vector<NoteEvent> notes = {{0.5, 1, 1, 10}, {30, 1, 1, 11}};
        apply_guide_bars(notes, plan, 0, PartRole::Chords, plan.sections[s], settings);
        ASSERT_EQ(notes.size(), 8u);
        for (std::uint32_t b = 0; b < 8; ++b)
            EXPECT_EQ(notes[b], (NoteEvent{4.0 * b, 1, 0.5f, static_cast<std::uint8_t>(60 + b)}));
    }
    // E major under C major: four down; a bass of range 28..55 two octaves down as well.
    plan.guide = guide_of(false, 4, 8, {bar_counter(PartRole::Bass, 8, 64)});
    plan.parts = {"sub bass"};
    settings.range_low = 28;
    settings.range_high = 55;
    std::vector<NoteEvent> bass;
    apply_guide_bars(bass, plan, 0, PartRole::Bass, plan.sections[0], settings);
    ASSERT_EQ(bass.size(), 8u);
    EXPECT_EQ(bass[0].key, 64 - 4 - 24);
    // Drums keep their keys; a second drums part finds no second source and keeps its notes.
    plan.guide = guide_of(false, 4, 8, {bar_counter(PartRole::Drums, 8, 36)});
    plan.parts = {"drums", "drums"};
    std::vector<NoteEvent> drums;
    apply_guide_bars(drums, plan, 0, PartRole::Drums, plan.sections[0], settings);
    EXPECT_EQ(drums.front().key, 36);
    std::vector<NoteEvent> second = {{1, 1, 1, 40}};
    apply_guide_bars(second, plan, 1, PartRole::Drums, plan.sections[0], settings);
    EXPECT_EQ(second, (std::vector<NoteEvent>{{1, 1, 1, 40}}));
    // Half strength: about half the bars, the same ones every time.
    plan.guide_strength = 0.5;
    plan.sections = {{"verse", 0.5, 64}};
    std::vector<NoteEvent> half, again;
    apply_guide_bars(half, plan, 0, PartRole::Drums, plan.sections[0], settings);
    apply_guide_bars(again, plan, 0, PartRole::Drums, plan.sections[0], settings);
    EXPECT_EQ(half, again);
    EXPECT_GT(half.size(), 20u);
    EXPECT_LT(half.size(), 44u);
}

TEST(Humanise, MovesByTheGridAndStrumsChords) {
    SongPlan plan = plan_of("pop", {"piano"}, {{"verse", 0.55, 8}}, 9);
    plan.human = 1;
    std::vector<NoteEvent> notes;
    for (int i = 0; i < 128; ++i) notes.push_back({i * 0.25, 0.25, 0.5f, 60});
    std::vector<NoteEvent> moved = notes;
    humanise_part(moved, plan, 0, PartRole::Melody, plan.sections[0]);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_LE(std::abs(moved[i].start - notes[i].start), 0.02 + 1e-12);
        if (i % 16 == 0) {
            EXPECT_GE(moved[i].start, notes[i].start);
        }
        EXPECT_GE(moved[i].velocity, 0.05f);
        EXPECT_LE(moved[i].velocity, 1.0f);
    }
    // Swing (jazz): an odd sixteenth lands up to 0.045 late.
    plan.genre = "jazz";
    std::vector<NoteEvent> swung = notes;
    humanise_part(swung, plan, 0, PartRole::Melody, plan.sections[0]);
    for (std::size_t i = 1; i < notes.size(); i += 2) {
        EXPECT_GE(swung[i].start - notes[i].start, 0.005 - 1e-12);
        EXPECT_LE(swung[i].start - notes[i].start, 0.045 + 1e-12);
    }
    // A four-note chord: each later note 0.006 later than the shared jitter.
    plan.genre = "pop";
    std::vector<NoteEvent> chord(4, NoteEvent{1, 1, 0.5f, 60});
    for (std::size_t i = 0; i < 4; ++i) chord[i].key = static_cast<std::uint8_t>(60 + 4 * i);
    humanise_part(chord, plan, 0, PartRole::Chords, plan.sections[0]);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(chord[i].start - chord[0].start, 0.006 * static_cast<double>(i), 1e-12);
    // Nothing moves without humanisation; starts stay inside the section.
    plan.human = 0;
    std::vector<NoteEvent> still = notes;
    humanise_part(still, plan, 0, PartRole::Melody, plan.sections[0]);
    EXPECT_EQ(still, notes);
    plan.human = 1;
    std::vector<NoteEvent> edges = {{0, 1, 0.01f, 60}, {40, 1, 1, 60}};
    humanise_part(edges, plan, 0, PartRole::Drums, plan.sections[0]);
    EXPECT_GE(edges[0].start, 0);
    EXPECT_EQ(edges[1].start, 31.95);
}

TEST(SungFit, LoadAndFit) {
    const std::size_t hello = split_syllables("Hello world", 0).size();
    EXPECT_EQ(lyric_load("Hello world\n[Chorus]\n\n  la la ~ la  "), (LyricLoad{hello + 3, 2}));
    EXPECT_EQ(lyric_load("[Verse]\r\n\r\n  \n[Chorus]"), (LyricLoad{0, 0}));
    const std::vector<NoteEvent> notes = {
        {0, 1, 1, 60}, {1, 0.1, 1, 62}, {1.1, 0.1, 1, 64}, {1.2, 2, 1, 65}};
    EXPECT_EQ(fit_notes_to_syllables(notes, 0), notes);
    const std::vector<NoteEvent> four = fit_notes_to_syllables(notes, 4);
    const std::vector<std::pair<double, double>> spans = {{0, 0.5}, {0.5, 0.7}, {1.2, 1}, {2.2, 1}};
    ASSERT_EQ(four.size(), spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_NEAR(four[i].start, spans[i].first, 1e-12);
        EXPECT_NEAR(four[i].length, spans[i].second, 1e-12);
        EXPECT_EQ(four[i].key, i < 2 ? 60 : 65);
    }
    EXPECT_EQ(fit_notes_to_syllables({{0, 0.6, 1, 60}}, 2),
              (std::vector<NoteEvent>{{0, 0.25, 1, 60}, {0.25, 0.35, 1, 60}}));
    // Short notes only: nothing reaches the split threshold.
    EXPECT_EQ(fit_notes_to_syllables({{0, 0.4, 1, 60}, {1, 0.4, 1, 60}}, 5).size(), 2u);
    // 10 syllables allow 14 notes: of 20, the 6 shortest after the first go.
    std::vector<NoteEvent> many;
    for (int i = 0; i < 20; ++i) many.push_back({i * 1.0, 0.3 + 0.01 * (i % 7), 1, 60});
    const std::vector<NoteEvent> trimmed = fit_notes_to_syllables(many, 10);
    EXPECT_EQ(trimmed.size(), 14u);
    EXPECT_EQ(trimmed.front().start, 0);
}

// Every note of a part in a section, with its bits, folded into one number.
std::uint64_t fold_note(std::uint64_t h, const NoteEvent& n) {
    for (std::uint64_t v :
         {std::bit_cast<std::uint64_t>(n.start), std::bit_cast<std::uint64_t>(n.length),
          std::uint64_t{std::bit_cast<std::uint32_t>(n.velocity)}, std::uint64_t{n.key}})
        h = (h ^ v) * 0x100000001B3ull;
    return h;
}

SongPlan full_song(std::uint64_t seed) {
    SongPlan plan = plan_of("pop",
                            {"drums", "sub bass", "piano", "warm pad", "synth lead", "pluck",
                             "strings", "riser", "keys"},
                            {{"intro", 0.35, 4},
                             {"verse", 0.55, 8},
                             {"build", 0.6, 4},
                             {"chorus", 0.85, 8},
                             {"verse", 0.55, 8},
                             {"chorus", 0.85, 8},
                             {"bridge", 0.5, 8},
                             {"outro", 0.3, 4}},
                            seed);
    plan.minor = true;
    plan.tonic = 9;
    plan.human = 0.4;
    return plan;
}

std::uint64_t song_hash(const SongPlan& plan) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t p = 0; p < plan.parts.size(); ++p)
        for (const SongSection& s : plan.sections)
            for (const NoteEvent& n : section_part_notes(plan, p, s, 0)) h = fold_note(h, n);
    return h;
}

TEST(SectionNotes, TheSameSeedGivesTheSameSong) {
    const std::uint64_t seven = song_hash(full_song(7));
    EXPECT_EQ(seven, song_hash(full_song(7)));
    EXPECT_NE(seven, song_hash(full_song(8)));
    // Pinned: every random choice is a seeded generator or a hash, the same on every machine.
    EXPECT_EQ(seven, 0x8d799812cde47cull);
}

TEST(SectionNotes, AWrittenProgressionKeepsThePartsInTheKey) {
    SongPlan plan = full_song(11);
    plan.prog = "i VI III VII";
    const std::vector<std::uint8_t> scale = scale_pitches(true, 9);
    for (std::size_t p = 0; p < plan.parts.size(); ++p) {
        const PartRole role = part_role_of(plan.parts[p]);
        if (role != PartRole::Melody && role != PartRole::Chords && role != PartRole::Pad) continue;
        for (const SongSection& s : plan.sections)
            for (const NoteEvent& n : section_part_notes(plan, p, s, 0)) {
                EXPECT_TRUE(std::ranges::binary_search(scale, n.key))
                    << plan.parts[p] << " in " << s.name << ": " << int{n.key};
                EXPECT_GE(n.start, 0);
                EXPECT_LT(n.start, 4.0 * s.bars);
            }
    }
}

}  // namespace
}  // namespace zunt::daw
