#include "sf2_bank.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/sf2_writer.hpp"

namespace zunt::daw::dsp {
namespace {

using testing::sf2_range;
using testing::Sf2Writer;

Result<std::shared_ptr<const Sf2Bank>> parse(const std::string& bytes) {
    return sf2_parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

class Sf2Load : public TempDirTest {};

TEST_F(Sf2Load, BrokenFilesFailWithTheirReason) {
    const std::string good = Sf2Writer::one_tone().bytes();
    std::string not_riff = good;
    not_riff[0] = 'X';
    std::string not_sfbk = good;
    not_sfbk[8] = 'x';
    Sf2Writer no_samples = Sf2Writer::one_tone();
    no_samples.with_samples = false;
    Sf2Writer no_pgen = Sf2Writer::one_tone();
    no_pgen.omit = {"igen", "pgen"};
    Sf2Writer no_igen = Sf2Writer::one_tone();
    no_igen.omit = {"igen", "shdr"};
    Sf2Writer no_phdr = Sf2Writer::one_tone();
    no_phdr.omit = {"shdr", "phdr"};
    struct Case {
        std::string bytes;
        std::string error;
    };
    // A sample chunk that claims 2 GiB in a small file, with no preset data after it.
    const std::string huge_samples =
        std::string("RIFF\xff\xff\xff\xffsfbkLIST\xff\xff\xff\x7fsdta") + "smpl\xff\xff\xff\x7f" +
        std::string(64, '\0');
    std::string empty_chunks = good.substr(0, 12);
    for (int i = 0; i < 70'000; ++i) empty_chunks += std::string("JUNK\0\0\0\0", 8);
    const Case cases[] = {
        {"", "not a SoundFont 2 file"},         {good.substr(0, 11), "not a SoundFont 2 file"},
        {not_riff, "not a SoundFont 2 file"},   {not_sfbk, "not a SoundFont 2 file"},
        {good.substr(0, 12), "no sample data"}, {no_samples.bytes(), "no sample data"},
        {no_pgen.bytes(), "missing pgen"},      {no_igen.bytes(), "missing igen"},
        {no_phdr.bytes(), "missing phdr"},      {huge_samples, "missing phdr"},
        {empty_chunks, "too many chunks"},
    };
    // The same from memory and from a file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const auto bank = parse(c.bytes);
        ASSERT_FALSE(bank);
        EXPECT_EQ(bank.error(), c.error);
        const std::string file = path(fmt::format("case-{}.sf2", &c - cases));
        testing::write_bytes(file, c.bytes);
        const auto loaded = sf2_load(file);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), c.error);
    }
}

// A bank read from a file, piece by piece, is the bank its bytes give.
TEST_F(Sf2Load, FileBanksEqualTheirBytes) {
    const std::string good = Sf2Writer::one_tone().bytes();
    testing::write_bytes(path("good.sf2"), good);
    const auto from_file = sf2_load(path("good.sf2"));
    const auto from_bytes = parse(good);
    ASSERT_TRUE(from_file) << from_file.error();
    ASSERT_TRUE(from_bytes);
    EXPECT_EQ((*from_file)->name, (*from_bytes)->name);
    EXPECT_EQ((*from_file)->presets.size(), (*from_bytes)->presets.size());
    EXPECT_TRUE(std::ranges::equal((*from_file)->data, (*from_bytes)->data));
    EXPECT_FALSE((*from_file)->data.empty());
}

TEST_F(Sf2Load, UnreadablePathsNameThePathAndTheReason) {
    const std::string missing = path("none.sf2");
    const std::string huge = path("huge.sf2");
    // A top-level chunk claiming 4 GiB in a file of a few bytes.
    testing::write_bytes(huge, std::string("RIFF\0\0\0\0sfbkLIST\xff\xff\xff\xff", 20));
    const std::string fifo = path("pipe.sf2");  // no writer: an ordinary open would wait forever
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {missing, missing + ": No such file or directory (os error 2)"},
        {dir_.string(), dir_.string() + ": Is a directory (os error 21)"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {fifo, fifo + ": not a regular file"},
        {huge, "no sample data"},
    };
    for (const Case& c : cases) {
        const auto bank = sf2_load(c.path);
        ASSERT_FALSE(bank) << c.path;
        EXPECT_EQ(bank.error(), c.error);
    }
}

TEST_F(Sf2Load, OnePathTextIsReadOnce) {
    const std::string file = path("bank.sf2");
    ASSERT_FALSE(sf2_load(file));  // a failure is not cached
    testing::write_bytes(file, Sf2Writer::one_tone().bytes());
    const auto first = sf2_load(file);
    ASSERT_TRUE(first) << first.error();
    testing::write_bytes(file, "garbage");
    const auto again = sf2_load(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), first->get());
    // Another text for the same file is another key, and reads the file as it is now.
    const auto other = sf2_load(path("./bank.sf2"));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "not a SoundFont 2 file");
}

TEST(Sf2Parse, OddChunksArePaddedAndACutLastChunkIsKept) {
    Sf2Writer w = Sf2Writer::one_tone();
    w.name = "  Odd\xff";  // five bytes and a zero: odd, so a pad byte follows
    std::string bytes = w.bytes();
    // An odd-sized unknown chunk before the lists, then the RIFF size and the last list's size
    // both far past the end.
    bytes.insert(12, Sf2Writer::chunk("junk", "abc"));
    bytes.replace(4, 4, "\xff\xff\xff\x7f");
    const std::size_t last_list = bytes.rfind("LIST");
    bytes.replace(last_list + 4, 4, "\xff\xff\xff\xff");
    const auto bank = parse(bytes);
    ASSERT_TRUE(bank) << bank.error();
    EXPECT_EQ((*bank)->name, "Odd\xEF\xBF\xBD");
    ASSERT_EQ((*bank)->presets.size(), 1u);
    EXPECT_EQ((*bank)->presets[0].name, "Tone");
    EXPECT_EQ((*bank)->samples.size(), 1u);
    EXPECT_EQ((*bank)->data.size(), 48046u);
    EXPECT_EQ((*bank)->data[25], 16000);
}

// Builds a bank from one instrument zone and one preset zone (plus optional global zones) and
// returns its only zone, or null when the preset was dropped.
struct Merge {
    std::vector<testing::Sf2Gen> inst_global, inst_zone, preset_global, preset_zone;
};

std::optional<Sf2Zone> merged(const Merge& m) {
    Sf2Writer w = Sf2Writer::one_tone();
    auto& izones = w.instruments[0].zones;
    izones.clear();
    if (!m.inst_global.empty()) izones.push_back({m.inst_global});
    izones.push_back({m.inst_zone});
    izones.back().gens.push_back({53, 0});
    auto& pzones = w.presets[0].zones;
    pzones.clear();
    if (!m.preset_global.empty()) pzones.push_back({m.preset_global});
    pzones.push_back({m.preset_zone});
    pzones.back().gens.push_back({41, 0});
    const auto bank = parse(w.bytes());
    EXPECT_TRUE(bank);
    if (!bank || (*bank)->presets.empty()) return std::nullopt;
    EXPECT_EQ((*bank)->presets[0].zones.size(), 1u);
    return (*bank)->presets[0].zones[0];
}

TEST(Sf2Parse, ZoneLevelsMerge) {
    // Instrument: fine tune 3 globally, 7 locally (replaces); preset: 5 globally, 10 locally (the
    // local one replaces the global one too), then added to the instrument's.
    auto z = merged({{{52, 3}}, {{52, 7}}, {{52, 5}}, {{52, 10}}});
    ASSERT_TRUE(z);
    EXPECT_EQ(z->tune, 17.0f);
    // Key ranges intersect: 60..72 under 0..64 plays 60..64.
    z = merged({{}, {sf2_range(43, 60, 72)}, {}, {sf2_range(43, 0, 64), sf2_range(44, 10, 200)}});
    ASSERT_TRUE(z);
    EXPECT_EQ(z->key_low, 60);
    EXPECT_EQ(z->key_high, 64);
    EXPECT_EQ(z->vel_low, 10);
    EXPECT_EQ(z->vel_high, 127);
    // Disjoint ranges drop the combination, and the preset with it.
    EXPECT_FALSE(merged({{}, {sf2_range(43, 60, 72)}, {}, {sf2_range(43, 0, 59)}}));
    // The preset level adds attenuation but cannot set the root key or the sample mode.
    z = merged({{}, {{48, 30}, {58, 50}}, {}, {{48, 20}, {58, 70}, {54, 1}}});
    ASSERT_TRUE(z);
    EXPECT_EQ(z->attenuation, 5.0f);
    EXPECT_EQ(z->root_key, 50);
    EXPECT_EQ(z->sample_modes, 0);
}

TEST(Sf2Parse, PresetsWithoutPlayableZonesAreDropped) {
    Sf2Writer w = Sf2Writer::one_tone();
    w.samples.push_back({"zero rate", 0, 100, 0, 0, 0, 200, -5});
    w.presets.push_back({"only global", 1, 0, {{{{52, 4}}}}});
    w.presets.push_back({"no instrument", 2, 0, {{{{41, 9}}}}});
    w.instruments.push_back({"bad sample", {{{{53, 7}}}}});
    w.presets.push_back({"bad sample", 3, 0, {{{{41, 1}}}}});
    const auto bank = parse(w.bytes());
    ASSERT_TRUE(bank) << bank.error();
    ASSERT_EQ((*bank)->presets.size(), 1u);
    EXPECT_EQ((*bank)->presets[0].name, "Tone");
    ASSERT_EQ((*bank)->samples.size(), 2u);
    EXPECT_EQ((*bank)->samples[1].sample_rate, 1u);
    EXPECT_EQ((*bank)->samples[1].sample_key, 200);
    EXPECT_EQ((*bank)->samples[1].pitch_correction, -5);
}

TEST(Sf2Parse, PresetsSortByBankAndProgramKeepingFileOrder) {
    Sf2Writer w = Sf2Writer::one_tone();
    w.presets = {{"b1", 0, 1, {{{{41, 0}}}}},
                 {"a1", 5, 0, {{{{41, 0}}}}},
                 {"a2", 5, 0, {{{{41, 0}}}}},
                 {"zero", 0, 0, {{{{41, 0}}}}}};
    const auto bank = parse(w.bytes());
    ASSERT_TRUE(bank);
    std::vector<std::string> names;
    for (const auto& p : (*bank)->presets) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"zero", "a1", "a2", "b1"}));
}

TEST(Sf2Parse, TooManyZonesFail) {
    Sf2Writer w = Sf2Writer::one_tone();
    w.instruments[0].zones.assign(520, {{{53, 0}}});
    w.presets[0].zones.assign(520, {{{41, 0}}});
    const auto bank = parse(w.bytes());
    ASSERT_FALSE(bank);
    EXPECT_EQ(bank.error(), "too many zones");
}

// Generator values and the zone fields they become.
TEST(Sf2Parse, GeneratorsBecomePhysicalUnits) {
    struct Case {
        std::uint16_t op;
        std::int16_t value;
        float Sf2Zone::*field;
        float expected;
    };
    const Case cases[] = {
        {17, 250, &Sf2Zone::pan, 0.5f},
        {17, -900, &Sf2Zone::pan, -1.0f},
        {48, -20, &Sf2Zone::attenuation, 0.0f},
        {48, 35, &Sf2Zone::attenuation, 3.5f},
        {51, -2, &Sf2Zone::tune, -200.0f},
        {34, -12000, &Sf2Zone::attack, 0.0f},
        {34, -11999, &Sf2Zone::attack, std::exp2(-11999.0f / 1200.0f)},
        {33, 1200, &Sf2Zone::delay, 2.0f},
        {35, 0, &Sf2Zone::hold, 1.0f},
        {36, -12000, &Sf2Zone::decay, std::exp2(-10.0f)},
        {36, 12000, &Sf2Zone::decay, 100.0f},
        {37, 1440, &Sf2Zone::sustain, 100.0f},
        {37, -10, &Sf2Zone::sustain, 0.0f},
        {38, 8000, &Sf2Zone::release, 100.0f},
        {38, -1200, &Sf2Zone::release, 0.5f},
        {9, 1000, &Sf2Zone::filter_q, 96.0f},
        {22, 1200, &Sf2Zone::mod_lfo_freq, 16.352f},
        {24, 0, &Sf2Zone::vib_lfo_freq, 8.176f},
        {13, -60, &Sf2Zone::mod_lfo_to_volume, -6.0f},
        {56, 50, &Sf2Zone::scale_tuning, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("op {} = {}", c.op, c.value));
        Sf2Generators g = sf2_default_generators();
        g.value[c.op] = c.value;
        EXPECT_FLOAT_EQ(sf2_zone_voice_params(g, 0).*c.field, c.expected);
    }
    Sf2Generators g = sf2_default_generators();
    g.value[0] = 5;
    g.value[4] = 2;
    g.value[50] = -1;
    g.value[57] = -3;
    const Sf2Zone z = sf2_zone_voice_params(g, 0);
    EXPECT_EQ(z.start_offset, 65541);
    EXPECT_EQ(z.loop_end_offset, -32768);
    EXPECT_EQ(z.exclusive_class, 0);
    EXPECT_EQ(z.root_key, -1);
    EXPECT_EQ(z.delay, 0.0f);
    EXPECT_EQ(z.filter_cutoff, 13500.0f);
}

}  // namespace
}  // namespace zunt::daw::dsp
