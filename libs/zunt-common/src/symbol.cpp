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
// Room for 16.7 million symbols.
constexpr std::size_t kMaxChunks = 1 << 12;

// The chunk directory is zero-initialised static storage rather than a member of the interner,
// which would be cleared when the interner is made: untouched zero pages cost nothing, and each
// page cleared at start-up costs a fault.
std::atomic<std::string_view*> symbol_chunks[kMaxChunks];

struct Interner {
    std::mutex mu;
    std::deque<std::string> texts;  // a deque keeps every text in place as it grows
    std::unordered_map<std::string_view, Sym> ids;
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
    std::string_view* chunk = symbol_chunks[c].load(std::memory_order_relaxed);
    if (!chunk) {
        chunk = new std::string_view[kChunkSize];
        symbol_chunks[c].store(chunk, std::memory_order_release);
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
    std::string_view* chunk = symbol_chunks[s >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? chunk[s & (kChunkSize - 1)] : std::string_view();
}

}  // namespace zunt
