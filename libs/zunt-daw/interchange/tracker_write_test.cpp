// The tracker writers: golden bytes of each format's edge cases, the pattern limits of long songs,
// and round trips through our own readers. Every module is built here.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tracker_export.hpp"
#include "tracker_import.hpp"
#include "tracker_module.hpp"
#include "tracker_openmpt.hpp"
#include "tracker_write.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t le16(const Bytes& b, std::size_t at) {
    // The checked at() throws when a file is shorter than expected, so a bad offset fails the test
    // instead of reading past the end.
    return b.at(at) | b.at(at + 1) << 8;
}
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}
std::uint32_t be16(const Bytes& b, std::size_t at) {
    return b.at(at) << 8 | b.at(at + 1);
}
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
    // Iterators are not checked as at() is, so the caller must know that at + n lies within the
    // bytes.
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

ExportCell cell(std::uint16_t note, std::uint16_t instrument = 0,
                std::uint16_t volume = kExportNoVolume, std::uint8_t kind = 0,
                std::uint8_t param = 0) {
    // The struct's order differs from the parameters': effect first, then note, instrument and
    // volume. Instruments count from 1 here, and 0 means the cell names none.
    return {kind, param, note, instrument, volume};
}
ExportCell volume_only(std::uint16_t volume) {
    return cell(kExportNoNote, 0, volume);
}
ExportCell effect_only(std::uint8_t kind, std::uint8_t param,
                       std::uint16_t volume = kExportNoVolume) {
    return cell(kExportNoNote, 0, volume, kind, param);
}

TrackerExportModule module_of(std::size_t rows, std::uint64_t channels) {
    TrackerExportModule m;
    m.name = "test";
    m.channels = channels;
    // Each row gets exactly as many default cells as there are channels. Tests that need shorter
    // or wider rows, to see how a writer copes, replace the rows afterwards.
    m.rows.assign(rows, std::vector<ExportCell>(channels));
    m.channel_pans.assign(channels, 0.0f);
    return m;
}

ExportSample sample_of(std::size_t frames, double rate = 44100.0, std::uint8_t root = 60) {
    ExportSample s;
    s.name = "s";
    s.rate = rate;
    s.root_key = root;
    // A multiplicative hash gives repeatable, noise-like frames: bits 16 to 31 of i x 2654435761.
    // Frame 0 is 0 and frame 1 is 0x9E37, or -25033, so lost, shifted or byte-swapped frames do
    // not go unnoticed as they could in a smooth wave.
    for (std::size_t i = 0; i < frames; ++i)
        s.data.push_back(static_cast<std::int16_t>((i * 2654435761u) >> 16));
    return s;
}

// An instrument that plays sample `s` on every key.
ExportInstrument playing(std::uint64_t s) {
    ExportInstrument inst;
    inst.name = "i";
    // Sample numbers in the map count from 0, while the instrument number of a cell counts from 1:
    // playing(0) as the first instrument is reached by cell(60, 1).
    inst.note_map.assign(120, s);
    return inst;
}

TEST(TrackerWrite, FixedAsciiFields) {
    struct Case {
        std::string text;
        std::size_t width;
        Bytes want;
    };
    // 25 letters are cut to 20 with no terminator, and short text is filled up with zeros. A
    // multi-byte character becomes one underscore, not one for each byte: the two bytes of the
    // accented letter give one and the three bytes of the euro sign give one, while control bytes
    // and a stray 0xFF give one apiece.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxy", 20,
         Bytes(std::begin("abcdefghijklmnopqrst"), std::begin("abcdefghijklmnopqrst") + 20)},
        {"ab\xC3\xA9"
         "de",
         20,
         {'a', 'b', '_', 'd', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"", 3, {0, 0, 0}},
        {"a\x01\x7F\xFF\xE2\x82\xAC"
         "b",
         6,
         {'a', '_', '_', '_', '_', 'b'}},
    };
    for (const Case& c : cases) {
        Bytes out;
        write_fixed_ascii(out, c.text, c.width);
        EXPECT_EQ(out, c.want) << c.text;
    }
}

TEST(TrackerWrite, RowsCutIntoViews) {
    const auto m = module_of(130, 2);
    const auto p = rows_to_patterns(m.rows);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2].size(), 2u);
    // The patterns are views into the module's own rows, not copies, so the module must outlive
    // them. 130 rows make views of 64, 64 and 2.
    EXPECT_EQ(p[1].data(), m.rows.data() + 64);
    EXPECT_TRUE(rows_to_patterns({}).empty());
}

// ---- XM ----

TEST(TrackerWriteXm, NoRowsPutsTheFirstInstrumentAt336) {
    // The XM header's size field counts from offset 60, and 60 + 276 = 336 is where the patterns
    // would begin. Without rows there are none, so the instrument moves up to that place, and the
    // 256 order bytes before it stay zero.
    auto m = module_of(0, 4);
    m.instruments.push_back(ExportInstrument{});
    const Bytes b = write_xm(m);
    EXPECT_EQ(slice(b, 0, 17),
              Bytes(std::begin("Extended Module: "), std::begin("Extended Module: ") + 17));
    EXPECT_EQ(b[37], 0x1A);
    EXPECT_EQ(slice(b, 38, 20), Bytes({'Z', 'i', 'd', 'i', 'D', 'u', 'r', 'o', 'd', 'e',
                                       'd', 'X', 0,   0,   0,   0,   0,   0,   0,   0}));
    EXPECT_EQ(le16(b, 58), 0x0104u);
    EXPECT_EQ(le32(b, 60), 276u);
    EXPECT_EQ(le16(b, 64), 0u);
    EXPECT_EQ(le16(b, 70), 0u);
    EXPECT_EQ(le16(b, 72), 1u);
    EXPECT_EQ(slice(b, 80, 256), Bytes(256, 0));
    // An instrument that names no sample: 29 bytes, ending after its sample count of 0.
    ASSERT_EQ(b.size(), 336u + 29);
    EXPECT_EQ(le32(b, 336), 29u);
    EXPECT_EQ(le16(b, 336 + 27), 0u);
}

TEST(TrackerWriteXm, SixtyFiveRowsMakeTwoPatterns) {
    auto m = module_of(65, 3);
    m.speed = 5;
    m.tempo = 140;
    // The first pattern's header takes 9 bytes from 336, so its cells start at 345: 64 rows of 4
    // channels at one byte each are 256, and the second header follows at 601. That pattern has
    // one row, hence 4 bytes of cells and a size of 601 + 9 + 4.
    const Bytes b = write_xm(m);
    EXPECT_EQ(le16(b, 64), 2u);
    EXPECT_EQ(le16(b, 68), 4u);  // 3 channels written as 4
    EXPECT_EQ(le16(b, 70), 2u);
    EXPECT_EQ(le16(b, 74), 1u);
    EXPECT_EQ(le16(b, 76), 5u);
    EXPECT_EQ(le16(b, 78), 140u);
    EXPECT_EQ(slice(b, 80, 3), Bytes({0, 1, 0}));
    EXPECT_EQ(le32(b, 336), 9u);
    EXPECT_EQ(le16(b, 341), 64u);
    EXPECT_EQ(le16(b, 343), 256u);
    // 0x80 is a packed cell without any field. An empty cell still takes this byte, because XM
    // cells carry no channel number and are found by counting.
    EXPECT_EQ(slice(b, 345, 256), Bytes(256, 0x80));
    EXPECT_EQ(le16(b, 601 + 5), 1u);
    EXPECT_EQ(le16(b, 601 + 7), 4u);
    EXPECT_EQ(b.size(), 601u + 9 + 4);
}

TEST(TrackerWriteXm, CellsPackedWithEveryField) {
    auto m = module_of(2, 3);
    // Three channels are written as four. Key 0 is held at the lowest XM note, 1, and key 120 at
    // the highest, 96, while key 60 is 49. Both the note-off and the note cut become 97, the
    // key-off.
    m.rows[0] = {cell(200), cell(201), cell(0, 1), cell(120), cell(60)};  // the fifth is dropped
    // Limits in the other columns: instrument 200 is held at 128, volumes 64 and 70 are both 0x50,
    // and speed 48 is held at 31, because the same XM effect takes values from 32 up as tempos.
    // The missing fourth cell is written as 0x80.
    m.rows[1] = {cell(60, 200, 64, 2, 48), effect_only(1, 140, 0), volume_only(70)};
    const Bytes b = write_xm(m);
    const Bytes want = {0x81, 97,   0x81, 97, 0x83, 1,    1,    0x81, 96,   0x9F, 49,
                        128,  0x50, 0x0F, 31, 0x9C, 0x10, 0x0F, 140,  0x84, 0x50, 0x80};
    EXPECT_EQ(le16(b, 343), want.size());
    EXPECT_EQ(slice(b, 345, want.size()), want);
}

TEST(TrackerWriteXm, InstrumentsKeepSixteenSamplesWithTheirTuning) {
    auto m = module_of(0, 2);
    m.tempo = 120;
    // At 8363 Hz with root 60 a sample needs no transposing, which makes it the zero of the tuning
    // checks. Twenty samples are four more than an XM instrument holds.
    for (int i = 0; i < 20; ++i) m.samples.push_back(sample_of(3, 8363.0, 60));
    m.samples[1] = sample_of(3, 44100.0, 60);
    m.samples[2] = sample_of(3, 44100.0, 48);
    m.samples[1].loop = ExportLoop{1, 3};
    ExportInstrument inst;
    inst.name =
        "ab\xC3\xA9"
        "de";
    inst.pan = -1.0f;
    inst.release = 0.5f;
    // The XM's 96 notes stand for keys 12 to 107, so the map starts at key 12 to make note j ask
    // for sample j % 20. Notes that ask for samples 16 to 19, which are not kept, fall back to 0.
    for (std::size_t k = 12; k < 120; ++k) inst.note_map[k] = (k - 12) % 20;
    m.instruments.push_back(inst);
    const Bytes b = write_xm(m);
    const std::size_t at = 336;
    EXPECT_EQ(le32(b, at), 263u);
    EXPECT_EQ(slice(b, at + 4, 6), Bytes({'a', 'b', '_', 'd', 'e', 0}));
    EXPECT_EQ(le16(b, at + 27), 16u);
    EXPECT_EQ(le32(b, at + 29), 40u);
    for (std::size_t j = 0; j < 96; ++j) EXPECT_EQ(b[at + 33 + j], j % 20 < 16 ? j % 20 : 0) << j;
    // A flat envelope of two points, tick 0 and tick 1, both at level 64. The bytes at 225 give
    // its two points and the sustain on point 1, and the 3 at 233 switches envelope and sustain
    // on.
    EXPECT_EQ(slice(b, at + 129, 8), Bytes({0, 0, 64, 0, 1, 0, 64, 0}));
    EXPECT_EQ(slice(b, at + 225, 10), Bytes({2, 0, 1, 0, 0, 0, 0, 0, 3, 0}));
    // Half a second at tempo 120 is 24 ticks of 2.5 / 120 s, and 32768 / 24 = 1365.3.
    EXPECT_EQ(le16(b, at + 239), 1365u);
    struct Tuning {
        std::size_t sample;
        int relative, finetune;
    };
    // 12 x log2(44100 / 8363) = 28.78 semitones: the nearest whole number is 29, and the remaining
    // -0.216 of a semitone in 128ths is -28. A root an octave lower adds 12 and leaves the
    // finetune alone.
    for (const Tuning t : {Tuning{0, 0, 0}, Tuning{1, 29, -28}, Tuning{2, 41, -28}}) {
        // The instrument header takes 263 bytes and each sample header 40; the frames come after
        // all the headers.
        const std::size_t h = at + 263 + 40 * t.sample;
        EXPECT_EQ(static_cast<std::int8_t>(b[h + 16]), t.relative) << t.sample;
        EXPECT_EQ(static_cast<std::int8_t>(b[h + 13]), t.finetune) << t.sample;
        EXPECT_EQ(b[h + 15], 1);  // the instrument's pan
        EXPECT_EQ(le32(b, h), 6u);
    }
    const std::size_t looped = at + 263 + 40;
    // XM counts in bytes and stores the loop's length rather than its end: frames 1 to 3 of 16
    // bits become start 2 and length 4. In the type byte 0x10 stands for 16 bits and 0x01 for a
    // forward loop.
    EXPECT_EQ(le32(b, looped + 4), 2u);
    EXPECT_EQ(le32(b, looped + 8), 4u);
    EXPECT_EQ(b[looped + 14], 0x11);
    EXPECT_EQ(b[at + 263 + 14], 0x10);
    // Sixteen samples of three frames each as 16-bit deltas.
    const std::size_t data = at + 263 + 16 * 40;
    ASSERT_EQ(b.size(), data + 16 * 6);
    const auto& f = m.samples[0].data;
    // The first delta is taken from 0 and is thus the frame itself. Later differences can leave
    // the 16-bit range, so they are compared modulo 65536.
    EXPECT_EQ(static_cast<std::int16_t>(le16(b, data)), f[0]);
    EXPECT_EQ(static_cast<std::uint16_t>(le16(b, data + 2)),
              static_cast<std::uint16_t>(f[1] - f[0]));
}

// ---- IT and MPTM ----

// Where the IT writer put pattern `p` (the tables follow the orders).
std::size_t it_pattern(const Bytes& b, std::size_t p) {
    const std::size_t orders = le16(b, 32), inst = le16(b, 34), samples = le16(b, 36);
    // The offset table starts behind the 192-byte header and the order bytes. Its 4-byte entries
    // run through instruments, then samples, then patterns, so both other counts must be skipped.
    return le32(b, 192 + orders + 4 * (inst + samples + p));
}
std::size_t it_sample(const Bytes& b, std::size_t s) {
    return le32(b, 192 + le16(b, 32) + 4 * (le16(b, 34) + s));
}

TEST(TrackerWriteXm, FramesCarryTheLevelBelowTheLoudestAnXmPlays) {
    auto m = module_of(1, 2);
    m.samples.push_back(sample_of(300));
    m.instruments.push_back(playing(0));
    struct Case {
        double level;
        double scale;
    };
    // The frames are scaled by level over the loudest level, held at 1: half the loudest gives
    // 0.5, and 0.015 giving 0.08 puts the loudest at 0.1875. A level that is not a number leaves
    // the frames at full scale, while 0 silences them.
    const Case cases[] = {
        {1.0, 1.0}, {kXmFullScaleLevel, 1.0}, {kXmFullScaleLevel / 2, 0.5}, {0.015, 0.08},
        {0.0, 0.0}, {std::nan(""), 1.0}};
    for (const Case& c : cases) {
        m.level = c.level;
        // Reading the file back undoes the delta coding, so the frames can be compared directly.
        // Rounding to whole frames may cost half a step, hence the bound of 0.5.
        const auto read = parse_tracker_module(write_xm(m));
        ASSERT_TRUE(read.has_value()) << read.error();
        const SampleFrames& got = read->instruments.at(0).samples.at(0).data;
        ASSERT_EQ(got.size(), 300u);
        for (std::size_t i = 0; i < 300; ++i)
            ASSERT_LE(std::fabs(got[i] - m.samples[0].data[i] * c.scale), 0.5 + 1e-9)
                << c.level << " " << i;
    }
}

TEST(TrackerWriteIt, MptmDiffersOnlyInTheCreatedWithVersion) {
    auto m = module_of(70, 4);
    m.rows[3][1] = cell(60, 1, 30);
    m.samples.push_back(sample_of(100));
    m.instruments.push_back(playing(0));
    const Bytes it = write_it(m, false), mptm = write_it(m, true);
    ASSERT_EQ(it.size(), mptm.size());
    for (std::size_t i = 0; i < it.size(); ++i)
        if (i != 40 && i != 41) {
            ASSERT_EQ(it[i], mptm[i]) << i;
        }
    EXPECT_EQ(le16(it, 40), 0x0214u);
    EXPECT_EQ(le16(mptm, 40), 0x5130u);
    EXPECT_EQ(le16(it, 42), 0x0214u);
    // 0x000D is stereo (1), instruments (4) and linear slides (8).
    EXPECT_EQ(le16(it, 44), 0x000Du);
}

TEST(TrackerWriteIt, OrdersOfNoRowsAndOfSixtyFiveRows) {
    const Bytes none = write_it(module_of(0, 4), false);
    // With no rows the order list still needs its end mark, 255, and that single byte behind the
    // 192-byte header is the whole file.
    EXPECT_EQ(le16(none, 32), 1u);
    EXPECT_EQ(le16(none, 38), 0u);
    EXPECT_EQ(none[192], 255);
    EXPECT_EQ(none.size(), 193u);
    const Bytes two = write_it(module_of(65, 2), false);
    EXPECT_EQ(le16(two, 32), 3u);
    EXPECT_EQ(slice(two, 192, 3), Bytes({0, 1, 255}));
    // An IT pattern states its own number of rows, so the short last pattern is stored with one
    // row and needs no closing break as in S3M and MOD.
    EXPECT_EQ(le16(two, it_pattern(two, 0) + 2), 64u);
    EXPECT_EQ(le16(two, it_pattern(two, 1) + 2), 1u);
    EXPECT_EQ(le16(two, it_pattern(two, 1)), 1u);  // one empty row: its end byte
}

TEST(TrackerWriteIt, CellsAndChannels) {
    auto m = module_of(1, 4);
    // A note-off is 255 here and a note cut 254, so IT keeps them apart. Key 127 is held at 119,
    // instrument 300 at 255 and volume 80 at 64. A volume of 0 must still be written: it is a real
    // volume, not a missing one.
    m.rows[0] = {cell(200, 1), cell(201), cell(127, 300, 80, 2, 9), volume_only(0)};
    m.channel_pans = {-1.0f, 1.0f, 0.0f, 0.5f};
    m.rows_per_beat = 4;
    const Bytes b = write_it(m, false);
    const std::size_t at = it_pattern(b, 0);
    // Each cell is a channel byte with 0x80 set, a mask, then the fields the mask names: 3 is note
    // and instrument, 15 all four, 4 the volume alone. The last 0 ends the row. The cells follow
    // an 8-byte pattern header.
    const Bytes want = {0x81, 3, 255, 1, 0x82, 1, 254, 0x83, 15, 119, 255, 64, 1, 9, 0x84, 4, 0, 0};
    EXPECT_EQ(le16(b, at), want.size());
    EXPECT_EQ(slice(b, at + 8, want.size()), want);
    // Four rows make a beat, and the 16 rows of a measure are four such beats.
    EXPECT_EQ(b[30], 4);
    EXPECT_EQ(b[31], 16);
    // A pan p becomes 32 + 32 x p, so 0.5 gives 48. The 60 channels past the module's hold 160, a
    // centred 32 with the 128 that switches a channel off.
    EXPECT_EQ(slice(b, 64, 4), Bytes({0, 64, 32, 48}));
    EXPECT_EQ(slice(b, 68, 60), Bytes(60, 160));
    EXPECT_EQ(slice(b, 128, 64), Bytes(64, 64));
}

TEST(TrackerWriteIt, GlobalAndMixVolumesCarryTheLevelWhateverTheChannels) {
    // A full-scale frame plays at global x mix / 128^2 of half of full scale: the level, up to
    // half of full scale. Products: the nearest a pair of volumes up to 128 makes.
    struct Case {
        double level;
        std::uint32_t product;
    };
    // The share of the loudest level is taken of 128 x 128 = 16384. Level 0.35 asks for 0.7 of it,
    // 11468.8, and 94 x 122 = 11468 is the nearest product; 0.01 asks for 327.68 and gets 328. The
    // smallest level still plays at 1 x 1, and a negative or undefined level counts as the
    // loudest.
    const Case cases[] = {{1.0, 16384}, {0.5, 16384}, {0.25, 8192},          {0.35, 11468},
                          {0.01, 328},  {1e-9, 1},    {std::nan(""), 16384}, {-1.0, 16384}};
    // The same products are expected for 1, 4 and 64 channels: the volumes must not be divided by
    // the number of channels.
    for (const std::uint64_t channels : {1u, 4u, 64u})
        for (const Case& c : cases) {
            auto m = module_of(0, channels);
            m.level = c.level;
            const Bytes b = write_it(m, false);
            EXPECT_GE(b[48], 1);
            EXPECT_LE(b[48], 128);
            EXPECT_GE(b[49], 1);
            EXPECT_LE(b[49], 128);
            // The product is compared, not the two volumes, since several pairs may make the same
            // one.
            EXPECT_EQ(std::uint32_t{b[48]} * b[49], c.product) << c.level << " " << channels;
        }
}

TEST(TrackerWriteIt, InstrumentsAndSampleHeaders) {
    auto m = module_of(0, 2);
    m.tempo = 120;
    m.samples = {sample_of(40, 44100.0, 60), sample_of(40, 44100.0, 48),
                 sample_of(40, 22050.0, 72)};
    m.samples[0].loop = ExportLoop{10, 20};
    m.samples[0].sustain = true;
    m.samples[1].loop = ExportLoop{5, 40};
    ExportInstrument inst = playing(1);
    inst.release = 0.5f;
    inst.pan = 1.0f;
    // Key 0 goes to the third sample and the other keys to the second. The instrument thus uses
    // two samples, as byte 30 must say, and leaves the first one out.
    inst.note_map[0] = 2;
    m.instruments = {inst, ExportInstrument{}};
    const Bytes b = write_it(m, false);
    // With no rows there is one order byte, so the table starts at 193 and the second instrument's
    // offset at 197.
    const std::size_t i0 = le32(b, 192 + 1), i1 = le32(b, 192 + 5);
    EXPECT_EQ(slice(b, i0, 4), Bytes({'I', 'M', 'P', 'I'}));
    EXPECT_EQ(b[i0 + 17], 0);  // a new note cuts the last one
    // 0.5 s at tempo 120 is 24 ticks, and 1024 / 24 = 42.7 rounds to 43.
    EXPECT_EQ(le16(b, i0 + 20), 43u);
    EXPECT_EQ(b[i0 + 25], 64);
    EXPECT_EQ(b[i0 + 30], 2);
    // The map holds pairs of note and sample number counted from 1: key 0 with sample 3, key 1
    // with sample 2. The instrument without samples keeps its notes and has 0 for each sample.
    EXPECT_EQ(slice(b, i0 + 64, 4), Bytes({0, 3, 1, 2}));
    EXPECT_EQ(b[i1 + 30], 0);
    for (std::size_t k = 0; k < 120; ++k) {
        EXPECT_EQ(b[i1 + 64 + 2 * k], k);
        EXPECT_EQ(b[i1 + 65 + 2 * k], 0);
    }
    // The speed is that of key 60: a root of 48 doubles 44,100 to 88,200, and a root of 72 halves
    // 22,050 to 11,025. Unlike S3M, the IT field is 32 bits wide and takes the doubled speed as it
    // is.
    const std::uint32_t c5[3] = {44100, 88200, 11025};
    for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(le32(b, it_sample(b, s) + 60), c5[s]) << s;
    const std::size_t held = it_sample(b, 0), plain = it_sample(b, 1), bare = it_sample(b, 2);
    // 0x03 says that there is a sample and that it has 16 bits; 0x20 adds a sustain loop and 0x10
    // a plain one. The two kinds have separate fields, at 64 and 52, and the unused pair must stay
    // 0. Positions are in frames here, not in bytes as in XM.
    EXPECT_EQ(b[held + 18], 0x23);
    EXPECT_EQ(le32(b, held + 52), 0u);
    EXPECT_EQ(le32(b, held + 56), 0u);
    EXPECT_EQ(le32(b, held + 64), 10u);
    EXPECT_EQ(le32(b, held + 68), 20u);
    EXPECT_EQ(b[plain + 18], 0x13);
    EXPECT_EQ(le32(b, plain + 52), 5u);
    EXPECT_EQ(le32(b, plain + 56), 40u);
    EXPECT_EQ(le32(b, plain + 64), 0u);
    EXPECT_EQ(b[bare + 18], 0x03);
    EXPECT_EQ(le32(b, bare + 48), 40u);
    const std::size_t data = le32(b, bare + 72);
    ASSERT_EQ(b.size(), data + 80);
    // The second frame is compared because it would differ if the data were stored as deltas.
    EXPECT_EQ(static_cast<std::int16_t>(le16(b, data + 2)), m.samples[2].data[1]);
}

// The fadeout of both formats from the release and the tempo: a tick is 2.5 / T seconds, an XM
// note is silent 32768 / F ticks after its key-off and an IT note 1024 / F ticks after.
TEST(TrackerWrite, FadeoutSilencesANoteOverItsRelease) {
    struct Case {
        float release;
        std::uint8_t tempo;
        std::uint32_t xm, it;
    };
    const Case cases[] = {
        {0.5f, 120, 1365, 43},     // 24 ticks
        {0.25f, 90, 3641, 114},    // 9 ticks
        {4.0f, 32, 640, 20},       // 51.2 ticks: the longest release at the slowest tempo
        {60.0f, 255, 5, 1},        // longer than an IT can fade
        {0.02f, 120, 4095, 1024},  // shorter than either can fade: as short as each can
        {0.5f, 0, 4095, 1024},     // no tempo
        {0.0f, 120, 0, 0},         // no fade
        {-1.0f, 120, 0, 0},        // no fade
        {std::nanf(""), 120, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} s at {} BPM", c.release, c.tempo));
        auto m = module_of(0, 2);
        m.tempo = c.tempo;
        m.samples.push_back(sample_of(4));
        ExportInstrument inst = playing(0);
        inst.release = c.release;
        m.instruments.push_back(inst);
        // Without rows the XM's instrument starts at 336, with the fade-out 239 bytes in. In the
        // IT the instrument's offset follows the single order byte, and the fade-out lies 20 bytes
        // into the record.
        EXPECT_EQ(le16(write_xm(m), 336 + 239), c.xm);
        const Bytes it = write_it(m, false);
        EXPECT_EQ(le16(it, le32(it, 192 + 1) + 20), c.it);
    }
}

// A release falling `db` decibels a second, one level every kExportReleaseStep down to -100 dB.
std::vector<float> release_falling(double db) {
    std::vector<float> curve;
    // The first entry is the level one step after the release, not the full level at time 0.
    // Adding 0 here would shift the whole curve by a step.
    for (double t = kExportReleaseStep; db * t <= 100; t += kExportReleaseStep)
        curve.push_back(static_cast<float>(std::pow(10.0, -db * t / 20.0)));
    return curve;
}

// An instrument's release curve becomes its volume envelope after the sustain point: in an XM
// among the 12 points (the fade-out alongside), in an IT among 25 with the envelope switched on
// and its sustain loop on point 1. An IT instrument without a curve keeps its envelopes off.
TEST(TrackerWrite, ReleaseCurveGoesIntoTheVolumeEnvelope) {
    auto m = module_of(0, 2);
    m.tempo = 120;
    m.samples.push_back(sample_of(4));
    ExportInstrument inst = playing(0);
    inst.release = 0.6f;
    // 100 dB over the 0.6 s of the release, so the curve reaches its floor as the fade-out ends.
    inst.release_curve = release_falling(100 / 0.6);
    m.instruments = {inst, playing(0)};

    const Bytes xm = write_xm(m);
    // The expected points are computed from the fade-out actually found in the file, as a fraction
    // lost each tick. This test therefore checks that the points land in the right bytes; how well
    // they follow the curve is checked by rendering further down.
    const auto xm_points = tracker_write::release_envelope(inst.release_curve, 120, 12,
                                                           {le16(xm, 336 + 239) / 32768.0, true});
    ASSERT_GT(xm_points.size(), 6u);
    for (std::size_t i = 0; i < 12; ++i) {
        // Slots past the last point must hold the default point, so leftovers of another envelope
        // would show.
        const auto p = i < xm_points.size() ? xm_points[i] : tracker_write::EnvelopePoint{};
        EXPECT_EQ(le16(xm, 336 + 129 + 4 * i), p.tick) << i;
        EXPECT_EQ(le16(xm, 336 + 131 + 4 * i), p.level) << i;
    }
    EXPECT_EQ(xm[336 + 225], xm_points.size());
    EXPECT_EQ(slice(xm, 336 + 227, 3), Bytes({1, 0, 0}));
    EXPECT_EQ(xm[336 + 233], 3);

    const Bytes it = write_it(m, false);
    const std::size_t i0 = le32(it, 192 + 1), i1 = le32(it, 192 + 5);
    const auto it_points = tracker_write::release_envelope(inst.release_curve, 120, 25,
                                                           {le16(it, i0 + 20) / 1024.0, false});
    ASSERT_GT(it_points.size(), xm_points.size());
    // The 5 is the envelope switched on (1) with its sustain loop (4). The count follows, then the
    // plain loop, unused, and the sustain loop from point 1 to point 1.
    EXPECT_EQ(slice(it, i0 + 304, 6),
              Bytes({5, static_cast<std::uint8_t>(it_points.size()), 0, 0, 1, 1}));
    for (std::size_t i = 0; i < 25; ++i) {
        const auto p = i < it_points.size() ? it_points[i] : tracker_write::EnvelopePoint{};
        // An IT point is three bytes with the level first, whereas an XM point is four with the
        // tick first.
        EXPECT_EQ(it[i0 + 310 + 3 * i], p.level) << i;
        EXPECT_EQ(le16(it, i0 + 311 + 3 * i), p.tick) << i;
    }
    // The 250 bytes are three envelope blocks of 82 bytes and the four bytes that close the
    // record, so this covers the volume, pan and pitch envelopes alike.
    EXPECT_EQ(slice(it, i1 + 304, 250), Bytes(250, 0));
}

// ---- S3M ----

// Parapointer `i` of the table after the orders (instruments first, then patterns), as an offset.
std::size_t s3m_pointer(const Bytes& b, std::size_t i) {
    // The order count at 0x20 includes the end mark and padding, so it must be read from the file
    // and not derived from the patterns.
    return le16(b, 0x60 + le16(b, 0x20) + 2 * i) * 16;
}

TEST(TrackerWriteS3m, HundredRowsEndWithABreakOnAnExtraChannel) {
    const Bytes b = write_s3m(module_of(100, 4));
    EXPECT_EQ(b[0x1C], 0x1A);
    EXPECT_EQ(b[0x1D], 0x10);
    EXPECT_EQ(le16(b, 0x20), 4u);
    EXPECT_EQ(le16(b, 0x24), 2u);
    EXPECT_EQ(slice(b, 0x2C, 4), Bytes({'S', 'C', 'R', 'M'}));
    EXPECT_EQ(b[0x30], 64);  // a module at level 1 plays at the loudest
    EXPECT_EQ(b[0x33], 0xFF);
    // Four centred channels count as right ones, 8 to 11, and the fifth, 12, carries only the
    // break.
    Bytes settings = {8, 9, 10, 11, 12};
    settings.resize(32, 0xFF);
    EXPECT_EQ(slice(b, 0x40, 32), settings);
    EXPECT_EQ(slice(b, 0x60, 4), Bytes({0, 1, 0xFF, 0xFF}));
    Bytes pans = {0x28, 0x28, 0x28, 0x28, 0x28};
    pans.resize(32, 0);
    // The pans follow four order bytes and two 2-byte pointers, as there are no sample records.
    EXPECT_EQ(slice(b, 0x60 + 4 + 4, 32), pans);
    const std::size_t first = s3m_pointer(b, 0), second = s3m_pointer(b, 1);
    EXPECT_EQ(le16(b, first), 66u);
    EXPECT_EQ(slice(b, first + 2, 64), Bytes(64, 0));
    // 100 rows leave 36 for the second pattern. Rows 0 to 34 are a 0 each, row 35 holds the break
    // before its own 0, and the 28 rows after it fill the pattern up to 64.
    Bytes rows(35, 0);
    rows.insert(rows.end(), {0x84, 0x03, 0x00, 0});
    rows.resize(rows.size() + 28, 0);
    EXPECT_EQ(le16(b, second), rows.size() + 2);
    EXPECT_EQ(slice(b, second + 2, rows.size()), rows);
    EXPECT_EQ(second % 16, 0u);
}

TEST(TrackerWriteS3m, NoBreakChannelForFullPatternsOrThirtyTwoChannels) {
    // 128 rows fill both patterns, so the fifth channel stays off. With 32 channels there is none
    // left for a break, and the second pattern is 64 empty rows plus its 2 length bytes, 66,
    // though the song ends after 36 of them.
    const Bytes full = write_s3m(module_of(128, 4));
    EXPECT_EQ(full[0x40 + 4], 0xFF);
    const Bytes wide = write_s3m(module_of(100, 32));
    EXPECT_EQ(wide[0x33], 0xFF);  // whatever the channels
    const std::size_t second = s3m_pointer(wide, 1);
    EXPECT_EQ(le16(wide, second), 66u);
    EXPECT_EQ(write_s3m(module_of(0, 24))[0x33], 0xFF);
}

TEST(TrackerWriteS3m, GlobalAndMasterVolumesCarryTheLevelWhateverTheChannels) {
    // A full-scale frame plays at global / 64 x master / 128 of half of full scale: the level, up
    // to the loudest. Products: the nearest a global volume up to 64 and a master volume of 16
    // to 127 make.
    struct Case {
        double level;
        std::uint32_t product;
    };
    // The loudest pair is 64 x 127 = 8128. Half of it is 32 x 127 = 4064, and 0.01 asks for 0.02 x
    // 8192 = 163.84 and gets 164. The master volume cannot go below 16, so the faintest level
    // still plays at 1 x 16.
    const Case cases[] = {{1.0, 8128},
                          {kS3mFullScaleLevel, 8128},
                          {kS3mFullScaleLevel / 2, 4064},
                          {0.01, 164},
                          {1e-9, 16},
                          {std::nan(""), 8128},
                          {-1.0, 8128}};
    for (const std::uint64_t channels : {1u, 4u, 32u})
        for (const Case& c : cases) {
            auto m = module_of(0, channels);
            m.level = c.level;
            const Bytes b = write_s3m(m);
            EXPECT_GE(b[0x30], 1);
            EXPECT_LE(b[0x30], 64);
            EXPECT_GE(b[0x33], 0x80 + 16);  // stereo
            // The 0x80 of the master byte is the stereo flag and must come off before multiplying.
            EXPECT_EQ(std::uint32_t{b[0x30]} * (b[0x33] - 0x80u), c.product)
                << c.level << " " << channels;
        }
}

TEST(TrackerWriteS3m, CellsRecordsAndSamples) {
    auto m = module_of(1, 6);
    // The three samples cover a speed that fits, one that must be halved, and an empty sample
    // whose root of 108 puts key 60 at 8000 / 16 = 500 Hz.
    m.samples = {sample_of(5, 44100.0, 60), sample_of(6, 44100.0, 48), sample_of(0, 8000.0, 108)};
    m.samples[1].loop = ExportLoop{2, 6};
    ExportInstrument third;
    third.note_map[5] = 2;
    m.instruments = {playing(0), playing(1), third};
    m.channel_pans = {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The cells cover an instrument without a note, a plain note, a key below the S3M range, a key
    // above it with a tempo, a note-off, and a speed with volume 0.
    m.rows[0] = {cell(kExportNoNote, 3),
                 cell(60, 1),
                 cell(11, 0, 70),
                 cell(131, 0, kExportNoVolume, 1, 150),
                 cell(200),
                 effect_only(2, 3, 0)};
    const Bytes b = write_s3m(m);
    EXPECT_EQ(le16(b, 0x22), 3u);
    EXPECT_EQ(slice(b, 0x40, 8), Bytes({0, 9, 10, 11, 12, 13, 14, 0xFF}));
    EXPECT_EQ(slice(b, 0x60 + 2 + 6 + 2, 8), Bytes({0x20, 0x2F, 0x28, 0x28, 0x28, 0x28, 0x28, 0}));
    const std::size_t pattern = s3m_pointer(b, 3);
    // The song has one row, so the break on the seventh channel comes first in it. Then the cells
    // by channel: key 11 is held at note 0 and volume 70 at 64, and key 131 is 0x9B. The note-off
    // is 0xFE, which S3M also uses for a cut.
    const Bytes want = {0x86, 0x03, 0x00, 0x20, 0xFF, 3,    0x21, 0x40, 1,    0x62, 0x00, 0, 64,
                        0xA3, 0x9B, 0,    0x14, 150,  0x24, 0xFE, 0,    0xC5, 0,    0x01, 3, 0};
    EXPECT_EQ(slice(b, pattern + 2, want.size()), want);
    // The other 63 rows are one end byte each, and the length counts its own 2 bytes.
    EXPECT_EQ(le16(b, pattern), want.size() + 63 + 2);
    // The second sample's 88,200 Hz at C4 is past what players read: halved, notes an octave up.
    const std::uint32_t c2[3] = {44100, 44100, 1000};
    std::size_t end = 0;
    for (std::size_t s = 0; s < 3; ++s) {
        const std::size_t r = s3m_pointer(b, s);
        EXPECT_EQ(b[r], 1);
        EXPECT_EQ(le32(b, r + 0x20), c2[s]);
        EXPECT_EQ(slice(b, r + 0x4C, 4), Bytes({'S', 'C', 'R', 'S'}));
        EXPECT_EQ(le32(b, r + 0x10), m.samples[s].data.size());
        EXPECT_EQ(b[r + 0x1F], s == 1 ? 5 : 4);
        // The data pointer keeps its high byte apart, ahead of the low 16 bits. That byte counts
        // in 65536 paragraphs of 16 bytes, hence the shift by 20.
        const std::size_t data = (b[r + 0x0D] << 20) + le16(b, r + 0x0E) * 16;
        EXPECT_EQ(data % 16, 0u);
        EXPECT_GT(data, end);
        if (s < 2) {
            EXPECT_EQ(le16(b, data), static_cast<std::uint16_t>(m.samples[s].data[0]) ^ 0x8000u);
        }
        end = data + 2 * m.samples[s].data.size();
    }
    EXPECT_EQ(le32(b, s3m_pointer(b, 1) + 0x14), 2u);
    EXPECT_EQ(le32(b, s3m_pointer(b, 1) + 0x18), 6u);
    // The empty sample's pointer lies at the boundary after the last data, and nothing follows.
    EXPECT_EQ(b.size(), end);
    EXPECT_EQ(b.size() % 16, 0u);
}

// ---- MOD ----

std::size_t mod_cell(std::size_t channels, std::size_t pattern, std::size_t row, std::size_t c) {
    // The header is 20 bytes of title, 31 sample records of 30, 2 bytes of song length and
    // restart, 128 orders and a 4-byte tag: 1084. Cells follow row by row, 4 bytes a channel.
    return 1084 + ((pattern * 64 + row) * channels + c) * 4;
}

TEST(TrackerWriteMod, Signatures) {
    struct Case {
        std::uint64_t channels;
        const char* tag;
        std::size_t size;
    };
    // Up to four channels are written as four under M.K.; 6 and 8 have their own tags, the others
    // two digits and CH, and 40 channels are cut to 32. The file size shows how many were really
    // written.
    for (const Case c : {Case{2, "M.K.", 4}, Case{6, "6CHN", 6}, Case{8, "8CHN", 8},
                         Case{5, "05CH", 5}, Case{12, "12CH", 12}, Case{40, "32CH", 32}}) {
        const Bytes b = write_mod(module_of(1, c.channels));
        EXPECT_EQ(slice(b, 1080, 4), Bytes(c.tag, c.tag + 4)) << c.tag;
        EXPECT_EQ(b.size(), 1084 + 64 * 4 * c.size) << c.tag;
    }
}

TEST(TrackerWriteMod, LongSongsAndTheClosingBreak) {
    auto m = module_of(200, 4);
    m.speed = 3;
    m.tempo = 150;
    const Bytes b = write_mod(m);
    EXPECT_EQ(b[950], 4);
    EXPECT_EQ(b[951], 0x7F);
    Bytes orders = {0, 1, 2, 3};
    orders.resize(128, 0);
    EXPECT_EQ(slice(b, 952, 128), orders);
    // Speed and tempo wait for the free channels of the first row, tempo first. The row's first
    // tick plays at 125 (ProTracker's tempo comes a tick late): 161 makes up for it over rows 0
    // and 1, and row 1 sets 150.
    EXPECT_EQ(slice(b, mod_cell(4, 0, 0, 0), 12),
              Bytes({0, 0, 0x0F, 161, 0, 0, 0x0F, 3, 0, 0, 0, 0}));
    // At speed 3 rows 0 and 1 should last 6 ticks of 16.67 ms, 100 ms. The first tick takes 20 ms
    // at 125 and the last two 33.3 ms at 150, so the three between must take 46.7 ms together:
    // 7500 / 46.7 = 160.7, hence 161.
    EXPECT_EQ(slice(b, mod_cell(4, 0, 1, 0), 8), Bytes({0, 0, 0x0F, 150, 0, 0, 0, 0}));
    // 200 rows end after 8 rows of the fourth pattern. The break stands on row 7 in the last
    // channel, where it leaves the others as they were, and the remaining 56 rows stay empty.
    EXPECT_EQ(slice(b, mod_cell(4, 3, 7, 3), 4), Bytes({0, 0, 0x0D, 0}));
    EXPECT_EQ(slice(b, mod_cell(4, 3, 7, 0), 12), Bytes(12, 0));
    EXPECT_EQ(slice(b, mod_cell(4, 3, 8, 0), 56 * 16), Bytes(56 * 16, 0));

    const Bytes longer = write_mod(module_of(9000, 4));
    // 9000 rows need 141 patterns and a MOD's order table holds 128. The last one kept is a full
    // pattern in mid-song, so it must not get a closing break.
    EXPECT_EQ(longer[950], 128);
    EXPECT_EQ(longer[952 + 127], 127);
    ASSERT_EQ(longer.size(), 1084 + 128 * 64 * 16);
    EXPECT_EQ(slice(longer, mod_cell(4, 127, 0, 0), 64 * 16), Bytes(64 * 16, 0));
}

TEST(TrackerWriteMod, KeysMoveByOctavesIntoThreeOctavesInGroups) {
    using G = ModKeyGroup;
    struct Case {
        std::vector<std::uint8_t> keys;
        std::vector<ModKeyGroup> want;
    };
    // A MOD plays keys 48 to 83. Keys inside stay, and a group that moves takes the largest octave
    // shift that keeps its highest key at 83 or below: 30 goes up 48 to 78, 100 goes down 24 to
    // 76. Keys 0 to 47 span more than three octaves, so they split into two groups.
    const Case cases[] = {
        {{}, {}},
        {{48, 60, 83}, {G{48, 83, 0}}},
        {{36, 47}, {G{36, 47, 36}}},
        {{0, 11, 12, 47}, {G{0, 11, 72}, G{12, 47, 36}}},
        {{84, 95}, {G{84, 95, -12}}},
        {{84, 96, 119}, {G{84, 119, -36}}},
        {{30, 60, 100}, {G{30, 30, 48}, G{60, 60, 0}, G{100, 100, -24}}},
        {{36, 48, 60, 72, 84, 96}, {G{36, 36, 36}, G{48, 72, 0}, G{84, 96, -24}}},
    };
    for (const Case& c : cases) {
        const auto got = mod_key_groups(c.keys);
        EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.keys);
        for (const ModKeyGroup& g : got) {
            EXPECT_EQ(g.shift % 12, 0);
            EXPECT_GE(g.low + g.shift, 48);
            EXPECT_LE(g.high + g.shift, 83);
        }
    }
}

// Two samples: the first plays keys 60 and 72, the second 30 and 100 (and a note cut).
TrackerExportModule two_sample_mod() {
    auto m = module_of(4, 4);
    m.samples = {sample_of(1000, 44100.0, 60), sample_of(1000, 22050.0, 60)};
    m.instruments = {playing(0), playing(1)};
    m.rows[0][0] = cell(60, 1);
    m.rows[1][0] = cell(72, 1);
    m.rows[0][1] = cell(30, 2);
    m.rows[1][1] = cell(100, 2);
    // The note cut names an instrument too, but it is no key and must not add a move to the plan.
    m.rows[2][1] = cell(201, 2);
    return m;
}

std::uint32_t mod_period(const Bytes& b, std::size_t row, std::size_t c) {
    const std::size_t at = mod_cell(4, 0, row, c);
    // A cell's period has 12 bits: the low nibble of the first byte and the whole second one.
    return (b[at] & 15) << 8 | b[at + 1];
}
std::uint32_t mod_sample(const Bytes& b, std::size_t row, std::size_t c) {
    const std::size_t at = mod_cell(4, 0, row, c);
    // The sample number is split around the period: its high nibble is in the first byte, its low
    // nibble at the top of the third.
    return (b[at] & 0xF0) | b[at + 2] >> 4;
}
std::uint32_t mod_words(const Bytes& b, std::size_t slot) {
    // MOD sample lengths are big-endian and count words of two 8-bit frames.
    return be16(b, 20 + 30 * slot + 22);
}

TEST(TrackerWriteMod, EachOctaveMoveIsASampleOfItsOwnAndEveryKeyPlaysAtPitch) {
    const auto m = two_sample_mod();
    const ModSamplePlan plan = plan_mod_samples(m);
    EXPECT_FALSE(plan.folded);
    EXPECT_EQ(plan.moved_notes, 0u);
    ASSERT_EQ(plan.slots.size(), 3u);
    // The entries are running totals: the moves of sample s are slots first[s] up to first[s + 1],
    // so the last entry equals the number of slots.
    EXPECT_EQ(plan.first, (std::vector<std::size_t>{0, 1, 3}));
    const Bytes b = write_mod(m);
    EXPECT_EQ(mod_period(b, 0, 0), 428u);  // 60 stays
    EXPECT_EQ(mod_period(b, 1, 0), 214u);  // 72 stays
    EXPECT_EQ(mod_sample(b, 0, 0), 1u);
    EXPECT_EQ(mod_period(b, 0, 1), 151u);  // 30 four octaves up: 78
    EXPECT_EQ(mod_sample(b, 0, 1), 2u);
    EXPECT_EQ(mod_period(b, 1, 1), 170u);  // 100 two octaves down: 76
    EXPECT_EQ(mod_sample(b, 1, 1), 3u);
    EXPECT_EQ(slice(b, mod_cell(4, 0, 2, 1), 4), Bytes({0, 0, 0x0E, 0xC0}));
    // Frames at 8287.14 Hz times each move's ratio: 1, 2^4 and 2^-2; the second sample twice.
    const std::size_t want[] = {(187 + 1) / 2, (6013 + 1) / 2, (93 + 1) / 2};
    // A sample moved up plays faster, so it needs more frames to sound the same: 1000 frames at
    // 22,050 Hz are 375.8 at the MOD's rate, and 6013 after four octaves. Odd counts are rounded
    // up to a word.
    for (std::size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(mod_words(b, slot), want[slot]) << slot;
    EXPECT_EQ(slice(b, 20 + 30 * 1, 22), slice(b, 20 + 30 * 2, 22));  // both named as the sample
    EXPECT_EQ(mod_words(b, 3), 0u);
    EXPECT_EQ(b.size(), mod_cell(4, 1, 0, 0) + 2 * (want[0] + want[1] + want[2]));
}

TEST(TrackerWriteMod, MovesPastThirtyOneSamplesFoldAsOneSampleEach) {
    // 16 samples each playing keys 30 and 100 need 32 samples of the MOD: each sample is one,
    // moved 18 up (30 to 48), and key 100 + 18 is folded three octaves down to 82.
    auto m = module_of(32, 4);
    // Each sample has two rows of its own, the low key on the even row and the high one on the
    // odd, so row 31 belongs to the last sample.
    for (std::uint64_t s = 0; s < 16; ++s) {
        m.samples.push_back(sample_of(1000, 22050.0, 60));
        m.instruments.push_back(playing(s));
        m.rows[2 * s][0] = cell(30, static_cast<std::uint16_t>(s + 1));
        m.rows[2 * s + 1][0] = cell(100, static_cast<std::uint16_t>(s + 1));
    }
    const ModSamplePlan plan = plan_mod_samples(m);
    EXPECT_TRUE(plan.folded);
    EXPECT_EQ(plan.moved_notes, 16u);
    ASSERT_EQ(plan.slots.size(), 16u);
    const Bytes b = write_mod(m);
    EXPECT_EQ(mod_period(b, 0, 0), 856u);
    EXPECT_EQ(mod_period(b, 1, 0), 120u);
    EXPECT_EQ(mod_sample(b, 31, 0), 16u);
    // 18 semitones are an octave and a half, a factor of 2^1.5: 375.8 x 2.83 gives 1063 frames,
    // and 532 words.
    const std::size_t words =
        (static_cast<std::size_t>(std::floor(1000 * 8287.14 * std::pow(2.0, 1.5) / 22050.0)) + 1) /
        2;
    EXPECT_EQ(mod_words(b, 15), words);
}

// Volumes and frames carry the module's level up to the loudest a MOD of its channels plays: the
// sample's own volume (that of a note without one) is the least that reaches it and the frames
// the rest; each written volume is scaled as the sample's, at least 1 where it was not 0.
TEST(TrackerWriteMod, VolumesAndFramesCarryTheLevel) {
    struct Case {
        std::uint64_t channels;
        double level;
        std::uint32_t sample, note40, note1;
        double frames;  // scale
    };
    const double four = export_full_scale_level(TrackerFormat::Mod, 4);
    const double eight = export_full_scale_level(TrackerFormat::Mod, 8);
    // The case at 4.5 / 64 of the loudest shows the split: the sample volume is rounded up to 5
    // and the frames make up 4.5 / 5 = 0.9. Volume 40 becomes 40 x 5 / 64 = 3.1, so 3, and volume
    // 1 is kept from vanishing. Half of a 4-channel MOD's loudest is just what 8 channels reach,
    // so there the volume is 64.
    const Case cases[] = {{4, 1.0, 64, 40, 1, 1},         {4, four, 64, 40, 1, 1},
                          {4, four / 2, 32, 20, 1, 1},    {8, eight / 2, 32, 20, 1, 1},
                          {8, four / 2, 64, 40, 1, 1},    {4, four * 4.5 / 64, 5, 3, 1, 0.9},
                          {4, four / 640, 1, 1, 1, 0.1},  {4, 0.0, 0, 0, 0, 0},
                          {4, std::nan(""), 64, 40, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} channels at {}", c.channels, c.level));
        auto m = module_of(3, c.channels);
        m.level = c.level;
        m.samples = {sample_of(100, 8287.14)};  // kept as it is
        m.instruments = {playing(0)};
        m.rows[1][0] = cell(83, 1, 40);  // B-3: the frames stay as they are
        m.rows[2][0] = volume_only(1);
        const Bytes b = write_mod(m);
        // A MOD has at least four channels, so the bytes of a row follow from the channels written
        // and not from the module's.
        const std::size_t row = 4 * (c.channels < 5 ? 4 : c.channels);
        EXPECT_EQ(b[20 + 25], c.sample);
        // In 0x1C the 1 is the low nibble of the sample number and the C the set-volume effect.
        EXPECT_EQ(slice(b, 1084 + row + 2, 2), Bytes({0x1C, static_cast<std::uint8_t>(c.note40)}));
        EXPECT_EQ(slice(b, 1084 + 2 * row + 2, 2),
                  Bytes({0x0C, static_cast<std::uint8_t>(c.note1)}));
        const std::size_t data = 1084 + 64 * row;
        for (std::size_t i = 0; i < 100; ++i) {
            // Scaling and rounding happen at 16 bits and the high byte is taken afterwards, so the
            // order of the two steps matters for the expected bytes.
            const auto want =
                static_cast<std::int32_t>(std::lround(m.samples[0].data[i] * c.frames)) >> 8;
            ASSERT_EQ(static_cast<std::int8_t>(b[data + i]), want) << i;
        }
    }
    // A MOD plays 64/128 on 4 channels, 42/128 on 6 and 32/128 on 8 or more, panned 75/25.
    EXPECT_NEAR(four, 0.5 * kModPanPower, 1e-12);
    EXPECT_NEAR(export_full_scale_level(TrackerFormat::Mod, 6), 42.0 / 128 * kModPanPower, 1e-12);
    EXPECT_NEAR(export_full_scale_level(TrackerFormat::Mod, 32), eight, 1e-12);
    EXPECT_NEAR(eight, 0.25 * kModPanPower, 1e-12);
}

TEST(TrackerWriteMod, SampleLengthsAndLoops) {
    const double rate = 8287.14;
    auto m = module_of(1, 4);
    m.samples = {sample_of(9000, rate), sample_of(9000, rate), sample_of(131071, rate),
                 sample_of(1001, rate), sample_of(400, rate + 0.4)};
    m.samples[0].loop = ExportLoop{1000, 5000};
    m.samples[1].loop = ExportLoop{100, 102};
    const Bytes b = write_mod(m);
    struct Want {
        std::uint32_t words, loop_start, loop_length;
    };
    // A loop ends the sample at its end, 5000 frames or 2500 words. The two-frame loop is one word
    // long, which in a MOD means no loop, so that sample is written whole and unlooped. 131,071
    // frames are cut to the 65,535 words the field can hold, and 1001 are rounded up to 501.
    const Want want[] = {{2500, 500, 2000}, {4500, 0, 1}, {65535, 0, 1}, {501, 0, 1}, {200, 0, 1}};
    for (std::size_t s = 0; s < 5; ++s) {
        const std::size_t h = 20 + 30 * s;
        EXPECT_EQ(be16(b, h + 22), want[s].words) << s;
        EXPECT_EQ(be16(b, h + 26), want[s].loop_start) << s;
        EXPECT_EQ(be16(b, h + 28), want[s].loop_length) << s;
    }
    // Frames within half a hertz of the target are kept: their high bytes, in order.
    ASSERT_EQ(b.size(), mod_cell(4, 1, 0, 0) + 2 * (2500 + 4500 + 65535 + 501 + 200));
    // One byte a frame, so the last 400 bytes are the fifth sample, and the byte before them is
    // the padding of the fourth.
    const std::size_t last = b.size() - 400;
    for (std::size_t i = 0; i < 400; ++i)
        ASSERT_EQ(b[last + i], static_cast<std::uint8_t>(m.samples[4].data[i] >> 8));
    EXPECT_EQ(b[last - 1], 0);  // the odd 1001 frames end with an added 0
}

TEST(TrackerWriteMod, VolumesAndTempoCommandsShareTheEffectColumn) {
    auto m = module_of(3, 4);
    // Volume 70 is held at 64. Tempo 20 must be raised to 32, because the MOD effect reads smaller
    // values as a speed.
    m.rows[1] = {effect_only(1, 20, 70), cell(kExportNoNote), effect_only(2, 3, 5),
                 cell(kExportNoNote)};
    m.rows[2] = {cell(kExportNoNote), cell(kExportNoNote), cell(kExportNoNote),
                 effect_only(1, 150, 1)};
    const Bytes b = write_mod(m);
    // Row 1: the tempo (held at 32) and the speed each wait for a free effect, the speed past
    // the volume of its own cell.
    EXPECT_EQ(slice(b, mod_cell(4, 0, 1, 0), 16),
              Bytes({0, 0, 0x0C, 64, 0, 0, 0x0F, 32, 0, 0, 0x0C, 5, 0, 0, 0x0F, 3}));
    // Row 2's tempo waits for a later channel, and there is none; the pattern break follows.
    EXPECT_EQ(slice(b, mod_cell(4, 0, 2, 0), 16),
              Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 1}));
}

TEST(TrackerWriteMod, FullVolumeNotesMakeRoomForTheClock) {
    auto m = module_of(1, 4);
    m.samples = {sample_of(100)};
    m.instruments = {playing(0)};
    m.speed = 3;
    m.tempo = 90;
    // A note at 64 plays at the sample's own volume anyway, so its volume effect can give way to
    // the clock. Volumes 40 and 30 must be stated, so tempo and speed go to the first and third
    // channels.
    m.rows[0] = {cell(60, 1, 64), cell(62, 1, 40), cell(64, 1, 64), cell(65, 1, 30)};
    const Bytes b = write_mod(m);
    const auto effect = [&](std::size_t c) {
        const std::size_t at = mod_cell(4, 0, 0, c) + 2;
        return Bytes({static_cast<std::uint8_t>(b[at] & 0x0F), b[at + 1]});
    };
    EXPECT_EQ(effect(0), Bytes({0x0F, 90}));
    EXPECT_EQ(effect(1), Bytes({0x0C, 40}));
    EXPECT_EQ(effect(2), Bytes({0x0F, 3}));
}

TEST(TrackerWriteS3m, LowRootsPlayOctavesUpAtAReadableSpeed) {
    auto m = module_of(1, 1);
    // A root of 36 puts key 60 at 4 x 48,000 = 192,000 Hz. Two halvings bring it back to 48,000,
    // and the key rises by 24 to match: 36 + 24 - 12 = 48, note 0x40.
    m.samples = {sample_of(10, 48000.0, 36)};
    m.instruments = {playing(0)};
    m.rows[0] = {cell(36, 1)};
    const Bytes b = write_s3m(m);
    EXPECT_EQ(le32(b, s3m_pointer(b, 0) + 0x20), 48000u);
    const std::size_t pattern = s3m_pointer(b, 1);
    // After the break: key 36 two octaves up, 0x40.
    EXPECT_EQ(slice(b, pattern + 2, 6), Bytes({0x81, 0x03, 0x00, 0x20, 0x40, 1}));
}

TEST(TrackerWriteMod, FortySamplesKeepThirtyOne) {
    auto m = module_of(1, 4);
    for (int s = 0; s < 40; ++s) {
        m.samples.push_back(sample_of(2, 8287.14));
        m.instruments.push_back(playing(static_cast<std::uint64_t>(s)));
    }
    // Instrument 36 plays a sample past the 31 a MOD has room for. The cell is expected to name
    // the last one, 31.
    m.rows[0][3] = cell(60, 36);
    const Bytes b = write_mod(m);
    const std::size_t at = mod_cell(4, 0, 0, 3);
    EXPECT_EQ((b[at] & 0xF0) | b[at + 2] >> 4, 31);
    // Two frames take two bytes in each of the 31 samples, so the file also shows that samples no
    // cell plays are kept.
    EXPECT_EQ(b.size(), mod_cell(4, 1, 0, 0) + 31 * 2);
}

// ---- Limits ----

TEST(TrackerWrite, LongSongsKeepTheirFormatsPatterns) {
    auto m = module_of(300 * 64, 4);
    // A note on the first row of each pattern proves that the last pattern kept was really written
    // and not merely counted.
    for (std::size_t p = 0; p < 300; ++p) m.rows[p * 64][0] = cell(60, 1);
    m.samples.push_back(sample_of(64, 8287.14));
    m.instruments.push_back(playing(0));
    struct Case {
        const char* format;
        Bytes bytes;
        std::size_t patterns;
    };
    const Case cases[] = {{"mod", write_mod(m), 128},
                          {"xm", write_xm(m), 256},
                          {"s3m", write_s3m(m), 254},
                          {"it", write_it(m, false), 254},
                          {"mptm", write_it(m, true), 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto read = parse_tracker_module(c.bytes);
        ASSERT_TRUE(read.has_value()) << read.error();
        ASSERT_EQ(read->patterns.size(), c.patterns);
        ASSERT_EQ(read->orders.size(), c.patterns);
        for (std::size_t i = 0; i < c.patterns; ++i) ASSERT_EQ(read->orders[i], i);
        EXPECT_NE(read->patterns.back()[0][0].note, kTrackerNoNote);
    }
}

TEST(TrackerWriteS3m, PointersNeverWrap) {
    // 254 dense patterns of 32 channels take more than 1 MiB: the patterns past it are left out.
    auto m = module_of(254 * 64, 32);
    // Each cell takes 6 bytes with its channel byte, a row 32 x 6 + 1 = 193 and a pattern 64 x 193
    // + 2 = 12,354, or 12,368 once aligned. About 85 such patterns can start below 1 MiB.
    for (auto& row : m.rows)
        for (auto& c : row) c = cell(60, 1, 30, 2, 4);
    m.samples.push_back(sample_of(10, 8363.0));
    m.instruments.push_back(playing(0));
    const S3mSizes sizes = s3m_sizes(m);
    EXPECT_GT(sizes.front, kS3mFrontLimit);
    // The sizes describe the song with nothing left out: the data starts at the next 16-byte bound
    // after the front and is 10 frames of 2 bytes.
    EXPECT_EQ(sizes.total, (sizes.front + 15) / 16 * 16 + 20);
    const Bytes b = write_s3m(m);
    const std::size_t patterns = le16(b, 0x24);
    EXPECT_LT(patterns, 254u);
    EXPECT_GT(patterns, 80u);
    const std::size_t last = s3m_pointer(b, 1 + patterns - 1);
    // A pointer that had wrapped would be smaller than the one before it.
    EXPECT_GT(last, s3m_pointer(b, 1 + patterns - 2));
    EXPECT_LT(last, kS3mFrontLimit);
    const auto read = parse_tracker_module(b);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->patterns.size(), patterns);
    // The last cell of the last pattern is read to show that the pattern was kept whole, up to its
    // final channel.
    EXPECT_EQ(read->patterns.back()[63][31].note, 60);
    EXPECT_EQ(read->instruments.at(0).samples.at(0).data.size(), 10u);
}

// ---- Round trips through our readers ----

TrackerExportModule song() {
    auto m = module_of(70, 4);
    m.name = "round trip";
    m.tempo = 140;
    m.speed = 5;
    // 8287.14 Hz is the rate a MOD plays key 60 at, so the frames need no resampling there and can
    // be compared one by one.
    m.samples = {sample_of(300, 8287.14, 60), sample_of(200, 8287.14, 60)};
    m.samples[0].loop = ExportLoop{100, 300};
    m.samples[1].loop = ExportLoop{50, 150};
    m.samples[1].sustain = true;
    m.instruments = {playing(0), playing(1)};
    m.instruments[1].name = "held";
    for (std::size_t r = 0; r < 68; r += 2) {
        // Keys climb from 48 to 81 while the two instruments take turns, on the first and third
        // channels. Every third note has a volume, taken modulo 64 to stay in range. The row after
        // each note ends it, by a cut on the first channel and a note-off on the third.
        m.rows[r][r % 4] = cell(static_cast<std::uint16_t>(48 + r / 2), 1 + (r / 2) % 2,
                                static_cast<std::uint16_t>(r % 3 ? kExportNoVolume : r % 64));
        m.rows[r + 1][r % 4] = cell(r % 4 ? kExportNoteOff : kExportNoteCut);
    }
    // Both samples span keys 48 to 83, so a MOD keeps their keys and frames.
    m.rows[68][0] = cell(83, 1);
    m.rows[68][1] = cell(83, 2);
    m.rows[69][1] = cell(48, 2, 64);
    m.rows[8][3] = effect_only(1, 150);
    m.rows[9][2] = effect_only(2, 3);
    return m;
}

TEST(TrackerWrite, RoundTripThroughOurReaders) {
    const TrackerExportModule m = song();
    enum Kind { Xm, It, S3m, Mod };
    const std::pair<Kind, Bytes> files[] = {{Xm, write_xm(m)},
                                            {It, write_it(m, false)},
                                            {It, write_it(m, true)},
                                            {S3m, write_s3m(m)},
                                            {Mod, write_mod(m)}};
    for (const auto& [kind, bytes] : files) {
        SCOPED_TRACE(kind);
        const auto read = parse_tracker_module(bytes);
        ASSERT_TRUE(read.has_value()) << read.error();
        ASSERT_EQ(read->patterns.size(), 2u);
        ASSERT_EQ(read->instruments.size(), kind == Mod ? 31u : 2u);  // a MOD has 31 slots
        EXPECT_GE(read->channels, 4u);
        for (std::size_t r = 0; r < 70; ++r)
            for (std::size_t c = 0; c < 4; ++c) {
                const ExportCell& w = m.rows[r][c];
                const TrackerCell& got = read->patterns[r / 64][r % 64][c];
                // Formats differ in how a note can end. S3M has one mark for both, read as a cut,
                // and XM has only the key-off, so the other kind changes on the way. A MOD has
                // neither: the ending is an effect and the note column stays empty.
                std::int16_t want =
                    w.note == kExportNoNote ? kTrackerNoNote : static_cast<std::int16_t>(w.note);
                if (w.note == kExportNoteOff)
                    want = kind == Xm || kind == It ? kTrackerKeyOff : kTrackerNoteCut;
                if (w.note == kExportNoteCut) want = kind == Xm ? kTrackerKeyOff : kTrackerNoteCut;
                if (kind == Mod && (w.note == kExportNoteOff || w.note == kExportNoteCut)) {
                    EXPECT_EQ(got.effect.kind, TrackerEffectKind::NoteCut) << r << ":" << c;
                    want = kTrackerNoNote;
                }
                EXPECT_EQ(got.note, want) << r << ":" << c;
                if (w.instrument) {
                    EXPECT_EQ(got.instrument, w.instrument) << r << ":" << c;
                }
                if (w.volume != kExportNoVolume) {
                    EXPECT_EQ(got.volume, w.volume) << r << ":" << c;
                }
            }
        EXPECT_EQ(read->patterns[0][8][3].effect.kind, TrackerEffectKind::SetTempo);
        EXPECT_EQ(read->patterns[0][9][2].effect.kind, TrackerEffectKind::SetSpeed);
        for (std::size_t i = 0; i < 2; ++i) {
            const TrackerSample& s = read->instruments[i].samples.at(0);
            const ExportSample& w = m.samples[i];
            // A MOD's sample ends at its loop end.
            const std::size_t frames = kind == Mod ? w.loop->end : w.data.size();
            ASSERT_EQ(s.data.size(), frames);
            // A MOD keeps 8 bits, so the low byte of each frame is lost; the other formats return
            // the frames unchanged.
            for (std::size_t f = 0; f < frames; ++f)
                ASSERT_EQ(s.data[f],
                          kind == Mod ? static_cast<std::int16_t>(w.data[f] & 0xFF00) : w.data[f]);
            EXPECT_TRUE(s.looped);
            EXPECT_EQ(s.loop_start, w.loop->start);
            EXPECT_EQ(s.loop_end, w.loop->end);
        }
    }
}

// ---- Read by the peer ----

std::string command_output(const std::string& command) {
    std::string out;
    // The error stream is joined in, so a tool's complaint shows up in the trace. If the command
    // cannot be started the result is empty, and number_after then finds no label and returns -1.
    if (std::FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The number that follows `label` (and the dots, colons and spaces after it) in `text`.
double number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    std::size_t i = at + label.size();
    while (i < text.size() && (text[i] == '.' || text[i] == ':' || text[i] == ' ')) ++i;
    return std::atof(text.c_str() + i);
}

void write_file(const std::string& file, const Bytes& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a command reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// `channels` channels of 24 rows whose first row starts a looped 400 Hz sine at half of full scale
// in the first.
TrackerExportModule held_sine(std::uint64_t channels = 1) {
    auto m = module_of(24, channels);
    ExportSample sine = sample_of(0, 48000.0, 60);
    // The sine repeats every 120 frames, 400 Hz at 48 kHz, and 4800 frames are 40 whole periods,
    // so the loop has no click or change of level.
    for (std::size_t i = 0; i < 4800; ++i)
        sine.data.push_back(
            static_cast<std::int16_t>(std::lround(16384 * std::sin(i * 3.141592653589793 / 60))));
    sine.loop = ExportLoop{0, 4800};
    m.samples.push_back(sine);
    m.instruments.push_back(playing(0));
    m.rows[0][0] = cell(60, 1, 64);
    return m;
}

class TrackerWritePeer : public TempDirTest {};

TEST_F(TrackerWritePeer, OpenmptReadsRendersAndAgreesCellByCell) {
    const testing::Openmpt lib;
    if (!lib.ready() || std::system("command -v openmpt123 sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "libopenmpt, openmpt123 or sox is not installed";
    const TrackerExportModule m = song();
    // Rows 0..7 at speed 5 and 140 BPM, row 8 at 150 BPM, then speed 3: 2.5 / BPM s a tick.
    const double seconds = 8 * 5 * 2.5 / 140 + 5 * 2.5 / 150 + 61 * 3 * 2.5 / 150;
    struct Format {
        const char* ext;
        Bytes bytes;
        std::size_t samples;
        std::size_t channels;
        bool samples_are_instruments;
    };
    // A MOD is listed with its 31 sample slots whatever the song uses, and the S3M with a fifth
    // channel that holds its closing break.
    const Format formats[] = {{"mod", write_mod(m), 31, 4, true},
                              {"s3m", write_s3m(m), 2, 5, true},
                              {"xm", write_xm(m), 2, 4, false},
                              {"it", write_it(m, false), 2, 4, false},
                              {"mptm", write_it(m, true), 2, 4, false}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.ext);
        const std::string file = path(std::string("song.") + f.ext);
        write_file(file, f.bytes);
        const std::string info = command_output("openmpt123 --info '" + file + "'");
        SCOPED_TRACE(info);
        EXPECT_EQ(number_after(info, "Patterns"), 2);
        const std::size_t duration = info.find("Duration...: ");
        ASSERT_NE(duration, std::string::npos);
        const std::size_t colon = info.find(':', duration + 13);  // mm:ss.mmm
        // (`--info` leaves out that ProTracker takes a tempo a tick late, which the MOD makes up
        // for: its length is the render's, below and in the next test.)
        if (std::string_view(f.ext) != "mod") {
            EXPECT_NEAR(
                std::atof(info.c_str() + duration + 13) * 60 + std::atof(info.c_str() + colon + 1),
                seconds, 0.002);
        }
        EXPECT_EQ(number_after(info, "Samples"), f.samples);
        EXPECT_EQ(number_after(info, "Channels"), f.channels);
        const std::string rendered =
            command_output("cd '" + dir_.string() + "' && openmpt123 --quiet --render --force '" +
                           file + "' && sox '" + file + ".wav' -n stat");
        SCOPED_TRACE(rendered);
        // The render runs on a moment past the song's end while the last notes fade.
        const double length = number_after(rendered, "Length (seconds)");
        EXPECT_GE(length, seconds - 0.01);
        EXPECT_LT(length, seconds + 0.5);
        const double rms = number_after(rendered, "RMS     amplitude");
        // A loose bound that only tells a playing file from a silent one; levels are measured in
        // the next test.
        EXPECT_GT(20 * std::log10(rms), -40.0);

        std::vector<int> channel_of(f.channels);
        for (std::size_t c = 0; c < channel_of.size(); ++c) channel_of[c] = static_cast<int>(c);
        testing::expect_libopenmpt_agrees(lib,
                                          {f.ext, f.bytes, channel_of, f.samples_are_instruments});
    }
}

TEST_F(TrackerWritePeer, OpenmptPlaysAFullScaleFrameAtTheModulesLevel) {
    if (std::system("command -v openmpt123 sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openmpt123 or sox is not installed";
    // A looped 400 Hz sine at half of full scale for 24 rows (2.88 s): from 0.5 s to 2.5 s the
    // two sides together play with the power of a centred channel at 0.5 x min(level, the
    // format's loudest) / sqrt(2) on each side. A MOD's loudest falls from 4 channels to 8.
    struct Format {
        const char* ext;
        std::uint64_t channels;
        std::vector<std::uint8_t> (*write)(const TrackerExportModule&);
    };
    const Format formats[] = {
        {"xm", 1, write_xm},
        {"it", 1, [](const TrackerExportModule& m) { return write_it(m, false); }},
        {"s3m", 1, write_s3m},
        {"mod", 4, write_mod},
        {"mod", 8, write_mod}};
    for (const Format& f : formats) {
        auto m = held_sine(f.channels);
        // The two IT entries cannot be compared by name because a lambda supplies the extra
        // argument, so IT is what remains after the other three.
        const TrackerFormat format = f.write == write_xm    ? TrackerFormat::Xm
                                     : f.write == write_s3m ? TrackerFormat::S3m
                                     : f.write == write_mod ? TrackerFormat::Mod
                                                            : TrackerFormat::It;
        const double loudest = export_full_scale_level(format, f.channels);
        for (const double level : {0.02, 0.3}) {
            SCOPED_TRACE(fmt::format("{} of {} channels at {}", f.ext, f.channels, level));
            m.level = level;
            const std::string file = path(std::string("level.") + f.ext);
            write_file(file, f.write(m));
            const std::string rendered = command_output(
                "cd '" + dir_.string() + "' && openmpt123 --quiet --render --force '" + file +
                "' && sox '" + file + ".wav' -n trim 0.5 2 stat");
            // Over whole periods a sine's RMS is its peak over the square root of 2: at level 0.02
            // the peak is 0.01 and the value 0.00707. Above the format's loudest level the
            // expectation stops rising.
            const double want = 0.5 * std::min(level, loudest) / std::sqrt(2.0);
            EXPECT_NEAR(number_after(rendered, "RMS     amplitude"), want, want * 0.02) << rendered;
        }
    }
}

// A held note released on row 8 fades out as its instrument's release says, in both formats at two
// tempos and two releases: half as loud at half the release (the fade is linear), silent once the
// release is over. The 400 Hz sine is looped, so only the fade ends it.
TEST_F(TrackerWritePeer, OpenmptFadesANoteOutOverItsRelease) {
    if (std::system("command -v openmpt123 sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openmpt123 or sox is not installed";
    auto m = held_sine();
    m.rows[8][0] = cell(kExportNoteOff);
    for (const std::uint8_t tempo : {90, 150})
        for (const float release : {0.25f, 0.5f})
            for (const bool xm : {true, false}) {
                SCOPED_TRACE(
                    fmt::format("{} at {} BPM, release {} s", xm ? "xm" : "it", tempo, release));
                m.tempo = tempo;
                m.instruments[0].release = release;
                const std::string file = path(xm ? "fade.xm" : "fade.it");
                write_file(file, xm ? write_xm(m) : write_it(m, false));
                const std::string raw = file + ".f32";
                command_output("cd '" + dir_.string() +
                               "' && openmpt123 --quiet --render --samplerate 48000 --force '" +
                               file + "' && sox '" + file + ".wav' -t f32 -c 1 '" + raw + "'");
                std::ifstream in(raw, std::ios::binary);
                std::vector<float> frames;
                for (float f = 0; in.read(reinterpret_cast<char*>(&f), sizeof f);)
                    frames.push_back(f);
                // Row 8 starts after 8 rows of 6 ticks: 1.33 s at tempo 90 and 0.8 s at 150.
                const double off = 8 * 6 * 2.5 / tempo;
                const auto rms = [&](double from, double seconds) {
                    const auto a = static_cast<std::size_t>(from * 48000);
                    const auto n = static_cast<std::size_t>(seconds * 48000);
                    // A window past the end of the render gives -1 instead of a short sum. The
                    // silence check alone would accept that as quiet enough, which is why the last
                    // expectation also asks for a value of at least 0.
                    if (a + n > frames.size()) return -1.0;
                    double sum = 0;
                    for (std::size_t i = a; i < a + n; ++i) sum += double{frames[i]} * frames[i];
                    return std::sqrt(sum / static_cast<double>(n));
                };
                const double held = rms(off - 0.2, 0.1);
                ASSERT_GT(held, 0.01);
                // The 10 ms window is centred on half the release and holds four periods of the
                // sine, so its phase hardly matters.
                EXPECT_NEAR(rms(off + release / 2 - 0.005, 0.01) / held, 0.5, 0.1);
                EXPECT_LT(rms(off + release + 0.02, 0.05) / held, 0.001);
                EXPECT_GE(rms(off + release + 0.02, 0.05), 0.0);
            }
}

// A held note whose instrument falls 60 dB a second after its note-off (its fade-out a second
// long), released on row 8 at 125 BPM: openmpt123 plays the fall the envelope draws, in both
// formats, within 1.5 dB of the curve from 100 to 500 ms after the note-off (6 to 30 dB down),
// no louder than the curve past the envelope's floor (36 dB down) and silent once the fade-out
// is over.
TEST_F(TrackerWritePeer, OpenmptFollowsTheReleaseCurve) {
    if (std::system("command -v openmpt123 sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openmpt123 or sox is not installed";
    auto m = held_sine();
    m.rows[8][0] = cell(kExportNoteOff);
    m.tempo = 125;
    m.instruments[0].release = 1.0f;
    m.instruments[0].release_curve = release_falling(60);
    for (const bool xm : {true, false}) {
        SCOPED_TRACE(xm ? "xm" : "it");
        const std::string file = path(xm ? "curve.xm" : "curve.it");
        write_file(file, xm ? write_xm(m) : write_it(m, false));
        const std::string raw = file + ".f32";
        command_output("cd '" + dir_.string() +
                       "' && openmpt123 --quiet --render --samplerate 48000 --force '" + file +
                       "' && sox '" + file + ".wav' -t f32 -c 1 '" + raw + "'");
        std::ifstream in(raw, std::ios::binary);
        std::vector<float> frames;
        for (float f = 0; in.read(reinterpret_cast<char*>(&f), sizeof f);) frames.push_back(f);
        const double off = 8 * 6 * 2.5 / 125;
        // The window is 480 frames, 10 ms at 48 kHz. One past the end of the render returns 0 dB,
        // as loud as full scale, so the checks fail rather than pass on missing sound. The floor
        // of 1e-30 keeps the logarithm finite in silence.
        const auto db = [&](double from) {
            const auto a = static_cast<std::size_t>(from * 48000), n = std::size_t{480};
            if (a + n > frames.size()) return 0.0;
            double sum = 0;
            for (std::size_t i = a; i < a + n; ++i) sum += double{frames[i]} * frames[i];
            return 10 * std::log10(std::max(sum / static_cast<double>(n), 1e-30));
        };
        const double held = db(off - 0.1);
        ASSERT_GT(held, -30);
        // The levels are taken relative to the held note, so the format's own loudness cancels
        // out: -6 dB at 0.1 s and -30 dB at 0.5 s.
        for (const double t : {0.1, 0.2, 0.3, 0.5})
            EXPECT_NEAR(db(off + t - 0.005) - held, -60 * t, 1.5) << t << " s";
        EXPECT_LT(db(off + 0.7) - held, -42 + 1.5);
        EXPECT_LT(db(off + 1.05) - held, -60);
    }
}

// A MOD's tempo changes play on time though ProTracker takes each a tick late (the first from
// 125): openmpt123's render of rows without notes lasts as long as the rows at their tempos, and
// our own walk starts each row within a few ms of its time.
TEST_F(TrackerWritePeer, ModTempoChangesPlayOnTime) {
    auto m = module_of(32, 4);
    m.speed = 6;
    m.tempo = 64;
    m.rows[8][0] = effect_only(1, 200);
    m.rows[16][1] = effect_only(1, 80);
    m.rows[16][2] = effect_only(2, 3);
    m.rows[24][3] = effect_only(1, 100);
    const auto row_seconds = [](std::size_t r) {
        // Seconds a row in each block of eight: 0.234, 0.075, 0.094 and 0.075. The speed drops to
        // 3 in the third block and stays there, so the 32 rows last 3.825 s.
        const double ticks[] = {6 * 2.5 / 64, 6 * 2.5 / 200, 3 * 2.5 / 80, 3 * 2.5 / 100};
        double t = 0;
        for (std::size_t i = 0; i < r; ++i) t += ticks[i / 8];
        return t;
    };
    const Bytes bytes = write_mod(m);
    const auto read = parse_tracker_module(bytes);
    ASSERT_TRUE(read.has_value()) << read.error();
    const TrackerPlayback played = play_tracker_module(*read);
    // Adds up the time spent in each stretch of the tempo map before the given beat. The last
    // stretch has no successor, so it is given an end far past the song.
    const auto at = [&](double beat) {
        double t = 0;
        for (std::size_t i = 0; i < played.tempo_map.size(); ++i) {
            const double from = played.tempo_map[i].beat;
            const double to = i + 1 < played.tempo_map.size() ? played.tempo_map[i + 1].beat : 1e9;
            if (beat > from) t += (std::min(beat, to) - from) * 60 / played.tempo_map[i].bpm;
        }
        return t;
    };
    // (The rows just after a change make up for its late tick: from the third on each is on time.)
    for (std::size_t r = 0; r <= 32; ++r)
        if (r % 8 == 0 || r % 8 >= 3) {
            // A row is a quarter of a beat whatever the speed, so speed changes must show in the
            // map as changes of tempo.
            EXPECT_NEAR(at(r * 0.25), row_seconds(r), 0.0015) << r;
        }
    EXPECT_NEAR(at(played.length_beats), row_seconds(32), 0.001);
    if (std::system("command -v openmpt123 sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openmpt123 or sox is not installed";
    const std::string file = path("tempo.mod");
    write_file(file, bytes);
    const std::string rendered =
        command_output("cd '" + dir_.string() + "' && openmpt123 --quiet --render --force '" +
                       file + "' && sox '" + file + ".wav' -n stat");
    SCOPED_TRACE(rendered);
    // The render is expected to run 0.1 s past the last row, which is taken off before comparing.
    EXPECT_NEAR(number_after(rendered, "Length (seconds)") - 0.1, row_seconds(32), 0.001);
}

}  // namespace
}  // namespace zunt::daw
