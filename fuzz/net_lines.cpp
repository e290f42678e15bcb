// Fuzz target: bytes a peer sends on the line network, through the line splitter. The first
// byte picks the read size; the input is split once in reads of that size and once whole, and
// both must give the same lines and the same outcome, each line free of line feeds, without a
// trailing carriage return and within the length limit.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.hpp"
#include "zunt/net/line_splitter.hpp"

namespace {

struct Outcome {
    std::vector<std::string> lines;
    bool ok = true;
};

Outcome split(std::string_view bytes, std::size_t chunk) {
    zunt::net::LineSplitter splitter;
    Outcome out;
    for (std::size_t at = 0; at < bytes.size() && out.ok; at += chunk)
        out.ok = splitter.feed(bytes.substr(at, chunk), out.lines);
    if (out.ok) out.ok = splitter.finish(out.lines);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = std::size_t{data[0]} % 16 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome pieces = split(bytes, chunk);
    const Outcome whole = split(bytes, bytes.size() + 1);
    if (pieces.ok != whole.ok || pieces.lines != whole.lines) std::abort();
    for (const std::string& line : whole.lines) {
        if (line.find('\n') != std::string::npos) std::abort();
        if (!line.empty() && line.back() == '\r') std::abort();
        if (line.size() > zunt::net::kMaxLineBytes) std::abort();
    }
    return 0;
}
