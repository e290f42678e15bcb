// Fuzz target: a zunttp trust file's text, looked up for a host id and fingerprint taken from the
// input's first line. The answer is 0, 1 or 2; for a host id the text does not know, appending
// the entry as the client does makes the same lookup answer 1.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/zunttp/client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::zunttp;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\n');
    const std::string_view head = bytes.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? "" : bytes.substr(cut + 1);
    const std::size_t space = head.find(' ');
    const std::string_view id = head.substr(0, space);
    const std::string_view fingerprint =
        space == std::string_view::npos ? "" : head.substr(space + 1);
    const int found = known_hosts_lookup(text, id, fingerprint);
    if (found < 0 || found > 2) std::abort();
    const bool plain = id.find_first_of(" \r") == std::string_view::npos &&
                       fingerprint.find('\r') == std::string_view::npos;
    if (found == 0 && plain && (text.empty() || text.back() == '\n')) {
        const std::string grown = std::string(text) + std::string(id) + " " +
                                  std::string(fingerprint) + "\n";
        if (known_hosts_lookup(grown, id, fingerprint) != 1) std::abort();
    }
    return 0;
}
