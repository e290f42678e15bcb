// Offline renders in batches (each track through many sub-blocks as one task) give the same bits
// as the plain sub-block loop on one thread, through automation, tempo changes, a muted track,
// audio clips, compressors and a master reverb, and fall back where tracks read each other; a
// SoundFont rendered many sub-blocks ahead gives them too, with few voices or many.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "../dsp/soundfont.hpp"
#include "render_parts.hpp"
#include "zunt/daw/default_compressors.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/daw/testing/sf2_writer.hpp"

namespace zunt::daw {
namespace {

using testing::note;
using testing::note_clip;

constexpr float kOfflineRate = 48000.0f;

enum class Tie { None, Send, TouchedAtStart };

std::vector<Note> line(int shift) {
    std::vector<Note> notes;
    for (int step = 0; step < 14; ++step)
        notes.push_back(note(std::uint8_t(48 + shift + step % 7 * 2), step * 0.5, 0.45, 0.8f));
    return notes;
}

std::unique_ptr<dsp::SoundFontInstrument> soundfont() {
    const std::string bytes = testing::Sf2Writer::one_tone().bytes();
    auto bank = dsp::sf2_parse(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(bank);
    return std::make_unique<dsp::SoundFontInstrument>(*bank, "tone.sf2", kOfflineRate);
}

std::unique_ptr<DawEngine> song(std::size_t threads, bool batches, Tie tie) {
    auto engine = std::make_unique<DawEngine>(kOfflineRate, threads);
    engine->offline_batches = batches;
    Project& p = engine->project;
    p.tempo_map.push_back({3.0, 150.0});
    for (int t = 0; t < 6; ++t) {
        std::unique_ptr<Instrument> inst =
            t % 2 == 0 ? instrument_create("synth", kOfflineRate) : soundfont();
        std::size_t i = testing::add_track(*engine, std::move(inst));
        Track& track = p.tracks[i];
        ensure_track_compressor(track.effects, kOfflineRate);
        track.clips.push_back(note_clip(t * 0.25, 7, line(t * 3)));
        track.level = 0.4f;
    }
    p.tracks[1].muted = true;
    p.tracks[0].automation.push_back({"vol", {{0, 0.2f}, {4, 0.9f}}});
    p.tracks[2].automation.push_back({"pan", {{1, -1.0f}, {5, 1.0f}}});
    p.tracks[3].automation.push_back({"fx0.0", {{0, 0.1f}, {6, 0.8f}}});
    std::vector<float> hum;
    for (int f = 0; f < 4800; ++f)
        for (int c = 0; c < 2; ++c) hum.push_back(0.3f * std::sin(float(f) * 0.05f + float(c)));
    Clip audio = clip_new("hum", 1, 4);
    audio.content = AudioContent{.audio = testing::audio_of(hum, 48000)};
    p.tracks[4].clips.push_back(std::move(audio));
    ensure_master_compressor(p.master_effects, kOfflineRate);
    if (auto reverb = fx_create("Reverb", kOfflineRate))
        p.master_effects.push_back(std::move(*reverb));
    p.master_automation.push_back({"vol", {{0, 0.5f}, {8, 1.0f}}});
    if (tie == Tie::Send) p.routes.push_back({{}, 0, 3, 0.5f, RouteKind::Send});
    if (tie == Tie::TouchedAtStart) engine->touched.push_back({false, 0, "vol", 0, 0});
    return engine;
}

std::vector<float> render(DawEngine& engine) {
    auto out = engine_render_offline(engine, {.start = 0, .end = 8, .tail = 0.5});
    EXPECT_TRUE(out) << out.error();
    return out ? *out : std::vector<float>{};
}

// The same render read `piece` samples at a time, as a file writer reads it.
std::vector<float> render_in_pieces(DawEngine& engine, std::size_t piece) {
    if (piece == 0) return render(engine);
    OfflineSource source(engine, {.start = 0, .end = 8, .tail = 0.5});
    std::vector<float> out, buffer(piece);
    for (;;) {
        auto n = source.read(buffer);
        EXPECT_TRUE(n) << n.error();
        if (!n || *n == 0) return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

TEST(OfflineBatches, GiveTheBitsOfThePlainSubBlockLoop) {
    const struct {
        Tie tie;
        std::size_t threads;
        bool batched;           // whether the tracks rendered in batches at all
        std::size_t piece = 0;  // samples per read of the batched render; 0: the plain reader's
    } cases[] = {
        {Tie::None, 1, true},
        {Tie::None, 4, true},
        {Tie::Send, 4, false},
        {Tie::TouchedAtStart, 4, true},
        {Tie::None, 3, true, 32768},  // long reads: many chunks per
                                      // batch
        {Tie::None, 2, true, 33024},  // a read of two batches, the second one chunk long
        // Reads of whole renders: each next one rendered ahead on a thread while this one is
        // taken, the last one short.
        {Tie::None, 1, true, std::size_t{1} << 17},
        {Tie::None, 4, true, std::size_t{1} << 17},
        {Tie::Send, 4, false, std::size_t{1} << 17},
    };
    for (const auto& c : cases) {
        auto plain = song(1, false, c.tie);
        auto batched = song(c.threads, true, c.tie);
        const auto want = render(*plain);
        const auto got = render_in_pieces(*batched, c.piece);
        ASSERT_EQ(want.size(), got.size());
        ASSERT_EQ(want.size(), 384000u);  // 3 beats at 120, 5 at 150, half a second of tail
        EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(float)), 0)
            << int(c.tie) << " " << c.threads;
        // A batch keeps the tracks' outputs on a pool, their running mix on one thread.
        const bool kept = !batched->tracks[0].batch.empty() || !batched->stretch_mix.empty();
        EXPECT_EQ(kept, c.batched) << int(c.tie);
        EXPECT_EQ(plain->song_position, batched->song_position);
        EXPECT_EQ(plain->sample_counter, batched->sample_counter);
        EXPECT_EQ(plain->project.tracks[0].level, batched->project.tracks[0].level);
        float peak = 0;
        for (float s : got) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.05f) << int(c.tie);
    }
}

// A SoundFont that shows each render's player and length to a watcher first.
class WatchedSoundFont final : public Instrument {
  public:
    using Watch = std::function<void(const dsp::SoundFontInstrument&, std::size_t samples)>;
    explicit WatchedSoundFont(Watch watch) : inner_(soundfont()), watch_(std::move(watch)) {}
    void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                     float reso) override {
        inner_->note_on_pan(key, velocity, pan, cutoff, reso);
    }
    void note_off(std::uint8_t key) override { inner_->note_off(key); }
    void all_notes_off() override { inner_->all_notes_off(); }
    void render(std::span<float> stereo) override {
        watch_(*inner_, stereo.size());
        inner_->render(stereo);
    }
    std::vector<Param> params() const override { return inner_->params(); }
    void set_param(std::string_view name, float value) override { inner_->set_param(name, value); }
    std::string_view name() const override { return inner_->name(); }
    bool cut_invariant() const override { return inner_->cut_invariant(); }

  private:
    std::unique_ptr<dsp::SoundFontInstrument> inner_;
    Watch watch_;
};

// A watcher noting the largest render asked for.
WatchedSoundFont::Watch largest_render(std::size_t& largest) {
    return [&largest](const dsp::SoundFontInstrument&, std::size_t samples) {
        largest = std::max(largest, samples);
    };
}

// An engine whose first track is a watched SoundFont playing `notes`, with its compressor.
std::unique_ptr<DawEngine> watched_song(std::size_t threads, bool batches,
                                        WatchedSoundFont::Watch watch,
                                        const std::vector<Note>& notes) {
    auto engine = std::make_unique<DawEngine>(kOfflineRate, threads);
    engine->offline_batches = batches;
    Track& track = engine->project.tracks[testing::add_track(
        *engine, std::make_unique<WatchedSoundFont>(std::move(watch)))];
    track.clips.push_back(note_clip(0, 8, notes));
    ensure_track_compressor(track.effects, kOfflineRate);
    return engine;
}

TEST(OfflineBatches, RenderACutInvariantInstrumentAheadWithTheSameBits) {
    // One sub-block is 64 frames, 1/375 beat at 120 bpm. The notes overlap, end and release
    // within the quiet stretches that render ahead, and the note kAhead sub-blocks after the one
    // starting mid sub-block at beat 2 starts on the sub-block right after the longest stretch.
    constexpr double kSub = 1.0 / 375;
    constexpr auto kAhead = static_cast<double>(detail::kAheadBlocks);
    const std::vector<Note> notes = {
        note(60, 0.0, 1.0, 0.9f),
        note(64, 0.3, 0.45, 0.7f),
        note(67, 0.31, 0.05, 0.8f),
        note(72, 1.013, 0.2, 0.6f),
        note(62, 2.0 + 0.5 * kSub, 2.0),
        note(69, 2.0 + (kAhead + 0.5) * kSub, 0.7, 0.7f),
        note(71, 2.0 + (kAhead + 24.2) * kSub, 0.003),
        note(55, 5.5, 1.5, 1.0f),
    };
    const auto make = [&](std::size_t threads, bool batches, std::size_t& largest) {
        auto engine = watched_song(threads, batches, largest_render(largest), notes);
        Project& p = engine->project;
        p.tracks[0].automation.push_back({"pan", {{0, -0.5f}, {8, 0.5f}}});
        for (int t = 0; t < 2; ++t) {
            std::unique_ptr<Instrument> inst =
                t == 0 ? instrument_create("synth", kOfflineRate) : soundfont();
            const std::size_t i = testing::add_track(*engine, std::move(inst));
            p.tracks[i].clips.push_back(note_clip(0.1, 7, line(t * 5)));
        }
        return engine;
    };
    std::size_t plain_largest = 0;
    auto plain = make(1, false, plain_largest);
    const auto want = render(*plain);
    EXPECT_EQ(plain_largest, kSubBlockSamples);
    // The plain reader's batches of 16 sub-blocks end the stretches too; long reads make batches
    // of 1,024 sub-blocks, in which the stretches run across chunks.
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1} << 17}) {
        std::size_t batched_largest = 0;
        auto batched = make(4, true, batched_largest);
        const auto got = render_in_pieces(*batched, piece);
        ASSERT_EQ(want.size(), got.size());
        EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(float)), 0) << piece;
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_EQ(plain->project.tracks[0].meter[c], batched->project.tracks[0].meter[c]);
        const std::size_t stretch = piece == 0 ? 16 : detail::kAheadBlocks;
        EXPECT_EQ(batched_largest, stretch * kSubBlockSamples) << piece;
    }
}

// A watcher noting the most voices sounding in a render of more than one sub-block.
WatchedSoundFont::Watch most_voices_ahead(std::size_t& most) {
    return [&most](const dsp::SoundFontInstrument& player, std::size_t samples) {
        if (samples <= kSubBlockSamples) return;
        std::size_t sounding = 0;
        for (std::size_t v = 0; v < dsp::SoundFontInstrument::kVoices; ++v)
            sounding += player.voice(v).state != dsp::Sf2VoiceState::Free;
        most = std::max(most, sounding);
    };
}

TEST(OfflineBatches, AManyVoicedSoundFontInABatchGivesTheOneThreadBits) {
    // Thirty held notes (several groups of voices, and enough for a long render to split them
    // between threads) that start and end at staggered times, beside three light tracks, rendered
    // in batches on 2 and 8 threads: voices ending inside a render ahead leave their groups as
    // they do sub-block by sub-block, and a split render adds the voices in the same order.
    std::vector<Note> chord;
    for (int k = 0; k < 30; ++k)
        chord.push_back(
            note(std::uint8_t(40 + k), 0.05 * k, 3.0 + 0.1 * k, 0.5f + 0.02f * float(k)));
    const auto make = [&](std::size_t threads, bool batches, std::size_t& most) {
        auto engine = watched_song(threads, batches, most_voices_ahead(most), chord);
        for (int t = 0; t < 3; ++t) {
            const std::size_t light =
                testing::add_track(*engine, instrument_create("synth", kOfflineRate));
            engine->project.tracks[light].clips.push_back(note_clip(0.1 * t, 7, line(5 + t)));
        }
        return engine;
    };
    std::size_t unused = 0;
    auto plain = make(1, false, unused);
    const auto want = render(*plain);
    for (const std::size_t threads : {2, 8}) {
        std::size_t most = 0;
        auto batched = make(threads, true, most);
        const auto got = render_in_pieces(*batched, std::size_t{1} << 17);
        ASSERT_EQ(want.size(), got.size());
        EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(float)), 0) << threads;
        EXPECT_GE(most, dsp::SoundFontInstrument::kSplitVoices) << threads;
    }
}

// A render ahead stops at the cancel: the read after it fails, and nothing renders past the one
// under way.
TEST(OfflineBatches, AReadAfterTheCancelFailsWhileARenderRunsAhead) {
    auto engine = song(4, true, Tie::None);
    std::atomic<bool> cancel{false};
    std::atomic<std::uint32_t> progress{0};
    OfflineSource source(*engine, {.start = 0,
                                   .end = 8,
                                   .tail = 0.5,
                                   .scale = 1000,
                                   .progress = &progress,
                                   .cancel = &cancel});
    std::vector<float> buffer(std::size_t{1} << 17);
    ASSERT_TRUE(source.read(buffer));
    cancel = true;
    const auto second = source.read(buffer);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "cancelled");
    EXPECT_TRUE(source.cancelled());
    // The first read and the one rendered ahead: two of the render's three reads.
    EXPECT_EQ(progress.load(), std::uint32_t(2 * 65536 * 1000 / 192000));
}

}  // namespace
}  // namespace zunt::daw
