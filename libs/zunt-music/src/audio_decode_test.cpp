// The decoder on real files: the committed fixtures (testdata/make.sh: 1 s at 48 kHz each, FLAC
// with a constant level c/16 on channel c counted from 1, the lossy files with sines) and WAV
// files written here; damaged and cut variants are derived from them.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio_blocks.hpp"
#include "audio_input.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/decoded_audio.hpp"
#include "zunt/music/flac_builder.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::music {
namespace {

using testing::wav_levels;
using Bytes = std::vector<std::uint8_t>;

std::string fixture(const std::string& name) {
    return std::string(ZUNT_MUSIC_TESTDATA) + "/" + name;
}

Bytes bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The level of channel c (from 0) in the lossless files, and its 16-bit value.
float level(std::size_t c) {
    return static_cast<float>(c + 1) / 16.0f;
}
int level_s16(int c) {
    return 2048 * (c + 1);
}

// The first frame that breaks the rules of its layout, or -1: a mono source gives left = right =
// mono; the lossless files give each channel's level, left and right from the first two channels
// and mono their f32 mean.
long first_wrong_frame(const DecodedAudio& a, std::size_t channels, bool lossless) {
    float sum = level(0);
    for (std::size_t c = 1; c < channels; ++c) sum += level(c);
    const float mean = sum / static_cast<float>(channels);
    const float right = level(channels >= 2 ? 1 : 0);
    for (std::size_t f = 0; f < a.mono.size(); ++f) {
        const float l = a.stereo[2 * f], r = a.stereo[2 * f + 1], m = a.mono[f];
        if (channels == 1 && (l != m || r != m)) return static_cast<long>(f);
        if (lossless && (l != level(0) || r != right || m != mean)) return static_cast<long>(f);
    }
    return -1;
}

void expect_same(const DecodedAudio& a, const DecodedAudio& b, const std::string& what) {
    EXPECT_EQ(a.stereo, b.stereo) << what;
    EXPECT_EQ(a.mono, b.mono) << what;
    EXPECT_EQ(a.channels, b.channels) << what;
    EXPECT_EQ(a.sample_rate, b.sample_rate) << what;
    EXPECT_EQ(a.duration, b.duration) << what;
}

class AudioDecode : public TempDirTest {};

TEST_F(AudioDecode, FormatsByLayout) {
    struct Layout {
        const char* name;
        std::size_t channels;
    };
    const Layout layouts[] = {{"mono", 1}, {"stereo", 2}, {"six", 6}};
    for (const Layout& layout : layouts) {
        put(path(std::string(layout.name) + ".wav"),
            wav_levels(static_cast<int>(layout.channels), 48000, 48000, level_s16));
        for (const char* format : {"wav", "flac", "mp3", "m4a", "ogg"}) {
            const std::string ext = format;
            if (ext == "mp3" && layout.channels > 2) continue;  // MP3 holds two channels at most
            const std::string file = std::string(layout.name) + "." + ext;
            const std::string p = ext == "wav" ? path(file) : fixture(file);
            SCOPED_TRACE(file);
            const auto a = decode_audio_file(p);
            ASSERT_TRUE(a) << a.error();
            // Every format gives exactly the second; Ogg Vorbis within one block of it.
            const double frames = static_cast<double>(a->mono.size());
            EXPECT_NEAR(frames, 48000.0, ext == "ogg" ? 2048.0 : 0.0);
            EXPECT_EQ(a->stereo.size(), 2 * a->mono.size());
            EXPECT_EQ(a->channels, layout.channels);
            EXPECT_EQ(a->sample_rate, 48000u);
            EXPECT_EQ(a->duration, static_cast<float>(a->mono.size()) / 48000.0f);
            EXPECT_EQ(first_wrong_frame(*a, layout.channels, ext == "wav" || ext == "flac"), -1);
            // Bytes in memory decode as the file does.
            const auto b = decode_audio_bytes(bytes_of(p));
            ASSERT_TRUE(b) << b.error();
            expect_same(*a, *b, "from memory");
        }
    }
}

// WAV sample formats reach the rules of the conversion through the decoder.
TEST_F(AudioDecode, WavSampleFormats) {
    using testing::raw_f32;
    using testing::raw_f64;
    using testing::WavFormat;
    struct Case {
        WavFormat format;
        int bits;
        std::vector<std::uint64_t> samples;
        std::vector<float> want;
    };
    const Case cases[] = {
        {WavFormat::Pcm, 8, {0, 128, 255, 192}, {-1.0f, 0.0f, 127.0f / 128, 0.5f}},
        {WavFormat::Pcm, 16, {0x8000, 0, 0x4000, 0xC000}, {-1.0f, 0.0f, 0.5f, -0.5f}},
        {WavFormat::Pcm, 24, {0x800000, 0x400000, 0x000001, 0}, {-1.0f, 0.5f, 0x1p-23f, 0.0f}},
        {WavFormat::Pcm, 32, {0x80000000, 0x40000000, 0, 1}, {-1.0f, 0.5f, 0.0f, 0x1p-31f}},
        {WavFormat::Float, 32, {raw_f32(0.25f), raw_f32(-1.5f), 0, 0}, {0.25f, -1.5f, 0.0f, 0.0f}},
        {WavFormat::Float, 64, {raw_f64(0.1), raw_f64(-2.0), 0, 0}, {0.1f, -2.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Two channels of two frames: left gets samples 0 and 2, right 1 and 3.
        const auto a = decode_audio_bytes(testing::wav_file(c.format, c.bits, 2, 8000, c.samples));
        ASSERT_TRUE(a) << a.error();
        EXPECT_EQ(a->stereo, c.want);
        EXPECT_EQ(a->mono, (std::vector<float>{(c.want[0] + c.want[1]) / 2.0f,
                                               (c.want[2] + c.want[3]) / 2.0f}));
        EXPECT_EQ(a->sample_rate, 8000u);
    }
}

// The extension is only a hint: no extension, a leading dot and a wrong one decode by content.
TEST_F(AudioDecode, NamesWithoutAHintDecodeByContent) {
    const auto want = decode_audio_file(fixture("stereo.mp3"));
    ASSERT_TRUE(want);
    for (const char* name : {"sound", ".mp3", "sound.flac", "sound."}) {
        put(path(name), bytes_of(fixture("stereo.mp3")));
        const auto got = decode_audio_file(path(name));
        ASSERT_TRUE(got) << name << ": " << got.error();
        expect_same(*want, *got, name);
    }
    EXPECT_EQ(extension_hint("a/b.c/song.Mp3"), "Mp3");
    EXPECT_EQ(extension_hint("a.b/song"), "");
    EXPECT_EQ(extension_hint("dir/.ogg"), "");
    EXPECT_EQ(extension_hint(".."), "");
    EXPECT_EQ(extension_hint("x/a.flac/"), "flac");
}

TEST_F(AudioDecode, Failures) {
    put(path("empty.mp3"), {});
    const std::string text = "title: a song\nnotes: C D E\n";
    put(path("notes.txt"), Bytes(text.begin(), text.end()));
    for (const char* name : {"empty.mp3", "notes.txt"}) {
        const auto r = decode_audio_file(path(name));
        ASSERT_FALSE(r) << name;
        EXPECT_TRUE(r.error().starts_with("probe failed: ")) << r.error();
        EXPECT_TRUE(r.error().size() > 14) << "the decoder's reason follows";
    }
    const auto empty = decode_audio_bytes({});
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().starts_with("probe failed: ")) << empty.error();

    EXPECT_EQ(decode_audio_file(path("missing.ogg")).error(),
              path("missing.ogg") + ": No such file or directory (os error 2)");
    EXPECT_EQ(decode_audio_file(dir_.string()).error(),
              dir_.string() + ": Is a directory (os error 21)");
    ASSERT_EQ(::mkfifo(path("pipe.flac").c_str(), 0600), 0);  // no writer
    EXPECT_EQ(decode_audio_file(path("pipe.flac")).error(),
              path("pipe.flac") + ": not a regular file");
    EXPECT_EQ(decode_audio_file("/dev/zero").error(), "/dev/zero: not a regular file");
}

// The frames of a constant-rate MPEG-1 Layer III file: (offset, length) from each header.
std::vector<std::pair<std::size_t, std::size_t>> mp3_frames(const Bytes& b) {
    static const int kKbps[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                  112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[4] = {44100, 48000, 32000, 0};
    std::vector<std::pair<std::size_t, std::size_t>> frames;
    std::size_t at = 0;
    while (at + 4 <= b.size() && !(b[at] == 0xFF && (b[at + 1] & 0xFE) == 0xFA)) ++at;
    while (at + 4 <= b.size() && b[at] == 0xFF && (b[at + 1] & 0xFE) == 0xFA) {
        const int kbps = kKbps[b[at + 2] >> 4], rate = kRates[b[at + 2] >> 2 & 3];
        if (kbps == 0 || rate == 0) break;
        const std::size_t length = 144 * 1000 * kbps / rate + (b[at + 2] >> 1 & 1);
        frames.emplace_back(at, length);
        at += length;
    }
    return frames;
}

TEST_F(AudioDecode, DamagedPacketsAreSkipped) {
    const Bytes good = bytes_of(fixture("stereo.mp3"));
    const auto frames = mp3_frames(good);
    ASSERT_GT(frames.size(), 40u);
    auto damage = [](Bytes& b, std::pair<std::size_t, std::size_t> frame) {
        // The header stays; side information and audio data become noise.
        for (std::size_t i = frame.first + 4; i < frame.first + frame.second; ++i) b[i] = 0x55;
    };
    // One packet in the middle is missing from the result; the rest decodes.
    Bytes one = good;
    damage(one, frames[20]);
    const auto a = decode_audio_bytes(one);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->mono.size(), 48000u - 1152u);
    // Every audio packet damaged (the first frame holds only the encoder's notes): nothing is left.
    Bytes all = good;
    for (std::size_t k = 1; k < frames.size(); ++k) damage(all, frames[k]);
    EXPECT_EQ(decode_audio_bytes(all).error(), "decoded zero samples");
}

// A file cut short gives what precedes the cut; the last block before it may be partial.
TEST_F(AudioDecode, CutFilesGiveTheirPrefix) {
    put(path("stereo.wav"), wav_levels(2, 48000, 48000, level_s16));
    for (const std::string& p : {path("stereo.wav"), fixture("stereo.mp3"), fixture("stereo.flac"),
                                 fixture("six.ogg"), fixture("stereo.m4a")}) {
        SCOPED_TRACE(p);
        const auto whole = decode_audio_file(p);
        ASSERT_TRUE(whole);
        Bytes cut = bytes_of(p);
        cut.resize(cut.size() * 9 / 10);
        const auto part = decode_audio_bytes(cut);
        ASSERT_TRUE(part) << part.error();
        const std::size_t n = part->mono.size();
        EXPECT_GT(n, whole->mono.size() / 2);
        EXPECT_LT(n, whole->mono.size());
        const std::size_t sure = n > 2048 ? n - 2048 : 0;
        EXPECT_TRUE(std::equal(part->stereo.begin(), part->stereo.begin() + 2 * sure,
                               whole->stereo.begin()));
    }
}

// A chunk that claims 2 GB of a file of a few kilobytes: before the data it refuses the file, with
// no decoder handed the claim; after the data the file plays as if it ended there.
TEST_F(AudioDecode, AChunkClaimingMoreThanTheFileHolds) {
    const Bytes plain = wav_levels(2, 48000, 2400, level_s16);
    ASSERT_EQ(std::string(plain.begin() + 36, plain.begin() + 40), "data");
    const auto whole = decode_audio_bytes(plain);
    ASSERT_TRUE(whole) << whole.error();
    // "LIST" of 0x7FFFFFFF bytes holding an "INAM" item of as many.
    const Bytes list = {'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0x7F, 'I', 'N', 'F', 'O',
                        'I', 'N', 'A', 'M', 0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'};
    Bytes before(plain.begin(), plain.begin() + 36);
    before.insert(before.end(), list.begin(), list.end());
    before.insert(before.end(), plain.begin() + 36, plain.end());
    Bytes after = plain;
    after.insert(after.end(), list.begin(), list.end());
    put(path("before.wav"), before);
    put(path("after.wav"), after);

    const auto refused = decode_audio_file(path("before.wav"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "probe failed: chunk \"LIST\" of 2147483647 bytes passes the end of the file");
    const auto cut = decode_audio_file(path("after.wav"));
    ASSERT_TRUE(cut) << cut.error();
    expect_same(*cut, *whole, "after.wav");
}

// Bytes that stop at a point, either as the end of the data or as a failing read.
class StoppingSource final : public InputSource {
  public:
    StoppingSource(const Bytes& bytes, std::size_t stop, bool fail)
        : memory_(bytes), stop_(stop), fail_(fail) {}
    long read(std::uint8_t* out, std::size_t size) override {
        const std::int64_t at = memory_.position();
        if (at >= static_cast<std::int64_t>(stop_)) {
            if (!fail_) return 0;
            os_error = EIO;
            return -1;
        }
        return memory_.read(out, std::min(size, stop_ - static_cast<std::size_t>(at)));
    }
    bool seek_to(std::int64_t offset) override { return memory_.seek_to(offset); }
    std::int64_t position() const override { return memory_.position(); }
    std::int64_t size() const override { return memory_.size(); }

  private:
    MemorySource memory_;
    std::size_t stop_;
    bool fail_;
};

// A read that fails midway is an error, not the end of a shorter file.
TEST_F(AudioDecode, FailingReadIsAnError) {
    const Bytes wav = wav_levels(2, 48000, 48000, level_s16);  // 192 KB: several buffer loads
    StoppingSource ends(wav, 150000, false), fails(wav, 150000, true);
    const auto ended = decode_input(ends, "wav");
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(ended->mono.size(), (150000u - 44u) / 4u);
    EXPECT_EQ(decode_input(fails, "wav").error(), "read: Input/output error (os error 5)");
}

// A FLAC file whose STREAMINFO states `total` frames (0: no stated length): the 36-bit count
// sits in the low nibble of byte 21 and bytes 22 to 25.
Bytes flac_stating(Bytes flac, std::uint64_t total) {
    flac[21] = static_cast<std::uint8_t>((flac[21] & 0xF0) | (total >> 32 & 0x0F));
    for (int i = 0; i < 4; ++i) flac[22 + i] = static_cast<std::uint8_t>(total >> (24 - 8 * i));
    return flac;
}

// A header that states more frames than the bound (hours, or the 36-bit field's largest count)
// is a damaged hint: the file decodes to the second it holds, by both entries, as at the bound.
TEST_F(AudioDecode, AnOverstatedLengthDecodesWhatTheFileHolds) {
    const Bytes flac = bytes_of(fixture("stereo.flac"));
    const std::uint64_t four_hours = 4ull * 3600 * 48000;
    ASSERT_GT(four_hours, kMaxDecodedFrames);
    const auto plain = decode_audio_bytes(flac);
    ASSERT_TRUE(plain) << plain.error();
    const std::uint64_t totals[] = {four_hours, kMaxDecodedFrames + 1, kMaxDecodedFrames,
                                    (1ull << 36) - 1};
    for (std::uint64_t total : totals) {
        const Bytes stating = flac_stating(flac, total);
        put(path("long.flac"), stating);
        const auto from_file = decode_audio_file(path("long.flac"));
        const auto from_memory = decode_audio_bytes(stating);
        ASSERT_TRUE(from_file) << total << ": " << from_file.error();
        ASSERT_TRUE(from_memory) << total << ": " << from_memory.error();
        EXPECT_EQ(from_file->mono.size(), 48000u) << total;
        expect_same(*from_file, *plain, std::to_string(total));
        expect_same(*from_memory, *plain, std::to_string(total));
    }
}

// Every format stops at the bound, whether its length is stated or only found by decoding
// (FLAC stating no length): one frame fewer allowed fails, the exact count decodes whole.
TEST_F(AudioDecode, DecodingStopsAtTheBound) {
    put(path("stereo.wav"), wav_levels(2, 48000, 48000, level_s16));
    const Bytes flac = bytes_of(fixture("stereo.flac"));
    const std::vector<Bytes> inputs = {bytes_of(path("stereo.wav")), flac, flac_stating(flac, 0),
                                       bytes_of(fixture("stereo.mp3")),
                                       bytes_of(fixture("stereo.ogg"))};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto whole = decode_audio_bytes(inputs[i]);
        ASSERT_TRUE(whole) << i << ": " << whole.error();
        const std::size_t frames = whole->mono.size();
        MemorySource under(inputs[i]), exact(inputs[i]);
        EXPECT_EQ(decode_input(under, "", frames - 1).error(), decoded_frames_error(frames - 1))
            << i;
        const auto got = decode_input(exact, "", frames);
        ASSERT_TRUE(got) << i << ": " << got.error();
        expect_same(*got, *whole, std::to_string(i));
    }
}

// FLAC blocks of one constant that state no length: past the first 2^18 frames a stream may give
// at most 2048 frames per byte of its packets. Blocks of 65535 frames (a dozen bytes each) are
// refused while they decode, long before the frame bound, and so are blocks of 32768; the
// subset's largest blocks of 16384 frames decode whole, and so does any stream within the free
// frames.
TEST_F(AudioDecode, AStreamPackedTighterThanItsCodecAllowsIsRefused) {
    const std::string too_tight =
        "audio too long for its size: more than 2048 frames per byte of flac";
    struct Case {
        std::size_t blocks;
        std::uint32_t block_frames;
        bool decodes;
    };
    for (Case c : {Case{4200, 65535, false}, Case{64, 32768, false}, Case{4, 65535, true},
                   Case{40, 16384, true}}) {
        const Bytes flac = testing::flac_constant_blocks(c.blocks, c.block_frames);
        put(path("packed.flac"), flac);
        const auto from_file = decode_audio_file(path("packed.flac"));
        const auto from_memory = decode_audio_bytes(flac);
        const std::string what = std::to_string(c.blocks) + " x " + std::to_string(c.block_frames);
        if (!c.decodes) {
            ASSERT_FALSE(from_file) << what;
            ASSERT_FALSE(from_memory) << what;
            EXPECT_EQ(from_file.error(), too_tight) << what;
            EXPECT_EQ(from_memory.error(), too_tight) << what;
            continue;
        }
        ASSERT_TRUE(from_file) << what << ": " << from_file.error();
        ASSERT_TRUE(from_memory) << what << ": " << from_memory.error();
        EXPECT_EQ(from_file->mono.size(), c.blocks * c.block_frames) << what;
        EXPECT_EQ(from_file->stereo.back(), 16.0f / 128.0f) << what;
        expect_same(*from_file, *from_memory, what);
    }
}

// A file long enough for the lists to be populated ahead of the decoder (here 20 s of stereo
// 16-bit WAV at 44.1 kHz) decodes to exactly its samples, from the file and from memory.
TEST_F(AudioDecode, LongFilesGiveExactlyTheirSamples) {
    constexpr std::size_t kFrames = 20 * 44100;
    ASSERT_GT(kFrames, AudioCollector::kPopulateFrom);
    auto sample = [](std::size_t i) { return static_cast<std::uint16_t>((i * 40503u) >> 3); };
    std::vector<std::uint64_t> samples(2 * kFrames);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = sample(i);
    const Bytes wav = testing::wav_file(testing::WavFormat::Pcm, 16, 2, 44100, samples);
    put(path("long.wav"), wav);
    const auto a = decode_audio_file(path("long.wav"));
    ASSERT_TRUE(a) << a.error();
    ASSERT_EQ(a->mono.size(), kFrames);
    std::size_t wrong = 0;
    for (std::size_t f = 0; f < kFrames; ++f) {
        const float l = static_cast<float>(static_cast<std::int16_t>(sample(2 * f))) / 32768.0f;
        const float r = static_cast<float>(static_cast<std::int16_t>(sample(2 * f + 1))) / 32768.0f;
        wrong += a->stereo[2 * f] != l || a->stereo[2 * f + 1] != r || a->mono[f] != (l + r) / 2.0f;
    }
    EXPECT_EQ(wrong, 0u);
    const auto b = decode_audio_bytes(wav);
    ASSERT_TRUE(b) << b.error();
    expect_same(*a, *b, "from memory");
}

}  // namespace
}  // namespace zunt::music
