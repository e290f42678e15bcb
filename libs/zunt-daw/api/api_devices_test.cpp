/*
 * Exercises the device, microphone and MIDI builtins on fake audio and MIDI systems, so no
 * hardware is needed. The fixture opens an output on the fake and hands both fakes to the state,
 * through which later switches and MIDI opens find them. Tests inject a failure by setting an
 * error on a fake, then check the answer, the status text and what the state kept. A device switch
 * replaces the output and its engine, so tests reach the engine anew after each one and hold its
 * lock while they touch the project.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "platform/audio/fake_audio.hpp"
#include "platform/audio/midi_input.hpp"
#include "zunt/daw/midi_input.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/script_room.hpp"

namespace zunt::daw {
namespace {

using namespace zunt::daw::testing;

// A state whose output runs on a fake device named "fake", with a fake MIDI system of one port.
class DeviceBuiltins : public ::testing::Test {
  protected:
    // Without the two pointers the builtins would fall back to ALSA. The output is opened on the
    // fake directly, because the state does not exist yet at that point.
    void SetUp() override {
        midi_.ports = {"Keys:Keys Port 20:0"};
        state_ = daw_state_new(audio_engine_open({}, std::nullopt, audio_));
        state_->audio_system = &audio_;
        state_->midi_system = &midi_;
    }
    DawResult call(std::string_view name, std::vector<DawValue> args = {}) {
        return daw_call(*state_, name, args);
    }
    double num(std::string_view name, std::vector<DawValue> args = {}) {
        return num_of(call(name, std::move(args)));
    }
    // Looked up on each call, because a successful switch puts another engine in place; a
    // reference kept across one would name the old engine.
    DawEngine& engine() { return *state_->output->engine; }
    // Takes the engine lock itself, so the caller must not hold it.
    std::string doc_text() {
        std::lock_guard<std::mutex> hold(engine().lock);
        return project_doc_to_json(project_to_doc(engine().project), DocForm::Compact);
    }

    // Members are destroyed in reverse order: the state, with its output and MIDI connection, goes
    // first, while the fakes it points to still exist.
    platform::FakeAudio audio_;
    platform::FakeMidi midi_;
    std::unique_ptr<DawState> state_;
};

TEST_F(DeviceBuiltins, SettingsAreClampedAndAFailedReopenKeepsTheOldOnes) {
    struct Case {
        double buffer, latency, rate;
        double answer;
        double stored_buffer, stored_latency, stored_rate;
    };
    // Each field is clamped and then truncated: latency 2000 stops at 500 and 40.9 becomes 40,
    // buffer -5 becomes 0, and 1e12 stops at the largest 32-bit value. What is stored is the rate
    // asked for, even 1, not the rate the device runs at.
    const Case cases[] = {
        {256, 2000, 0, 1, 256, 500, 0},
        {-5, 40.9, 44100, 1, 0, 40, 44100},
        {1e12, -3, 1, 1, 4294967295.0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(num("daw_audio_config", {N(c.buffer), N(c.latency), N(c.rate)}), c.answer);
        EXPECT_EQ(num("daw_audio_cfg_get", {S("buffer")}), c.stored_buffer);
        EXPECT_EQ(num("daw_audio_cfg_get", {S("latency")}), c.stored_latency);
        EXPECT_EQ(num("daw_audio_cfg_get", {S("rate")}), c.stored_rate);
    }
    EXPECT_EQ(num("daw_audio_config", {N(128), N(30), N(0)}), 1);
    EXPECT_EQ(state_->status, "Audio device: fake");
    // From here an open gives no stream. The builtin stores the new settings before it tries the
    // switch, so 128, 30 and 0 read back below only because it puts the old ones back.
    audio_.start_error = "device busy";
    const auto* before = state_->output.get();
    EXPECT_EQ(num("daw_audio_config", {N(64), N(90), N(48000)}), 0);
    EXPECT_EQ(state_->status, "Could not open audio device: fake");
    // The very same output object is still in place: a failed open leaves it alone.
    EXPECT_EQ(state_->output.get(), before);
    EXPECT_EQ(num("daw_audio_cfg_get", {S("buffer")}), 128);
    EXPECT_EQ(num("daw_audio_cfg_get", {S("latency")}), 30);
    EXPECT_EQ(num("daw_audio_cfg_get", {S("rate")}), 0);
    EXPECT_EQ(num("daw_audio_cfg_get", {S("colour")}), 0);
}

TEST_F(DeviceBuiltins, StatsAndMicrophoneSettings) {
    ASSERT_EQ(num("daw_audio_config", {N(0), N(40), N(0)}), 1);
    // The fake's driver states no buffer size: 512 frames at 48 kHz, plus the 40 ms asked.
    EXPECT_EQ(num("daw_audio_stats", {S("buffer")}), 0);
    // 512 frames at 48 kHz are about 10.67 ms, so about 50.67 ms in all. The sum is written in
    // float and in the order the builtin uses, which lets the two compare exactly.
    EXPECT_EQ(num("daw_audio_stats", {S("latency")}), 512.0f / 48000.0f * 1000.0f + 40.0f);
    // The render thread writes the load and clears the underruns while it fills the ring, which
    // under the sanitizers can outlast the lines above: it is stopped before the stats are set.
    state_->output->running->store(false);
    state_->output->render_thread.reset();
    state_->output->stats->underruns = 7;
    // The load is kept in thousandths and reported in percent: 125 / 10 = 12.5.
    state_->output->stats->load_per_mille = 125;
    EXPECT_EQ(num("daw_audio_stats", {S("underruns")}), 7);
    EXPECT_EQ(num("daw_audio_stats", {S("load")}), 12.5);
    call("daw_audio_stats_reset");
    EXPECT_EQ(num("daw_audio_stats", {S("underruns")}), 0);
    EXPECT_EQ(num("daw_audio_stats", {S("nope")}), 0);
    EXPECT_EQ(num("daw_device_rate"), 48000);

    // The range is -24 to 60 dB. The gain is stored as a float, and these values survive that
    // exactly, so plain equality holds.
    const std::pair<double, double> gains[] = {{100, 60}, {-100, -24}, {3.5, 3.5}};
    for (auto [asked, stored] : gains) {
        call("daw_audio_gain_set", {N(asked)});
        EXPECT_EQ(num("daw_audio_gain_get"), stored);
    }
    // The threshold is strict: exactly 0.5 leaves normalizing off.
    call("daw_audio_norm_set", {N(0.5)});
    EXPECT_EQ(num("daw_audio_norm_get"), 0);
    call("daw_audio_norm_set", {N(0.6)});
    EXPECT_EQ(num("daw_audio_norm_get"), 1);
    call("daw_audio_input_set", {S("hw:1")});
    EXPECT_EQ(str_of(call("daw_audio_input_get")), "hw:1");
}

TEST_F(DeviceBuiltins, ASwitchCarriesTheProjectAndArmingAndCommitsARunningTake) {
    ASSERT_EQ(num("daw_track_add", {S("synth")}), 0);
    ASSERT_EQ(num("daw_track_add", {S("synth")}), 1);
    call("daw_auto_rec", {N(1)});
    call("daw_rec_arm", {N(1)});
    {
        std::lock_guard<std::mutex> hold(engine().lock);
        engine().playing = true;
        // The position is set by hand, so the held note starts at beat 2 and has a length once the
        // take is closed at beat 3.
        engine().song_position = 2;
        engine_live_note(engine(), 1, 60, 0.5f, true);  // a MIDI take still holding its note
        engine().song_position = 3;
    }
    const auto old_engine = state_->output->engine;

    // The switch closes the recordings and copies the project before it tries the device, so even
    // an unknown name commits the take, while the old engine stays in use.
    EXPECT_EQ(num("daw_set_device", {S("nosuch")}), 0);
    EXPECT_EQ(state_->status, "Could not open audio device: nosuch");
    EXPECT_EQ(state_->output->engine, old_engine);

    const std::string before = doc_text();  // the take was committed by the failed switch too
    EXPECT_NE(before.find("\"key\":60"), std::string::npos) << before;
    EXPECT_EQ(num("daw_set_device", {S("fake")}), 1);
    EXPECT_EQ(state_->status, "Audio device: fake");
    EXPECT_NE(state_->output->engine, old_engine);
    // The text was taken after the take was committed, so any difference here would come from
    // copying the project to the new engine.
    EXPECT_EQ(doc_text(), before);
    EXPECT_EQ(engine().armed_track, std::optional<std::size_t>(1));
    EXPECT_TRUE(engine().auto_write);
    // Arming and automation writing are carried over but the transport is not: the new engine
    // stands still at beat 0.
    EXPECT_FALSE(engine().playing);
    EXPECT_EQ(engine().song_position, 0);
    EXPECT_EQ(str_of(call("daw_device")), "fake");
}

// The views cache by edit count: a switch must not take it back to a value they already hold.
TEST_F(DeviceBuiltins, ASwitchKeepsTheEditCount) {
    ASSERT_EQ(num("daw_track_add", {S("synth")}), 0);
    engine().change_counter += 3;  // a take the render thread committed
    const double rev = num("daw_rev");
    ASSERT_EQ(num("daw_set_device", {S("fake")}), 1);
    // The old count is written into the new engine after the project is loaded, so edits counted
    // during loading cannot show here.
    EXPECT_EQ(num("daw_rev"), rev);
}

TEST(MidiMessages, OnlyNotesOnTheFilteredChannelPlay) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint8_t filter;
        bool plays;
        bool on;
        float velocity;
    };
    // The low four bits of the status byte hold the channel from 0, while the filter counts from 1
    // and 0 lets all through: 0x91 is channel 2, so filter 1 drops it and filter 2 plays it. A
    // note-on with velocity 0 is a note-off, and velocity 1 is raised from about 0.008 to the
    // floor of 0.05. Data bytes above 127 still give a key and velocity in range, and a fourth
    // byte does no harm. Controller messages and messages under three bytes give no note.
    const Case cases[] = {
        {{0x91, 60, 100}, 1, false, false, 0},
        {{0x91, 60, 100}, 0, true, true, 100.0f / 127.0f},
        {{0x91, 60, 100}, 2, true, true, 100.0f / 127.0f},
        {{0x90, 60, 0}, 0, true, false, 0.05f},
        {{0x90, 60, 1}, 0, true, true, 0.05f},
        {{0x8F, 60, 64}, 16, true, false, 64.0f / 127.0f},
        {{0x90, 200, 255, 9}, 0, true, true, 1.0f},
        {{0xB0, 7, 100}, 0, false, false, 0},
        {{0x90, 60}, 0, false, false, 0},
        {{}, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        const auto note = midi_message_note(c.bytes, c.filter);
        // The failure text shows the status byte; the empty case has none to index, so it prints
        // 0.
        ASSERT_EQ(note.has_value(), c.plays) << int(c.bytes.empty() ? 0 : c.bytes[0]);
        if (!note) continue;
        EXPECT_EQ(note->on, c.on);
        EXPECT_EQ(note->velocity, c.velocity);
        EXPECT_LE(note->key, 127);
    }
}

TEST_F(DeviceBuiltins, MidiInputPlaysTheTargetAndRecordsTheArmedTrack) {
    EXPECT_TRUE(list_of(call("daw_midi_inputs")).size() == 1);
    ASSERT_EQ(num("daw_track_add", {S("synth")}), 0);
    ASSERT_EQ(num("daw_midi_open", {N(0)}), 1);
    EXPECT_EQ(state_->status, "MIDI input: Keys:Keys Port 20:0");
    EXPECT_EQ(str_of(call("daw_midi_current")), "Keys:Keys Port 20:0");

    // The filter is clamped to 0..16 and then truncated, so 20 becomes 16 and 3.9 becomes 3.
    const std::pair<double, double> channels[] = {{20, 16}, {3.9, 3}, {-2, 0}};
    for (auto [asked, stored] : channels) {
        call("daw_midi_channel", {N(asked)});
        EXPECT_EQ(num("daw_midi_channel_get"), stored);
    }
    // Arming with -1 while nothing is armed sets only the latency.
    call("daw_rec_arm", {N(-1)});
    EXPECT_FALSE(engine().armed_track);
    // About 10.67 ms of buffer plus the 60 ms the fixture's default settings give, stored in
    // seconds.
    EXPECT_EQ(engine().input_latency, (512.0f / 48000.0f * 1000.0f + 60.0f) / 1000.0);

    call("daw_rec_arm", {N(0)});
    call("daw_play");
    call("daw_midi_channel", {N(1)});
    // The message is delivered, so the empty clip list below is the filter's doing and not a
    // missing connection.
    EXPECT_EQ(midi_.send({0x91, 64, 100}), 1u);  // channel 2: filtered out
    {
        std::lock_guard<std::mutex> hold(engine().lock);
        EXPECT_TRUE(engine().project.tracks[0].clips.empty());
    }
    call("daw_midi_channel", {N(0)});
    call("daw_midi_target", {N(5)});
    midi_.send({0x90, 64, 100});  // a target past the last track is silent
    call("daw_midi_target", {N(0)});
    midi_.send({0x91, 64, 100});
    {
        std::lock_guard<std::mutex> hold(engine().lock);
        // Moves the song on by hand between note-on and note-off, so the note gets a length
        // without waiting for playback.
        engine().song_position = 1.5;
    }
    midi_.send({0x91, 64, 0});  // velocity 0 ends the note
    call("daw_stop");
    // This lock is held to the end of the test, so no call that locks the engine may follow it.
    std::lock_guard<std::mutex> hold(engine().lock);
    ASSERT_EQ(engine().project.tracks[0].clips.size(), 1u);
    const auto& notes = std::get<NoteContent>(engine().project.tracks[0].clips[0].content).notes;
    // One note in all: neither the filtered message nor the one sent to target 5 left anything in
    // the take.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].key, 64);
}

TEST_F(DeviceBuiltins, MidiConnectionsFollowOpensClosesAndDeviceSwitches) {
    ASSERT_EQ(num("daw_track_add", {S("synth")}), 0);
    midi_.connect_error = "port gone";
    EXPECT_EQ(num("daw_midi_open", {N(0)}), 0);
    EXPECT_EQ(state_->status, "MIDI input failed: port gone");
    midi_.connect_error.reset();
    ASSERT_EQ(num("daw_midi_open", {N(0)}), 1);
    midi_.connect_error = "port gone";
    // The new connection is made before the state is changed, so a failure only sets the status
    // and answers 0.
    EXPECT_EQ(num("daw_midi_open", {N(0)}), 0);  // the earlier connection stays
    EXPECT_EQ(midi_.live_connections(), 1u);
    EXPECT_EQ(str_of(call("daw_midi_current")), "Keys:Keys Port 20:0");

    // A switch reconnects on the new engine: the old connection ends, notes reach the new one.
    midi_.connect_error.reset();
    // Arming is carried across the switch, so the clip found below on the new engine's track shows
    // that the note arrived there.
    call("daw_rec_arm", {N(0)});
    ASSERT_EQ(num("daw_set_device", {S("fake")}), 1);
    EXPECT_EQ(state_->status, "Audio device: fake");
    EXPECT_EQ(midi_.live_connections(), 1u);
    midi_.send({0x90, 67, 90});
    {
        std::lock_guard<std::mutex> hold(engine().lock);
        EXPECT_EQ(engine().project.tracks[0].clips.size(), 1u);
    }

    // A failed reconnect closes the input instead of leaving it on the dropped engine.
    midi_.connect_error = "port gone";
    // The answer is still 1, because the audio switch itself worked; only the status tells of the
    // lost MIDI input.
    ASSERT_EQ(num("daw_set_device", {S("fake")}), 1);
    EXPECT_EQ(state_->status, "Audio device: fake (MIDI input lost: port gone)");
    EXPECT_EQ(midi_.live_connections(), 0u);
    EXPECT_EQ(str_of(call("daw_midi_current")), "");

    // Closing an input that is already closed gives the same status. Clearing the text first keeps
    // the second pass from matching what the first one left.
    for (int i = 0; i < 2; ++i) {
        state_->status.clear();
        call("daw_midi_close");
        EXPECT_EQ(state_->status, "MIDI input closed");
    }
}

// At a higher rate the scripts' delay lines grow with it: those that no longer find room in the
// rebuilt project are named.
TEST_F(DeviceBuiltins, AHigherRateNamesTheScriptsLeftSilent) {
    // The limit is set through a free function and not on the state, so the destructor sets it
    // back to 0 on every way out of the test. At 30 MB both tracks fit at 48 kHz (24.6 MB
    // together), but at 96 kHz they would need 49.2 MB, so only the first finds room.
    struct SmallRoom {
        SmallRoom() { script_room_set_limit(30'000'000); }
        ~SmallRoom() { script_room_set_limit(0); }
    } room;
    std::string echo = "x = l + freq * 0\n";
    for (int i = 0; i < 4; ++i) echo += "x = x + delay(x, 0.1) * 0.1\n";
    echo += "out = x\n";
    // Two tracks of 12.3 MB at 48 kHz, 24.6 MB each at 96 kHz.
    EXPECT_EQ(num("daw_script_inst_add", {S("One"), S(echo), S("")}), 0);
    EXPECT_EQ(num("daw_script_inst_add", {S("Two"), S(echo), S("")}), 1);
    // The fake now offers 96 kHz alone, so the reopen ends there although the rate asked for is 1.
    audio_.ranges = std::vector<platform::ConfigRange>{{2, platform::SampleFormat::F32, 96000, 96000}};
    EXPECT_EQ(num("daw_audio_config", {N(0), N(0), N(1)}), 1);
    EXPECT_EQ(engine().sample_rate, 96000.0f);
    // The note counts tracks from 1, so the track added as index 1 is named as track 2.
    EXPECT_EQ(state_->status, "Audio device: fake; scripts left silent: track 2 \"Two\"");
    EXPECT_NE(engine().project.tracks[0].instrument, nullptr);
}

}  // namespace
}  // namespace zunt::daw
