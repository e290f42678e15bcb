/*
 * Drives the whole instrument through its notes, parameters, presets and render calls, then reads
 * back singers, slots and arpeggiator counters. Many tests render a short block between two steps,
 * because the glide, the envelope and some parameter changes take effect only while rendering.
 * References to a singer are kept across calls to watch the same one change. Most expected frame
 * counts follow from the 48 kHz rate and the default tempo of 120 BPM.
 */
#include "voice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/patch_text.hpp"
#include "zunt/daw/testing/heard.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kVoiceRate = 48000.0f;

TEST(Voice, Conforms) {
    // The shared checks get a factory, so they can build instances of their own. The flags say
    // which optional features this instrument claims.
    testing::check_instrument_conformance(
        [] { return std::make_unique<VoiceInstrument>(kVoiceRate); },
        {.defines_tempo = true, .defines_presets = true, .defines_curve = true});
}

TEST(Voice, TheFactoryBuildsItForTheWordVoice) {
    const auto inst = instrument_create("voice", kVoiceRate);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->name(), "Zunt Voice");
    const auto params = inst->params();
    // The count and the two names pin the order of the parameters: index 27 is the last.
    ASSERT_EQ(params.size(), 28u);
    EXPECT_EQ(params[5].name, "vib rate");
    EXPECT_EQ(params[27].name, "arp oct");
    EXPECT_EQ(inst->preset_names().size(), 11u);
}

TEST(Voice, PresetsAndParameters) {
    VoiceInstrument v(kVoiceRate);
    v.set_param("voices", 0.9f);
    v.set_param("arp", 1.0f);
    v.load_preset("Aria");
    EXPECT_EQ(v.get_param("voices"), 0.9f) << "preset names match exactly";
    v.load_preset("aria");
    // "voices" and "arp" were changed by hand before the load, so their zeros show that neither
    // setting survives it.
    const std::pair<const char*, float> aria[] = {
        {"gender", 0.9f},    {"bright", 0.65f},    {"breath", 0.1f},  {"vib rate", 0.55f},
        {"vib depth", 0.4f}, {"vib delay", 0.35f}, {"attack", 0.15f}, {"release", 0.3f},
        {"glide", 0.12f},    {"cons", 0.5f},       {"voices", 0.0f},  {"arp", 0.0f},
        {"vowel", 0.0f},     {"arp rate", 0.6f}};
    for (const auto& [name, value] : aria) EXPECT_EQ(v.get_param(name), value) << name;

    v.load_preset("arpeggio");
    EXPECT_EQ(v.get_param("arp"), 1.0f);
    EXPECT_EQ(v.get_param("arp gate"), 0.55f);
    EXPECT_EQ(v.get_param("voices"), 0.57f);
    // An empty list of saved values still resets the parameters to their defaults.
    v.load_params({});
    EXPECT_EQ(v.values(), voice_param_defaults());

    // The name has a space, not an underscore. An unknown name is ignored and changes no value.
    v.set_param("vib_rate", 0.8f);
    EXPECT_EQ(v.values(), voice_param_defaults());
    v.set_param("vib rate", 0.8f);
    EXPECT_EQ(v.get_param("vib rate"), 0.8f);
}

TEST(Voice, TheBankHoldsElevenPresetsOfKnownNames) {
    const std::string_view bank = voice_preset_bank_text();
    EXPECT_EQ(bank.size(), 2979u);
    const std::size_t gospel = bank.find("[gospel]");
    // The line endings change inside the gospel preset: lines up to and including its type line
    // end in CR LF, later ones in LF alone. The bank is checked byte for byte, so an editor that
    // unifies line endings breaks this test.
    const std::size_t lf_only = bank.find("\n", bank.find("type = voice", gospel));
    EXPECT_EQ(bank[lf_only - 1], '\r');
    EXPECT_EQ(bank.substr(lf_only + 1).find('\r'), std::string_view::npos);
    // Starts at 1 because each step looks at the byte before. The newline at lf_only itself was
    // checked above.
    for (std::size_t i = 1; i < lf_only; ++i)
        if (bank[i] == '\n') {
            EXPECT_EQ(bank[i - 1], '\r') << i;
        }

    const auto presets = voice_presets();
    ASSERT_EQ(presets.size(), 11u);
    const auto names = voice_preset_names();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_FALSE(presets[i].pairs.empty());
        // An index below Count means the name is a known parameter, so a misspelt name in the bank
        // is caught here.
        for (const SavedParam& pair : presets[i].pairs)
            EXPECT_LT(voice_param_index(pair.name), std::size_t{Vp::Count})
                << names[i] << ": " << pair.name;
    }
    EXPECT_EQ(presets[0].pairs.size(), 10u);
    EXPECT_EQ(presets[10].pairs.size(), 15u);
}

// Every preset sings key 60 for four beats at 120 BPM on a fresh voice: finite, between -30 and
// 0 dBFS, on its pitch class (but "whisper", which has none), and no two presets alike.
TEST(Voice, EveryPresetSingsItsNote) {
    const auto names = voice_preset_names();
    std::vector<VoiceParams> seen;
    const bool heard = testing::Listening::tools_installed();
    testing::Listening listening;
    for (std::string_view id : names) {
        VoiceInstrument v(kVoiceRate);
        v.load_preset(id);
        // Comparing with the presets already seen covers each pair once.
        for (const VoiceParams& other : seen) EXPECT_NE(v.values(), other) << id;
        seen.push_back(v.values());
        for (const float value : v.values()) {
            EXPECT_GE(value, 0.0f) << id;
            EXPECT_LE(value, 1.0f) << id;
            EXPECT_NEAR(value * 1000, std::round(value * 1000), 1e-3) << id << ": three decimals";
        }
        v.note_on(60, 0.9f);
        std::vector<float> out(2 * 96000);  // four beats at 120 BPM
        // 128 floats are 64 stereo frames, so the two seconds are rendered in 1,500 equal blocks.
        for (std::size_t at = 0; at < out.size(); at += 128)
            v.render(std::span<float>(out.data() + at, 128));
        // Pitch from one second in: the vibrato's onset and the glide are over.
        listening.add(std::string(id), out, kVoiceRate,
                      id == "whisper" ? std::nullopt : std::optional<std::uint8_t>(60), 1.0);
    }
    // The skip comes after the loop, so the value checks above run even on a machine without the
    // pitch tool.
    if (!heard) GTEST_SKIP() << "aubiopitch is missing";
    for (const testing::Heard& h : listening.listen()) {
        ASSERT_TRUE(h.finite) << h.id;
        ASSERT_TRUE(h.peak_db.has_value()) << h.id;
        EXPECT_GE(*h.peak_db, -30.0f) << h.id;
        EXPECT_LE(*h.peak_db, 0.0f) << h.id;
        // Whisper has passed the finiteness and level checks by now; only the pitch check is left
        // out.
        if (h.id == "whisper") continue;
        ASSERT_TRUE(h.pitch_cents.has_value()) << h.id << " has no clear pitch";
        // Under 50 cents means that the nearest semitone is the right one.
        EXPECT_LT(std::fabs(*h.pitch_cents), 50.0) << h.id;
    }
}

TEST(Voice, TheFilterCurve) {
    VoiceInstrument v(kVoiceRate);
    // The requested size is held between 2 and 512, so even 0 gives two points.
    for (const auto& [count, size] :
         {std::pair<std::size_t, std::size_t>{0, 2}, {2, 2}, {3, 3}, {512, 512}, {10000, 512}})
        EXPECT_EQ(v.curve("filter", count).size(), size) << count;
    EXPECT_TRUE(v.curve("Filter", 16).empty());

    // "gender" 0.36 gives a formant scale of 1: the curve of a peaks near 730 Hz and 1090 Hz.
    v.set_param("gender", 0.36f);
    const std::size_t n = 512;
    const auto curve = v.curve("filter", n);
    std::vector<float> peaks;
    // Point i lies at 80 × 100^(i / 511) Hz, a logarithmic axis from 80 to 8,000 Hz. The ends are
    // left out for want of a neighbour, and a flat top of two points counts once, at its left.
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (curve[i] > curve[i - 1] && curve[i] >= curve[i + 1])
            peaks.push_back(80.0f * std::pow(100.0f, static_cast<float>(i) / (n - 1)));
    for (float hz : {730.0f, 1090.0f}) {
        bool found = false;
        for (float p : peaks) found = found || std::fabs(p - hz) <= 0.1f * hz;
        EXPECT_TRUE(found) << hz;
    }
    for (float f : curve) {
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
    // "vowel" rounds halves up: 0.125 is e, 0.124 still a.
    const auto vowel_curve = [&](float vowel) {
        v.set_param("vowel", vowel);
        return v.curve("filter", 64);
    };
    EXPECT_EQ(vowel_curve(0.124f), vowel_curve(0.0f));
    // 0.125 lies halfway between a at 0 and e at 0.25, so it must give exactly the curve of e.
    EXPECT_EQ(vowel_curve(0.125f), vowel_curve(0.25f));
    EXPECT_NE(vowel_curve(0.125f), vowel_curve(0.0f));
}

TEST(Voice, TempoTakesOnlyFiniteValuesAboveOne) {
    VoiceInstrument v(kVoiceRate);
    // Each of these is refused and the default of 120 stays. 1.0 is among them because the limit
    // itself is not accepted.
    for (double t : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 1.0, 0.5, -90.0})
        v.set_tempo(t);
    EXPECT_EQ(v.tempo(), 120.0);
    v.set_tempo(1.5);
    EXPECT_EQ(v.tempo(), 1.5);
}

// Advances the instrument and drops the sound, for tests that look only at state.
void render_frames(VoiceInstrument& v, std::size_t frames) {
    std::vector<float> buffer(2 * frames);
    v.render(buffer);
}

TEST(Voice, OneSingerGlidesBetweenOverlappingNotes) {
    VoiceInstrument v(kVoiceRate);
    v.set_param("scoop", 1.0f);
    v.note_on(60, 1.0f);
    // Scoop is in cents: at full setting a fresh note starts three semitones low.
    EXPECT_EQ(v.singer(0).scoop, -300.0f);
    render_frames(v, 4800);
    const Singer& s = v.singer(0);
    const float time = s.time;
    const float scoop = s.scoop;
    v.note_on_full(64, "ma", 0.5f, 0.0f, 0.5f, 0.5f, 9600.0f);
    // The target has changed, but pitch moves only in render, so it still reads 60 here.
    EXPECT_EQ(s.pitch, 60.0f) << "no pitch reset while the gate is set";
    EXPECT_EQ(s.target, 64.0f);
    EXPECT_EQ(s.time, time);
    EXPECT_EQ(s.scoop, scoop);
    EXPECT_EQ(s.segs.active.front().nasal, 1.0f) << "its consonants are still sung";
    EXPECT_EQ(s.held, (std::vector<std::uint8_t>{60, 64}));
    render_frames(v, 4800);
    EXPECT_NEAR(s.pitch, 64.0f, 0.01f);
    v.note_off(64);
    // Releasing the newest key returns the singer to the one still held. The gate closes only when
    // no held key is left.
    EXPECT_EQ(s.target, 60.0f);
    EXPECT_TRUE(s.gate);
    v.note_off(60);
    EXPECT_FALSE(s.gate);
    EXPECT_EQ(v.singer_count(), 1u);
}

TEST(Voice, ChordsAreSharedOutAmongSingers) {
    VoiceInstrument v(kVoiceRate);
    // The setting times 7, rounded, plus 1 gives the number of singers: 0.57 × 7 = 3.99, so 5. The
    // norm is 1.3 / sqrt(5) = 0.5814.
    v.set_param("voices", 0.57f);
    render_frames(v, 64);
    EXPECT_EQ(v.singer_count(), 5u);
    EXPECT_NEAR(v.choir_norm(), 0.5814f, 1e-4f);
    v.set_param("voices", 2.0f / 7.0f);  // three singers
    render_frames(v, 64);
    EXPECT_EQ(v.singer_count(), 5u) << "singers are never removed";
    // The norm follows the three singers in use, not the five that exist.
    EXPECT_NEAR(v.choir_norm(), 1.3f / std::sqrt(3.0f), 1e-6f);

    v.note_on(60, 1.0f);
    v.note_on(64, 1.0f);
    v.note_on(67, 1.0f);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(v.slot(i).active);
        EXPECT_EQ(v.slot(i).key, (std::array{60, 64, 67}[i]));
    }
    render_frames(v, 2400);
    v.note_on(72, 1.0f);  // steals the oldest, singer 0, and jumps to its pitch
    EXPECT_EQ(v.slot(0).key, 72);
    EXPECT_EQ(v.singer(0).pitch, 72.0f);
    EXPECT_EQ(v.singer(0).time, 0.0f);
    EXPECT_EQ(v.singer(0).held, (std::vector<std::uint8_t>{72}));
    v.note_on(64, 0.5f);  // a sounding key goes back to its singer
    EXPECT_EQ(v.slot(1).key, 64);
    // Age is a running number given at each start: 60, 64, 67 and 72 took 1 to 4, so this restart
    // is 5. The lowest age marks the oldest note, the one to steal.
    EXPECT_EQ(v.slot(1).age, 5u);
    EXPECT_EQ(v.singer(1).velocity, 0.5f);

    v.note_off(64);
    EXPECT_FALSE(v.slot(1).active);
    EXPECT_FALSE(v.singer(1).gate);
    // A fourth note finds singer 1 free; raising "voices" again lets singer 3 join.
    v.note_on(50, 1.0f);
    EXPECT_EQ(v.slot(1).key, 50);
    v.note_off(99);  // never started: nothing changes
    EXPECT_TRUE(v.slot(1).active);

    // Lowering "voices" silences the surplus singers at the next render.
    v.set_param("voices", 1.0f / 7.0f);
    render_frames(v, 64);
    EXPECT_FALSE(v.slot(2).active);
    EXPECT_FALSE(v.singer(2).gate);
    EXPECT_TRUE(v.singer(2).held.empty());
}

TEST(Voice, MelismaContinuesTheNearestSounding) {
    VoiceInstrument v(kVoiceRate);
    v.set_param("voices", 3.0f / 7.0f);
    v.note_on_full(60, "ka", 1.0f, 0.0f, 0.5f, 0.5f, 48000.0f);
    v.note_on_full(67, "la", 1.0f, 0.0f, 0.5f, 0.5f, 48000.0f);
    // No singer has sounded yet, as nothing was rendered, so the legato note finds nothing to
    // continue and takes a singer of its own.
    v.note_on_full(62, "~ta", 1.0f, 0.0f, 0.5f, 0.5f, 48000.0f);
    EXPECT_EQ(v.slot(2).key, 62) << "legato notes between two renders never join each other";
    render_frames(v, 4800);
    v.note_off(60);
    v.note_off(62);
    v.note_on_full(65, "~ta", 1.0f, 0.0f, 0.5f, 0.5f, 48000.0f);
    // Singers 0 (60, released but sounding) and 1 (67) sound: 67 is nearer to 65.
    EXPECT_EQ(v.slot(1).key, 65);
    const Singer& s = v.singer(1);
    EXPECT_NEAR(s.pitch, 67.0f, 0.01f) << "no pitch reset";
    // The singer's clock runs on from the 0.1 s already rendered; a fresh start would have set it
    // to 0.
    EXPECT_GT(s.time, 0.09f);
    ASSERT_EQ(s.segs.active.size(), 1u) << "the stop of its onset is skipped";
    EXPECT_EQ(s.segs.active[0].f1, 730.0f);
}

TEST(Voice, UntimedCodaWaitsForNoteOff) {
    VoiceInstrument v(kVoiceRate);
    // A length of 0 means the end is not known yet. The closing n therefore waits in the pending
    // list while the vowel, the last active segment, is held.
    v.note_on_full(57, "kan", 1.0f, 0.0f, 0.5f, 0.5f, 0.0f);
    const Singer& s = v.singer(0);
    EXPECT_EQ(s.segs.active.size(), 4u);
    EXPECT_EQ(s.segs.pending.size(), 1u);
    EXPECT_EQ(s.kind, kSteadySegment);
    render_frames(v, 4800);
    EXPECT_EQ(s.index, 3u);
    v.note_off(57);
    EXPECT_FALSE(s.gate);
    // The release moves the waiting segment into the active list and starts playback there. The
    // countdown of 3,023 samples, about 63 ms, is still whole because nothing has been rendered
    // since.
    ASSERT_EQ(s.segs.active.size(), 1u);
    EXPECT_EQ(s.segs.active[0].nasal, 1.0f);
    EXPECT_TRUE(s.segs.pending.empty());
    EXPECT_EQ(s.countdown, 3023u);
}

TEST(Voice, TheArpeggiatorSingsHeldChordsInTempo) {
    struct Case {
        float mode, oct;
        std::vector<std::uint8_t> keys;
    };
    // Seven steps run past the end of each three-note pattern and show how it repeats. The
    // up-and-down mode turns without repeating its end notes, and "arp oct" 0.5 adds the chord an
    // octave higher.
    const Case cases[] = {
        {0.0f, 0.0f, {60, 64, 67, 60, 64, 67, 60}}, {0.25f, 0.0f, {67, 64, 60, 67, 64, 60, 67}},
        {0.5f, 0.0f, {60, 64, 67, 64, 60, 64, 67}}, {1.0f, 0.0f, {64, 60, 67, 64, 60, 67, 64}},
        {0.0f, 0.5f, {60, 64, 67, 72, 76, 79, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        VoiceInstrument v(kVoiceRate);
        v.set_param("arp", 1.0f);
        v.set_param("arp mode", c.mode);
        v.set_param("arp oct", c.oct);
        // The keys are pressed out of order on purpose: mode 0 must sort them, while mode 1 must
        // keep 64, 60, 67 as played.
        v.note_on(64, 1.0f);
        v.note_on(60, 1.0f);
        v.note_on(67, 1.0f);
        std::vector<std::uint8_t> keys;
        std::vector<float> block(2 * 6000);
        for (std::size_t step = 0; step < c.keys.size(); ++step) {
            v.render(std::span(block).first(2));  // the step starts at its first frame
            EXPECT_TRUE(v.arp_sounding());
            // A step is 6,000 frames, a quarter of a beat at 120 BPM, and its gate 3,600. One
            // frame has been rendered, so each counter is one lower. The three renders of 1, 3,599
            // and 2,400 frames make up one whole step.
            EXPECT_EQ(v.next_step(), 5999u);
            EXPECT_EQ(v.gate_left(), 3599u);
            keys.push_back(v.arp_key());
            v.render(std::span(block).first(2 * 3599));
            EXPECT_FALSE(v.arp_sounding()) << "the gate ends after 3,600 frames";
            v.render(std::span(block).first(2 * 2400));
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(Voice, ArpeggioStepsAndGatesHaveMinimaAndEndWithTheNotes) {
    VoiceInstrument v(1000.0f);
    v.set_param("arp", 1.0f);
    v.set_param("arp rate", 1.0f);
    v.set_param("arp gate", 0.0f);
    v.set_tempo(1000.0);  // held at 400 bpm: 1000 × 60 / 400 / 8 = 18 frames, stretched to 32
    v.note_on(60, 1.0f);
    std::vector<float> one(2);
    v.render(one);
    // The step was stretched to 32 frames and one has passed.
    EXPECT_EQ(v.next_step(), 31u);
    EXPECT_EQ(v.gate_left(), 15u) << "a gate of trunc(0.05 × 32) is stretched to 16";
    v.note_off(61);  // a key that is not held changes nothing
    EXPECT_TRUE(v.arp_sounding());
    v.note_off(60);
    EXPECT_FALSE(v.arp_sounding());
    EXPECT_FALSE(v.singer(0).gate);
    // 40 frames outlast the 32-frame step. With no key held, no further step is scheduled when it
    // ends.
    render_frames(v, 40);
    EXPECT_EQ(v.next_step(), VoiceInstrument::kNoStep);

    // Switching the arpeggiator off releases its note and forgets the held ones.
    v.note_on(62, 1.0f);
    v.render(one);
    EXPECT_TRUE(v.singer(0).gate);
    // Setting the parameter does not stop the note by itself; the next render notices the change
    // and releases it.
    v.set_param("arp", 0.0f);
    v.render(one);
    EXPECT_FALSE(v.arp_sounding());
    EXPECT_FALSE(v.singer(0).gate);
}

TEST(Voice, NotesAndRenderingAllocateNothing) {
    VoiceInstrument v(kVoiceRate);
    v.set_param("voices", 1.0f);
    v.set_param("choir", 1.0f);
    std::vector<float> out(128);
    // This render creates the remaining singers, so their allocations fall before the counting
    // starts.
    v.render(out);
    // Chosen to reach different paths of the lyric code: a plain syllable, codas and a syllable
    // break, legato marks, phonetic signs, an empty text and consonants without a vowel.
    const char* lyrics[] = {"ma", "kan-ba", "~la--la", "t\u0361\u0283a\u02D0", "", "st"};
    testing_alloc::count() = 0;
    testing_alloc::counting() = true;
    for (int round = 0; round < 3; ++round) {
        // Twelve notes for eight singers force some to be stolen. Notes with a known length
        // alternate with open-ended ones, so pending segments are used too.
        for (std::uint8_t k = 0; k < 12; ++k)
            v.note_on_full(static_cast<std::uint8_t>(48 + k), lyrics[k % 6], 0.8f, 0.0f, 0.5f, 0.5f,
                           k % 2 ? 0.0f : 9000.0f);
        for (int i = 0; i < 8; ++i) v.render(out);
        for (std::uint8_t k = 0; k < 12; ++k) v.note_off(static_cast<std::uint8_t>(48 + k));
        v.render(out);
    }
    // Counting stays on while the arpeggiator is switched on, so the change of mode must not
    // allocate either.
    v.set_param("arp", 1.0f);
    v.set_param("arp mode", 0.75f);
    v.set_param("arp oct", 1.0f);
    v.set_param("arp rate", 1.0f);
    for (std::uint8_t k = 60; k < 72; ++k) v.note_on_full(k, "pa", 0.8f, 0.0f, 0.5f, 0.5f, 0.0f);
    // 300 blocks of 64 frames are 0.4 s, enough for several steps at the fastest rate.
    for (int i = 0; i < 300; ++i) v.render(out);
    // Counting stops before the check, so that nothing the test framework allocates is included.
    testing_alloc::counting() = false;
    EXPECT_EQ(testing_alloc::count(), 0);
}

}  // namespace
}  // namespace zunt::daw::dsp
