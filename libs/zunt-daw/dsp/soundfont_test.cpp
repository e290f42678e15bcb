#include "soundfont.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "vector_build_testing.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/pool_share.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"
#include "zunt/daw/testing/sf2_writer.hpp"

namespace zunt::daw::dsp {
namespace {

using testing::sf2_range;
using testing::Sf2Writer;
using State = Sf2VoiceState;

constexpr float kSoundFontRate = 48000.0f;

std::unique_ptr<SoundFontInstrument> player(const Sf2Writer& w) {
    const std::string bytes = w.bytes();
    auto bank =
        sf2_parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(bank);
    return std::make_unique<SoundFontInstrument>(*bank, "test.sf2", kSoundFontRate);
}

std::size_t sounding(const SoundFontInstrument& p) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < SoundFontInstrument::kVoices; ++i)
        n += p.voice(i).state != State::Free;
    return n;
}

void render_frames(Instrument& inst, std::size_t frames) {
    std::vector<float> buffer(128);
    for (std::size_t done = 0; done < frames; done += 64) inst.render(buffer);
}

class SoundFontHosting : public TempDirTest {};

TEST_F(SoundFontHosting, Conforms) {
    const std::string file = path("tone.sf2");
    testing::write_bytes(file, Sf2Writer::one_tone().bytes());
    testing::check_instrument_conformance(
        [&] { return soundfont_instrument_load("sf2", file, kSoundFontRate); }, {.defines_programs = true});
}

TEST_F(SoundFontHosting, TheLoaderBuildsOnlyForTheWordSf2) {
    const std::string file = path("tone.sf2");
    Sf2Writer w = Sf2Writer::one_tone();
    w.presets = {
        {"five", 5, 0, {{{{41, 0}}}}}, {"one", 0, 1, {{{{41, 0}}}}}, {"zero", 0, 0, {{{{41, 0}}}}}};
    testing::write_bytes(file, w.bytes());
    const auto inst = soundfont_instrument_load("sf2", file, kSoundFontRate);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->name(), "SoundFont");
    EXPECT_EQ(inst->source_path(), file);
    EXPECT_EQ(inst->program_names(),
              (std::vector<std::string>{"000:000  zero", "000:005  five", "001:000  one"}));
    EXPECT_EQ(inst->program(), 0u);
    EXPECT_EQ(soundfont_instrument_load("sf3", file, kSoundFontRate), nullptr);

    Sf2Writer empty = Sf2Writer::one_tone();
    empty.presets.clear();
    testing::write_bytes(path("empty.sf2"), empty.bytes());
    const struct {
        std::string path;
        std::string message;
    } failures[] = {{path("empty.sf2"), "soundfont: the soundfont has no presets\n"},
                    {path("gone.sf2"), "soundfont: " + path("gone.sf2") +
                                           ": No such file or directory (os error 2)\n"}};
    for (const auto& f : failures) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(soundfont_instrument_load("sf2", f.path, kSoundFontRate), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), f.message);
    }
}

TEST(SoundFont, WithoutPresetZeroZeroTheFirstPresetPlays) {
    Sf2Writer w = Sf2Writer::one_tone();
    w.presets = {{"five", 5, 0, {{{{41, 0}}}}}, {"one", 0, 1, {{{{41, 0}}}}}};
    const auto p = player(w);
    EXPECT_EQ(p->program(), 0u);
    EXPECT_EQ(p->get_param("program"), 5.0f / 127.0f);
}

TEST(SoundFont, NotesStartVoicesOfTheirZones) {
    Sf2Writer w = Sf2Writer::one_tone();
    w.instruments[0].zones[0].gens.push_back(sf2_range(43, 60, 72));
    w.instruments[0].zones.push_back(
        {{sf2_range(43, 60, 60), {47, 127}, {53, 0}}});  // fixed velocity
    struct Case {
        const char* what;
        std::uint8_t key;
        float velocity;
        std::size_t voices;
        float amplitude;  // of the first voice started
    };
    const Case cases[] = {
        {"velocity 0 starts voices, the fixed velocity one sounds", 60, 0.0f, 2, 0.0f},
        {"full velocity", 64, 1.0f, 1, 1.4142135f},
        {"half velocity", 64, 0.5f, 1, 0.25f * 1.4142135f},
        {"outside every zone", 40, 1.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = player(w);
        p->note_on(c.key, c.velocity);
        ASSERT_EQ(sounding(*p), c.voices);
        if (c.voices) {
            EXPECT_FLOAT_EQ(p->voice(0).amplitude, c.amplitude);
        }
        if (c.voices == 2) {
            EXPECT_FLOAT_EQ(p->voice(1).amplitude, 1.4142135f);
        }
    }
    // A key outside the zones leaves a sounding voice alone.
    const auto p = player(w);
    p->note_on(64, 1.0f);
    p->note_on(100, 1.0f);
    EXPECT_EQ(p->voice(0).state, State::Attack);
    EXPECT_EQ(p->voice(0).key, 64);
}

TEST(SoundFont, StealingTakesTheOldestReleasingVoiceThenTheOldest) {
    const auto p = player(Sf2Writer::one_tone());
    for (std::uint8_t k = 0; k < 64; ++k) p->note_on(k, 1.0f);
    EXPECT_EQ(sounding(*p), 64u);
    p->note_on(100, 1.0f);  // none releasing: voice 0, the oldest
    EXPECT_EQ(p->voice(0).key, 100);
    p->note_off(30);
    p->note_off(20);
    p->note_on(101, 1.0f);  // voice 20 is older than voice 30
    EXPECT_EQ(p->voice(20).key, 101);
    p->note_on(102, 1.0f);
    EXPECT_EQ(p->voice(30).key, 102);
    p->note_on(103, 1.0f);
    EXPECT_EQ(p->voice(1).key, 103);
}

TEST(SoundFont, OneKeyTwiceIsReleasedByOneNoteOff) {
    const auto p = player(Sf2Writer::one_tone());
    p->note_on(60, 1.0f);
    p->note_on(60, 1.0f);
    p->note_on(61, 1.0f);
    p->note_off(60);
    EXPECT_EQ(p->voice(0).state, State::Release);
    EXPECT_EQ(p->voice(1).state, State::Release);
    EXPECT_TRUE(p->voice(1).released);
    EXPECT_EQ(p->voice(2).state, State::Attack);
}

// A bank of presets (bank, program) for the selection cases.
Sf2Writer banked(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> presets) {
    Sf2Writer w = Sf2Writer::one_tone();
    w.presets.clear();
    for (auto [bank, program] : presets)
        w.presets.push_back({fmt::format("{}:{}", bank, program), program, bank, {{{{41, 0}}}}});
    return w;
}

std::string current(const SoundFontInstrument& p) {
    return p.bank().presets[p.program()].name;
}

TEST(SoundFont, SelectingBanksAndPrograms) {
    struct Case {
        std::uint16_t bank, program;
        bool percussion;
        bool found;
        std::string preset;
    };
    const auto w = banked({{0, 0}, {0, 5}, {0, 30}, {128, 0}, {128, 16}});
    const Case cases[] = {
        {0, 5, false, true, "0:5"},    {8, 30, false, true, "0:30"},
        {8, 31, false, false, "0:0"},  {8, 30, true, true, "128:0"},
        {9, 16, true, true, "128:16"}, {128, 16, false, true, "128:16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}:{} {}", c.bank, c.program, c.percussion));
        const auto p = player(w);
        EXPECT_EQ(p->select_bank_program(c.bank, c.program, c.percussion), c.found);
        EXPECT_EQ(current(*p), c.preset);
    }
    const auto no_drums = player(banked({{0, 0}, {0, 30}}));
    EXPECT_FALSE(no_drums->select_bank_program(8, 30, true));

    const auto p = player(w);
    ASSERT_TRUE(p->select_bank_program(0, 5, false));
    EXPECT_EQ(p->get_param("bank"), 0.0f);
    EXPECT_EQ(p->get_param("program"), 5.0f / 127.0f);
    p->set_param("bank", 1.0f);  // no 128:5: the first preset of bank 128
    EXPECT_EQ(current(*p), "128:0");
    p->set_param("program", 16.0f / 127.0f);
    EXPECT_EQ(current(*p), "128:16");
    p->set_param("program", 5.0f / 127.0f);  // not in bank 128
    EXPECT_EQ(current(*p), "128:16");
    p->set_param("bank", 0.0f);  // no 0:16 and bank 0's first is 0:0
    EXPECT_EQ(current(*p), "0:0");
    p->set_param("bank", 1.0f);  // 128:0 exists
    EXPECT_EQ(current(*p), "128:0");
    p->set_program(99);
    EXPECT_EQ(current(*p), "128:0");
    p->set_program(1);
    EXPECT_EQ(current(*p), "0:5");
}

TEST(SoundFont, DefaultsGiveUnitGainOnEachChannel) {
    Sf2Writer w = Sf2Writer::one_tone();
    std::fill(w.data.begin(), w.data.end(), std::int16_t{16384});
    const auto p = player(w);
    EXPECT_EQ(p->pitch_offset(), 0.0f);
    p->note_on(60, 1.0f);
    std::vector<float> out(2);
    p->render(out);
    EXPECT_NEAR(out[0], 0.5f * 0.7f * 1.3f, 1e-6f);
    EXPECT_NEAR(out[1], 0.5f * 0.7f * 1.3f, 1e-6f);
}

TEST(SoundFont, PitchFromKeyTuneAndBend) {
    struct Case {
        std::uint8_t key;
        const char* param;
        float value;
        double increment;
    };
    const Case cases[] = {
        {60, "tune", 0.5f, 1.0},
        {72, "tune", 0.5f, 2.0},
        {48, "tune", 0.5f, 0.5},
        {60, "tune", 1.0f, std::exp2(100.0 / 1200)},
        {60, "bend", 1.0f, std::exp2(200.0 / 1200)},
        {60, "bend", 0.0f, std::exp2(-200.0 / 1200)},
    };
    for (const Case& c : cases) {
        const auto p = player(Sf2Writer::one_tone());
        p->set_param(c.param, c.value);
        p->note_on(c.key, 1.0f);
        render_frames(*p, 1);
        EXPECT_NEAR(p->voice(0).increment, c.increment, 1e-6) << int(c.key) << c.param;
    }
    // Bend range 1 bends by 24 semitones.
    const auto p = player(Sf2Writer::one_tone());
    p->set_param("bend range", 1.0f);
    p->set_param("bend", 1.0f);
    EXPECT_FLOAT_EQ(p->pitch_offset(), 2400.0f);
}

TEST(SoundFont, LoopsAfterNoteOffAndAllNotesOff) {
    // 1,000 frames looped over 100..900, a two-second release.
    struct Case {
        std::int16_t mode;
        bool all_off;
        bool sounding_after;
    };
    const Case cases[] = {{1, false, true}, {1, true, false}, {3, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("mode {} all {}", c.mode, c.all_off));
        Sf2Writer w = Sf2Writer::one_tone(100, 10);
        w.instruments[0].zones[0].gens = {{54, c.mode}, {38, 1200}, {53, 0}};
        const auto p = player(w);
        p->note_on(60, 1.0f);
        render_frames(*p, 512);
        c.all_off ? p->all_notes_off() : p->note_off(60);
        render_frames(*p, 2048);
        EXPECT_EQ(sounding(*p), c.sounding_after ? 1u : 0u);
    }
}

TEST(SoundFont, ExclusiveClassesReleaseEachOther) {
    Sf2Writer w = Sf2Writer::one_tone();
    w.instruments[0].zones[0].gens = {{57, 4}, {53, 0}};
    w.instruments.push_back({"open", {{{{57, 5}, {53, 0}}}}});
    w.presets[0].zones = {{{sf2_range(43, 0, 63), {41, 0}}}, {{sf2_range(43, 64, 127), {41, 1}}}};
    const auto p = player(w);
    p->note_on(40, 1.0f);
    p->note_on(70, 1.0f);
    p->note_on(41, 1.0f);
    EXPECT_EQ(p->voice(0).state, State::Release);
    EXPECT_EQ(p->voice(1).state, State::Attack);
    EXPECT_EQ(p->voice(2).state, State::Attack);
}

TEST(SoundFont, TheLowPassRunsOnlyWhereTheZoneAsks) {
    struct Case {
        std::vector<testing::Sf2Gen> gens;
        bool filtered;
    };
    const Case cases[] = {
        {{}, false}, {{{8, 13300}}, false}, {{{8, 13299}}, true}, {{{10, -100}}, true}};
    for (const Case& c : cases) {
        Sf2Writer w = Sf2Writer::one_tone();
        auto& gens = w.instruments[0].zones[0].gens;
        gens.insert(gens.begin(), c.gens.begin(), c.gens.end());
        const auto p = player(w);
        p->note_on(60, 1.0f);
        EXPECT_EQ(p->voice(0).filtered, c.filtered);
    }
    // A cutoff near 92 Hz takes most of a 480 Hz tone away.
    Sf2Writer w = Sf2Writer::one_tone();
    w.instruments[0].zones[0].gens.insert(w.instruments[0].zones[0].gens.begin(), {8, 4200});
    const auto loud = [](const Sf2Writer& bank) {
        const auto p = player(bank);
        p->note_on(60, 1.0f);
        std::vector<float> out(9600);
        p->render(out);
        double sum = 0;
        for (std::size_t i = 4800; i < out.size(); ++i) sum += out[i] * out[i];
        return sum;
    };
    EXPECT_LT(loud(w), loud(Sf2Writer::one_tone()) * 0.2);
}

// A zone with every envelope stage, both LFOs on pitch, the LFO on volume and cutoff, the
// low-pass and a loop, after the given range generators.
std::vector<testing::Sf2Gen> every_stage(std::vector<testing::Sf2Gen> ranges = {}) {
    ranges.insert(ranges.end(), {{33, -8000},
                                 {34, -7000},
                                 {35, -8000},
                                 {36, -6000},
                                 {37, 100},
                                 {38, -6000},
                                 {8, 6000},
                                 {9, 60},
                                 {10, 1200},
                                 {5, 50},
                                 {6, 30},
                                 {13, 30},
                                 {54, 1},
                                 {53, 0}});
    return ranges;
}

TEST(SoundFont, BlockSizesDoNotChangeTheSound) {
    // Every envelope stage, both LFOs on pitch, the LFO on volume and cutoff, the low-pass and a
    // loop; one of two notes is released and ends mid-block. Any block size gives the same bits.
    Sf2Writer w = Sf2Writer::one_tone(100, 10);
    w.instruments[0].zones[0].gens = every_stage();
    constexpr std::size_t kFrames = 9000;
    const auto render_in = [&](std::size_t block) {
        const auto p = player(w);
        std::vector<float> out(2 * kFrames);
        const auto run = [&](std::size_t from, std::size_t to) {
            for (std::size_t at = from; at < to; at += block)
                p->render(std::span(out).subspan(2 * at, 2 * std::min(block, to - at)));
        };
        p->note_on(60, 0.8f);
        p->note_on(64, 0.6f);
        run(0, 4000);
        p->note_off(60);
        run(4000, kFrames);
        EXPECT_EQ(sounding(*p), 1u);
        return out;
    };
    const std::vector<float> whole = render_in(kFrames);
    for (std::size_t block : {1, 5, 16, 37, 512}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(render_in(block), whole);
    }
}

TEST(SoundFont, AVoiceEndsWhereItsPositionLeavesItsSampleOrTheBank) {
    // One-shots stepping by whole and fractional increments that end at their own end or run
    // toward the bank's last sample (an end offset beyond the data): each ends at the first frame
    // whose position is not below its end, or one past whose position is not below the bank's
    // size, as worked out by stepping the position in doubles.
    struct Case {
        std::uint32_t rate;
        std::uint8_t key;
        std::int16_t end_offset;
    };
    const Case cases[] = {{48000, 60, 0},   {44100, 60, 0},   {48000, 67, 0},  {44100, 53, 0},
                          {48000, 60, 100}, {22050, 71, 100}, {44100, 60, 46}, {32000, 61, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} Hz, key {}, end offset {}", c.rate, c.key, c.end_offset));
        Sf2Writer w = Sf2Writer::one_tone(100, 10);
        w.samples[0].rate = c.rate;
        w.instruments[0].zones[0].gens = {{1, c.end_offset}, {54, 0}, {53, 0}};
        const auto p = player(w);
        p->note_on(c.key, 0.8f);
        const Sf2Voice& v = p->voice(0);
        std::vector<float> frame(2);
        p->render(frame);
        const double samples = static_cast<double>(p->bank().data.size());
        std::size_t expected = 1;
        for (double at = v.position; at < v.end && at + 1.0 < samples; at += v.increment)
            ++expected;
        std::size_t rendered = 1;
        while (v.state != State::Free && rendered < 10000) {
            p->render(frame);
            ++rendered;
        }
        EXPECT_EQ(rendered, expected + 1);
    }
}

TEST(SoundFont, VoicesTogetherAddUpAsVoicesAlone) {
    // Six notes in one player (low-passed with LFOs below key 64, plain above; all silent at
    // first, then released at different times, ending mid-block) give the bits of six players of
    // one note each adding into the same output in the same order, -0 where they add only
    // zeros, in blocks longer than the stretches voices are mixed in.
    Sf2Writer w = Sf2Writer::one_tone(100, 10);
    for (std::int16_t& d : w.data) d = static_cast<std::int16_t>(-d);  // starting downward
    w.instruments[0].zones = {{every_stage({sf2_range(43, 0, 63)})},
                              {{sf2_range(43, 64, 127), {33, -8000}, {54, 1}, {53, 0}}}};
    const std::array<std::pair<std::uint8_t, float>, 6> notes = {
        {{60, 0.8f}, {72, 0.5f}, {67, 0.3f}, {55, 0.9f}, {62, 0.6f}, {70, 0.7f}}};
    constexpr std::size_t kBlock = 150, kBlocks = 40;
    const auto render = [&](std::vector<std::unique_ptr<SoundFontInstrument>>& players) {
        std::vector<float> out(2 * kBlock * kBlocks, -0.0f);  // a sum of no voices stays -0
        for (std::size_t b = 0; b < kBlocks; ++b) {
            for (std::size_t j = 0; j < notes.size(); ++j)
                if (b == 5 + 4 * j)
                    for (auto& p : players) p->note_off(notes[j].first);
            for (auto& p : players) p->render(std::span(out).subspan(2 * kBlock * b, 2 * kBlock));
        }
        return out;
    };
    std::vector<std::unique_ptr<SoundFontInstrument>> together, alone;
    together.push_back(player(w));
    for (const auto& [key, velocity] : notes) {
        together[0]->note_on(key, velocity);
        alone.push_back(player(w));
        alone.back()->note_on(key, velocity);
    }
    ASSERT_EQ(sounding(*together[0]), notes.size());
    EXPECT_TRUE(together[0]->voice(0).filtered);
    EXPECT_FALSE(together[0]->voice(1).filtered);
    const std::vector<float> mixed = render(together);
    EXPECT_EQ(sounding(*together[0]), 0u);
    const std::vector<float> added = render(alone);
    ASSERT_EQ(mixed.size(), added.size());
    EXPECT_EQ(std::memcmp(mixed.data(), added.data(), mixed.size() * sizeof(float)), 0);
    // While every voice waits out its delay (silent, its samples below zero) the output keeps
    // its -0s.
    for (std::size_t i = 2; i < 40; ++i) EXPECT_TRUE(std::signbit(mixed[i])) << i;
}

// Zones by key for every situation the renderer treats apart: every stage with LFOs and low-pass
// (looped); a one-shot of full-scale samples at 44.1 kHz that runs to the bank's last sample; a
// resonant low-pass that stops looping at note-off; a plain looped tone with a short release.
Sf2Writer four_kinds_of_zone() {
    Sf2Writer w = Sf2Writer::one_tone(100, 10);
    w.data.resize(1000);
    const auto shot = static_cast<std::uint32_t>(w.data.size());
    for (int i = 0; i < 300; ++i)
        w.data.push_back(static_cast<std::int16_t>(i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : 0));
    w.samples.push_back({"shot", shot, shot + 300, shot, shot + 300, 44100, 60, 7});
    w.instruments[0].zones = {
        {every_stage({sf2_range(43, 0, 47)})},
        {{sf2_range(43, 48, 59), {56, 150}, {38, -3000}, {54, 0}, {53, 1}}},
        {{sf2_range(43, 60, 71), {8, 5000}, {9, 200}, {38, -2000}, {54, 3}, {53, 0}}},
        {{sf2_range(43, 72, 127), {38, -4000}, {54, 1}, {53, 0}}}};
    return w;
}

// The bits of a mix of voices in every situation the renderer treats apart (see below), hashed.
std::uint64_t mix_of_voices_hash() {
    const auto p = player(four_kinds_of_zone());
    struct Event {
        std::size_t frame;
        std::uint8_t key;
        float velocity;  // 0: note-off
    };
    const Event events[] = {{0, 40, 0.9f},   {0, 50, 0.7f},  {0, 65, 0.8f},    {0, 80, 0.6f},
                            {0, 45, 0.5f},   {37, 55, 1.0f}, {37, 75, 0.4f},   {101, 62, 0.3f},
                            {101, 90, 0.8f}, {500, 80, 0},   {1200, 65, 0},    {1300, 52, 0.6f},
                            {2000, 40, 0},   {2500, 75, 0},  {2600, 33, 0.7f}, {4000, 62, 0},
                            {5000, 45, 0},   {6000, 90, 0},  {7000, 33, 0}};
    constexpr std::size_t kFrames = 12000;
    std::vector<float> out(2 * kFrames, -0.0f);
    const std::size_t blocks[] = {37, 64, 1, 100, 5, 256};
    std::size_t at = 0, e = 0;
    for (std::size_t b = 0; at < kFrames; ++b) {
        for (; e < std::size(events) && events[e].frame <= at; ++e)
            events[e].velocity > 0 ? p->note_on(events[e].key, events[e].velocity)
                                   : p->note_off(events[e].key);
        if (at >= 3000 && at < 3100) p->set_param("bend", 0.8f);
        const std::size_t n = std::min(blocks[b % std::size(blocks)], kFrames - at);
        p->render(std::span(out).subspan(2 * at, 2 * n));
        at += n;
    }
    std::uint64_t hash = 0xcbf29ce484222325;
    for (float x : out) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        hash = (hash ^ bits) * 0x100000001b3;
    }
    return hash;
}

// Under each build of the voice loop (AVX-512, AVX2, plain), where the processor has it.
class SoundFontBuilds : public VectorBuildTest {};
INSTANTIATE_TEST_SUITE_P(Builds, SoundFontBuilds, kEveryVectorBuild, vector_build_test_name);

TEST_P(SoundFontBuilds, AMixOfVoicesKeepsItsRecordedBits) {
    // Voices side by side in every situation the renderer treats apart, rendered in odd block
    // sizes into a buffer of -0s; the output's bits hashed against those recorded from rendering
    // one voice at a time.
    EXPECT_EQ(mix_of_voices_hash(), 15174281918190678559u);
}

// Up to 60 voices of every kind of zone at once, started and released at staggered frames and
// rendered in blocks of odd sizes: groups of every width, voices leaving them mid-block.
std::vector<float> crowd_of_voices() {
    std::size_t most = 0;
    const auto p = player(four_kinds_of_zone());
    constexpr std::size_t kFrames = 9000;
    std::vector<float> out(2 * kFrames, -0.0f);
    // The last two are long enough for a render on a pool thread to split its voices.
    const std::size_t blocks[] = {700, 64, 3, 1500, 129, 2300, 4000};
    std::size_t at = 0;
    for (std::size_t b = 0; at < kFrames; ++b) {
        for (std::size_t k = 0; k < 12; ++k) {
            const auto key = static_cast<std::uint8_t>(30 + (b * 12 + k) * 7 % 90);
            p->note_on(key, 0.2f + 0.05f * static_cast<float>(k % 12));
            if (k % 3 == 0) p->note_off(static_cast<std::uint8_t>(30 + (b * 5 + k) % 90));
        }
        const std::size_t n = std::min(blocks[b % std::size(blocks)], kFrames - at);
        most = std::max(most, sounding(*p));
        p->render(std::span(out).subspan(2 * at, 2 * n));
        at += n;
    }
    EXPECT_GT(most, 48u);  // more than three groups of sixteen
    return out;
}

TEST_P(SoundFontBuilds, ACrowdOfVoicesSplitOrNotGivesThePlainBuildsBits) {
    // A render split between threads (the first half of the voices rendered by a pool thread or a
    // helper that looks for offers, or here where none came; the second half kept and added
    // after it) keeps the sums in voice order.
    limit_vector_build(VectorBuild::Plain);
    const std::vector<float> plain = crowd_of_voices();
    limit_vector_build(GetParam());
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "whole");
        std::optional<PoolShareScope> sharing;
        std::atomic<bool> stop{false};
        std::thread helper([&] {
            while (split && !stop) pool_share_help();
        });
        if (split) sharing.emplace();
        const std::vector<float> out = crowd_of_voices();
        stop = true;
        helper.join();
        ASSERT_EQ(out.size(), plain.size());
        EXPECT_EQ(std::memcmp(out.data(), plain.data(), out.size() * sizeof(float)), 0);
    }
}

TEST(SoundFont, RenderAllocatesNothing) {
    const auto p = player(Sf2Writer::one_tone());
    for (std::uint8_t k = 0; k < 70; ++k) p->note_on(k, 0.5f);
    std::vector<float> out(128);
    testing_alloc::count() = 0;
    testing_alloc::counting() = true;
    for (int i = 0; i < 8; ++i) p->render(out);
    testing_alloc::counting() = false;
    EXPECT_EQ(testing_alloc::count(), 0);
}

}  // namespace
}  // namespace zunt::daw::dsp
