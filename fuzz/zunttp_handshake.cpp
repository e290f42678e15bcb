// Fuzz target: the handshake messages a zunttp server and client parse. The input is what a
// client sends to the server (its ClientHello and ClientKeyExchange frames) and then, as a
// second run, what a server sends to a client (ServerHello and ServerFinished frames). Both ends
// run with a fixed host key and the seeded random source, so every input replays exactly; a
// failure must be one of the texts each end reports.
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_target.hpp"
#include "zunt/crypto/random_source.hpp"
#include "zunt/zunttp/handshake.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt;
    using namespace zunt::zunttp;
    static const crypto::MlDsaKeyPair host = crypto::mldsa_keypair_from_seed(
        crypto::MlDsaLevel::k87, std::array<std::uint8_t, 32>{1, 2, 3});
    const std::span<const std::uint8_t> input(data, size);
    {
        crypto::SeededRandom seeded("fuzz server");
        crypto::RandomSeedScope scope(seeded);
        MemoryStream in(input);
        auto keys = server_handshake(in, host);
        if (!keys) {
            const std::string& step = keys.error();
            if (step != "read_client_hello" && step != "bad_client_hello_len" &&
                step != "read_client_key_exchange" && step != "bad_client_key_exchange_len" &&
                step != "client_finished_mismatch")
                std::abort();
        }
    }
    {
        crypto::SeededRandom seeded("fuzz client");
        crypto::RandomSeedScope scope(seeded);
        MemoryStream in(input);
        (void)client_handshake(
            in, [](std::span<const std::uint8_t>) -> Result<void> { return {}; });
        if (in.consumed() > size) std::abort();
    }
    if (auto view = parse_server_hello(input)) {
        for (auto part : {view->server_random, view->hybrid_public, view->host_key,
                          view->signature})
            if (part.data() < data || part.data() + part.size() > data + size) std::abort();
    }
    return 0;
}
