// Fuzz target: bytes a zunttp peer sends, read as frames under a limit the first byte picks. No
// payload may pass the limit, a failed read must consume no payload byte past a length over the
// limit, and reading may never take more than the input holds.
#include <cstdlib>
#include <span>

#include "fuzz_target.hpp"
#include "zunt/zunttp/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::zunttp;
    if (size == 0) return 0;
    const std::size_t limit = std::size_t{data[0]} * 97;
    MemoryStream in(std::span(data + 1, size - 1));
    for (;;) {
        const std::size_t before = in.consumed();
        auto frame = read_frame(in, limit);
        if (!frame) {
            if (frame.error() == kFrameTooLong && in.consumed() != before + 4) std::abort();
            break;
        }
        if (frame->size() > limit) std::abort();
        if (in.consumed() != before + 4 + frame->size()) std::abort();
    }
    if (in.consumed() > size - 1) std::abort();
    std::size_t cursor = 0;
    const std::span<const std::uint8_t> all(data, size);
    while (auto field = read_field(all, cursor))
        if (field->data() + field->size() > data + size || cursor > size) std::abort();
    return 0;
}
