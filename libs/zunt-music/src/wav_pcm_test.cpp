// The plain WAV reader against FFmpeg's decode of the same bytes: every form it takes gives the
// same lists, channels, rate and duration bit for bit, and every form it declines is left whole to
// FFmpeg (same samples, or the same error text).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "audio_input.hpp"
#include "wav_pcm.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::music {
namespace {

using WavBytes = std::vector<std::uint8_t>;

// Appends the low `bytes` bytes of `value`, lowest first, which is the order the reader's wav_le16
// and wav_le32 expect; higher bits are dropped. The rate 44100 (0xAC44) in 4 bytes becomes 44 AC
// 00 00.
void wav_put(WavBytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A chunk: its tag, its stated size (the body's unless given) and its body, padded to even.
WavBytes chunk(const char* tag, const WavBytes& body, std::optional<std::uint32_t> stated = {}) {
    WavBytes out(tag, tag + 4);
    wav_put(out, stated.value_or(static_cast<std::uint32_t>(body.size())), 4);
    out.insert(out.end(), body.begin(), body.end());
    // The pad byte is not counted in the stated size: a body of 5 bytes states 5 but takes 6, and
    // the reader steps over the sixth by rounding the next offset up to even.
    if (body.size() % 2 == 1) out.push_back(0);
    return out;
}

// The outer size counts "WAVE" and the chunks but not the 8 bytes before them, so the first chunk
// lies at offset 12. `kind` changes the tag alone; the numbers stay little-endian even for "RIFX".
WavBytes riff(const std::vector<WavBytes>& chunks, const char* kind = "RIFF") {
    WavBytes body{'W', 'A', 'V', 'E'};
    for (const WavBytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    WavBytes out(kind, kind + 4);
    wav_put(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A fmt body. `extensible` wraps `tag` in the 40-byte form with `valid` bits and `mask`.
struct Fmt {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    int block_align = -1;  // channels x bytes unless set
    int size = 16;         // the plain form's 16 or 18, or another
    bool extensible = false;
    int valid = -1;  // the extensible form's valid bits; the width unless set
    std::uint32_t mask = 0;
};

WavBytes fmt_body(const Fmt& f) {
    WavBytes b;
    // The division drops part bytes: two channels of 12 bits give 2 x 1 = 2, and of 4 bits give 0.
    const int align = f.block_align >= 0 ? f.block_align : f.channels * (f.bits / 8);
    wav_put(b, f.extensible ? 0xFFFE : f.tag, 2);
    wav_put(b, f.channels, 2);
    wav_put(b, f.rate, 4);
    wav_put(b, static_cast<std::uint64_t>(f.rate) * align, 4);
    wav_put(b, align, 2);
    wav_put(b, f.bits, 2);
    if (f.extensible) {
        // The 22 bytes that follow this field: 2 of valid bits, 4 of mask and 16 of sub-format,
        // which brings the body from 18 to 40. `size` plays no part in this form.
        wav_put(b, 22, 2);
        wav_put(b, f.valid >= 0 ? f.valid : f.bits, 2);
        wav_put(b, f.mask, 4);
        wav_put(b, f.tag, 4);
        b.insert(b.end(), {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    } else if (f.size != 16) {
        if (f.size >= 18) wav_put(b, 0, 2);
        // Grows with zeros or cuts: a `size` of 14 loses the two bytes of the bit width just
        // written.
        b.resize(static_cast<std::size_t>(f.size), 0);
    }
    return b;
}

// Bytes that cover every value: sign bits, extremes, NaNs and infinities among the floats.
WavBytes noise(std::size_t n, std::uint32_t seed) {
    WavBytes out(n);
    for (auto& b : out) {
        // Unsigned arithmetic wraps, so a seed gives the same bytes in every run. The top byte is
        // taken because the low bits of such a generator repeat in short cycles.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

// `data_bytes` counts bytes, not frames. With the 16-byte fmt the samples begin at 12 + 8 + 16 + 8
// = 44, an offset the ACT case below relies on.
WavBytes plain(const Fmt& f, std::size_t data_bytes, std::uint32_t seed = 7) {
    return riff({chunk("fmt ", fmt_body(f)), chunk("data", noise(data_bytes, seed))});
}

// Same lists bit for bit (NaNs included), channels, rate and duration.
void expect_identical(const DecodedAudio& a, const DecodedAudio& b) {
    // The sizes must match before the memcmp calls, which read `a`'s length from both lists. A
    // failed ASSERT leaves only this function, so the caller's loop goes on to its next case.
    ASSERT_EQ(a.mono.size(), b.mono.size());
    ASSERT_EQ(a.stereo.size(), b.stereo.size());
    EXPECT_EQ(std::memcmp(a.mono.data(), b.mono.data(), a.mono.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(a.stereo.data(), b.stereo.data(), a.stereo.size() * sizeof(float)), 0);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.sample_rate, b.sample_rate);
    EXPECT_EQ(std::memcmp(&a.duration, &b.duration, sizeof(float)), 0);
}

// The reference result: it calls decode_with_ffmpeg itself and not decode_input, whose answer is
// compared with this one.
Result<DecodedAudio> through_ffmpeg(const WavBytes& bytes, std::size_t max_frames) {
    MemorySource source(bytes);
    return decode_with_ffmpeg(source, "", max_frames);
}

TEST(PlainWav, ReadsAsFfmpegDecodes) {
    struct Case {
        const char* name;
        WavBytes bytes;
    };
    auto with_bits = [](std::uint16_t tag, std::uint16_t bits, std::uint16_t channels) {
        Fmt f;
        f.tag = tag, f.bits = bits, f.channels = channels;
        return f;
    };
    std::vector<Case> cases;
    // 9000 bytes per channel is a whole number of samples at each width: 9000, 4500, 3000, 2250
    // and 1125 frames for 8 to 64 bits.
    for (std::uint16_t channels : {1, 2, 3, 6})
        for (std::uint16_t bits : {8, 16, 24, 32, 64})
            cases.push_back({"integer", plain(with_bits(1, bits, channels), 9000 * channels)});
    for (std::uint16_t channels : {1, 2, 6})
        for (std::uint16_t bits : {32, 64})
            cases.push_back({"float", plain(with_bits(3, bits, channels), 9000 * channels)});
    Fmt f = with_bits(1, 24, 2);
    f.extensible = true;
    // Two bits for two channels; the reader compares the count of set bits with the channel count,
    // unless the mask is 0.
    f.mask = 0x3;
    cases.push_back({"extensible 24-bit, front pair", plain(f, 7200)});
    f = with_bits(3, 32, 6);
    f.extensible = true;
    f.mask = 0x3F;
    cases.push_back({"extensible float, 5.1", plain(f, 9600)});
    f = with_bits(1, 16, 1);
    f.extensible = true;
    cases.push_back({"extensible without a mask", plain(f, 4000)});
    f = with_bits(1, 16, 2);
    f.size = 18;
    f.rate = 8000;
    cases.push_back({"fmt of 18 bytes", plain(f, 4000)});
    f = with_bits(1, 16, 2);
    const WavBytes info =
        chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 'c', 0});
    // The 5-byte JUNK body starts at 20 and ends at 25, so the fmt chunk is found at 26 only if
    // the walk rounds up.
    cases.push_back({"chunks around fmt, odd sizes padded",
                     riff({chunk("JUNK", noise(5, 1)), chunk("fmt ", fmt_body(f)),
                           chunk("fact", {0x10, 0, 0, 0}), info, chunk("afsp", noise(9, 2)),
                           chunk("data", noise(4000, 3))})});
    // 6001 bytes at 6 a frame are 1000 frames and one byte left over, which is dropped. The size
    // is odd too, so the file ends one pad byte after the data.
    cases.push_back({"a partial frame at the end", plain(with_bits(1, 24, 2), 6001)});
    cases.push_back({"an odd data size and its pad byte", plain(with_bits(1, 8, 1), 3001)});
    f = with_bits(1, 16, 2);
    f.rate = 1;
    cases.push_back({"a rate of 1 Hz", plain(f, 400)});
    cases.push_back({"one frame", plain(with_bits(1, 16, 2), 4)});
    // 2400000 bytes take ten passes of the reader's 256 KiB buffer (65536 frames each, the last
    // 10176); the other cases fit in one.
    cases.push_back(
        {"long enough for pages populated ahead", plain(with_bits(1, 16, 2), 4 * 600000, 11)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto want = through_ffmpeg(c.bytes, kMaxDecodedFrames);
        ASSERT_TRUE(want) << want.error();
        MemorySource source(c.bytes);
        // Called directly, so that a declined form shows up here and is not covered by a fall back
        // to FFmpeg.
        const auto got = read_plain_wav(source, kMaxDecodedFrames);
        ASSERT_TRUE(got) << "declined";
        expect_identical(*got, *want);
    }
}

TEST(PlainWav, DeclinesWhatItDoesNotKnowAndFfmpegGivesTheSame) {
    struct Case {
        const char* name;
        WavBytes bytes;
        std::size_t max_frames = kMaxDecodedFrames;
    };
    auto fmt = [](std::uint16_t tag, std::uint16_t bits) {
        Fmt f;
        f.tag = tag, f.bits = bits;
        return f;
    };
    const WavBytes fmt16 = chunk("fmt ", fmt_body(fmt(1, 16)));
    std::vector<Case> cases;
    cases.push_back({"A-law", plain(fmt(6, 8), 4000)});
    cases.push_back({"mu-law", plain(fmt(7, 8), 4000)});
    cases.push_back({"IMA ADPCM", plain(fmt(0x11, 4), 4000)});
    cases.push_back({"12-bit integer", plain(fmt(1, 12), 4000)});
    cases.push_back({"16-bit float", plain(fmt(3, 16), 4000)});
    Fmt f = fmt(1, 16);
    f.block_align = 8;
    cases.push_back({"a block alignment of its own", plain(f, 4000)});
    f = fmt(1, 24);
    f.block_align = 8;
    cases.push_back({"24 bits in 32-bit blocks", plain(f, 4000)});
    f = fmt(1, 24);
    f.extensible = true;
    f.valid = 20;
    cases.push_back({"20 valid bits of 24", plain(f, 4000)});
    f = fmt(1, 16);
    f.extensible = true;
    f.mask = 0x7;
    cases.push_back({"a mask naming three channels of two", plain(f, 4000)});
    f = fmt(1, 16);
    // The block alignment comes out as 0 as well and would match, so it is the reader's channel
    // check that declines this one.
    f.channels = 0;
    cases.push_back({"no channels", plain(f, 4000)});
    f = fmt(1, 16);
    f.rate = 0;
    cases.push_back({"a rate of 0", plain(f, 4000)});
    f = fmt(1, 16);
    f.size = 14;
    cases.push_back({"a 14-byte fmt", plain(f, 4000)});
    cases.push_back(
        {"a data chunk cut short", riff({fmt16, chunk("data", noise(4000, 5), 40000)})});
    cases.push_back(
        {"a data chunk of unstated size", riff({fmt16, chunk("data", noise(4000, 5), 0)})});
    cases.push_back(
        {"a data chunk of maximal size", riff({fmt16, chunk("data", noise(4000, 5), 0xFFFFFFFF)})});
    cases.push_back({"data and more data",
                     riff({fmt16, chunk("data", noise(4000, 5)), chunk("data", noise(800, 6))})});
    cases.push_back({"chunks after the data", riff({fmt16, chunk("data", noise(4000, 5)),
                                                    chunk("LIST", {'I', 'N', 'F', 'O'})})});
    cases.push_back({"data before fmt", riff({chunk("data", noise(4000, 5)), fmt16})});
    cases.push_back({"two fmt chunks", riff({fmt16, fmt16, chunk("data", noise(4000, 5))})});
    cases.push_back({"no data", riff({fmt16})});
    cases.push_back({"no fmt", riff({chunk("data", noise(4000, 5))})});
    // The header walk accepts this file; the sample pass declines it, as 3 / 4 gives no whole
    // frame.
    cases.push_back({"a frame's part only", plain(fmt(1, 16), 3)});
    cases.push_back({"RIFX", riff({fmt16, chunk("data", noise(4000, 5))}, "RIFX")});
    cases.push_back({"RF64", riff({fmt16, chunk("data", noise(4000, 5))}, "RF64")});
    cases.push_back(
        {"a short LIST", riff({fmt16, chunk("LIST", {1, 2}), chunk("data", noise(400, 5))})});
    cases.push_back(
        {"a short bext", riff({fmt16, chunk("bext", noise(40, 4)), chunk("data", noise(400, 5))})});
    // IEC 61937: a burst preamble in the data makes FFmpeg read AC-3 out of it.
    WavBytes burst = noise(20000, 5);
    // 6144 bytes between preambles are 1536 frames of 4 bytes. The first lies at file offset 1044,
    // within the 2048 bytes the reader searches before it walks the chunks.
    for (std::size_t at : {1000u, 7144u, 13288u}) {  // one AC-3 frame apart
        const std::uint8_t preamble[] = {0x72, 0xF8, 0x1F, 0x4E, 0x01, 0x00, 0x00, 0x30};
        std::memcpy(burst.data() + at, preamble, sizeof preamble);
    }
    cases.push_back({"IEC 61937 bursts", riff({fmt16, chunk("data", burst)})});
    // The header of an ACT voice file: a plain fmt chunk, zeros, then 0x84 at byte 256.
    WavBytes act = plain(fmt(1, 16), 4000);
    // The fill covers both ranges that must be zero (44 to 256 and 264 to 512) and byte 256
    // between them, so the 0x84 has to be set afterwards.
    std::fill(act.begin() + 44, act.begin() + 512, 0);
    act[256] = 0x84;
    cases.push_back({"an ACT header", act});
    // 4000 bytes are 1000 frames, one more than the bound of 999.
    cases.push_back({"past the bound", plain(fmt(1, 16), 4000), 999});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.bytes);
        // Starts away from the beginning, so the reader has to seek for itself and the position of
        // 0 checked below comes from its rewind.
        ASSERT_TRUE(source.seek_to(20));
        EXPECT_FALSE(read_plain_wav(source, c.max_frames));
        EXPECT_EQ(source.position(), 0) << "left at the start for FFmpeg";
        EXPECT_EQ(source.os_error, 0);
        MemorySource again(c.bytes);
        const auto got = decode_input(again, "", c.max_frames);
        const auto want = through_ffmpeg(c.bytes, c.max_frames);
        EXPECT_EQ(got.has_value(), want.has_value());
        // With one side a value and the other an error, the comparison below would read a result
        // that is not there.
        if (got.has_value() != want.has_value()) continue;
        if (want)
            expect_identical(*got, *want);
        else
            EXPECT_EQ(got.error(), want.error());
    }
}

// A 16-bit track whose bytes happen to form an MP3 stream gives the samples it stores (FFmpeg
// would cut its packets by MP3 frames).
TEST(PlainWav, SixteenBitDataIsTakenAsStored) {
    std::ifstream in(std::string(ZUNT_MUSIC_TESTDATA) + "/stereo.mp3", std::ios::binary);
    WavBytes mp3{std::istreambuf_iterator<char>(in), {}};
    // Cut down to whole 4-byte frames, so no partial frame is dropped and the count of samples is
    // exactly half the bytes.
    mp3.resize(mp3.size() / 4 * 4);
    ASSERT_GT(mp3.size(), 4000u);
    Fmt f;
    const WavBytes file = riff({chunk("fmt ", fmt_body(f)), chunk("data", mp3)});
    MemorySource source(file);  // views the bytes, which must outlive it
    const auto got = read_plain_wav(source, kMaxDecodedFrames);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->stereo.size(), mp3.size() / 2);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < got->stereo.size(); ++i) {
        // The cast restores the sign: bytes 00 80 make 0x8000, which is -32768 and reads as -1.0.
        // Dividing by a power of two is exact here, so the floats can be compared with !=.
        const auto s = static_cast<std::int16_t>(mp3[2 * i] | mp3[2 * i + 1] << 8);
        wrong += got->stereo[i] != static_cast<float>(s) / 32768.0f;
    }
    EXPECT_EQ(wrong, 0u);
}

// A plain WAV file never loads FFmpeg's libraries (each test runs in a process of its own).
TEST(PlainWav, LoadsNoFfmpegLibrary) {
    auto ffmpeg_mapped = [] {
        std::ifstream maps("/proc/self/maps");
        const std::string text{std::istreambuf_iterator<char>(maps), {}};
        return text.find("libavcodec") != std::string::npos;
    };
    // A library mapped before the decode would make the last check fail whatever the reader did.
    if (ffmpeg_mapped()) GTEST_SKIP() << "an earlier test in this process loaded FFmpeg";
    Fmt f;
    const auto audio = decode_audio_bytes(plain(f, 40000));
    ASSERT_TRUE(audio) << audio.error();
    // 40000 bytes at 4 a frame: the mono list holds one value for each frame.
    EXPECT_EQ(audio->mono.size(), 10000u);
    EXPECT_FALSE(ffmpeg_mapped());
}

}  // namespace
}  // namespace zunt::music
