/*
 * Checks the tracker module reader from its byte and text routines up to whole files in the MOD,
 * S3M, XM and IT formats. Whole-file tests assemble a module in memory with a builder, sometimes
 * patch or cut its bytes at fixed header offsets, then parse it and compare the resulting model.
 * Effect and decompression tests skip the file layer and feed single commands or hand-written bit
 * streams straight to the routines. The tests share no state, since each builds its own bytes. The
 * last groups damage fixtures or inflate their counts and expect either a module that keeps its
 * invariants or an exact refusal text.
 */
#include "tracker_module.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tracker_builders.hpp"
#include "tracker_read.hpp"
#include "zunt/daw/testing/bytes.hpp"

namespace zunt::daw {
namespace {

using testing::BitWriter;
using testing::ByteBuf;
using testing::bytes_of;
using testing::ItBuilder;
using testing::ModBuilder;
using testing::S3mBuilder;
using testing::XmBuilder;
using K = TrackerEffectKind;

// A refusal is recorded as a failure with its text, but the test carries on with a default module.
// Callers therefore need an ASSERT on a container's size before they index into it, or a refused
// file becomes an out-of-range read.
TrackerModule parsed(const std::vector<std::uint8_t>& bytes) {
    auto m = parse_tracker_module(bytes);
    EXPECT_TRUE(m.has_value()) << (m ? "" : m.error());
    return m ? std::move(*m) : TrackerModule{};
}

// Why the bytes do not read, or "read".
std::string refusal(const std::vector<std::uint8_t>& bytes) {
    const auto m = parse_tracker_module(bytes);
    return m ? "read" : m.error();
}

// ---- shared routines ----

TEST(TrackerRead, TextFields) {
    // The expected strings follow from the order of the steps: the text is cut at the first zero,
    // then odd bytes become spaces, then both ends are trimmed. In the first case the tab (9)
    // becomes the inner space of "Ab C", while in the second each byte ends up a space and nothing
    // is left.
    struct Case {
        std::vector<std::uint8_t> data;
        std::uint64_t start, width;
        std::string want;
    } cases[] = {
        {{'A', 'b', 9, 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 20, "Ab C"},
        {{' ', 1, 2, ' ', 0x7F, ' '}, 0, 6, ""},
        {{'x', 'y', 'z'}, 1, 20, "yz"},               // cut at the end of the data
        {{'x', 'y', 'z'}, 3, 4, ""},                  // start at the end
        {{'x', 'y', 'z'}, ~std::uint64_t{0}, 4, ""},  // a start that would wrap
        {{' ', 'a', 0, 'b'}, 0, 4, "a"},              // the zero ends the text
        {{0xC3, 'a', 0xA9}, 0, 3, "a"},               // bytes outside 32..126 are spaces
    };
    for (const Case& c : cases) EXPECT_EQ(read_text_field(c.data, c.start, c.width), c.want);
}

// Worked values: unsigned 0x80 shifts up to 0x8000 and the flipped sign bit makes it 0, while
// signed 0x80 stays 0x8000, which is -32768. In 16-bit data the low byte comes first, so 0x01 0x80
// is 0x8001, or -32767. The five-byte case yields two frames because its last byte has no partner.
TEST(TrackerRead, SampleBytes) {
    struct Case {
        std::vector<std::uint8_t> raw;
        bool sixteen, is_signed;
        std::vector<std::int16_t> want;
    } cases[] = {
        {{0x80}, false, false, {0}},
        {{0x80}, false, true, {-32768}},
        {{0x7F, 0x00}, false, true, {32512, 0}},
        {{0x01, 0x80, 0xFF, 0x7F, 0x55}, true, true, {-32767, 32767}},  // odd byte dropped
        {{0x00, 0x80, 0x00, 0x00}, true, false, {0, -32768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sample_bytes_to_i16(c.raw, c.sixteen, c.is_signed), c.want);
}

TEST(TrackerRead, ByteReadsPastTheEnd) {
    // Three bytes, so the reads below run off the end partway. Little-endian u32 at 1 finds 0x22
    // and 0x33 and fills its two high bytes with zero; big-endian u16 at 2 finds 0x33 as its high
    // byte and gives 0x3300.
    const std::vector<std::uint8_t> data{0x11, 0x22, 0x33};
    const tracker::Bytes b(data);
    EXPECT_EQ(b.u32(1), 0x3322u);  // the leading bytes kept, the rest zero
    EXPECT_EQ(b.u16be(2), 0x3300u);
    EXPECT_EQ(b.u32(~std::uint64_t{0} - 1), 0u);  // never wraps to the start
    EXPECT_TRUE(b.slice(~std::uint64_t{0}, 10).empty());
}

TEST(TrackerRead, InstrumentFromSampleAndPlaceholder) {
    TrackerSample s;
    s.name = "kick";
    s.data = SampleFrames({1, 2, 3});
    const TrackerInstrument i = instrument_from_sample(s);
    EXPECT_EQ(i.name, "kick");
    ASSERT_EQ(i.samples.size(), 1u);
    EXPECT_EQ(i.sample_map, std::vector<std::uint8_t>(128, 0));
    EXPECT_EQ(i.note_map, std::vector<std::int8_t>(128, 0));
    EXPECT_FLOAT_EQ(i.release, 0.02f);
    // Comparing buffer addresses rather than frames proves that copying the sample record did not
    // copy its audio, which the memory limits of the model count on.
    EXPECT_EQ(i.samples[0].data.buffer(), s.data.buffer());  // one buffer of frames
    const TrackerInstrument placeholder;
    EXPECT_TRUE(placeholder.sample_map.empty());
    EXPECT_EQ(placeholder.release, 0.0f);
}

// ---- effect translation ----

struct EffectCase {
    std::uint8_t command, param;
    TrackerEffect want;
    // The ignored_effects expected after this one command: 1 when the player has no equivalent for
    // it, 0 when it was translated or does nothing.
    std::uint64_t counted;
    // The volume expected in the cell, for commands that set the cell's volume instead of leaving
    // an effect; -1 means the volume stays unset.
    int volume = -1;
};

// Takes plain ints so the tables can write negative and hexadecimal amounts without casts, then
// narrows them to the 16-bit slots. The braces fill TrackerEffect by position, so its field order
// has to stay kind, x, y, value.
TrackerEffect e(K kind, int x = 0, int y = 0, float value = 0) {
    return {kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), value};
}

// Parameters are read in different ways. Command 15 turns from speed to tempo at 32; command 13
// reads its two nibbles as decimal digits, so 0x25 is row 25; command 14 takes its high nibble as
// a subcommand, so 0x2A is a fine slide down by 10. Command 12 with 80 is held to 64 and lands in
// the cell's volume, leaving no effect.
TEST(TrackerEffects, NumberedCommands) {
    const EffectCase cases[] = {
        {15, 31, e(K::SetSpeed, 31), 0},
        {15, 32, e(K::SetTempo, 32), 0},
        {15, 0, e(K::None), 0},
        {13, 0x25, e(K::PatternBreak, 25), 0},
        {0, 0x37, e(K::Arpeggio, 3, 7), 0},
        {2, 5, e(K::PitchSlide, 0, -5), 0},
        {10, 0x04, e(K::VolumeSlide, -4), 0},
        {10, 0x30, e(K::VolumeSlide, 3), 0},
        {8, 0, e(K::SetPan, 0, 0, -1.0f), 0},
        {12, 80, e(K::None), 0, 64},
        {14, 0x2A, e(K::FinePitchSlide, 0, -10), 0},
        {14, 0x85, e(K::SetPan, 0, 0, (5 - 7.5f) / 7.5f), 0},
        {14, 0x90, e(K::None), 0},
        {14, 0xB3, e(K::FineVolumeSlide, -3), 0},
        {14, 0x31, e(K::None), 1},  // counted when the parameter is not 0
        {14, 0x00, e(K::None), 0},  // E0 with P = 0: nothing to count
        {20, 4, e(K::KeyOff, 4), 0},
        {27, 0x23, e(K::Retrigger, 3, 2), 0},
        {33, 0x15, e(K::ExtraFinePitchSlide, 0, 5), 0},
        {33, 0x35, e(K::None), 0},
        {16, 0x00, e(K::None), 1},  // G: always counted
    };
    for (const EffectCase& c : cases) {
        // A new module and cell for each case keep the ignored count at zero and the volume at -1
        // beforehand, so no result leaks into the next comparison.
        TrackerModule m;
        TrackerCell cell;
        tracker::translate_numbered_effect(m, cell, c.command, c.param, true);
        // The casts matter only to the failure text: a uint8_t sent to a stream prints as a
        // character, not as a number.
        EXPECT_EQ(cell.effect, c.want) << int(c.command) << " " << int(c.param);
        EXPECT_EQ(m.ignored_effects, c.counted) << int(c.command) << " " << int(c.param);
        EXPECT_EQ(cell.volume, c.volume);
    }
}

// Commands are numbered by letter from A = 1, so 3 is C and 20 is T. The D cases show how the
// nibbles decide: 0xF3 is a fine slide down by 3, 0x3F a fine slide up by 3, 0x0F a plain slide
// down by 15, and 0x35, with both nibbles set and neither 15, slides by 0. For E, a high nibble of
// 15 is fine and 14 extra fine, while 0xD4 is the whole amount 212.
TEST(TrackerEffects, LetterCommands) {
    struct Case {
        std::uint8_t command, param;
        // Selects the IT reading over the S3M one where the two differ: C with 0x25 breaks to row
        // 37 in IT, which takes the byte as it is, but to row 25 in S3M, which takes two decimal
        // digits. X and Z are played for IT and counted as ignored for S3M.
        bool it;
        TrackerEffect want;
        std::uint64_t counted;
    } cases[] = {
        {3, 0x25, true, e(K::PatternBreak, 37), 0},
        {3, 0x25, false, e(K::PatternBreak, 25), 0},
        {4, 0xFF, true, e(K::FineVolumeSlide, 15), 0},
        {4, 0xF3, true, e(K::FineVolumeSlide, -3), 0},
        {4, 0x35, true, e(K::VolumeSlide, 0), 0},
        {4, 0x0F, true, e(K::VolumeSlide, -15), 0},
        {4, 0x3F, true, e(K::FineVolumeSlide, 3), 0},
        {5, 0xF4, true, e(K::FinePitchSlide, 0, -4), 0},
        {5, 0xE4, true, e(K::ExtraFinePitchSlide, 0, -4), 0},
        {5, 0xD4, true, e(K::PitchSlide, 0, -212), 0},
        {6, 0x10, true, e(K::PitchSlide, 0, 16), 0},
        {10, 0x00, true, e(K::Arpeggio, 0, 0), 0},
        {11, 0x20, true, e(K::VibratoVolumeSlide, 2), 0},
        {12, 0xF2, true, e(K::TonePortaVolumeSlide, -2), 0},
        {17, 0x40, true, e(K::None), 0},
        {19, 0xC3, false, e(K::NoteCut, 3), 0},
        {19, 0x10, false, e(K::None), 1},
        {19, 0x00, false, e(K::None), 0},
        {20, 31, true, e(K::TempoSlide, 15), 0},  // T1F: up 15 a tick
        {20, 0x05, false, e(K::TempoSlide, -5), 0},
        {20, 0x00, true, e(K::TempoSlide, 0), 0},  // T00: the channel's last slide
        {20, 0x10, true, e(K::None), 0},
        {20, 32, true, e(K::SetTempo, 32), 0},
        {19, 0x63, true, e(K::FinePatternDelay, 3), 0},
        {24, 0x80, true, e(K::SetPan, 0, 0, 0.0f), 0},
        {24, 0x80, false, e(K::None), 1},
        {26, 0x7F, true, e(K::FilterMacro, 0x7F), 0},
        {26, 0x7F, false, e(K::None), 1},
        {22, 0x10, true, e(K::None), 1},  // V
        {40, 0x10, true, e(K::None), 1},  // past Z
    };
    for (const Case& c : cases) {
        TrackerModule m;
        TrackerCell cell;
        tracker::translate_letter_effect(m, cell, c.command, c.param, c.it);
        EXPECT_EQ(cell.effect, c.want) << int(c.command) << " " << int(c.param);
        EXPECT_EQ(m.ignored_effects, c.counted) << int(c.command) << " " << int(c.param);
    }
}

// The byte's range picks the command and its offset in the range the amount. For IT, 70 is 5 above
// 65, a fine slide up by 5; 110 is 5 above 105, and pitch slides count in fours, giving -20. For
// XM, 0x50 less 0x10 is volume 64, and 0xF2 is a tone portamento of 2 times 16. IT's 126 and XM's
// 0xD5 leave the cell unchanged.
TEST(TrackerEffects, VolumeColumns) {
    struct Case {
        bool it;
        std::uint8_t v;
        int volume;
        TrackerEffect want;
        std::optional<float> pan;
    } cases[] = {
        {true, 193, -1, e(K::TonePortamento, 0), {}},
        {true, 202, -1, e(K::TonePortamento, 255), {}},
        {true, 160, -1, e(K::None), 0.0f},
        {true, 64, 64, e(K::None), {}},
        {true, 70, -1, e(K::FineVolumeSlide, 5), {}},
        {true, 110, -1, e(K::PitchSlide, 0, -20), {}},
        {true, 212, -1, e(K::Vibrato, 0, 9), {}},
        {true, 126, -1, e(K::None), {}},
        {false, 0x50, 64, e(K::None), {}},
        {false, 0x63, -1, e(K::VolumeSlide, -3), {}},
        {false, 0xC0, -1, e(K::None), -1.0f},
        {false, 0xF2, -1, e(K::TonePortamento, 32), {}},
        {false, 0xD5, -1, e(K::None), {}},
    };
    for (const Case& c : cases) {
        TrackerCell cell;
        if (c.it)
            tracker::translate_it_volume(cell, c.v);
        else
            tracker::translate_xm_volume(cell, c.v);
        EXPECT_EQ(cell.volume, c.volume) << int(c.v);
        EXPECT_EQ(cell.volume_effect, c.want) << int(c.v);
        EXPECT_EQ(cell.pan, c.pan) << int(c.v);
    }
}

// ---- recognition ----

TEST(TrackerModuleRecognition, SignaturesInOrder) {
    // These bytes carry both the XM text at 0 and the S3M tag at 44, so the result depends on
    // which signature is tried first: XM has to win.
    std::vector<std::uint8_t> xm_scrm(80, 0);
    for (int i = 0; i < 17; ++i) xm_scrm[i] = "Extended Module: "[i];
    for (int i = 0; i < 4; ++i) xm_scrm[44 + i] = "SCRM"[i];
    // The low byte of the XM channel count. Left at zero, the file would be refused for its
    // channel count, as further down, and the order of the signatures would not be tested.
    xm_scrm[68] = 2;
    auto m = parse_tracker_module(xm_scrm);
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->format_name, "FastTracker XM");

    std::vector<std::uint8_t> mo3(40, 0);
    mo3[0] = 'M', mo3[1] = 'O', mo3[2] = '3';
    EXPECT_EQ(parse_tracker_module(mo3).error(),
              "MO3 modules are compressed and cannot be read: save the module as .it or .xm in "
              "OpenMPT");
    EXPECT_EQ(parse_tracker_module(bytes_of("MO")).error(), "not a tracker module");
    // Long enough to hold a MOD tag at bytes 1080 to 1083, but the four bytes there are zero and
    // name no format.
    std::vector<std::uint8_t> no_tag(1500, 0);
    EXPECT_EQ(parse_tracker_module(no_tag).error(), "not a tracker module");
    // One byte short of the 1084 that a MOD needs to hold its whole tag.
    std::vector<std::uint8_t> short_tag(1083, 0);
    EXPECT_EQ(parse_tracker_module(short_tag).error(), "not a tracker module");
    std::vector<std::uint8_t> bad_channels(80, 0);
    for (int i = 0; i < 17; ++i) bad_channels[i] = "Extended Module: "[i];
    EXPECT_EQ(parse_tracker_module(bad_channels).error(), "bad XM channel count");
    bad_channels[68] = 129;
    EXPECT_EQ(parse_tracker_module(bad_channels).error(), "bad XM channel count");
    // Cuts the file just before the channel count at byte 68. The missing bytes read as zero, so
    // the file is refused like the one that stores a zero, and no read goes past the end.
    bad_channels.resize(68);
    EXPECT_EQ(parse_tracker_module(bad_channels).error(), "bad XM channel count");
}

// ---- MOD ----

TEST(TrackerMod, PeriodsLoopsOrdersAndPans) {
    std::vector<std::uint8_t> orders(128, 0);
    orders[127] = 2;  // song length 200 reads all 128
    ModBuilder mod("8CHN", 8, orders, 200);
    // Halving the period raises the key by an octave: 856 is key 48, 428 is key 60, and 113 is one
    // semitone below two octaves above that, key 83. A period of 1000 is lower than 856 in pitch
    // and is held at key 48, while 0 means no note.
    const unsigned periods[] = {856, 428, 113, 1000, 0};
    for (unsigned i = 0; i < 5; ++i) mod.cell(0, i, 0, periods[i], 1, 0, 0);
    mod.cell(0, 5, 1, 428, 2, 12, 40);
    // Loop start and length are counted in words of two bytes. A length of 1 is how a MOD says
    // there is no loop, so this sample must come out unlooped; the length of 2 in the next sample
    // becomes 4 frames, hence its loop end of 4.
    mod.sample(0, "no loop", std::vector<std::uint8_t>(8, 10), 0, 1);
    mod.sample(1, "loop", std::vector<std::uint8_t>(8, 0x80), 0, 2);
    mod.sample(2, "one", {5, 0}, 0, 0);
    const TrackerModule m = parsed(mod.bytes());
    EXPECT_STREQ(m.format_name, "ProTracker MOD");
    EXPECT_EQ(m.orders.size(), 128u);
    // Pattern 2 is named only by the last of the 128 order entries. Three patterns here show that
    // the whole order table is searched for the highest number.
    EXPECT_EQ(m.patterns.size(), 3u);
    EXPECT_EQ(m.channels, 8u);
    // The hardware's left, right, right, left layout repeats every four channels, at half width.
    EXPECT_EQ(m.channel_pans,
              (std::vector<float>{-0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f}));
    const std::int16_t keys[] = {48, 60, 83, 48, -1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.patterns[0][i][0].note, keys[i]) << i;
    EXPECT_EQ(m.patterns[0][5][1].volume, 40);
    EXPECT_EQ(m.patterns[0][5][1].instrument, 2);
    // A slot for each of the 31 sample headers, though three were filled: cells name instruments
    // by position, so empty ones have to stay in place.
    ASSERT_EQ(m.instruments.size(), 31u);
    const TrackerSample& plain = m.instruments[0].samples[0];
    EXPECT_FALSE(plain.looped);
    EXPECT_EQ(plain.data[0], 2560);
    // Period 428 plays at the PAL clock's 8287 Hz, as players and our writer tune it.
    EXPECT_EQ(plain.c5_speed, 8287u);
    const TrackerSample& looped = m.instruments[1].samples[0];
    EXPECT_TRUE(looped.looped);
    EXPECT_EQ(looped.loop_start, 0u);
    EXPECT_EQ(looped.loop_end, 4u);
    EXPECT_EQ(looped.data[0], -32768);
    EXPECT_EQ(m.instruments[2].samples[0].data.size(), 2u);
    EXPECT_TRUE(m.instruments[3].samples[0].data.empty());
}

// ---- S3M ----

TEST(TrackerS3m, ChannelMapNotesAndSamples) {
    // Four file channels, of which 255 switches off the second and fourth. The remaining two are
    // renumbered without gaps, so file channel 2 becomes output channel 1, and its setting 9 puts
    // it on the right. In the pattern bytes the low five bits name the file channel, and the high
    // bits say which fields follow.
    S3mBuilder s3m({0, 255, 9, 255}, {0, 254, 1, 255, 0}, 2, 2);
    // Row 0: file channel 1 (unmapped) with a command, file channel 2 with note 0x4B.
    s3m.add_pattern(0, {0x21 | 0x80, 0x40, 1, 24, 0x80,  // dropped, its X counted
                        0x22 | 0x40, 0x4B, 2, 33,        // to output channel 1
                        0x20, 0x40, 1, 0});
    s3m.add_sample(0, {0x80, 0xFF, 0x00, 0x81}, 4, 1, 1, 3);
    s3m.add_sample(1, {}, 0, 0, 0, 0, 2);  // not PCM: a placeholder that keeps the name
    const TrackerModule m = parsed(s3m.f.b);
    EXPECT_STREQ(m.format_name, "ScreamTracker S3M");
    EXPECT_EQ(m.channels, 2u);
    EXPECT_EQ(m.channel_pans, (std::vector<float>{-0.5f, 0.5f}));
    // Entry 254 stays in the list as a marker so that jump targets keep their positions, while 255
    // ends the list and the 0 after it is not read.
    EXPECT_EQ(m.orders, (std::vector<std::uint32_t>{0, kTrackerOrderMarker, 1}));
    ASSERT_EQ(m.patterns.size(), 2u);
    // Note byte 0x4B holds octave 4 and semitone 11: 12 + 4 * 12 + 11 = 71.
    EXPECT_EQ(m.patterns[0][0][1].note, 71);
    EXPECT_EQ(m.patterns[0][0][1].volume, 33);
    EXPECT_EQ(m.patterns[0][0][0].note, 60);
    // The command on the switched-off channel counts even though its cell is dropped.
    EXPECT_EQ(m.ignored_effects, 1u);
    EXPECT_EQ(m.patterns[1].size(), 64u);  // no data: 64 empty rows
    ASSERT_EQ(m.instruments.size(), 2u);
    const TrackerSample& s = m.instruments[0].samples[0];
    EXPECT_EQ(s.data.span().size(), 4u);
    EXPECT_EQ(s.data[0], 0);  // unsigned 0x80
    EXPECT_TRUE(s.looped);
    EXPECT_EQ(s.loop_end, 3u);
    EXPECT_EQ(m.instruments[1].name, "s3m sample");
    EXPECT_TRUE(m.instruments[1].samples.empty());
    // The master volume 0x30 is 48 of 128, or 0.375, and the factor of 1.2 brings it to 0.45.
    EXPECT_NEAR(m.mix_gain, 1.0f * (0x30 / 128.0f) * 1.2f, 1e-6);
}

// An S3M's middle C (0x40) plays its sample at the C2 speed, as key 60 does (and as a MOD's
// period 428 does at 8287 Hz): octaves count from key 12. Octave 15 is none.
TEST(TrackerS3m, NoteBytesCountOctavesFromKey12) {
    // The high nibble is the octave and the low one the semitone: 0x9B gives 12 + 9 * 12 + 11 =
    // 131. A low nibble above 11 is not refused, so 0xEF gives 12 + 14 * 12 + 15 = 195. That is
    // the largest key this formula makes with octave 15 excluded, and it stays below the special
    // values that start at 200.
    const std::pair<std::uint8_t, std::int16_t> cases[] = {
        {0x00, 12},  {0x40, 60}, {0x4B, 71}, {0x9B, 131},
        {0xEF, 195}, {0xF0, -1}, {0xFD, -1}, {0xFE, kTrackerNoteCut},
        {0xFF, -1},
    };
    S3mBuilder s3m({0}, {0}, 0, 1);
    std::vector<std::uint8_t> rows;
    // One row for each case: a byte announcing note and instrument on channel 0, the note,
    // instrument 1, and the zero that ends the row. Row r therefore answers for case r.
    for (const auto& [byte, key] : cases) rows.insert(rows.end(), {0x20, byte, 1, 0});
    s3m.add_pattern(0, rows);
    const TrackerModule m = parsed(s3m.f.b);
    for (std::size_t r = 0; r < std::size(cases); ++r)
        EXPECT_EQ(m.patterns[0][r][0].note, cases[r].second) << int{cases[r].first};
    ModBuilder mod("M.K.", 4, {0}, 1);
    mod.cell(0, 0, 0, 428, 1, 0, 0);
    EXPECT_EQ(parsed(mod.bytes()).patterns[0][0][0].note, m.patterns[0][1][0].note);
}

TEST(TrackerS3m, NoEnabledChannel) {
    // Setting 16 enables none of the 32 channels, yet the module has to report one, because a
    // module keeps at least one channel for its rows to have a width. The list of pans stays
    // empty.
    S3mBuilder s3m(std::vector<std::uint8_t>(32, 16), {0}, 0, 1);
    s3m.add_pattern(0, {0x20, 0x40, 1});
    const TrackerModule m = parsed(s3m.f.b);
    EXPECT_EQ(m.channels, 1u);
    EXPECT_TRUE(m.channel_pans.empty());
    EXPECT_EQ(m.patterns[0][0][0].note, -1);  // its cell was dropped
}

TEST(TrackerS3m, EmptyPatternsHoldNoCells) {
    // About 1 KB that declares 65,535 patterns: the pointers past its end read as zero.
    S3mBuilder s3m({0, 8, 1, 9}, {0, 1, 255}, 0, 65535);
    // A full pointer table would take 131,070 bytes at two bytes a pattern. The cut has to come
    // before the pattern is added, or it could take that pattern's cells away as well.
    s3m.f.b.resize(1024);
    s3m.add_pattern(1, {0x20, 0x40, 1, 0});
    ASSERT_LT(s3m.f.b.size(), 1100u);
    const TrackerModule m = parsed(s3m.f.b);
    ASSERT_EQ(m.patterns.size(), 65535u);
    EXPECT_TRUE(m.patterns[0].kept().empty());
    EXPECT_TRUE(m.patterns[65534].kept().empty());
    EXPECT_EQ(m.patterns[65534].held_bytes(), 0u);
    // The pattern holds no memory but still has its 64 rows of 4 channels, so reading its last
    // cell must give an empty one.
    EXPECT_EQ(m.patterns[65534][63][3].note, kTrackerNoNote);
    EXPECT_EQ(m.patterns[1].kept().size(), 1u);
    EXPECT_EQ(m.patterns[1][0][0].note, 60);
    // A copy written through leaves the pattern it came from alone.
    TrackerPattern copy = m.patterns[2];
    copy.write(0, 0).note = 60;
    EXPECT_EQ(m.patterns[2][0][0].note, kTrackerNoNote);
    EXPECT_EQ(copy[0][0].note, 60);
}

// ---- XM ----

TEST(TrackerXm, OrdersPatternsAndNotes) {
    // Two channels, three patterns and no instruments. The order list names patterns 5 and 3,
    // which do not exist.
    XmBuilder xm(2, 3, 0, {0, 5, 2, 3, 1});
    xm.add_pattern(300, {0x83, 97, 1, 0x81, 98, 1, 2, 0x20, 0x0C, 40});  // row 0: 97 / 98; row 1: 1
    xm.add_pattern(4, {});
    // The flag byte 0x98 says that only the effect number and its parameter follow.
    xm.add_pattern(1, {0x98, 16, 3});  // effect G only: counted
    const TrackerModule m = parsed(xm.f.b);
    EXPECT_EQ(m.orders, (std::vector<std::uint32_t>{0, 5, 2, 3, 1}));  // 5 and 3 missing, kept
    ASSERT_EQ(m.patterns.size(), 3u);
    // The pattern declares 300 rows, and the reader keeps 256 of them.
    EXPECT_EQ(m.patterns[0].size(), 256u);
    EXPECT_EQ(m.patterns[0][0][0].note, kTrackerKeyOff);
    EXPECT_EQ(m.patterns[0][0][0].instrument, 1);
    EXPECT_EQ(m.patterns[0][0][1].note, -1);
    // XM note 1 is its lowest key and becomes 12, an offset of 11. Note 97 is the key-off, and 98
    // lies past it and is read as no note.
    EXPECT_EQ(m.patterns[0][1][0].note, 12);
    EXPECT_EQ(m.patterns[0][1][0].volume, 40);  // the C overrides the volume column's 16
    EXPECT_EQ(m.patterns[1].size(), 4u);
    EXPECT_EQ(m.ignored_effects, 1u);
    EXPECT_TRUE(m.linear_slides);
    EXPECT_EQ(m.channel_pans, (std::vector<float>{0.0f, 0.0f}));

    XmBuilder none(1, 0, 0, {0, 0, 3});
    const TrackerModule empty = parsed(none.f.b);
    EXPECT_EQ(empty.orders, (std::vector<std::uint32_t>{0, 0, 3}));
    EXPECT_TRUE(empty.patterns.empty());
}

// Delta-coded samples store differences, so 10, 246, 5 sum to 10, 256 and 261, which wrap in a
// byte to 10, 0 and 5 and shift up to 2560, 0 and 1280. A loop of length 1 is no loop, and type 3,
// with both loop bits set, plays forward rather than ping-pong.
TEST(TrackerXm, SamplesLoopsAndFades) {
    XmBuilder xm(1, 0, 3, {});
    XmBuilder::Sample deltas{{10, 246, 5}};
    deltas.type = 1;
    deltas.loop_length = 1;
    XmBuilder::Sample forward{std::vector<std::uint8_t>(200, 1)};
    forward.type = 3;
    forward.loop_length = 100;
    xm.add_instrument({deltas, forward}, 1024, std::vector<std::uint8_t>(96, 1));
    xm.add_instrument({}, 0);
    XmBuilder::Sample wide{{0x10, 0x00, 0xF0, 0xFF}};
    wide.type = 16 | 2;
    wide.loop_length = 4;
    xm.add_instrument({wide}, 1);
    const TrackerModule m = parsed(xm.f.b);
    ASSERT_EQ(m.instruments.size(), 3u);
    const TrackerInstrument& a = m.instruments[0];
    ASSERT_EQ(a.samples.size(), 2u);
    const auto frames = a.samples[0].data.span();
    EXPECT_EQ(std::vector<std::int16_t>(frames.begin(), frames.end()),
              (std::vector<std::int16_t>{2560, 0, 1280}));
    EXPECT_FALSE(a.samples[0].looped);
    EXPECT_TRUE(a.samples[1].looped);
    EXPECT_FALSE(a.samples[1].ping_pong);
    // The 96 keys of an XM instrument start at key 12. Each maps to the second sample here, and
    // key 11, just below them, has none.
    EXPECT_EQ(a.sample_map[12], 1);
    EXPECT_EQ(a.sample_map[11], 255);
    // A fade-out of 1024 takes 32768 / 1024 = 32 ticks, and at 125 BPM a tick is 0.02 s, which
    // makes 0.64 s.
    EXPECT_NEAR(a.release, 0.64f, 1e-6);
    EXPECT_NEAR(a.fade, 0.64f, 1e-6);
    EXPECT_EQ(m.instruments[1].samples.size(), 0u);
    EXPECT_EQ(m.instruments[1].name, "xm instrument");
    const TrackerInstrument& c = m.instruments[2];
    // A fade-out of 1 would last 32768 ticks, about 655 s, so both times are capped: the release
    // at 6 s and the fade at 8 s.
    EXPECT_NEAR(c.release, 6.0f, 1e-6);
    EXPECT_NEAR(c.fade, 8.0f, 1e-6);
    ASSERT_EQ(c.samples.size(), 1u);
    EXPECT_EQ(c.samples[0].data.size(), 2u);
    EXPECT_EQ(c.samples[0].data[1], 0);  // 16 + (-16)
    EXPECT_TRUE(c.samples[0].ping_pong);
    EXPECT_TRUE(c.samples[0].looped);  // 4 bytes of loop: 2 frames
}

// An instrument that claims 65,535 samples in a file with room for two of their headers: the
// headers past the end are not made.
TEST(TrackerXm, SampleHeadersPastTheEndAreNotMade) {
    XmBuilder xm(1, 0, 1, {0});
    xm.add_instrument({XmBuilder::Sample{{1, 2, 3}}});
    // Overwrites the sample count in the first instrument's header, which starts right after the
    // 336 bytes of the file header.
    xm.f.u16(336 + 27, 65535);
    ASSERT_EQ(xm.f.size(), 336u + 243 + 40 + 3);
    const TrackerModule m = parsed(xm.f.b);
    ASSERT_EQ(m.instruments.size(), 1u);
    // 43 bytes remain after the instrument header: one whole sample header of 40 and the 3 sample
    // bytes, where a second header would begin. A header counts when it starts inside the file,
    // and a third would start beyond it.
    ASSERT_EQ(m.instruments[0].samples.size(), 2u);
    EXPECT_EQ(m.instruments[0].samples[0].name, "xm sample");
}

// ---- IT ----

std::vector<std::uint8_t> le16_frames(const std::vector<std::int16_t>& frames) {
    // Low byte first, the order the readers expect: -3 is 0xFFFD and is written as FD, FF.
    std::vector<std::uint8_t> out;
    for (std::int16_t f : frames) {
        out.push_back(static_cast<std::uint8_t>(f & 255));
        out.push_back(static_cast<std::uint8_t>((f >> 8) & 255));
    }
    return out;
}

TEST(TrackerIt, OrdersVersionsAndChannels) {
    ItBuilder it({0, 254, 3, 255, 1}, 0, 0, 1);
    // Cells only on channels 0 and 5.
    it.add_pattern(0, 2, {0x81, 0x01, 60, 0x86, 0x03, 0xFE, 9, 0, 0x86, 0x30, 0});
    TrackerModule m = parsed(it.f.b);
    // Entry 3 names a pattern the file does not have and is still kept, while 255 ends the list
    // before the last entry.
    EXPECT_EQ(m.orders, (std::vector<std::uint32_t>{0, kTrackerOrderMarker, 3}));
    EXPECT_STREQ(m.format_name, "Impulse Tracker IT");
    // An IT file does not state its channel count, so the width comes from the highest channel
    // that the patterns use: index 5 makes six.
    EXPECT_EQ(m.channels, 6u);
    EXPECT_EQ(m.channel_pans.size(), 6u);
    EXPECT_EQ(m.patterns[0][0][0].note, 60);
    EXPECT_EQ(m.patterns[0][0][5].note, kTrackerNoteCut);
    EXPECT_EQ(m.patterns[0][0][5].instrument, 9);
    EXPECT_EQ(m.patterns[0][1][5].note, kTrackerNoteCut);  // the last mask and values reused
    EXPECT_EQ(m.patterns[0][0][0].effect, e(K::None));
    EXPECT_NEAR(m.mix_gain, 48 / 128.0f, 1e-6);

    // Patches the version of the program that wrote the file, in place. The same bytes are then
    // reported under another format name.
    it.f.u16(40, 0x0889);
    EXPECT_STREQ(parsed(it.f.b).format_name, "OpenMPT module (MPTM / IT)");
    ItBuilder bare({}, 0, 0, 0);
    EXPECT_EQ(parsed(bare.f.b).channels, 1u);
}

// The first sample's plain loop is empty, 10 to 10, but its sustain loop is switched on by flag 32
// and is used instead. The second sample has the same numbers without that flag and does not loop.
TEST(TrackerIt, SampleLoopsAndStereoMix) {
    ItBuilder it({0}, 0, 3, 0);
    ItBuilder::Sample sustain;
    sustain.flags = 1 | 2 | 16 | 32;
    sustain.length = 50;
    sustain.loop_begin = 10, sustain.loop_end = 10;
    sustain.sustain_begin = 20, sustain.sustain_end = 40;
    it.add_sample(0, sustain, le16_frames(std::vector<std::int16_t>(50, 7)));
    sustain.flags = 1 | 2 | 16;
    it.add_sample(1, sustain, le16_frames(std::vector<std::int16_t>(50, 7)));
    ItBuilder::Sample stereo;
    stereo.flags = 1 | 2 | 4;
    stereo.length = 2;
    stereo.pan = 0x80 | 48;
    it.add_sample(2, stereo, le16_frames({100, -3, 201, 2}));
    const TrackerModule m = parsed(it.f.b);
    ASSERT_EQ(m.instruments.size(), 3u);
    const TrackerSample& a = m.instruments[0].samples[0];
    EXPECT_TRUE(a.looped);
    EXPECT_EQ(a.loop_start, 20u);
    EXPECT_EQ(a.loop_end, 40u);
    EXPECT_FALSE(m.instruments[1].samples[0].looped);
    const TrackerSample& s = m.instruments[2].samples[0];
    EXPECT_EQ(s.data.size(), 2u);
    // A stereo sample stores its whole left channel first, here 100 and -3, then its right, 201
    // and 2. The mono frames are their averages cut towards zero: 150.5 becomes 150 and -0.5
    // becomes 0.
    EXPECT_EQ(s.data[0], 150);
    EXPECT_EQ(s.data[1], 0);
    // The top bit of the pan byte switches the pan on, and the rest runs from 0 to 64 around 32:
    // (48 - 32) / 32 = 0.5.
    EXPECT_EQ(s.pan, 0.5f);
}

// An IT volume envelope keeps its sustain loop, from its begin to its end node; an end not past
// the begin, or past the nodes kept, leaves the sustain one point. The module walks its envelopes
// by Impulse Tracker's rules (an XM's by FastTracker's), and the fade volume, starting at 1024,
// loses the fade-out once a tick: 256 at 125 BPM fades over 4 ticks, 0.08 s.
TEST(TrackerIt, SustainLoopsAndFadeOuts) {
    struct Case {
        std::uint8_t begin, end;
        std::optional<std::uint8_t> sustain_end;
    };
    const Case cases[] = {{1, 3, 3}, {2, 2, {}}, {3, 1, {}}, {1, 9, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.begin} << ".." << int{c.end});
        ItBuilder it({0}, 1, 1, 0, 4);
        ItBuilder::Sample s;
        s.length = 4;
        it.add_sample(0, s, le16_frames({1, 2, 3, 4}));
        const std::size_t at = it.add_instrument(
            0, [](int) { return 1; }, 0x80, 256);
        // The volume envelope follows the 304 bytes of header, name and keyboard. Its bytes are
        // the flags, the node count, the loop's two nodes and the sustain loop's two nodes, then
        // the nodes themselves.
        const std::size_t env = at + 304;
        it.f.u8(env, 1 | 2 | 4);
        it.f.u8(env + 1, 4);
        it.f.u8(env + 2, 0);
        it.f.u8(env + 3, 1);
        it.f.u8(env + 4, c.begin);
        it.f.u8(env + 5, c.end);
        // Each node takes three bytes, a value and a 16-bit tick, so node 2 is value 32 at tick
        // 20.
        for (unsigned k = 0; k < 4; ++k) {
            it.f.u8(env + 6 + 3 * k, 64 - 16 * k);
            it.f.u16(env + 7 + 3 * k, 10 * k);
        }
        const TrackerModule m = parsed(it.f.b);
        EXPECT_EQ(m.envelope_rules, TrackerEnvelopeRules::ImpulseTracker);
        ASSERT_EQ(m.instruments.size(), 1u);
        const TrackerEnvelope& e = m.instruments[0].volume_envelope;
        ASSERT_EQ(e.points.size(), 4u);
        EXPECT_EQ(e.sustain, c.begin);
        EXPECT_EQ(e.sustain_end, c.sustain_end);
        EXPECT_EQ(e.loop, (std::pair<std::uint8_t, std::uint8_t>{0, 1}));
        EXPECT_NEAR(m.instruments[0].fade, 0.08f, 1e-6);
    }
    EXPECT_EQ(parsed(testing::fixture_xm()).envelope_rules, TrackerEnvelopeRules::FastTracker);
}

TEST(TrackerIt, KeyboardsShareFrames) {
    ItBuilder it({0}, 51, 3, 0, 4);
    ItBuilder::Sample s;
    s.length = 4;
    for (int i = 0; i < 3; ++i) it.add_sample(i, s, le16_frames({1, 2, 3, 4}));
    // Keys 60 to 71 play sample 3 and the others sample 1. An instrument holds only the samples
    // its keyboard names, in order of first use, so sample 1 takes index 0 and sample 3 index 1 in
    // its map.
    it.add_instrument(
        0, [](int note) { return note >= 60 && note <= 71 ? 3 : 1; }, 48);
    for (int i = 1; i < 51; ++i) it.add_instrument(i, [](int) { return 2; });
    const TrackerModule m = parsed(it.f.b);
    ASSERT_EQ(m.instruments.size(), 51u);
    const TrackerInstrument& first = m.instruments[0];
    ASSERT_EQ(first.samples.size(), 2u);
    EXPECT_EQ(first.sample_map[0], 0);
    EXPECT_EQ(first.sample_map[60], 1);
    // An IT keyboard has 120 keys, and those above 119 get no sample.
    EXPECT_EQ(first.sample_map[127], 255);
    EXPECT_EQ(first.default_pan, 0.4f);
    EXPECT_FALSE(m.instruments[1].default_pan.has_value());
    const void* buffer = m.instruments[1].samples[0].data.buffer();
    for (int i = 1; i < 51; ++i) {
        ASSERT_EQ(m.instruments[i].samples.size(), 1u);
        EXPECT_EQ(m.instruments[i].samples[0].data.buffer(), buffer);  // one copy of the frames
        EXPECT_EQ(m.instruments[i].samples[0].data[3], 4);
    }
    // The final 4 marks the file as using instruments. With none declared, its sample is not
    // turned into an instrument, whereas the files above without that flag get one for each
    // sample.
    ItBuilder none({0}, 0, 1, 0, 4);
    none.add_sample(0, s, le16_frames({1, 2, 3, 4}));
    EXPECT_TRUE(parsed(none.f.b).instruments.empty());
}

// ---- IT decompression ----

std::vector<std::int16_t> decode_one(const std::vector<std::uint8_t>& stream, std::uint32_t n,
                                     bool sixteen, bool double_delta) {
    return decompress_it_sample(stream, 0, n, sixteen, 1, double_delta)[0];
}

// An 8-bit stream starts 9 bits wide. The value 0x100 has its top bit set and so changes the
// width, to its low byte plus one: 1. At width 1, a 1 is again a width change, followed by a 3-bit
// code; 7 would mean width 8, but codes that reach the current width skip it, giving 9. The last
// delta, 3, then yields 3 * 256 = 768.
TEST(TrackerItDecompress, WidthsDeltasAndPadding) {
    BitWriter change;
    change.put(0x100, 9);  // width 1, no frame
    change.put(0, 1);      // a frame of 0
    change.put(1, 1);      // width change: code 7 gives width 9
    change.put(7, 3);
    change.put(3, 9);
    EXPECT_EQ(decode_one(testing::it_block(change), 2, false, false),
              (std::vector<std::int16_t>{0, 768}));

    BitWriter ones;
    for (int i = 0; i < 3; ++i) ones.put(1, 9);
    EXPECT_EQ(decode_one(testing::it_block(ones), 3, false, false),
              (std::vector<std::int16_t>{256, 512, 768}));
    // The same bits with the differences summed twice: 1, 2, 3 become 1, 3, 6 before the shift up
    // by 8.
    EXPECT_EQ(decode_one(testing::it_block(ones), 3, false, true),
              (std::vector<std::int16_t>{256, 768, 1536}));

    BitWriter wide;
    wide.put(1000, 17);
    // 16-bit streams start 17 bits wide, and 0xFFFB adds -5 in 16-bit arithmetic, so 1000 falls to
    // 995.
    wide.put(0xFFFB, 17);
    EXPECT_EQ(decode_one(testing::it_block(wide), 2, true, false),
              (std::vector<std::int16_t>{1000, 995}));

    // A block that claims more bytes than remain: what fits, then zeros to the full length.
    auto cut = testing::it_block(ones);
    // Changes the low byte of the block's length to 200 and leaves its few data bytes as they are.
    cut[0] = 200;
    const auto padded = decode_one(cut, 40000, false, false);
    ASSERT_EQ(padded.size(), 40000u);
    EXPECT_EQ(padded[2], 768);
    EXPECT_EQ(padded[7], 768);  // zero deltas read up to 4 bytes past the block
    EXPECT_EQ(padded[8], 0);
    EXPECT_EQ(padded[39999], 0);
}

TEST(TrackerItDecompress, StereoRightChannelAfterLeft) {
    BitWriter left, right;
    left.put(1, 9);
    left.put(1, 9);
    right.put(2, 9);
    right.put(0, 9);
    auto stream = testing::it_block(left);
    const auto r = testing::it_block(right);
    stream.insert(stream.end(), r.begin(), r.end());
    // The right channel's running sum starts again from zero: its deltas 2 and 0 give 512 twice,
    // not values carried on from the left channel's 512.
    const auto channels = decompress_it_sample(stream, 0, 2, false, 2, false);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0], (std::vector<std::int16_t>{256, 512}));
    EXPECT_EQ(channels[1], (std::vector<std::int16_t>{512, 512}));
}

TEST(TrackerItDecompress, CompressorRoundTrip) {
    std::vector<std::int16_t> saw(40000);
    // The product passes 16 bits many times over, so the cast wraps it and the saw jumps from high
    // to low. The lengths in this test exceed what one compressed block holds, so the running sums
    // have to restart correctly at each block.
    for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<std::int16_t>(i * 97);
    EXPECT_EQ(decode_one(testing::it_compress(saw, true), 40000, true, false), saw);
    std::vector<std::int16_t> square(70000);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = static_cast<std::int16_t>((i / 50) % 2 ? 0x4000 : -0x4000);
    EXPECT_EQ(decode_one(testing::it_compress(square, false), 70000, false, false), square);
}

// ---- hostile input ----

// Every prefix of each fixture, and each fixture with each byte inverted in turn: a module that
// reads keeps its promises (every row as wide as the channel count, the maps of the formats that
// check them in range).
TEST(TrackerHostile, PrefixesAndChangedBytesRead) {
    const std::vector<std::uint8_t> fixtures[] = {testing::fixture_mod(), testing::fixture_s3m(),
                                                  testing::fixture_xm(), testing::fixture_it(false),
                                                  testing::fixture_it(true)};
    // An ASSERT leaves only this lambda, so after one bad input the remaining prefixes and changed
    // bytes are still checked.
    auto check = [](const std::vector<std::uint8_t>& bytes) {
        auto m = parse_tracker_module(bytes);
        // A refusal is an acceptable answer to damaged bytes; what counts is that a module which
        // does read keeps its invariants.
        if (!m) return;
        ASSERT_GE(m->channels, 1u);
        for (const TrackerPattern& p : m->patterns)
            for (const auto row : p) ASSERT_EQ(row.size(), m->channels);
        if (std::string_view(m->format_name) == "FastTracker XM")
            return;  // keeps its bytes as stored
        // Each map entry must be 255 or a valid index, since a player may index the samples with
        // it directly.
        for (const TrackerInstrument& inst : m->instruments)
            for (std::uint8_t i : inst.sample_map) ASSERT_TRUE(i == 255 || i < inst.samples.size());
    };
    for (const auto& fixture : fixtures) {
        // The undamaged fixture has to read and have content, otherwise the checks below could
        // pass on refusals alone.
        const TrackerModule whole = parsed(fixture);
        EXPECT_FALSE(whole.patterns.empty());
        EXPECT_FALSE(whole.instruments.empty());
        for (std::size_t n = 0; n <= fixture.size(); ++n)
            check(std::vector<std::uint8_t>(fixture.begin(), fixture.begin() + n));
        for (std::size_t i = 0; i < fixture.size(); ++i) {
            auto changed = fixture;
            changed[i] ^= 0xFF;
            check(changed);
        }
    }
}

TEST(TrackerFixtures, ReadBackAsWritten) {
    const TrackerModule it = parsed(testing::fixture_it(true));
    const TrackerModule plain = parsed(testing::fixture_it(false));
    ASSERT_EQ(it.instruments.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(it.instruments[i].samples.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            const auto a = it.instruments[i].samples[k].data.span();
            const auto b = plain.instruments[i].samples[k].data.span();
            // The two forms of the IT fixture must give the same frames, so this holds one way of
            // storing samples against the other.
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
            EXPECT_EQ(a.size(), 64u);
        }
    }
    const TrackerModule xm = parsed(testing::fixture_xm());
    const auto saw = xm.instruments[0].samples[1].data.span();
    const auto want = testing::fixture_sound(1, 64);
    EXPECT_TRUE(std::equal(saw.begin(), saw.end(), want.begin(), want.end()));
    const TrackerModule s3m = parsed(testing::fixture_s3m());
    EXPECT_EQ(s3m.instruments[1].samples[0].data[5], want[5]);
    EXPECT_EQ(s3m.channels, 4u);
}

// Declared patterns cost only the cells their data fills (tracker_pattern_test.cpp); samples are
// charged for the frames they decode.
TEST(TrackerHostile, HugeClaimsAreTooLarge) {
    // About 268 million frames are claimed with two bytes of data. The file's allowance is 8
    // frames a byte plus 2^20, so it has to be refused on the declared length, before a buffer of
    // that size is made.
    ItBuilder padded({0}, 0, 1, 0);
    ItBuilder::Sample s;
    s.flags = 1 | 2 | 8;
    s.length = 0x0FFFFFFF;
    padded.add_sample(0, s, {0, 0});
    EXPECT_EQ(parse_tracker_module(padded.f.b).error(), "module too large");

    // Within the budget, a compressed sample longer than its data is padded.
    s.length = 100000;
    ItBuilder fits({0}, 0, 1, 0);
    fits.add_sample(0, s, {0, 0});
    const TrackerModule m = parsed(fits.f.b);
    EXPECT_EQ(m.instruments[0].samples[0].data.size(), 100000u);
}

// Counts that a file has no room for: the patterns past its end have no rows and hold no cells,
// and no instrument is made past its end.
TEST(TrackerHostile, ClaimsPastTheEndMakeNothing) {
    XmBuilder xm(4, 65535, 65535, {0});  // its header only
    const TrackerModule x = parsed(xm.f.b);
    ASSERT_EQ(x.patterns.size(), 65535u);
    // An XM pattern states its own row count, so one with no header in the file has zero rows. An
    // S3M pattern without data still has its fixed 64.
    EXPECT_TRUE(x.patterns[0].empty());
    EXPECT_TRUE(x.patterns[65534].kept().empty());
    EXPECT_TRUE(x.instruments.empty());
    EXPECT_EQ(x.orders, (std::vector<std::uint32_t>{0}));

    S3mBuilder s3m({0}, {0}, 1, 0);
    s3m.add_sample(0, {0x80, 0x90, 0xA0, 0xB0}, 4);
    s3m.f.u16(34, 65535);  // its pointers run on into the sample and stop at the end of the file
    const TrackerModule s = parsed(s3m.f.b);
    // The pointers start at byte 97, after 96 bytes of header and one order, and take two bytes
    // each. Adding 1 before halving counts a last pointer of which only one byte is in the file.
    EXPECT_EQ(s.instruments.size(), (s3m.f.size() - 97 + 1) / 2);
    ASSERT_EQ(s.instruments[0].samples.size(), 1u);
    EXPECT_EQ(s.instruments[0].samples[0].data.size(), 4u);
}

// Order counts past the end of the file: the bytes that are not there are no orders (they would
// play pattern 0 thousands of times over).
TEST(TrackerHostile, OrdersPastTheEndAreNotRead) {
    S3mBuilder s3m({0}, {1, 0}, 0, 0);
    // Raises the order count at byte 32 to 60,000 while the file ends right after its two orders:
    // 96 + 2 = 98 bytes. The IT header below is 192 bytes and keeps its order count at the same
    // offset.
    s3m.f.u16(32, 60000);
    ASSERT_EQ(s3m.f.size(), 98u);
    EXPECT_EQ(parsed(s3m.f.b).orders, (std::vector<std::uint32_t>{1, 0}));

    ItBuilder it({1, 0}, 0, 0, 0);
    it.f.u16(32, 1000);
    ASSERT_EQ(it.f.size(), 194u);
    EXPECT_EQ(parsed(it.f.b).orders, (std::vector<std::uint32_t>{1, 0}));
}

// Every header that names one sample pays for its frames again, and the copies share one buffer.
// A 4096-byte module may decode 8 frames a byte plus 2^20: 264 times its whole file.
TEST(TrackerHostile, AliasesOfOneSampleAreEachCharged) {
    for (auto make : {testing::s3m_aliased_sample, testing::it_aliased_sample}) {
        // The allowance is 8 * 4096 + 1,048,576 = 1,081,344 frames, exactly 264 times 4096.
        // Landing on the limit is allowed, and one more header passes it.
        const auto fits = parse_tracker_module(make(264, 4096));
        ASSERT_TRUE(fits.has_value()) << fits.error();
        ASSERT_EQ(fits->instruments.size(), 264u);
        const SampleFrames& first = fits->instruments.front().samples.at(0).data;
        EXPECT_EQ(first.size(), 4096u);
        EXPECT_EQ(fits->instruments.back().samples.at(0).data.buffer(), first.buffer());
        EXPECT_EQ(refusal(make(265, 4096)), "module too large");
    }
}

// The reported modules: 32,767 pointers over a 65.7 KB S3M, 24,000 slots over a 96 KB IT, each
// naming a sample of the whole file, once asked for about 4 GB.
TEST(TrackerHostile, WholeFileAliasesAreRefused) {
    // 8 * 65,712 + 2^20 allows 1,574,272 frames, so at 65,712 frames a header the 24th already
    // passes the limit. For the IT file below it is the 19th.
    EXPECT_EQ(refusal(testing::s3m_aliased_sample(32767, 65712)), "module too large");
    EXPECT_EQ(refusal(testing::it_aliased_sample(24000, 96273)), "module too large");
}

}  // namespace
}  // namespace zunt::daw
