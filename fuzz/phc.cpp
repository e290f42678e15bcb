// Fuzz target: any text through the PHC string reader of password verification. What it reads
// must write back as a string that reads to the same fields; nothing is hashed here.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/crypto/password.hpp"

namespace {

bool same(const zunt::crypto::PhcString& a, const zunt::crypto::PhcString& b) {
    return a.kind == b.kind && a.version == b.version && a.memory_kib == b.memory_kib &&
           a.passes == b.passes && a.lanes == b.lanes && a.key_id == b.key_id && a.data == b.data &&
           a.salt == b.salt && a.hash == b.hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto phc = zunt::crypto::read_phc(text);
    if (!phc) return 0;
    const auto again = zunt::crypto::read_phc(zunt::crypto::write_phc(*phc));
    if (!again || !same(*phc, *again)) std::abort();
    return 0;
}
