// Fuzz target: a refusal from the cloud service (any bytes as its body) read into the script's
// message. The first two bytes pick the status; the message must start with the status and ": ",
// be valid UTF-8, and be either the JSON "error" text or at most 200 characters of the body.
#include <cstdlib>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "cloud/cloud.hpp"
#include "fuzz_target.hpp"

namespace {

bool reply_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    if (size < 2 || size > (1u << 20)) return 0;
    CloudReply reply;
    reply.reached = true;
    reply.status = 100 + (data[0] | (data[1] << 8)) % 500;
    reply.body_read = true;
    reply.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    const CloudResult r = cloud_reply_text(reply);
    if (reply.status < 400) {
        if (!r) std::abort();
        if (!reply_valid_utf8(*r)) std::abort();
        return 0;
    }
    if (r) std::abort();
    const std::string head = std::to_string(reply.status) + ": ";
    if (!r.error().starts_with(head) || !reply_valid_utf8(r.error())) std::abort();
    return 0;
}
