// The ALSA sequencer layer for MIDI input. Listing opens a client named "zunt-daw", walks every
// other client's ports that can be read and subscribed to and that speak MIDI, and closes the
// client again. A connection is a client of its own with one writable port subscribed to the
// chosen port; its thread waits on the sequencer and on a wake-up descriptor (written when the
// connection is dropped), turns each event back into one MIDI message with ALSA's event decoder
// (running status off) and hands it to the handler.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/alsa_pcm.hpp"
#include "platform/audio/midi_input.hpp"

namespace zunt::platform {
namespace {

// Lists the MIDI ports that can be read and delivers the events of a chosen one to a handler as
// byte messages. `input_ports` and `connect` each open a fresh client and walk the ports anew, so
// an index from the listing fits `connect` only while the set of ports stays the same. `connect`
// subscribes a port, prepares the decoder and the wake-up descriptor and hands all of them to an
// `AlsaMidiConnection`. From then on the connection's thread calls the handler, until the handler
// returns false or the connection is destroyed.
constexpr const char* kClientName = "zunt-daw";

// Sole owner of a sequencer handle. Moving leaves null behind, so the handle is closed once, by
// the last holder. Copying is ruled out by the declared move constructor.
struct Seq {
    snd_seq_t* s = nullptr;
    Seq() = default;
    explicit Seq(snd_seq_t* p) : s(p) {}
    Seq(Seq&& o) noexcept : s(std::exchange(o.s, nullptr)) {}
    Seq& operator=(Seq&&) = delete;
    ~Seq() {
        if (s) snd_seq_close(s);
    }
};

std::unexpected<std::string> seq_failure(const char* what, int e) {
    return std::unexpected(std::string(what) + ": " + snd_strerror(e));
}

std::expected<Seq, std::string> open_client() {
    snd_seq_t* s = nullptr;
    // Non-blocking mode is what lets `run` read until `-EAGAIN` and go back to `poll`; a blocking
    // read would hold the thread where the wake-up cannot reach it.
    if (int e = snd_seq_open(&s, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK); e < 0)
        return seq_failure("cannot open the MIDI sequencer", e);
    // Owned from here on, so the failure return below closes the client too.
    Seq seq(s);
    if (int e = snd_seq_set_client_name(s, kClientName); e < 0)
        return seq_failure("cannot name the MIDI client", e);
    return seq;
}

struct PortAddress {
    int client = 0;
    int port = 0;
    std::string name;
};

// Walks clients and, within each, their ports. The order found here is the order of the listing
// and the meaning of the index given to `connect`.
std::vector<PortAddress> readable_ports(snd_seq_t* s) {
    std::vector<PortAddress> out;
    snd_seq_client_info_t* ci = nullptr;
    snd_seq_port_info_t* pi = nullptr;
    // Both info records live on this function's stack, so the names taken from them are copied
    // into strings before it returns.
    snd_seq_client_info_alloca(&ci);
    snd_seq_port_info_alloca(&pi);
    const int self = snd_seq_client_id(s);
    constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    // The query moves to the next higher number, so -1 makes client 0 the first candidate.
    snd_seq_client_info_set_client(ci, -1);
    while (snd_seq_query_next_client(s, ci) >= 0) {
        const int client = snd_seq_client_info_get_client(ci);
        if (client == self) continue;
        snd_seq_port_info_set_client(pi, client);
        // Starts again below port 0 for each client; otherwise the search would go on from the
        // previous client's last port.
        snd_seq_port_info_set_port(pi, -1);
        while (snd_seq_query_next_port(s, pi) >= 0) {
            // Both bits must be set, hence the comparison with the whole mask: a port that can be
            // read but not subscribed to is passed over.
            if ((snd_seq_port_info_get_capability(pi) & kReadable) != kReadable) continue;
            if ((snd_seq_port_info_get_type(pi) & SND_SEQ_PORT_TYPE_MIDI_GENERIC) == 0) continue;
            const char* client_name = snd_seq_client_info_get_name(ci);
            const char* port_name = snd_seq_port_info_get_name(pi);
            if (!client_name || !port_name) continue;
            const int port = snd_seq_port_info_get_port(pi);
            // The address at the end tells apart ports with equal names: client 128, port 0 may
            // read "keys:out 128:0".
            out.push_back({client, port,
                           std::string(client_name) + ":" + port_name + " " +
                               std::to_string(client) + ":" + std::to_string(port)});
        }
    }
    return out;
}

// Owns the client, the decoder, the wake-up descriptor and the thread that uses them. Once
// constructed it frees them all; if construction throws, the decoder and the descriptor remain the
// caller's.
class AlsaMidiConnection final : public MidiConnection {
  public:
    AlsaMidiConnection(Seq seq, snd_midi_event_t* decoder, int wake, std::string name,
                       MidiHandler handler)
        : seq_(std::move(seq)),
          decoder_(decoder),
          wake_(wake),
          name_(std::move(name)),
          handler_(std::move(handler)) {
        // Started in the body, when the other members are already set, since `run` uses them at
        // once.
        thread_ = std::jthread([this] { run(); });
    }
    // The order matters: the write ends the wait in `poll`, the join lets a running handler call
    // finish, and only then are the things the thread uses released. `seq_` closes after this
    // body. The handler must not destroy its own connection, as the thread would then be joining
    // itself.
    ~AlsaMidiConnection() override {
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
        snd_midi_event_free(decoder_);
        ::close(wake_);
    }
    const std::string& port_name() const override { return name_; }

  private:
    void run() {
        const int n = snd_seq_poll_descriptors_count(seq_.s, POLLIN);
        // Slot 0 is for the wake-up descriptor and the rest for the sequencer's; a count of 1
        // gives two entries, and a negative count is treated as none.
        std::vector<pollfd> fds(static_cast<std::size_t>(n > 0 ? n : 0) + 1);
        fds[0] = {wake_, POLLIN, 0};
        snd_seq_poll_descriptors(seq_.s, fds.data() + 1, static_cast<unsigned>(fds.size() - 1),
                                 POLLIN);
        unsigned char bytes[64];
        for (;;) {
            // Waits without a timeout. An interrupted wait falls through to the reading loop,
            // which finds nothing and returns here.
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
            // Checked before any event is read, so events still queued when the connection is
            // dropped are not delivered.
            if (fds[0].revents != 0) return;
            // Reads until the queue is empty: one wake-up can stand for many events, and ALSA may
            // already have fetched several into its own buffer, where `poll` does not see them.
            for (;;) {
                snd_seq_event_t* ev = nullptr;
                const int got = snd_seq_event_input(seq_.s, &ev);
                if (got == -EAGAIN) break;
                if (got == -ENOSPC) continue;  // the queue overran: the lost events are gone
                if (got < 0 || !ev) break;
                const long size = snd_midi_event_decode(decoder_, bytes, sizeof bytes, ev);
                // Events with no MIDI bytes to give, such as subscription notices, are skipped.
                if (size <= 0) continue;
                // The span points into `bytes`, which the next event overwrites, so a handler has
                // to copy what it keeps. Returning false ends the thread, while the object lives
                // on until it is destroyed.
                if (!handler_(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(size))))
                    return;
            }
        }
    }

    Seq seq_;
    snd_midi_event_t* decoder_;
    int wake_;
    std::string name_;
    MidiHandler handler_;
    std::jthread thread_;
};

class AlsaMidi final : public MidiSystem {
  public:
    // A sequencer that cannot be opened gives an empty list, the same as one with no ports.
    std::vector<std::string> input_ports() override {
        std::vector<std::string> names;
        auto seq = open_client();
        if (!seq) return names;
        for (PortAddress& p : readable_ports(seq->s)) names.push_back(std::move(p.name));
        return names;
    }

    std::expected<std::unique_ptr<MidiConnection>, std::string> connect(
        std::size_t index, MidiHandler handler) override {
        auto seq = open_client();
        if (!seq) return std::unexpected(std::move(seq.error()));
        std::vector<PortAddress> ports = readable_ports(seq->s);
        if (index >= ports.size())
            return std::unexpected(std::string("no MIDI input port ") + std::to_string(index));
        // The port is made writable and open to write subscriptions because events are sent into
        // it from the source port.
        const int mine = snd_seq_create_simple_port(
            seq->s, "zunt-daw input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (mine < 0) return seq_failure("cannot create the MIDI port", mine);
        const PortAddress& from = ports[index];
        if (int e = snd_seq_connect_from(seq->s, mine, from.client, from.port); e < 0)
            return seq_failure("cannot connect the MIDI port", e);
        snd_midi_event_t* decoder = nullptr;
        if (int e = snd_midi_event_new(256, &decoder); e < 0)
            return seq_failure("cannot decode MIDI", e);
        // Keeps the status byte on each message. Two note-ons on the same channel arrive as 0x91
        // 60 100 and 0x91 60 0; with running status the second would be just 60 0.
        snd_midi_event_no_status(decoder, 1);
        const int wake = ::eventfd(0, EFD_CLOEXEC);
        if (wake < 0) {
            snd_midi_event_free(decoder);
            return std::unexpected(std::string("cannot wait for MIDI input"));
        }
        // Starting the thread can throw. The connection's destructor does not run then, so the
        // decoder and the descriptor are released here, while the client is closed by the `Seq`
        // that holds it.
        try {
            return std::make_unique<AlsaMidiConnection>(std::move(*seq), decoder, wake, from.name,
                                                        std::move(handler));
        } catch (const std::system_error& e) {
            snd_midi_event_free(decoder);
            ::close(wake);
            return std::unexpected(std::string(e.what()));
        }
    }
};

}  // namespace

MidiSystem& alsa_midi() {
    alsa::silence_alsa_messages();
    static AlsaMidi system;
    return system;
}

}  // namespace zunt::platform
