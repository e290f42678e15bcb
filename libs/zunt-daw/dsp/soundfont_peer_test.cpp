// The SoundFont player against FluidSynth on the FluidR3 General MIDI bank: the same notes at full
// velocity on presets without a modulation envelope, rendered by both, must have the same
// spectral balance (third-octave band levels, each set normalised to its mean) and the same
// pitch (aubiopitch). Skipped when FluidSynth, the bank or aubio's programs are not installed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "soundfont.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt::daw::dsp {
namespace {

// Renders three held notes per program twice, once through a MIDI file handed to FluidSynth and
// once block by block through SoundFontInstrument, and compares the two as mono signals. read_wav,
// write_wav and the command-line programs carry the audio in and out; band_levels, built on fft,
// reduces each signal to a level-independent spectrum that correlation compares, and note_pitches
// reduces it to one pitch per key. The key list and the note and gap lengths are shared by the
// player's loop and the pitch windows, while the MIDI track spells the same timing out in ticks,
// so a change to one has to be made in the other.
constexpr const char* kBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr int kPeerRate = 48000;
constexpr std::uint8_t kKeys[] = {60, 67, 72};
constexpr int kNoteFrames = kPeerRate;     // one second held
constexpr int kGapFrames = kPeerRate / 2;  // then half a second of release

// Mono samples of a 16-bit or 32-bit float WAV file (channels averaged).
std::vector<float> read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                     (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    unsigned channels = 1, bits = 16;
    std::vector<float> out;
    // Chunks start after the 12-byte RIFF header. Requiring 8 bytes for the chunk header also
    // keeps the subtraction in the size limit from wrapping. An unreadable file gives an empty
    // string, so the loop never runs and the result is empty.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        // A chunk size that reaches past the end of the file is cut to the bytes present.
        const std::size_t size = std::min<std::size_t>(u32(at + 4), bytes.size() - at - 8);
        if (id == "fmt ") {
            // Offsets count from the chunk's id: 8 bytes of id and size, then the channel count 2
            // bytes into the body and the bits per sample 14 bytes in. The format has to come
            // before the data chunk, which is decoded with whatever values are set by then.
            channels = u16(at + 10);
            bits = u16(at + 22);
        } else if (id == "data") {
            const std::size_t width = bits / 8 * channels;
            for (std::size_t f = 0; f + width <= size; f += width) {
                float sum = 0;
                for (unsigned c = 0; c < channels; ++c) {
                    const std::size_t p = at + 8 + f + c * bits / 8;
                    if (bits == 16) {
                        sum += static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
                    } else {
                        const std::uint32_t word = u32(p);
                        float v;
                        std::memcpy(&v, &word, 4);
                        sum += v;
                    }
                }
                out.push_back(sum / static_cast<float>(channels));
            }
        }
        // RIFF pads chunks of odd size to an even length, and the pad byte is not counted in the
        // size: a chunk of 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return out;
}

void write_wav(const std::string& path, const std::vector<float>& mono) {
    std::string data;
    for (float v : mono) {
        // The clamp keeps the rounded value inside 16 bits; a sample of 1.5 would otherwise become
        // 49151, which does not fit.
        const auto s =
            static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        data += static_cast<char>(s & 0xFF);
        data += static_cast<char>((s >> 8) & 0xFF);
    }
    const auto put = [](std::string& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36, plus the samples.
    put(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, kPeerRate, 4);
    put(out, kPeerRate * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out += "data";
    put(out, static_cast<std::uint32_t>(data.size()), 4);
    std::ofstream(path, std::ios::binary) << out << data;
}

// In-place radix-2 forward transform; the length must be a power of two. The result is not scaled,
// which band_levels can ignore because a constant factor becomes a constant number of decibels and
// goes away with the mean.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Bit-reversal order: j counts upwards with its carry running from the top bit down. For n =
    // 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j exchanges each pair once; a
    // second swap would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len points, with t
    // stepping through the powers of the root w.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w =
            std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> t = 1;
            for (std::size_t k = 0; k < len / 2; ++k, t *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Third-octave band levels (dB) from 50 Hz to 12.5 kHz, less their mean.
std::vector<double> band_levels(const std::vector<float>& x) {
    constexpr std::size_t kN = 8192;
    std::vector<double> power(kN / 2, 0.0);
    // Hann-windowed frames overlap by half, and their powers are summed. A tail too short for a
    // whole frame is left out.
    for (std::size_t at = 0; at + kN <= x.size(); at += kN / 2) {
        std::vector<std::complex<double>> a(kN);
        for (std::size_t i = 0; i < kN; ++i)
            a[i] = x[at + i] *
                   (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / kN));
        fft(a);
        for (std::size_t i = 0; i < kN / 2; ++i) power[i] += std::norm(a[i]);
    }
    std::vector<double> levels;
    // Twenty-five bands centred on 1000 Hz times powers of the cube root of two. For n = -13 the
    // centre is 49.6 Hz and the edges 44.2 and 55.7 Hz; with bins 5.86 Hz wide that is bins 7 to
    // 9. The upper bin is included, so the next band starts on bin 9 as well.
    for (int n = -13; n <= 11; ++n) {
        const double fc = 1000.0 * std::exp2(n / 3.0);
        const auto lo = static_cast<std::size_t>(fc * std::exp2(-1.0 / 6) * kN / kPeerRate);
        const auto hi = static_cast<std::size_t>(fc * std::exp2(1.0 / 6) * kN / kPeerRate);
        // The tiny start value keeps the logarithm finite for a band without power, which comes
        // out at -300 dB.
        double sum = 1e-30;
        for (std::size_t i = lo; i <= hi && i < power.size(); ++i) sum += power[i];
        levels.push_back(10 * std::log10(sum));
    }
    // Taking the mean away removes differences in overall gain and in signal length, leaving only
    // the shape of the spectrum.
    double mean = 0;
    for (double l : levels) mean += l / static_cast<double>(levels.size());
    for (double& l : levels) l -= mean;
    return levels;
}

// Median MIDI pitch that aubiopitch hears in the middle half of each note.
std::vector<double> note_pitches(const std::string& wav) {
    const std::string out = wav + ".pitch";
    std::system(
        fmt::format("aubiopitch -i '{}' -r {} -u midi > '{}' 2>/dev/null", wav, kPeerRate, out)
            .c_str());
    std::ifstream in(out);
    std::vector<std::pair<double, double>> track;
    double t, p;
    while (in >> t >> p) track.emplace_back(t, p);
    std::vector<double> medians;
    const double period = static_cast<double>(kNoteFrames + kGapFrames) / kPeerRate;
    for (std::size_t n = 0; n < std::size(kKeys); ++n) {
        std::vector<double> inside;
        // Times count from the start of the file, so the first note must begin at 0. Notes are 1.5
        // s apart: the second is held from 1.5 to 2.5 s and is judged from 1.75 to 2.25 s, clear
        // of its attack and release.
        const double from = static_cast<double>(n) * period + 0.25, to = from + 0.5;
        for (auto [time, pitch] : track)
            if (time >= from && time < to && pitch > 0) inside.push_back(pitch);
        std::ranges::sort(inside);
        // The median keeps a few octave errors of the detector from moving the result. A note with
        // no detected pitch counts as 0.
        medians.push_back(inside.empty() ? 0.0 : inside[inside.size() / 2]);
    }
    return medians;
}

// Pearson correlation, without subtracting means because band_levels already did. Both sets must
// have the same length. It ignores scale: levels of -1, 0, 1 and -2, 0, 2 correlate fully, which
// is why the test also limits the mean difference.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0, aa = 0, bb = 0;  // both have mean 0
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

class SoundFontPeer : public TempDirTest {};

TEST_F(SoundFontPeer, SpectraAndPitchesMatchFluidSynth) {
    if (!std::filesystem::exists(kBank) || !have_program("fluidsynth") ||
        !have_program("aubiopitch"))
        GTEST_SKIP() << "fluidsynth, aubiopitch or " << kBank << " is not installed";
    auto bank = sf2_load(kBank);
    ASSERT_TRUE(bank) << bank.error();
    // FluidSynth's render of every program's notes as one MIDI file, so that it loads the bank
    // (148 MB) once: each program's part is five seconds, then a second of silence before the
    // next program, so that no release reaches into the next part.
    constexpr std::uint8_t kPrograms[] = {19, 40, 56, 73};
    constexpr std::size_t kPartFrames = 5 * kPeerRate, kPartStep = 6 * kPeerRate;
    music::testing::MidiTrack track;
    std::uint32_t delta = 0;
    for (std::uint8_t program : kPrograms) {
        // The program change carries the pause left by the previous program; the first note then
        // follows it on the same tick.
        track.raw(delta, {0xC0, program});
        delta = 0;
        for (std::uint8_t key : kKeys) {
            // With 480 ticks per quarter note and MIDI's default tempo of 120 beats per minute,
            // 960 ticks last one second and 480 half a second, matching kNoteFrames and
            // kGapFrames.
            track.on(delta, 0, key, 127).off(960, 0, key);
            delta = 480;
        }
        // Replaces the half-second gap after the last key. Three notes, two gaps and these two
        // seconds make 3 + 1 + 2 = 6 s, the step kPartStep cuts by.
        delta = 2 * 960;  // a second of release, a second of silence
    }
    track.end(960);
    const std::string mid = path("programs.mid");
    const auto midi = music::testing::midi_file(0, 480, {track});
    std::ofstream(mid, std::ios::binary)
        .write(reinterpret_cast<const char*>(midi.data()),
               static_cast<std::streamsize>(midi.size()));
    const std::string peer_all_wav = path("peer.wav");
    // Reverb and chorus are switched off, as they would colour the spectrum and smear the notes.
    ASSERT_EQ(
        std::system(fmt::format("fluidsynth -ni -R 0 -C 0 -r {} -F '{}' '{}' '{}' >/dev/null 2>&1",
                                kPeerRate, peer_all_wav, kBank, mid)
                        .c_str()),
        0);
    const std::vector<float> peer_all = read_wav(peer_all_wav);
    for (std::size_t part = 0; part < std::size(kPrograms); ++part) {
        const std::uint8_t program = kPrograms[part];
        SCOPED_TRACE(fmt::format("program {}", program));
        // Both ends are limited to the samples present, so a render that came out short fails the
        // size check below instead of forming iterators past the end.
        const std::size_t from = std::min(peer_all.size(), part * kPartStep);
        const std::vector<float> peer(peer_all.begin() + static_cast<std::ptrdiff_t>(from),
                                      peer_all.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                             peer_all.size(), from + kPartFrames)));
        ASSERT_EQ(peer.size(), kPartFrames);
        const std::string peer_wav = path(fmt::format("peer{}.wav", program));
        // Each part gets a file of its own so that its first note starts at time 0, as
        // note_pitches expects.
        write_wav(peer_wav, peer);

        // Ours.
        SoundFontInstrument player(*bank, kBank, static_cast<float>(kPeerRate));
        ASSERT_TRUE(player.select_bank_program(0, program, false));
        std::vector<float> ours;
        std::vector<float> block(128);
        const auto run = [&](int frames) {
            // Both lengths used here are whole numbers of 64-frame blocks, 750 for a note and 375
            // for a gap, so no extra frames shift the later notes.
            for (int done = 0; done < frames; done += 64) {
                // render adds its voices to what the buffer holds, so the previous block has to be
                // cleared first.
                std::ranges::fill(block, 0.0f);
                player.render(block);
                for (std::size_t f = 0; f < 64; ++f)
                    ours.push_back((block[2 * f] + block[2 * f + 1]) / 2);
            }
        };
        for (std::uint8_t key : kKeys) {
            player.note_on(key, 1.0f);
            run(kNoteFrames);
            player.note_off(key);
            run(kGapFrames);
        }
        const std::string our_wav = path(fmt::format("ours{}.wav", program));
        write_wav(our_wav, ours);

        const auto a = band_levels(ours), b = band_levels(peer);
        double diff = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            diff += std::fabs(a[i] - b[i]) / static_cast<double>(a.size());
        std::printf("program %d: band correlation %.4f, mean difference %.2f dB\n", program,
                    correlation(a, b), diff);
        EXPECT_GE(correlation(a, b), 0.98);
        EXPECT_LE(diff, 2.0);
        const auto ours_pitch = note_pitches(our_wav), peer_pitch = note_pitches(peer_wav);
        for (std::size_t n = 0; n < std::size(kKeys); ++n) {
            std::printf("  key %d: %.3f against %.3f\n", kKeys[n], ours_pitch[n], peer_pitch[n]);
            // Pitches are MIDI note numbers, so the tolerance is a tenth of a semitone, or 10
            // cents.
            EXPECT_NEAR(ours_pitch[n], peer_pitch[n], 0.1) << "key " << int(kKeys[n]);
        }
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
