/*
 * Checks the tuning settings, the tune renderer and the vocal key cache against small inputs whose
 * results can be worked out by hand. The settings tests read and write texts only. The render
 * tests synthesise a steady tone, pass it through the renderer and measure the pitch again with
 * the tracker, so they compare pitch and level within tolerances and exact samples only where the
 * audio must be untouched or silent. The key tests count analyses to tell a cache hit from a new
 * run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "vocal/tune_render.hpp"
#include "vocal/tune_settings.hpp"
#include "vocal/vocal_key.hpp"

namespace zunt::daw {
namespace {

TEST(TuneSettings, TextPiecesAndNumbers) {
    // The old strength and the empty piece are dropped and the new value goes to the end, so the
    // order of the settings changes.
    EXPECT_EQ(settings_set("a=1;;strength=0.5;b=2", "strength", "0.8"), "a=1;b=2;strength=0.8");
    EXPECT_EQ(settings_set("", "k", "1"), "k=1");
    EXPECT_EQ(settings_get("x;a=1;a=2;b", "a"), "1");
    // A key has to match the whole name, so ab does not answer for b, and a piece without an
    // equals sign has no value.
    EXPECT_FALSE(settings_get("ab=1;b", "b"));
    EXPECT_EQ(settings_number("a= 1", "a", 7), 7);  // blanks make it unparsable
    EXPECT_EQ(settings_number("a=-1.5e1", "a", 7), -15);

    struct Case {
        const char* text;
        double strength, retune, maxshift, vdepth;
        bool align, vibrato;
    };
    // Values are clamped or fall back one by one: maxshift is given in milliseconds and kept in
    // seconds, so 1000 is cut to 0.4 and 5 is raised to 0.01, while the unreadable retune keeps
    // 25. A vdepth of 0.4 is stored but leaves vibrato off; 250 is cut to 100 and turns it on.
    const Case cases[] = {
        {"", 1, 25, 0.12, 0, true, false},
        {"retune=fast;maxshift=1000;align=0", 1, 25, 0.4, 0, false, false},
        {"maxshift=5;align=0.6;strength=3", 1, 25, 0.01, 0, true, false},
        {"vdepth=0.4;strength=-1;retune=900", 0, 400, 0.12, 0.4, true, false},
        {"vdepth=250", 1, 25, 0.12, 100, true, true},
    };
    for (const Case& c : cases) {
        const VocalTuneSettings s = vocal_tune_settings_parse(c.text);
        EXPECT_EQ(s.strength, c.strength) << c.text;
        EXPECT_EQ(s.retune, c.retune) << c.text;
        EXPECT_DOUBLE_EQ(s.maxshift, c.maxshift) << c.text;
        EXPECT_EQ(s.vdepth, c.vdepth) << c.text;
        EXPECT_EQ(s.align, c.align) << c.text;
        EXPECT_EQ(s.vibrato, c.vibrato) << c.text;
        EXPECT_EQ(s.vibrato_min_length, 0.25);
    }
}

TEST(TuneSettings, FreeTextCannotCutTheLinkOrAddASetting) {
    // The name would add a strength setting if written raw. The path holds a literal %3B beside a
    // real semicolon, and both must come back as they were, so the percent sign needs escaping as
    // well.
    const std::string name = "x;strength=0", path = "/tmp/a%3Bb;c.wav";
    const std::string text =
        "src=" + settings_text_encode(path) + ";tname=" + settings_text_encode(name) + ";off=1";
    EXPECT_EQ(settings_number(text, "strength", 1), 1);
    EXPECT_EQ(settings_number(text, "off", 0), 1);
    EXPECT_EQ(settings_text_decode(*settings_get(text, "tname")), name);
    EXPECT_EQ(settings_text_decode(*settings_get(text, "src")), path);

    MetaList meta{{"vox.1", "a"}, {"other", "b"}};
    vox_settings_put(meta, "2", "c");
    // A known id is replaced where it stands and a new one is appended, so unrelated pairs keep
    // their place.
    vox_settings_put(meta, "1", "d");
    EXPECT_EQ(meta, (MetaList{{"vox.1", "d"}, {"other", "b"}, {"vox.2", "c"}}));
    EXPECT_EQ(vox_settings_get(meta, "2"), "c");
    EXPECT_FALSE(vox_settings_get(meta, "3"));
}

TEST(TuneSettings, ScalesTemperamentsAndTargets) {
    EXPECT_EQ(scale_table()[5].name, "pentatonic major");
    EXPECT_EQ(temperament_table()[3].name, "Meantone");
    std::array<bool, 12> all;
    all.fill(true);
    EXPECT_EQ(scale_mask(12, 0), all);
    // A minor: A B C D E F G.
    const std::array<bool, 12> a_minor{true,  false, true,  false, true,  true,
                                       false, true,  false, true,  false, true};
    // Root -3 wraps to pitch class 9, which is A. The mask is indexed from C, not from the root,
    // so its first entry stands for C.
    EXPECT_EQ(scale_mask(1, -3), a_minor);

    Note e;
    e.key = 64;
    e.start = 2;
    e.length = 1;
    const Note notes[] = {e};
    // Beat 2 at 0.5 s per beat plus the 0.25 s offset gives 1.25 s, and one beat more gives 1.75
    // s. Key 64 is five semitones below A4, and the just major third over C lowers it by 13.69
    // cents.
    const auto just = pitch_targets_from_notes(notes, 0.5, 0.25, 1, 0);
    ASSERT_EQ(just.size(), 1u);
    EXPECT_DOUBLE_EQ(just[0].start, 1.25);
    EXPECT_DOUBLE_EQ(just[0].end, 1.75);
    EXPECT_DOUBLE_EQ(just[0].freq, 440 * std::exp2((64 - 69 - 0.1369) / 12));
    // Index 9 selects Werckmeister (E is 9.78 cents flat there); negative or NaN counts as equal.
    EXPECT_DOUBLE_EQ(pitch_targets_from_notes(notes, 0.5, 0, 9, 0)[0].freq,
                     440 * std::exp2((64 - 69 - 0.0978) / 12));
    EXPECT_DOUBLE_EQ(pitch_targets_from_notes(notes, 0.5, 0, std::nan(""), 0)[0].freq,
                     440 * std::exp2(-5.0 / 12));
    // Root 4: E is the root, no offset in any temperament.
    EXPECT_DOUBLE_EQ(pitch_targets_from_notes(notes, 0.5, 0, 3, 4)[0].freq,
                     440 * std::exp2(-5.0 / 12));
}

// Stereo of a tone, silent outside [from, to) seconds.
std::vector<float> tone(double hz, double seconds, double rate,
                        std::vector<std::pair<double, double>> spans = {}) {
    std::vector<float> out;
    const auto n = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / rate;
        bool on = spans.empty();
        for (auto [a, b] : spans) on = on || (t >= a && t < b);
        // The phase follows absolute time, so spans cut windows out of one continuous wave. The
        // two partials sum to at most 0.55, well below full scale.
        const float s = on ? static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * hz * t) +
                                                0.15 * std::sin(4 * std::numbers::pi * hz * t))
                           : 0.0f;
        out.insert(out.end(), {s, s});
    }
    return out;
}

double median_pitch(const std::vector<float>& stereo, double rate) {
    const PitchTrack t = track_pitch(mono_from_stereo(stereo), static_cast<float>(rate));
    std::vector<float> v;
    // Unvoiced frames hold 0 and would drag the median down, so they are left out; a take with no
    // voiced frame gives 0.
    for (float f : t.frames)
        if (f > 0) v.push_back(f);
    if (v.empty()) return 0;
    std::ranges::sort(v);
    return v[v.size() / 2];
}

TEST(TuneRender, ShortAudioAndNoTargets) {
    const double rate = 44100;
    // At 0.19 s the take is too short to tune: it comes back sample for sample with no pitch
    // measured, yet its one target is still counted.
    const std::vector<float> tiny = tone(220, 0.19, rate);
    const PitchTarget one[] = {{0, 0.19, 440}};
    const VocalTuneResult short_one = vocal_tune_render(tiny, rate, one, {});
    EXPECT_EQ(short_one.samples, tiny);
    EXPECT_EQ(short_one.notes, 1u);
    EXPECT_EQ(short_one.voiced, 0);
    EXPECT_EQ(short_one.median_hz, 0);

    // No targets: PSOLA at ratio 1 keeps the pitch and the level (grains sit on pitch marks, so
    // the waveform may move by part of a period).
    const std::vector<float> in = tone(220, 1.0, rate);
    const VocalTuneResult same = vocal_tune_render(in, rate, {}, {});
    ASSERT_EQ(same.samples.size(), in.size());
    EXPECT_EQ(same.cents_before, 0);
    EXPECT_EQ(same.cents_after, 0);
    EXPECT_EQ(same.anchors, 0u);
    EXPECT_GT(same.voiced, 0.9);
    EXPECT_NEAR(same.median_hz, 220, 1);
    EXPECT_NEAR(median_pitch(same.samples, rate), 220, 1);
    const auto level = [](const std::vector<float>& x) {
        const std::vector<float> m = mono_from_stereo(x);
        // The first and last 0.1 s are left out, so the level does not depend on how the ends are
        // rendered.
        return span_rms(m, 44100, 0.1, 0.9);
    };
    EXPECT_NEAR(level(same.samples) / level(in), 1, 0.1);
}

TEST(TuneRender, PullsToTheNearestOctaveOfTheTarget) {
    const double rate = 44100;
    // Sung 9 semitones above A3: the target A3 is met an octave up, 3 semitones higher.
    const double sung = 220 * std::exp2(9.0 / 12);
    const std::vector<float> in = tone(sung, 1.2, rate);
    const PitchTarget target[] = {{0.0, 1.2, 220}};
    VocalTuneSettings s;
    s.align = false;
    const VocalTuneResult full = vocal_tune_render(in, rate, target, s);
    EXPECT_NEAR(full.cents_before, 300, 2);
    EXPECT_LT(full.cents_after, 15);
    EXPECT_NEAR(1200 * std::log2(median_pitch(full.samples, rate) / 440), 0, 15);

    // Strength 0 still measures the distance to the target but leaves the pitch alone, so the
    // error is 300 cents before and after.
    s.strength = 0;
    const VocalTuneResult none = vocal_tune_render(in, rate, target, s);
    EXPECT_NEAR(none.cents_before, 300, 2);
    EXPECT_NEAR(none.cents_after, 300, 15);
    EXPECT_NEAR(median_pitch(none.samples, rate), sung, 3);
}

TEST(TuneRender, AlignmentAnchorsKeepAPlausiblePace) {
    const double rate = 44100;
    // Onsets at 0.5 and 1.0 s.
    const std::vector<float> in = tone(220, 1.6, rate, {{0.5, 0.8}, {1.0, 1.3}});
    VocalTuneSettings s;
    // The onsets in the cases move by up to 0.3 s, so a reach of 0.4 s leaves the pace alone to
    // decide which anchors hold.
    s.maxshift = 0.4;
    struct Case {
        double first, second;
        std::size_t anchors;
    };
    // The pace is the sung gap over the target gap. The second case gives 0.5 / 0.25 = 2 and the
    // third 0.5 / 0.9 = 0.56; both lose the second anchor and keep the first.
    const Case cases[] = {
        {0.6, 0.95, 2},  // pace 0.5 / 0.35
        {0.6, 0.85, 1},  // faster than 1.7
        {0.4, 1.3, 1},   // slower than 0.6
    };
    for (const Case& c : cases) {
        const PitchTarget targets[] = {{c.first, c.first + 0.2, 220},
                                       {c.second, c.second + 0.2, 220}};
        EXPECT_EQ(vocal_tune_render(in, rate, targets, s).anchors, c.anchors) << c.second;
    }
    s.align = false;
    const PitchTarget targets[] = {{0.6, 0.8, 220}, {0.95, 1.15, 220}};
    const VocalTuneResult off = vocal_tune_render(in, rate, targets, s);
    EXPECT_EQ(off.anchors, 0u);
    // Unvoiced silence stays silent and the onset stays in place.
    EXPECT_EQ(off.samples[2 * 44100 / 4], 0.0f);
    EXPECT_EQ(off.samples[2 * 21000], 0.0f);
    EXPECT_NE(off.samples[2 * 22500], 0.0f);
}

TEST(TuneRender, LevelsAndSpans) {
    const std::vector<float> x = {1, 1, 1, 1, 0, 0, 0, 0};
    // The window start is clamped to 0 before eight samples are taken, so hops 0 to 2 all average
    // samples 0 to 7, half of them ones. Hop 3 starts at sample 2 and has six left, two of them
    // ones, hence the root of 1/3.
    const LevelEnvelope env = rms_envelope(x, 2000);  // hop 2 samples
    ASSERT_EQ(env.levels.size(), 4u);
    EXPECT_DOUBLE_EQ(env.period, 0.001);
    // Four hops from two hops back, cut at both ends of the signal.
    EXPECT_EQ(env.levels, (std::vector<float>{std::sqrt(0.5f), std::sqrt(0.5f), std::sqrt(0.5f),
                                              static_cast<float>(std::sqrt(1.0 / 3))}));
    EXPECT_DOUBLE_EQ(span_rms(x, 2000, 0, 0.001), 1);
    // This span covers samples 2 to 7, two ones among six. A span that ends before it starts gives
    // 0 rather than a division by nothing.
    EXPECT_DOUBLE_EQ(span_rms(x, 2000, 0.001, 0.004), std::sqrt(1.0 / 3));
    EXPECT_EQ(span_rms(x, 2000, 0.003, 0.001), 0);
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty cache
// and a count of 0.
class VocalKeys : public ::testing::Test {
  protected:
    VocalKeyCache cache;
};

std::shared_ptr<SharedAudio> take_of(double seconds, std::string path) {
    auto a = std::make_shared<SharedAudio>();
    a->rate = 44100;
    a->path = std::move(path);
    a->samples = tone(220, seconds, 44100);
    return a;
}

TEST_F(VocalKeys, AnalysedOncePerTake) {
    // 0.29 s is just under the 0.3 s that pitch tracking needs, so only the key summary is filled
    // in.
    const auto short_take = take_of(0.29, "short.wav");
    const VocalKeyAnalysis a = vocal_key_analysis(cache, short_take);
    EXPECT_EQ(a.voiced, 0);
    EXPECT_EQ(a.steady, 0);
    EXPECT_EQ(a.summary.chroma, detect_key(short_take->samples, 44100).chroma);
    vocal_key_analysis(cache, short_take);
    EXPECT_EQ(cache.analyses, 1u);

    // The take is a temporary and is gone after this statement; an entry with a file is found by
    // its key and needs no live record.
    const VocalKeyAnalysis b = vocal_key_analysis(cache, take_of(1.0, "long.wav"));
    EXPECT_GT(b.voiced, 0.9);
    EXPECT_GT(b.steady, 0.99);
    EXPECT_EQ(cache.analyses, 2u);
    // Takes without a file are told apart even at equal length.
    const auto one = take_of(0.5, ""), two = take_of(0.5, "");
    two->samples.assign(two->samples.size(), 0.0f);
    EXPECT_GT(vocal_key_analysis(cache, one).voiced, 0.5);
    EXPECT_EQ(vocal_key_analysis(cache, two).voiced, 0);
    vocal_key_analysis(cache, one);
    // Short, long, one and two make four analyses; the repeated call for the first unsaved take
    // must add none.
    EXPECT_EQ(cache.analyses, 4u);
}

TEST_F(VocalKeys, LongClipsLongestFirstAndNoteEvents) {
    std::vector<Clip> clips;
    for (double seconds : {1.0, 1.01, 2.0, 1.01}) {
        Clip c = clip_new("a", 0, 4);
        auto audio = std::make_shared<SharedAudio>();
        audio->rate = 1000;
        // Two values per frame at rate 1000 make 2000 per second. Rounding matters because a
        // product such as 1.01 * 2000 may fall just below the whole number and lose a value.
        audio->samples.assign(static_cast<std::size_t>(std::lround(seconds * 2000)), 0.0f);
        c.content = AudioContent{.audio = audio};
        clips.push_back(std::move(c));
    }
    AudioClipShares found = long_audio_clips(clips);
    std::vector<std::size_t> order;
    for (const auto& [i, a] : found) order.push_back(i);
    // The clip of exactly 1.0 s is left out, since the limit is strict.
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 2, 3}));
    sort_audio_longest_first(found);
    order.clear();
    for (const auto& [i, a] : found) order.push_back(i);
    // The 2.0 s clip leads, and the two of 1.01 s keep their clip order because the sort is
    // stable.
    EXPECT_EQ(order, (std::vector<std::size_t>{2, 1, 3}));
    EXPECT_TRUE(track_note_events(clips).empty());

    Clip notes = clip_new("n", 8, 4);
    Note note;
    note.start = 1;
    note.length = 1;
    note.key = 62;
    notes.content = NoteContent{{note}};
    clips.push_back(std::move(notes));
    const auto events = track_note_events(clips);
    ASSERT_EQ(events.size(), 1u);
    // Event times count from the start of the track: clip start 8 plus note start 1 is beat 9.
    EXPECT_EQ(events[0].start, 9);
    EXPECT_EQ(events[0].key, 62);
}

}  // namespace
}  // namespace zunt::daw
