// A project turned into a tracker module: the sources and their sample plans, the ladder under
// each format's limits, the rendered notes (holds, release, loops), audio segments, the common
// gain, and the grid of rows, channels and tempo.
#include "interchange/tracker_convert.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <cmath>

#include "interchange/tracker_builders.hpp"
#include "interchange/tracker_import.hpp"
#include "interchange/tracker_module.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using testing::note;
using testing::note_clip;

// A sine whose level falls by half every 50 ms from the key's start: a struck sound.
class FadingSine final : public Instrument {
  public:
    explicit FadingSine(float rate) : rate_(rate) {}
    void note_on_pan(std::uint8_t key, float, float, float, float) override {
        on_ = true;
        key_ = key;
        t_ = 0;
    }
    void note_off(std::uint8_t) override { on_ = false; }
    void all_notes_off() override { on_ = false; }
    void render(std::span<float> stereo) override {
        if (!on_) return;
        const double f = 440.0 * std::exp2((key_ - 69) / 12.0);
        for (std::size_t i = 0; i < stereo.size(); i += 2, ++t_) {
            const double s = t_ / rate_;
            const auto v = static_cast<float>(std::sin(6.283185307179586 * f * s) * std::exp2(-s / 0.05));
            stereo[i] += v;
            stereo[i + 1] += v;
        }
    }
    std::vector<Param> params() const override { return {}; }
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "fading"; }

  private:
    float rate_;
    bool on_ = false;
    std::uint8_t key_ = 60;
    std::uint64_t t_ = 0;
};

// A steady sine whose amplitude is the square of the velocity, as a SoundFont's is.
class SquareVelocitySine final : public Instrument {
  public:
    explicit SquareVelocitySine(float rate) : rate_(rate) {}
    void note_on_pan(std::uint8_t, float velocity, float, float, float) override {
        amplitude_ = 0.5f * velocity * velocity;
        t_ = 0;
    }
    void note_off(std::uint8_t) override { amplitude_ = 0; }
    void all_notes_off() override { amplitude_ = 0; }
    void render(std::span<float> stereo) override {
        for (std::size_t i = 0; i < stereo.size(); i += 2, ++t_) {
            const auto v = amplitude_ * static_cast<float>(std::sin(6.283185307179586 * 440.0 * t_ / rate_));
            stereo[i] += v;
            stereo[i + 1] += v;
        }
    }
    std::vector<Param> params() const override { return {}; }
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "square velocity"; }

  private:
    float rate_;
    float amplitude_ = 0;
    std::uint64_t t_ = 0;
};

// How a ReleasingSine answers the velocity.
enum class Soft {
    Deaf,    // not at all
    Level,   // its level is the velocity's share
    Faster,  // that, and its release falls 60 / velocity dB a second (a SoundFont's softer layer
             // may release sooner)
    Step,    // its level, and a step of 6 x (1 - velocity) dB at the note-off
};

// A 440 Hz sine at half of full scale that falls 60 dB a second after its note-off, and `held_db`
// decibels a second while held (0: steady).
class ReleasingSine final : public Instrument {
  public:
    explicit ReleasingSine(float rate, double held_db = 0, Soft soft = Soft::Deaf)
        : rate_(rate), soft_(soft), held_fall_(std::pow(10.0, -held_db / 20.0 / rate)) {}
    void note_on_pan(std::uint8_t, float velocity, float, float, float) override {
        velocity_ = velocity;
        amplitude_ = soft_ == Soft::Deaf ? 0.5 : 0.5 * velocity;
        falling_ = false;
    }
    void note_off(std::uint8_t) override {
        falling_ = true;
        fall_ = std::pow(10.0, -(soft_ == Soft::Faster ? 60 / velocity_ : 60.0) / 20 / rate_);
        if (soft_ == Soft::Step) amplitude_ *= std::pow(10.0, -6 * (1 - velocity_) / 20);
    }
    void all_notes_off() override { amplitude_ = 0; }
    void render(std::span<float> stereo) override {
        for (std::size_t i = 0; i < stereo.size(); i += 2, ++t_) {
            amplitude_ *= falling_ ? fall_ : held_fall_;
            const auto v =
                static_cast<float>(amplitude_ * std::sin(6.283185307179586 * 440.0 * t_ / rate_));
            stereo[i] += v;
            stereo[i + 1] += v;
        }
    }
    std::vector<Param> params() const override { return {}; }
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "releasing"; }

  private:
    float rate_;
    Soft soft_;
    double fall_ = 1, held_fall_;
    double velocity_ = 1, amplitude_ = 0;
    bool falling_ = false;
    std::uint64_t t_ = 0;
};

// A steady 440 Hz sine on the left and, on the right, the same at `right_gain` shifted by
// `right_phase` (radians): 0 is a centred sound, pi / 2 sides that share nothing, pi opposite.
class StereoSine final : public Instrument {
  public:
    StereoSine(float rate, double right_phase, double right_gain)
        : rate_(rate), phase_(right_phase), gain_(right_gain) {}
    void note_on_pan(std::uint8_t, float, float, float, float) override { on_ = true; }
    void note_off(std::uint8_t) override { on_ = false; }
    void all_notes_off() override { on_ = false; }
    void render(std::span<float> stereo) override {
        for (std::size_t i = 0; i + 1 < stereo.size(); i += 2, ++t_) {
            if (!on_) continue;
            const double w = 6.283185307179586 * 440.0 * static_cast<double>(t_) / rate_;
            stereo[i] += static_cast<float>(0.5 * std::sin(w));
            stereo[i + 1] += static_cast<float>(0.5 * gain_ * std::sin(w + phase_));
        }
    }
    std::vector<Param> params() const override { return {}; }
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "stereo sine"; }

  private:
    float rate_;
    double phase_, gain_;
    bool on_ = false;
    std::uint64_t t_ = 0;
};

ExportRenderContext render_context(float rate = 48000) {
    ExportRenderContext c;
    c.engine = std::make_unique<DawEngine>(rate, 1);
    c.engine->project.limiter = false;
    c.rate = rate;
    return c;
}

Track& add_note_track(Project& p, std::string name, std::vector<Note> notes,
                      std::string kind = "synth", double length = 0) {
    double end = 4;
    for (const Note& n : notes) end = std::max(end, n.start + n.length);
    Track t = track_new(std::move(name), TrackKind::Instrument, 0,
                        std::make_unique<testing::SineInstrument>(48000.0f));
    t.instrument_kind = std::move(kind);
    t.clips.push_back(note_clip(0, length > 0 ? length : end, std::move(notes)));
    p.tracks.push_back(std::move(t));
    return p.tracks.back();
}

// An audio track playing `stereo` (48 kHz) from beat 0 in one clip of `length` beats.
Track& add_audio_track(Project& p, std::string name, std::vector<float> stereo, double length) {
    Track t = track_new(name, TrackKind::Audio, 0, nullptr);
    Clip clip = clip_new(std::move(name), 0, length);
    AudioContent a;
    a.audio = testing::audio_of(std::move(stereo), 48000);
    clip.content = std::move(a);
    t.clips.push_back(std::move(clip));
    p.tracks.push_back(std::move(t));
    return p.tracks.back();
}

std::vector<Note> keys_at_zero(std::initializer_list<int> keys, double length = 1) {
    std::vector<Note> notes;
    double at = 0;
    for (int k : keys) notes.push_back(note(static_cast<std::uint8_t>(k), at++, length));
    return notes;
}

std::vector<int> job_keys(const std::vector<SampleJob>& jobs) {
    std::vector<int> out;
    for (const SampleJob& j : jobs) out.push_back(j.key);
    return out;
}

constexpr TrackerFormat kAllFormats[] = {TrackerFormat::Mod, TrackerFormat::S3m, TrackerFormat::Xm,
                                         TrackerFormat::It, TrackerFormat::Mptm};

TEST(TrackerExport, NothingToExportGivesOneEmptyRow) {
    for (const bool muted : {false, true}) {
        for (const TrackerFormat f : kAllFormats) {
            ExportRenderContext c = render_context();
            c.engine->project.bpm = 90;
            if (muted) add_note_track(c.engine->project, "Lead", keys_at_zero({60})).muted = true;
            const TrackerExportModule m = project_to_tracker_module(c, f, {});
            SCOPED_TRACE(static_cast<int>(f));
            EXPECT_TRUE(m.samples.empty());
            EXPECT_TRUE(m.instruments.empty());
            ASSERT_EQ(m.rows.size(), 1u);
            EXPECT_EQ(m.channels, f == TrackerFormat::Mod ? 4u : 1u);
            EXPECT_EQ(m.rows[0].size(), m.channels);
            EXPECT_EQ(m.tempo, 90);
            EXPECT_EQ(m.speed, 6);
            EXPECT_EQ(m.name, "Untitled");
            EXPECT_TRUE(m.warnings.empty());
        }
    }
}

TEST(TrackerExport, SoloAndMuteChooseTheSources) {
    Project p;
    add_note_track(p, "A", keys_at_zero({60}));
    add_note_track(p, "B", keys_at_zero({60}));
    add_note_track(p, "C", keys_at_zero({60}));
    p.tracks.push_back(track_new("Empty", TrackKind::Instrument, 0, nullptr));
    p.tracks[0].solo = true;
    p.tracks[0].muted = true;
    EXPECT_TRUE(collect_export_sources(p).empty());  // the solo holds the others back
    p.tracks[2].solo = true;
    const auto sources = collect_export_sources(p);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].name, "C");
    EXPECT_EQ(sources[0].track, 2u);
}

TEST(TrackerExport, EventsAndKinds) {
    Project p;
    add_note_track(p, "Kick voice", keys_at_zero({36, 38}), "voice");
    add_note_track(p, "Kick", keys_at_zero({36, 38}));
    add_note_track(p, "Lead", {note(60, 0, 0.01), note(120, 1, 1), note(62, 0, 1)});
    // A loop of 1.5 beats in a 4-beat clip: at 0, 1.5 and 3, the last one beat long.
    add_note_track(p, "Loop", {note(64, 0, 0.5), note(65, 1.2, 0.5)}, "synth", 4);
    p.tracks.back().clips[0].loop_length = 1.5;
    p.tracks.back().level = 0.5f;
    const auto s = collect_export_sources(p);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].kind, ExportSourceKind::Melodic);
    EXPECT_EQ(s[1].kind, ExportSourceKind::Drums);
    ASSERT_EQ(s[2].events.size(), 2u);  // key 120 is left out
    EXPECT_EQ(s[2].events[0].key, 60);  // sorted by start, then key
    EXPECT_DOUBLE_EQ(s[2].events[0].end, 0.02);
    std::vector<std::pair<double, double>> got;
    for (const ExportEvent& e : s[3].events) got.emplace_back(e.start, e.end);
    const std::vector<std::pair<double, double>> want = {
        {0, 0.5}, {1.2, 1.5}, {1.5, 2.0}, {2.7, 3.0}, {3, 3.5}};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-12);
        EXPECT_NEAR(got[i].second, want[i].second, 1e-12);
    }
    EXPECT_FLOAT_EQ(s[3].gain, 0.5f);
}

TEST(TrackerExport, MelodicSamplePlans) {
    struct Case {
        std::vector<int> keys;
        std::uint32_t step;
        std::vector<int> want;
    };
    const Case cases[] = {
        {{60, 62, 64, 65}, 12, {64}},
        {{48, 50, 60, 72}, 6, {51, 57, 63, 69, 75}},
        {{48, 72}, 255, {72}},
        {{110, 119}, 6, {113, 119}},
    };
    for (const Case& c : cases) {
        ExportSourceTrack s;
        for (int k : c.keys) s.events.push_back({0, 1, 1, static_cast<std::uint8_t>(k)});
        const auto plan = plan_export_samples(std::span(&s, 1), c.step, {}, {false}, 4);
        EXPECT_EQ(job_keys(plan[0]), c.want) << c.step;
    }
}

TEST(TrackerExport, DrumAndAudioPlans) {
    ExportSourceTrack drums;
    drums.kind = ExportSourceKind::Drums;
    for (int k : {40, 36, 36, 38, 38, 42, 36}) drums.events.push_back({0, 1, 1, static_cast<std::uint8_t>(k)});
    ExportSourceTrack audio;
    audio.kind = ExportSourceKind::Audio;
    audio.clip_ranges = {{0, 10}, {16, 16.0000001}};
    const ExportSourceTrack both[] = {drums, audio};
    auto plan = plan_export_samples(both, 255, {}, {false, false}, 4);
    EXPECT_EQ(job_keys(plan[0]), (std::vector<int>{36, 38, 40, 42}));
    ASSERT_EQ(plan[1].size(), 3u);
    EXPECT_EQ(plan[1][2].start, 8);
    EXPECT_EQ(plan[1][2].end, 10);
    plan = plan_export_samples(both, 255, 2, {false, true}, 4);
    EXPECT_EQ(job_keys(plan[0]), (std::vector<int>{36, 38}));  // the two most used
    EXPECT_TRUE(plan[1].empty());
}

TEST(TrackerExport, BigKitInModKeepsItsMostUsedSounds) {
    ExportRenderContext c = render_context();
    std::vector<Note> notes;
    for (int k = 0; k < 40; ++k)
        for (int n = 0; n <= k / 10; ++n) notes.push_back(note(static_cast<std::uint8_t>(40 + k), k + n * 0.25, 0.2));
    add_note_track(c.engine->project, "Kit", notes, "drums");
    const TrackerExportModule m = project_to_tracker_module(c, TrackerFormat::Mod, {});
    EXPECT_EQ(m.samples.size(), 31u);
    EXPECT_EQ(m.instruments.size(), 31u);
    EXPECT_EQ(m.warnings,
              (std::vector<std::string>{
                  "drum kits keep their 31 most used sounds; the others play the nearest",
                  "plays 2.4 dB below the song (the format's loudest)"}));
    // Keys 41..49, used least, play the nearest kept sound at its own key (the lower on a tie).
    EXPECT_EQ(m.samples[0].name, "Kit E2");
    EXPECT_EQ(m.samples[0].root_key, 40);
    EXPECT_EQ(m.rows[0][0].note, 40);
    EXPECT_EQ(m.rows[4][0].note, 40);   // key 41
    EXPECT_EQ(m.rows[20][0].note, 40);  // key 45
    EXPECT_EQ(m.rows[36][0].note, 50);  // key 49
}

TEST(TrackerExport, TracksAreLeftOutFromTheLast) {
    ExportRenderContext c = render_context();
    for (int t = 0; t < 33; ++t) add_note_track(c.engine->project, fmt::format("T{}", t), keys_at_zero({60}, 0.1));
    const TrackerExportModule m = project_to_tracker_module(c, TrackerFormat::Mod, {});
    EXPECT_EQ(m.samples.size(), 31u);
    EXPECT_EQ(m.warnings,
              (std::vector<std::string>{"left out \"T32\" (mod has no room for more samples)",
                                        "left out \"T31\" (mod has no room for more samples)",
                                        "plays 8.4 dB below the song (the format's loudest)"}));
    EXPECT_EQ(m.channels, 32u);
}

TEST(TrackerExport, FewerPitchesWhenTheFormatIsFull) {
    ExportRenderContext c = render_context();
    // 19 tracks over four octaves: 9 samples each at a step of 6 are too many for IT, 5 are not.
    for (int t = 0; t < 19; ++t) add_note_track(c.engine->project, fmt::format("T{}", t), keys_at_zero({36, 84}, 0.1));
    const TrackerExportModule m = project_to_tracker_module(c, TrackerFormat::It, {});
    EXPECT_EQ(m.samples.size(), 95u);
    EXPECT_EQ(m.instruments.size(), 19u);
    EXPECT_EQ(m.warnings, (std::vector<std::string>{"a sample every 12 semitones (the format's limits)"}));
}

// A MOD samples the pitches its notes need, one every `roots` semitones (a lone key its own), and
// names in each cell the sample of the note's own key; it moves each sample's keys into its three
// octaves by whole octaves, one sample of the file per move. Fewer pitches are sampled while the
// moves need more than 31 samples, and only when one pitch per track still needs more do notes
// fold by octaves (said). An S3M, whose cells name their sample too, samples the same pitches.
TEST(TrackerExport, ModAndS3mSampleThePitchesTheirNotesPlay) {
    struct Case {
        TrackerFormat format;
        int tracks;
        std::vector<int> keys;
        std::size_t samples;  // in the module
        std::size_t slots;    // in the MOD
        std::vector<std::string> warnings;
    };
    const char* const below_4 = "plays 2.4 dB below the song (the format's loudest)";
    const char* const below_12 = "plays 8.4 dB below the song (the format's loudest)";
    const char* const one_pitch = "one sampled pitch per instrument (the format's limits)";
    const char* const moved = "11 notes moved by octaves";
    const Case cases[] = {
        {TrackerFormat::Mod, 1, {36, 48, 60, 72, 84, 96}, 6, 6, {below_4}},
        {TrackerFormat::Mod, 10, {30, 60, 100}, 30, 30, {below_12}},
        {TrackerFormat::Mod, 11, {30, 60, 100}, 11, 11, {one_pitch, below_12, moved}},
        {TrackerFormat::Mod, 16, {40, 70}, 16, 16, {one_pitch, below_12}},
        {TrackerFormat::S3m, 1, {36, 48, 60, 72, 84, 96}, 6, 0, {}},
        {TrackerFormat::S3m, 1, {60, 62}, 1, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(fmt::format("{} tracks to {}", k.tracks, export_format_word(k.format)));
        ExportRenderContext c = render_context();
        for (int t = 0; t < k.tracks; ++t) {
            std::vector<Note> notes;
            for (std::size_t i = 0; i < k.keys.size(); ++i)
                notes.push_back(
                    note(static_cast<std::uint8_t>(k.keys[i]), static_cast<double>(i), 0.5));
            add_note_track(c.engine->project, fmt::format("T{}", t), notes);
        }
        const TrackerExportModule m = project_to_tracker_module(c, k.format, {});
        EXPECT_EQ(m.samples.size(), k.samples);
        EXPECT_EQ(m.instruments.size(), k.samples);
        EXPECT_EQ(m.warnings, k.warnings);
        // Every note names the sample recorded nearest its key: keys an octave apart each their
        // own.
        for (std::size_t i = 0; i < k.keys.size() && k.samples == k.keys.size() * k.tracks; ++i) {
            const ExportCell& cell = m.rows[4 * i][0];
            ASSERT_EQ(cell.note, k.keys[i]);
            const std::uint64_t sample = m.instruments.at(cell.instrument - 1).note_map[cell.note];
            EXPECT_EQ(m.samples.at(sample).root_key, k.keys[i]) << i;
        }
        if (k.format == TrackerFormat::Mod) {
            EXPECT_EQ(plan_mod_samples(m).slots.size(), k.slots);
        }
    }
}

// A tracker's samples are mono: a wide sound folds to (left + right) / 2, raised to the power of
// its two sides by up to kExportFoldGain; what that cannot make up is said.
TEST(TrackerExport, WideSoundsFoldToMonoAtThePowerOfTheirSides) {
    struct Case {
        const char* what;
        double phase, gain;
        float fold_gain;
        const char* warning;
    };
    const double pi = 3.141592653589793;
    const Case cases[] = {
        {"centred", 0, 1, 1.0f, ""},
        {"sides sharing nothing", pi / 2, 1, std::sqrt(2.0f), ""},
        {"left only", 0, 0, std::sqrt(2.0f), ""},
        {"opposite sides", pi, 0.9, 2.0f, "\"Wide\" plays 19.6 dB below the song (folded to mono)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ExportRenderContext c = render_context();
        Track t = track_new("Wide", TrackKind::Instrument, 0,
                            std::make_unique<StereoSine>(48000.0f, k.phase, k.gain));
        t.instrument_kind = "synth";
        t.clips.push_back(note_clip(0, 4, keys_at_zero({69})));
        c.engine->project.tracks.push_back(std::move(t));
        const auto sources = collect_export_sources(c.engine->project);
        const RenderedNote* n = export_rendered_note(c, sources[0], 69);
        ASSERT_NE(n, nullptr);
        EXPECT_NEAR(n->fold.gain, k.fold_gain, 0.001f);
        // Over whole periods of the held part: the sides' power, less what is said.
        double folded = 0;
        const std::size_t frames = 48000 / 440 * 440 / 2;  // 0.5 s less a part of a period
        for (std::size_t i = 0; i < frames; ++i) folded += double{n->frames[i]} * n->frames[i];
        const double level = sources[0].gain;  // the track's
        const double sides = 0.125 * (1 + k.gain * k.gain) / 2 * level * level;
        EXPECT_NEAR(10 * std::log10(sides / (folded / frames)), n->fold.shortfall(), 0.05);
        const TrackerExportModule m = project_to_tracker_module(c, TrackerFormat::It, {});
        EXPECT_EQ(m.warnings, std::string(k.warning).empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{k.warning});
    }
    // Silence and no frames fold as they are.
    for (const std::vector<float>& stereo : {std::vector<float>{}, std::vector<float>(64, 0.0f)}) {
        const MonoFold f = export_mono_fold(stereo);
        EXPECT_EQ(f.gain, 1.0f);
        EXPECT_EQ(f.shortfall(), 0.0);
    }
    // Nothing left at all: counted a million times below.
    EXPECT_EQ(export_mono_fold(std::vector<float>{0.5f, -0.5f}).shortfall(), 120.0);
}

TEST(TrackerExport, HoldFollowsTheMedianNoteLength) {
    for (const auto& [length, held] : {std::pair{0.1, 19200u}, std::pair{8.0, 120064u}}) {
        ExportRenderContext c = render_context();
        add_note_track(c.engine->project, "Lead", keys_at_zero({69, 69, 69}, length));
        const auto sources = collect_export_sources(c.engine->project);
        const RenderedNote* n = export_rendered_note(c, sources[0], 69);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->held, held);
        EXPECT_EQ(n->frames.size(), held);  // the sine stops at once
    }
}

TEST(TrackerExport, OrganNoteGetsALoopOnRisingZeroCrossings) {
    ExportRenderContext c = render_context();
    add_note_track(c.engine->project, "Organ", keys_at_zero({69}, 4));
    const auto sources = collect_export_sources(c.engine->project);
    const RenderedNote* n = export_rendered_note(c, sources[0], 69);
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->loop);
    const auto& x = n->frames;
    const ExportLoop l = *n->loop;
    EXPECT_TRUE(x[l.start - 1] <= 0 && x[l.start] > 0);
    EXPECT_TRUE(x[l.end - 1] <= 0 && x[l.end] > 0);
    const double periods = (l.end - l.start) / (48000.0 / 440.0);
    EXPECT_NEAR(periods, std::round(periods), 0.02);
    EXPECT_LE(l.end - l.start, 0.33 * 48000);
    EXPECT_GT(l.end - l.start, 0.3 * 48000);
    EXPECT_NEAR(l.end, 0.92 * n->held, 110);
    // Below 100 Hz there is no 10 ms window to measure: no loop.
    EXPECT_FALSE(find_sustain_loop(x, n->held, 99, 69));
}

TEST(TrackerExport, DecayingNoteGetsNoLoop) {
    ExportRenderContext c = render_context();
    Track& t = add_note_track(c.engine->project, "Piano", keys_at_zero({60}, 4));
    t.instrument = std::make_unique<FadingSine>(48000.0f);
    const auto sources = collect_export_sources(c.engine->project);
    const RenderedNote* n = export_rendered_note(c, sources[0], 60);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->loop);
    // Trimmed where it falls below 0.0001, long before the 2-second hold ends.
    EXPECT_EQ(n->held, 96000u);
    EXPECT_EQ(n->frames.size(), 96000u);
}

TEST(TrackerExport, XmEndsALoopedSampleAtItsLoopWhereItKeepsARelease) {
    ExportRenderContext c = render_context();
    add_note_track(c.engine->project, "Organ", keys_at_zero({69}, 4));
    const TrackerExportModule xm = project_to_tracker_module(c, TrackerFormat::Xm, {});
    const TrackerExportModule it = project_to_tracker_module(c, TrackerFormat::It, {});
    ASSERT_EQ(xm.samples.size(), 1u);
    ASSERT_EQ(it.samples.size(), 1u);
    ASSERT_TRUE(xm.samples[0].loop && it.samples[0].loop);
    EXPECT_EQ(xm.samples[0].data.size(), xm.samples[0].loop->end);
    EXPECT_FALSE(xm.samples[0].sustain);
    EXPECT_EQ(it.samples[0].data.size(), 96000u);
    EXPECT_TRUE(it.samples[0].sustain);
    EXPECT_EQ(xm.samples[0].name, "Organ A4");
    // One loud frame at 0.98 of full scale; a note off ends the note.
    EXPECT_EQ(*std::max_element(it.samples[0].data.begin(), it.samples[0].data.end()), 32112);
    EXPECT_EQ(xm.rows[0][0].note, 69);
    EXPECT_EQ(xm.rows[16][0].note, kExportNoteOff);
    EXPECT_EQ(xm.instruments[0].name, "Organ");
}

// The release of a held note that falls 60 dB a second after its note-off: its curve follows it
// down to where the recording stops, and the instrument carries it into every format. The sample
// then ends at its loop in an IT too: the volume envelope plays the release.
TEST(TrackerExport, ReleaseCurveFollowsTheInstrumentAfterItsNoteOff) {
    ExportRenderContext c = render_context();
    Track& t = add_note_track(c.engine->project, "Pad", keys_at_zero({69}, 4));
    t.instrument = std::make_unique<ReleasingSine>(48000.0f);
    const auto sources = collect_export_sources(c.engine->project);
    const RenderedNote* n = export_rendered_note(c, sources[0], 69);
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->loop);
    const std::vector<float>& curve = n->release;
    // The recording stops about 65 dB down (an RMS of 0.0002 over its last 1024 frames).
    EXPECT_NEAR(static_cast<double>(curve.size()), 110, 3);
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const double t_after = static_cast<double>(k + 1) * kExportReleaseStep;
        if (t_after <= 1.0) {
            EXPECT_NEAR(20 * std::log10(curve[k]), -60 * t_after, 0.5) << k;
        }
        if (k > 0) {
            EXPECT_LE(curve[k], curve[k - 1]) << k;
        }
    }
    for (const TrackerFormat format : kAllFormats) {
        SCOPED_TRACE(export_format_word(format));
        const TrackerExportModule m = project_to_tracker_module(c, format, {});
        ASSERT_EQ(m.instruments.size(), 1u);
        EXPECT_EQ(m.instruments[0].release_curve, curve);
        ASSERT_EQ(m.samples.size(), 1u);
        EXPECT_FALSE(m.samples[0].sustain);
        EXPECT_EQ(m.samples[0].data.size(), n->loop->end);
    }
    // A struck note (falling 20 dB a second while held) gets no loop: its sample plays its own
    // release, so its instrument has no curve and an IT keeps every frame.
    ExportRenderContext struck = render_context();
    Track& s = add_note_track(struck.engine->project, "Bell", keys_at_zero({69}, 4));
    s.instrument = std::make_unique<ReleasingSine>(48000.0f, 20.0);
    const RenderedNote* b =
        export_rendered_note(struck, collect_export_sources(struck.engine->project)[0], 69);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->loop);
    EXPECT_FALSE(b->release.empty());
    const TrackerExportModule it = project_to_tracker_module(struck, TrackerFormat::It, {});
    EXPECT_TRUE(it.instruments[0].release_curve.empty());
    EXPECT_EQ(it.samples[0].data.size(), b->frames.size());
}

// The curve's edges: never rising (a later swell lifts the levels before it), at most the level
// at the note-off, and nothing for a note silent at its note-off or held under 30 ms.
TEST(TrackerExport, ReleaseCurveNeverRises) {
    const float rate = 1000;  // steps of 10 frames
    std::vector<float> x(100, 0.5f);
    for (float v : {0.5f, 0.25f, 0.25f, 0.125f, 0.125f, 0.375f, 0.375f, 0.0f, 0.0f})
        x.insert(x.end(), 10, v);
    const auto curve = export_release_curve(x, 100, rate);
    ASSERT_EQ(curve.size(), 9u);
    // 20 ms windows; the steps before the swell are lifted to its 0.75.
    const std::vector<float> want{0.79056942f, 0.75f,       0.75f, 0.75f, 0.75f,
                                  0.75f,       0.53033009f, 0.0f,  0.0f};
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(curve[k], want[k], 1e-6) << k;
    EXPECT_TRUE(export_release_curve(std::vector<float>(200, 0.0f), 100, rate).empty());
    EXPECT_TRUE(export_release_curve(x, 29, rate).empty());
    EXPECT_TRUE(export_release_curve(x, 100, 50).empty());  // no 10 ms step
}

// The samples are recorded at velocity 1, but an instrument may release sooner at the velocities
// the song plays: the release curve of a melodic track falls as its notes' median velocity does
// on its instrument. A velocity that changes the level alone, or a step at the note-off that the
// release then follows at the same pace, leaves the curve as recorded.
TEST(TrackerExport, ReleaseCurveFallsAsTheSongsVelocitiesPlayIt) {
    struct Case {
        const char* what;
        std::vector<float> velocities;
        Soft soft;
        double db_a_second;
    };
    const Case cases[] = {
        {"all at full velocity", {1, 1, 1}, Soft::Faster, 60},
        {"at 0.8", {0.8f, 0.8f, 0.8f}, Soft::Faster, 75},
        {"median 0.5", {0.5f, 1, 0.5f}, Soft::Faster, 120},
        {"median 1", {0.5f, 1, 1}, Soft::Faster, 60},
        {"a step at the note-off", {0.6f, 0.6f, 0.6f}, Soft::Step, 60},
        {"the level alone", {0.6f, 0.6f, 0.6f}, Soft::Level, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ExportRenderContext c = render_context();
        std::vector<Note> notes;
        for (std::size_t i = 0; i < k.velocities.size(); ++i)
            notes.push_back(note(69, 2.0 * static_cast<double>(i), 1, k.velocities[i]));
        Track& t = add_note_track(c.engine->project, "Pad", notes);
        t.instrument = std::make_unique<ReleasingSine>(48000.0f, 0, k.soft);
        for (const TrackerFormat format : {TrackerFormat::Xm, TrackerFormat::It}) {
            const TrackerExportModule m = project_to_tracker_module(c, format, {});
            ASSERT_EQ(m.instruments.size(), 1u);
            const std::vector<float>& curve = m.instruments[0].release_curve;
            ASSERT_GE(curve.size(), 50u);
            for (const std::size_t step : {9, 19, 29, 49}) {
                const double at = static_cast<double>(step + 1) * kExportReleaseStep;
                EXPECT_NEAR(20 * std::log10(curve[step]), -k.db_a_second * at, 1.5) << at << " s";
            }
            for (std::size_t i = 1; i < curve.size(); ++i) ASSERT_LE(curve[i], curve[i - 1]) << i;
        }
    }
}

TEST(TrackerExport, EqualBarsShareOneSampleAndSilenceGivesNone) {
    ExportRenderContext c = render_context();
    // At 120 BPM a bar is 96000 frames; bars 1 and 2 are the same, bar 3 is silent.
    std::vector<float> bar(2 * 96000);
    for (std::size_t i = 0; i < 96000; ++i)
        bar[2 * i] = bar[2 * i + 1] = 0.5f * static_cast<float>(std::sin(i * 0.05));
    std::vector<float> stereo = bar;
    stereo.insert(stereo.end(), bar.begin(), bar.end());
    stereo.resize(3 * bar.size(), 0.0f);
    add_audio_track(c.engine->project, "Loop", stereo, 12);
    c.engine->project.master_level = 0.5f;
    const TrackerExportModule m = project_to_tracker_module(c, TrackerFormat::Xm, {});
    ASSERT_EQ(m.samples.size(), 1u);
    EXPECT_EQ(m.samples[0].name, "Loop 120bpm 01");
    EXPECT_EQ(m.samples[0].root_key, 24);
    EXPECT_EQ(m.samples[0].data.size(), 96000u);
    EXPECT_EQ(m.rows[0][0].note, 24);
    EXPECT_EQ(m.rows[16][0].note, 24);
    EXPECT_EQ(m.rows[32][0].note, kExportNoNote);
    // The render leaves the master out and puts it back; the module's level carries it.
    EXPECT_EQ(c.engine->project.master_level, 0.5f);
    const auto loudest = *std::max_element(m.samples[0].data.begin(), m.samples[0].data.end());
    EXPECT_EQ(loudest, 32112);
    EXPECT_NEAR(m.level, 0.5 * (0.5 * 0.8) / 0.98, 0.0002);  // master x loudest (track level 0.8)
}

TEST(TrackerExport, AudioRenderKeepsWhatKeysTheTrack) {
    // A sidechain route from a note track still keys the audio track's effect while the note
    // track is muted for the render; the clips of the tracks put aside come back.
    ExportRenderContext c = render_context();
    add_note_track(c.engine->project, "Keys", {note(60, 0, 8)});  // held past the render's end
    add_note_track(c.engine->project, "Other", {note(62, 0, 1)});
    Track& pad = add_audio_track(c.engine->project, "Pad", std::vector<float>(2 * 96000, 0.5f), 4);
    testing::ProbeEffect* fx = testing::add_probe_effect(pad.effects);
    c.engine->project.routes.push_back({{}, 0, 2, 1.0f, RouteKind::Sidechain});
    EXPECT_EQ(export_track_render(c, 2).size(), 96000u + 24000u);  // 4 beats and the tail
    ASSERT_TRUE(fx->key);
    EXPECT_GT(*fx->key, 0.0f);
    for (const Track& track : c.engine->project.tracks) {
        EXPECT_EQ(track.clips.size(), 1u);
        EXPECT_FALSE(track.muted);
    }
}

TEST(TrackerExport, AudioRenderStopsWhereTheLongestFormatEnds) {
    ExportRenderContext c = render_context();
    add_audio_track(c.engine->project, "Long", std::vector<float>(2 * 4800, 0.5f), 1e9);
    c.render_end = 8;
    EXPECT_EQ(export_track_render(c, 0).size(), 4 * 48000u + 24000u);
    const TrackerExportModule m = project_to_tracker_module(c, TrackerFormat::Xm, {"", 4, 8, 6});
    EXPECT_EQ(c.render_end, 2048);
    EXPECT_EQ(m.rows.size(), 16384u);
}

TEST(TrackerExport, SideBySideRendersGiveTheSameModule) {
    const auto convert = [](std::size_t threads) {
        oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism, threads);
        ExportRenderContext c = render_context();
        for (int t = 0; t < 6; ++t) {
            std::vector<Note> notes = keys_at_zero({48 + t, 60, 72 - t}, 0.5 + t);
            notes[1].velocity = 0.5f;  // the loudness is measured beside the notes
            Track& track = add_note_track(c.engine->project, fmt::format("T{}", t), notes);
            if (t % 2) track.instrument = std::make_unique<FadingSine>(48000.0f);
        }
        return project_to_tracker_module(c, TrackerFormat::Xm, {});
    };
    const TrackerExportModule one = convert(1), many = convert(4);
    ASSERT_EQ(one.samples.size(), many.samples.size());
    for (std::size_t i = 0; i < one.samples.size(); ++i) {
        EXPECT_EQ(one.samples[i].name, many.samples[i].name);
        EXPECT_EQ(one.samples[i].data, many.samples[i].data) << i;
    }
    EXPECT_EQ(write_xm(one), write_xm(many));
}

TEST(TrackerExport, NoteVolumesAreTheInstrumentsLoudnessAtTheirVelocity) {
    // Velocities 1, 0.75, 0.5 and 0.3 on an instrument whose level follows the velocity, and on
    // one whose level follows its square (0.3 lies between the steps 2/8 and 3/8).
    struct Case {
        bool square;
        std::uint16_t volumes[4];
    };
    for (const Case& k : {Case{false, {64, 48, 32, 19}}, Case{true, {64, 36, 16, 6}}}) {
        ExportRenderContext c = render_context();
        const float velocities[] = {1.0f, 0.75f, 0.5f, 0.3f};
        std::vector<Note> notes;
        for (int i = 0; i < 4; ++i) notes.push_back(note(60, i, 1, velocities[i]));
        Track& t = add_note_track(c.engine->project, "Lead", notes);
        if (k.square) t.instrument = std::make_unique<SquareVelocitySine>(48000.0f);
        const TrackerExportModule m = project_to_tracker_module(c, TrackerFormat::Xm, {});
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(m.rows[4 * i][0].volume, k.volumes[i]) << k.square << " " << velocities[i];
    }
}

TEST(TrackerExport, ModulesSayHowFarBelowTheSongTheyPlay) {
    // A note at 0.5 on a track at 0.8: the loudest frame is 0.4 of full scale before the master.
    // A MOD of 4 channels plays at most 0.28 of it, an S3M 0.5, an XM 0.19 and an IT 0.5.
    struct Case {
        float master;
        const char* mod;  // the warning, when any
        const char* s3m;
        const char* xm;
        const char* it;
    };
    const Case cases[] = {
        {0.1f, "", "", "", ""},
        {0.9f, "plays 2.4 dB below the song (the format's loudest)", "",
         "plays 5.8 dB below the song (the format's loudest)", ""},
        {2.0f, "plays 9.3 dB below the song (the format's loudest)",
         "plays 4.3 dB below the song (the format's loudest)",
         "plays 12.8 dB below the song (the format's loudest)",
         "plays 4.3 dB below the song (the format's loudest)"},
    };
    for (const Case& k : cases) {
        ExportRenderContext c = render_context();
        c.engine->project.master_level = k.master;
        add_note_track(c.engine->project, "Lead", keys_at_zero({60}));
        for (const TrackerFormat f : kAllFormats) {
            SCOPED_TRACE(fmt::format("{} {}", k.master, export_format_word(f)));
            const TrackerExportModule m = project_to_tracker_module(c, f, {});
            EXPECT_NEAR(m.level, k.master * 0.4 / 0.98, 0.0001);
            const char* const by_format[] = {k.mod, k.s3m, k.xm, k.it, k.it};
            const std::string want = by_format[static_cast<int>(f)];
            EXPECT_EQ(m.warnings, want.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{want});
        }
    }
}

TEST(TrackerExport, OneGainForAllSamples) {
    ExportBuild b;
    b.module.samples.resize(2);
    b.frames = {{0.5f, -0.25f}, {0.1f}};
    normalise_export_samples(b);
    EXPECT_EQ(b.module.samples[0].data, (std::vector<std::int16_t>{32112, -16056}));
    EXPECT_EQ(b.module.samples[1].data, (std::vector<std::int16_t>{6422}));
    EXPECT_DOUBLE_EQ(b.module.level, 0.5 / 0.98);  // a full-scale frame is 0.51 in the song
}

// Rows and channels from sources whose note maps are given.
struct GridCase {
    std::vector<ExportSourceTrack> sources;
    std::vector<ExportTrackState> states;
    void add(std::vector<ExportEvent> events, ExportSourceKind kind = ExportSourceKind::Melodic) {
        ExportSourceTrack s;
        s.kind = kind;
        s.events = std::move(events);
        s.pan = 0.25f;
        ExportTrackState st;
        for (const ExportEvent& e : s.events) st.note_map[e.key] = {static_cast<std::uint16_t>(sources.size() + 1), e.key};
        sources.push_back(std::move(s));
        states.push_back(std::move(st));
    }
    TrackerExportModule place(TrackerFormat f, std::uint64_t rows = 64, std::uint32_t rpb = 4) const {
        TrackerExportModule m;
        place_export_notes(m, sources, states, rows, f, rpb);
        return m;
    }
};

std::string column(const TrackerExportModule& m, std::size_t ch, std::size_t rows) {
    std::string out;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint16_t n = m.rows[r][ch].note;
        out += n == kExportNoNote ? "." : n == kExportNoteOff ? "=" : n == kExportNoteCut ? "^" : "n";
    }
    return out;
}

TEST(TrackerExportRows, OverlapsTakeChannelsAndTheNinthCuts) {
    GridCase g;
    std::vector<ExportEvent> ev;
    for (int k = 0; k < 8; ++k) ev.push_back({0, 1.0 + k * 0.25, 1, static_cast<std::uint8_t>(60 + k)});
    ev.push_back({0.25, 0.5, 1, 70});  // all eight busy: cuts the one free first (channel 0)
    ev.push_back({0.25, 3, 1, 71});    // the one free first started on this row: dropped
    ev.push_back({3, 3.01, 0, 72});   // on channel 0 where the last ended: no note off between
    g.add(ev);
    const TrackerExportModule m = g.place(TrackerFormat::Xm);
    EXPECT_EQ(m.channels, 8u);
    EXPECT_EQ(column(m, 0, 16), "nn=.........n=..");
    EXPECT_EQ(column(m, 1, 8), "n....=..");
    EXPECT_EQ(m.rows[1][0].note, 70);
    EXPECT_EQ(m.rows[12][0].volume, 1);   // velocity 0
    EXPECT_EQ(m.rows[0][0].volume, 64);   // velocity 1
    EXPECT_TRUE(m.warnings.empty());
    EXPECT_FLOAT_EQ(m.channel_pans[7], 0.25f);
}

TEST(TrackerExportRows, ChannelLimitAndAllowance) {
    GridCase forty;
    for (int t = 0; t < 40; ++t) forty.add({{0, 1, 1, 60}});
    TrackerExportModule m = forty.place(TrackerFormat::Xm);
    EXPECT_EQ(m.channels, 32u);
    EXPECT_EQ(m.warnings, (std::vector<std::string>{"left out 8 track(s): no free channel in 32 channels"}));

    GridCase wide;
    wide.add({{0, 1, 1, 60}, {0, 1, 1, 64}, {0, 1, 1, 67}});
    for (int t = 0; t < 30; ++t) wide.add({{0, 1, 1, 60}});
    m = wide.place(TrackerFormat::Xm);
    EXPECT_EQ(m.channels, 32u);
    EXPECT_EQ(m.warnings, (std::vector<std::string>{"1 overlapping notes did not fit in 32 channels"}));
    EXPECT_EQ(m.rows[0][1].note, 64);
    EXPECT_EQ(m.rows[0][2].instrument, 2);
    EXPECT_EQ(wide.place(TrackerFormat::It).channels, 33u);

    for (const auto& [tracks, want] : {std::pair{3, 4u}, std::pair{5, 6u}}) {
        GridCase g;
        for (int t = 0; t < tracks; ++t) g.add({{0, 1, 1, 60}});
        EXPECT_EQ(g.place(TrackerFormat::Mod).channels, want);
    }
}

TEST(TrackerExportRows, EndMarksByKindAndFormat) {
    GridCase g;
    g.add({{0, 1, 1, 60}});
    g.add({{0, 1, 1, 36}}, ExportSourceKind::Drums);
    EXPECT_EQ(column(g.place(TrackerFormat::It), 0, 6), "n...=.");
    EXPECT_EQ(column(g.place(TrackerFormat::It), 1, 6), "n.....");
    EXPECT_EQ(column(g.place(TrackerFormat::Mod), 0, 6), "n.....");  // the sample plays out
    g.states[0].looped = true;
    EXPECT_EQ(column(g.place(TrackerFormat::S3m), 0, 6), "n...^.");
}

TEST(TrackerExportRows, TrackerClockAndTempoCommands) {
    TrackerExportModule m;
    m.rows.assign(80, std::vector<ExportCell>(2));
    m.rows[64][0].effect_kind = 1;
    const TempoPoint points[] = {{16, 90}, {40, 100}};
    set_export_tempo(m, 300, points, 4, TrackerFormat::Xm);
    EXPECT_EQ(m.speed, 5);  // 300 BPM is a tempo of 250 at 5 ticks a row
    EXPECT_EQ(m.tempo, 250);
    EXPECT_EQ(m.rows[64][1].effect_kind, 1);
    EXPECT_EQ(m.rows[64][1].effect_param, 75);
    // The point past the rows is not written, nor counted.
    EXPECT_EQ(m.warnings, (std::vector<std::string>{"1 tempo change(s) as tempo commands"}));
    TrackerExportModule slow;
    set_export_tempo(slow, 100, {}, 8, TrackerFormat::S3m);
    EXPECT_EQ(slow.speed, 3);
    EXPECT_EQ(slow.tempo, 100);
    EXPECT_TRUE(slow.warnings.empty());
}

// A tempo below the format's reach at the rows per beat plays through longer rows (more ticks),
// with the tempo nearest to the song's; only what no speed of the format reaches is said, with
// the tempo the module plays at. No header holds a tempo below 32, or 33 in an S3M.
TEST(TrackerExportRows, SlowTemposThroughTheSpeed) {
    struct Case {
        double bpm;
        std::uint32_t rpb;
        TrackerFormat format;
        ExportClock clock;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {125, 4, TrackerFormat::S3m, {6, 125}, ""},
        {20, 4, TrackerFormat::S3m, {12, 40}, ""},
        {20, 4, TrackerFormat::Xm, {12, 40}, ""},
        {20, 4, TrackerFormat::Mod, {12, 40}, ""},
        {32, 4, TrackerFormat::Xm, {6, 32}, ""},
        {32, 4, TrackerFormat::S3m, {9, 48}, ""},
        {31.6, 4, TrackerFormat::It, {6, 32}, ""},
        {20, 8, TrackerFormat::It, {6, 40}, ""},
        {20, 1, TrackerFormat::S3m, {42, 35}, ""},
        {20, 1, TrackerFormat::It, {42, 35}, ""},
        {20,
         1,
         TrackerFormat::Xm,
         {31, 32},
         "20 BPM is outside the tracker tempo range at 1 rows per beat: the module plays at 24.8 "
         "BPM"},
        {20,
         1,
         TrackerFormat::Mod,
         {31, 32},
         "20 BPM is outside the tracker tempo range at 1 rows per beat: the module plays at 24.8 "
         "BPM"},
        // Faster than the tempo's reach: shorter rows.
        {300, 8, TrackerFormat::Xm, {2, 200}, ""},
        {300, 4, TrackerFormat::Mod, {5, 250}, ""},
        {320, 4, TrackerFormat::S3m, {3, 160}, ""},
        {400, 4, TrackerFormat::It, {3, 200}, ""},
        {274, 4, TrackerFormat::Xm, {3, 137}, ""},
        {283, 4, TrackerFormat::Xm, {5, 236}, ""},
        {400, 1, TrackerFormat::Mod, {15, 250}, ""},
        {1000,
         8,
         TrackerFormat::It,
         {1, 255},
         "1000 BPM is outside the tracker tempo range at 8 rows per beat: the module plays at 765 "
         "BPM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} BPM at {} rows per beat, format {}", c.bpm, c.rpb,
                                 static_cast<int>(c.format)));
        EXPECT_EQ(export_clock(c.bpm, c.rpb, c.format), c.clock);
        TrackerExportModule m;
        set_export_tempo(m, c.bpm, {}, c.rpb, c.format);
        EXPECT_EQ(m.speed, c.clock.speed);
        EXPECT_EQ(m.tempo, c.clock.tempo);
        EXPECT_EQ(m.warnings,
                  *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
}

// A tempo change keeps the speed playing where a tempo reaches it, else a speed command joins the
// tempo command in the row; a row without room for both gets a channel for commands alone.
TEST(TrackerExportRows, TempoChangesAcrossSpeeds) {
    TrackerExportModule m;
    m.rows.assign(64, std::vector<ExportCell>(2));
    m.rows[48][0].effect_kind = 1;
    const TempoPoint points[] = {{4, 100}, {8, 200}, {12, 20}};
    set_export_tempo(m, 20, points, 4, TrackerFormat::Xm);
    EXPECT_EQ(m.speed, 12);
    EXPECT_EQ(m.tempo, 40);
    const auto commands = [&](std::size_t row) {
        std::vector<std::pair<int, int>> out;
        for (const ExportCell& cell : m.rows[row])
            if (cell.effect_kind != 0) out.emplace_back(cell.effect_kind, cell.effect_param);
        return out;
    };
    EXPECT_EQ(commands(16), (std::vector<std::pair<int, int>>{{1, 200}}));          // 100 at 12
    EXPECT_EQ(commands(32), (std::vector<std::pair<int, int>>{{1, 200}, {2, 6}}));  // 200 at 6
    EXPECT_EQ(commands(48), (std::vector<std::pair<int, int>>{{1, 0}, {1, 40}, {2, 12}}));
    EXPECT_EQ(m.channels, 3u);
    EXPECT_EQ(m.rows[0].size(), 3u);
    EXPECT_EQ(m.channel_pans.size(), 3u);
    EXPECT_EQ(m.warnings, (std::vector<std::string>{"3 tempo change(s) as tempo commands"}));
}

// Every tempo point reaches the module, however few channels its notes take: a one-channel song
// gets a channel for commands alone where a point needs a speed command too (MOD has four). The
// report counts what was written, says which changes no clock reaches, and what fell on one row.
TEST(TrackerExportRows, EveryTempoPointIsWritten) {
    struct Case {
        const char* what;
        TrackerFormat format;
        std::uint64_t channels;  // of the notes
        double bpm;
        std::vector<TempoPoint> points;
        std::uint32_t rpb;
        std::uint64_t channels_after;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"slow section, one channel",
         TrackerFormat::S3m,
         1,
         137,
         {{4, 20}, {8, 137}},
         8,
         2,
         {"2 tempo change(s) as tempo commands"}},
        {"slow section, xm",
         TrackerFormat::Xm,
         1,
         137,
         {{4, 20}, {8, 137}},
         8,
         2,
         {"2 tempo change(s) as tempo commands"}},
        {"slow section, it",
         TrackerFormat::It,
         1,
         137,
         {{4, 20}, {8, 137}},
         8,
         2,
         {"2 tempo change(s) as tempo commands"}},
        {"slow section, mod",
         TrackerFormat::Mod,
         4,
         137,
         {{4, 20}, {8, 137}},
         8,
         4,
         {"2 tempo change(s) as tempo commands"}},
        {"tempo alone fits one channel",
         TrackerFormat::Xm,
         1,
         120,
         {{4, 90}},
         4,
         1,
         {"1 tempo change(s) as tempo commands"}},
        {"fast section",
         TrackerFormat::It,
         1,
         100,
         {{4, 400}, {12, 100}},
         4,
         2,
         {"2 tempo change(s) as tempo commands"}},
        {"out of reach",
         TrackerFormat::Mod,
         4,
         120,
         {{4, 20}, {8, 120}},
         1,
         4,
         {"2 tempo change(s) as tempo commands",
          "1 tempo change(s) outside the tracker tempo range at 1 rows per beat: 20 BPM plays at "
          "24.8 BPM"}},
        {"two out of reach",
         TrackerFormat::Xm,
         1,
         120,
         {{4, 20}, {8, 21}},
         1,
         2,
         {"2 tempo change(s) as tempo commands",
          "2 tempo change(s) outside the tracker tempo range at 1 rows per beat: 20 BPM plays at "
          "24.8 BPM (the first)"}},
        {"one row",
         TrackerFormat::It,
         1,
         120,
         {{4, 90}, {4.05, 60}},
         4,
         1,
         {"1 tempo change(s) as tempo commands", "1 tempo change(s) on the row of a later one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackerExportModule m;
        m.channels = c.channels;
        m.rows.assign(16 * c.rpb, std::vector<ExportCell>(c.channels));
        m.channel_pans.assign(c.channels, 0.5f);
        set_export_tempo(m, c.bpm, c.points, c.rpb, c.format);
        EXPECT_EQ(m.channels, c.channels_after);
        EXPECT_EQ(m.channel_pans.size(), c.channels_after);
        EXPECT_EQ(m.warnings, c.warnings);
        // The clock the rows play, command by command, follows the song's tempo.
        std::uint32_t speed = m.speed, tempo = m.tempo;
        std::size_t point = 0;
        for (std::uint64_t r = 0; r < m.rows.size(); ++r) {
            ASSERT_EQ(m.rows[r].size(), c.channels_after);
            for (const ExportCell& cell : m.rows[r])
                if (cell.effect_kind == 1)
                    tempo = cell.effect_param;
                else if (cell.effect_kind != 0)
                    speed = cell.effect_param;
            while (point < c.points.size() && export_row(c.points[point].beat, c.rpb) <= r) ++point;
            const double bpm = point == 0 ? c.bpm : c.points[point - 1].bpm;
            const ExportClock clock{static_cast<std::uint8_t>(speed),
                                    static_cast<std::uint8_t>(tempo)};
            // (Only MOD and XM at one row a beat miss, below 24.8 BPM.)
            EXPECT_EQ(export_clock_misses(clock, bpm, c.rpb), c.rpb == 1 && bpm < 24)
                << "row " << r;
        }
    }
    // Past the format's channels a point without room is left out and said.
    TrackerExportModule full;
    full.channels = 32;
    full.rows.assign(32, std::vector<ExportCell>(32, ExportCell{1, 125}));
    const TempoPoint slow[] = {{4, 20}};
    set_export_tempo(full, 120, slow, 4, TrackerFormat::Xm);
    EXPECT_EQ(full.channels, 32u);
    EXPECT_EQ(full.warnings,
              (std::vector<std::string>{
                  "1 tempo change(s) left out: no free effect column in 32 channels"}));
}

// Each tempo change is written at the speed and tempo that play it nearest, with a speed command
// where the speed playing would round it, and the module plays as long as the song by our own walk.
TEST(TrackerExportRows, TempoChangesPlayAtTheirNearestClock) {
    struct Command {
        std::uint64_t row;
        int tempo;
        int speed;  // 0: no speed command
        bool operator==(const Command&) const = default;
    };
    struct Case {
        const char* what;
        double bpm;
        std::vector<TempoPoint> points;
        std::uint32_t rpb;
        ExportClock start;
        std::vector<Command> commands;
        double seconds_off = 1e-6;  // the most the module's length may differ from the song's
    };
    const Case cases[] = {
        // Speed 4 for 318 BPM; 58 at speed 4 would be tempo 39 (58.5 BPM).
        {"fast then slow", 200, {{2, 318}, {4, 58}}, 4, {6, 200}, {{8, 212, 4}, {16, 58, 6}}},
        // 90 at speed 6 would be tempo 68 (90.7 BPM).
        {"fast start then slow", 300, {{4, 90}}, 3, {6, 225}, {{12, 90, 8}}},
        // The speed playing is kept where it plays as near as any.
        {"back to the start", 100, {{4, 400}, {8, 100}}, 4, {6, 100}, {{16, 200, 3}, {32, 50, 0}}},
        // 97.3 at speed 6 would be tempo 97 (15 ms short over 8 beats); at 14 it plays 97.29.
        {"non-integer", 120, {{4, 97.3}}, 4, {6, 120}, {{16, 227, 14}}, 0.001},
    };
    for (const TrackerFormat format : {TrackerFormat::Xm, TrackerFormat::It, TrackerFormat::S3m})
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{}, format {}", c.what, static_cast<int>(format)));
            constexpr std::uint64_t kBeats = 12;
            TrackerExportModule m;
            m.name = "tempo";
            m.channels = 2;
            m.rows.assign(kBeats * c.rpb, std::vector<ExportCell>(2));
            m.channel_pans.assign(2, 0.5f);
            set_export_tempo(m, c.bpm, c.points, c.rpb, format);
            EXPECT_EQ((ExportClock{m.speed, m.tempo}), c.start);
            std::vector<Command> got;
            for (std::uint64_t r = 0; r < m.rows.size(); ++r) {
                Command command{r, 0, 0};
                for (const ExportCell& cell : m.rows[r])
                    (cell.effect_kind == 1 ? command.tempo : command.speed) +=
                        cell.effect_kind != 0 ? cell.effect_param : 0;
                if (command.tempo != 0 || command.speed != 0) got.push_back(command);
            }
            EXPECT_EQ(got, c.commands);
            for (const std::string& w : m.warnings)
                EXPECT_EQ(w.find("outside"), std::string::npos) << w;
            // Played back, it lasts as long as the song.
            const auto bytes = format == TrackerFormat::Xm   ? write_xm(m)
                               : format == TrackerFormat::It ? write_it(m, false)
                                                             : write_s3m(m);
            const auto module = parse_tracker_module(bytes);
            ASSERT_TRUE(module.has_value()) << module.error();
            const TrackerPlayback played = play_tracker_module(*module);
            std::vector<TempoPoint> song{{0, c.bpm}};
            song.insert(song.end(), c.points.begin(), c.points.end());
            EXPECT_NEAR(testing::song_seconds(played.tempo_map, played.length_beats),
                        testing::song_seconds(song, kBeats), c.seconds_off);
        }
}

// The module runs on past the last note's end while its sound lasts, in empty rows: a released
// note for its track's release tail where the format plays the release (XM, IT, MPTM; MOD and S3M
// cut a looped note at its end), a drum for its whole sample, at the module's tempo, never past
// the format's rows and without a warning. An instrument that stops at its note-off keeps the
// song's rows.
TEST(TrackerExport, ReleasesRingOnInEmptyRows) {
    enum Sound { Stops, Releases, ReleasingDrum };
    struct Case {
        const char* what;
        TrackerFormat format;
        Sound sound;
        double bpm;
        double start;  // of the last note, a beat long
        bool rings;    // past the song's rows
    };
    const Case cases[] = {
        {"xm", TrackerFormat::Xm, Releases, 120, 2, true},
        {"it", TrackerFormat::It, Releases, 120, 2, true},
        {"mptm", TrackerFormat::Mptm, Releases, 120, 2, true},
        {"mod: cut at the end", TrackerFormat::Mod, Releases, 120, 2, false},
        {"s3m: cut at the end", TrackerFormat::S3m, Releases, 120, 2, false},
        {"no release", TrackerFormat::Xm, Stops, 120, 2, false},
        {"60 BPM", TrackerFormat::It, Releases, 60, 2, true},
        {"a drum plays its sample", TrackerFormat::Xm, ReleasingDrum, 120, 2, true},
        {"a drum in mod", TrackerFormat::Mod, ReleasingDrum, 120, 2, true},
        {"at the last rows", TrackerFormat::Xm, Releases, 120, 4094, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ExportRenderContext c = render_context();
        c.engine->project.bpm = k.bpm;
        c.engine->project.master_level = 0.1f;  // within every format's loudest
        Track& t = add_note_track(c.engine->project, k.sound == ReleasingDrum ? "Kick" : "Pad",
                                  {note(69, 0, 1), note(69, k.start, 1)},
                                  k.sound == ReleasingDrum ? "drums" : "synth");
        if (k.sound != Stops) t.instrument = std::make_unique<ReleasingSine>(48000.0f);
        const TrackerExportModule m = project_to_tracker_module(c, k.format, {});
        EXPECT_TRUE(m.warnings.empty()) << m.warnings.front();
        const RenderedNote& n = c.notes.begin()->second;
        const double rows_a_second = k.bpm / 60 * 4;
        const std::uint64_t song_rows = static_cast<std::uint64_t>(4 * (k.start + 1)) + 1;
        std::uint64_t want = song_rows;
        const bool cut = k.format == TrackerFormat::Mod || k.format == TrackerFormat::S3m;
        if (k.sound == Releases && !cut)
            want = song_rows - 1 +
                   static_cast<std::uint64_t>(std::ceil(
                       static_cast<double>(n.frames.size() - n.held) / 48000 * rows_a_second));
        if (k.sound == ReleasingDrum)
            want = song_rows - 5 +
                   static_cast<std::uint64_t>(
                       std::ceil(static_cast<double>(n.frames.size()) / 48000 * rows_a_second));
        want = std::min<std::uint64_t>(want, export_row_limit(k.format));
        EXPECT_EQ(m.rows.size(), want);
        EXPECT_EQ(m.rows.size() > song_rows, k.rings);
        for (std::uint64_t r = song_rows; r < m.rows.size(); ++r)
            for (const ExportCell& cell : m.rows[r]) ASSERT_EQ(cell, ExportCell{}) << r;
    }
}

TEST(TrackerExport, LongSongsAreCutAtTheFormatsPatterns) {
    ExportRenderContext c = render_context();
    add_note_track(c.engine->project, "Lead", {note(60, 0, 1), note(60, 1e7, 1)});
    const TrackerExportModule m = project_to_tracker_module(c, TrackerFormat::Mod, {});
    EXPECT_EQ(m.rows.size(), 8192u);
    EXPECT_EQ(m.warnings,
              (std::vector<std::string>{"plays 2.4 dB below the song (the format's loudest)",
                                        "song cut at bar 513 (the format's limits)"}));
    const TrackerExportModule xm = project_to_tracker_module(c, TrackerFormat::Xm, {"", 4, 1, 6});
    EXPECT_EQ(xm.rows.size(), 16384u);
    EXPECT_EQ(xm.warnings, (std::vector<std::string>{
                               "plays 5.8 dB below the song (the format's loudest)",
                               "song cut at bar 4097 (the format's limits)"}));
}

}  // namespace
}  // namespace zunt::daw
