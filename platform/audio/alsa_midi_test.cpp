// The ALSA sequencer layer for MIDI input, on a machine whose sequencer can be opened: a client
// of the test's own offers a port, which the listing names and a connection receives notes from.
// Machines without a sequencer device skip the test.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/midi_input.hpp"

namespace zunt::platform {
namespace {

// Sends two notes from a sequencer client of its own through the MIDI layer and compares the bytes
// that come out. The source port has to exist before `input_ports` is called, and its place in
// that list is the index given to `connect`. The handler fills `got` on the connection's thread,
// so `mutex` guards it while the test polls. The connection is dropped before the source is closed
// and the result is checked.
TEST(AlsaMidi, ListsAPortAndDeliversItsNotesAsMessages) {
    snd_seq_t* source = nullptr;
    if (::access("/dev/snd/seq", R_OK | W_OK) != 0 ||
        snd_seq_open(&source, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
        GTEST_SKIP() << "no MIDI sequencer here";
    snd_seq_set_client_name(source, "zunt test keys");
    const int port = snd_seq_create_simple_port(
        source, "keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port, 0);
    // Built in the same form as `readable_ports` builds it: client name, port name, then the two
    // numbers.
    const std::string name = "zunt test keys:keys " + std::to_string(snd_seq_client_id(source)) +
                             ":" + std::to_string(port);

    const std::vector<std::string> ports = alsa_midi().input_ports();
    const auto at = std::find(ports.begin(), ports.end(), name);
    ASSERT_NE(at, ports.end());

    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> got;
    auto connection = alsa_midi().connect(static_cast<std::size_t>(at - ports.begin()),
                                          [&](std::span<const std::uint8_t> m) {
                                              std::lock_guard<std::mutex> hold(mutex);
                                              // Copies the bytes, because the span is valid only
                                              // during the call.
                                              got.emplace_back(m.begin(), m.end());
                                              return true;
                                          });
    ASSERT_TRUE(connection) << connection.error();
    EXPECT_EQ((*connection)->port_name(), name);

    // The note-on with velocity 0 checks that it stays a note-on and is not turned into a
    // note-off.
    for (int velocity : {100, 0}) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        // Sent directly to the subscribers, with no queue to schedule it.
        snd_seq_ev_set_direct(&ev);
        snd_seq_ev_set_noteon(&ev, 1, 60, velocity);
        ASSERT_GE(snd_seq_event_output_direct(source, &ev), 0);
    }
    // If messages go missing, the loop ends after five seconds and the size check fails, instead
    // of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (got.size() >= 2 || std::chrono::steady_clock::now() > deadline) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The handler refers to `got` and `mutex` on this stack, so its thread has to be joined before
    // they go.
    connection->reset();
    snd_seq_close(source);
    std::lock_guard<std::mutex> hold(mutex);
    ASSERT_EQ(got.size(), 2u);
    // 0x91 is the note-on status 0x90 plus channel 1, followed by note 60 and the velocity.
    EXPECT_EQ(got[0], (std::vector<std::uint8_t>{0x91, 60, 100}));
    EXPECT_EQ(got[1], (std::vector<std::uint8_t>{0x91, 60, 0}));
}

}  // namespace
}  // namespace zunt::platform
