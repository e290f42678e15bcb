// Fuzz target: any text through the hex and Base64 readers of the cryptographic builtins. What the
// strict Base64 reader takes must be what the writer gives back for those bytes, and the same for
// the unpadded form; hex decoding never yields more than half the input.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/crypto/encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (zunt::crypto::hex_decode(text).size() > size / 2) std::abort();
    if (const auto bytes = zunt::crypto::base64_decode_strict(text)) {
        if (zunt::crypto::base64_encode(*bytes) != text) std::abort();
    }
    if (const auto bytes = zunt::crypto::base64_decode_unpadded(text)) {
        if (zunt::crypto::base64_encode(*bytes, false) != text) std::abort();
    }
    return 0;
}
