// Edge coverage for afl-fuzz from GCC's own instrumentation. The fuzz build compiles everything
// with -fsanitize-coverage=trace-pc, which calls this function at the start of every basic block;
// it counts the edge from the previous block to this one in AFL++'s shared map, the way AFL's own
// instrumentation does. (AFL++'s GCC plugin would do the same inline, but Debian ships it built
// against another build of GCC 12, which refuses to load it.)
#include <cstdint>

extern "C" std::uint8_t* __afl_area_ptr;  // AFL++'s runtime: the map afl-fuzz reads

namespace {

constexpr std::uintptr_t kMapMask = 0xffff;  // AFL++'s default map of 64 KiB
thread_local std::uintptr_t previous_block = 0;

}  // namespace

extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc() {
    // The return address is where the block starts; folding its bits gives the block a number.
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const std::uintptr_t block = ((pc >> 4) ^ (pc << 8)) & kMapMask;
    ++__afl_area_ptr[block ^ previous_block];
    previous_block = block >> 1;
}
