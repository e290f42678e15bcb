#include "zunt/common/symbol.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zunt {
namespace {

// Texts are appended under a lock; reading a symbol's text takes no lock, because it sits on the
// hot path (call-stack names, messages). Views live in fixed-size chunks that never move, reached
// through a directory of atomically published chunk pointers.
constexpr std::size_t kChunkBits = 12;
constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
// Room for 16.7 million symbols. The directory is small on purpose: the program touches all of it
// at start-up, and every page touched then costs start-up time.
constexpr std::size_t kMaxChunks = 1 << 12;

struct Interner {
    std::mutex mu;
    std::deque<std::string> texts;  // a deque keeps every text in place as it grows
    std::unordered_map<std::string_view, Sym> ids;
    std::atomic<std::string_view*> chunks[kMaxChunks] = {};
    Sym next = 0;
};

Interner& interner() {
    static Interner* in = new Interner;  // never destroyed: symbols outlive static teardown
    return *in;
}

}  // namespace

Sym intern(std::string_view text) {
    Interner& in = interner();
    std::lock_guard lock(in.mu);
    if (auto it = in.ids.find(text); it != in.ids.end()) return it->second;
    Sym id = in.next;
    std::size_t c = id >> kChunkBits;
    if (c >= kMaxChunks) std::abort();  // out of symbols: as fatal as out of memory
    std::string_view* chunk = in.chunks[c].load(std::memory_order_relaxed);
    if (!chunk) {
        chunk = new std::string_view[kChunkSize];
        in.chunks[c].store(chunk, std::memory_order_release);
    }
    const std::string& stored = in.texts.emplace_back(text);
    chunk[id & (kChunkSize - 1)] = stored;
    in.ids.emplace(stored, id);
    in.next = id + 1;
    return id;
}

std::string_view sym_name(Sym s) {
    // A Sym is only ever obtained from intern(), which wrote its view before handing it out.
    if ((s >> kChunkBits) >= kMaxChunks) return {};
    std::string_view* chunk = interner().chunks[s >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? chunk[s & (kChunkSize - 1)] : std::string_view();
}

}  // namespace zunt
