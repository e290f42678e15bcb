// BLAKE3 as its paper gives it: 1 KiB chunks of 64-byte blocks compressed with seven rounds of
// the G mixing function, chunk chaining values merged pairwise into a binary tree whose pending
// left children wait on a stack (one per set bit of the chunk count), and the root node's
// compression rerun with counters 0, 1, ... for output longer than 64 bytes.
#include "zunt/crypto/blake3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zunt::crypto {
namespace {

constexpr std::uint32_t kChunkStart = 1, kChunkEnd = 2, kParent = 4, kRoot = 8, kKeyedHash = 16,
                        kDeriveKeyContext = 32, kDeriveKeyMaterial = 64;
constexpr std::size_t kChunkLen = 1024, kBlockLen = 64;

constexpr std::array<std::uint32_t, 8> kIv = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
// Message word order of each of the seven rounds: the permutation applied 0 to 6 times.
constexpr std::uint8_t kSchedule[7][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8},
    {3, 4, 10, 12, 13, 2, 7, 14, 6, 5, 9, 0, 11, 15, 8, 1},
    {10, 7, 12, 9, 14, 3, 13, 15, 4, 0, 11, 2, 5, 8, 1, 6},
    {12, 13, 9, 11, 15, 10, 14, 8, 7, 2, 5, 3, 0, 1, 6, 4},
    {9, 14, 11, 5, 8, 12, 15, 1, 13, 3, 0, 10, 2, 6, 4, 7},
    {11, 15, 5, 0, 1, 9, 8, 6, 14, 10, 2, 12, 3, 4, 7, 13},
};

std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void g(std::array<std::uint32_t, 16>& s, int a, int b, int c, int d, std::uint32_t x,
       std::uint32_t y) {
    s[a] = s[a] + s[b] + x;
    s[d] = std::rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = std::rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + y;
    s[d] = std::rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = std::rotr(s[b] ^ s[c], 7);
}

// The full 16-word state after seven rounds, before the feed-forward.
std::array<std::uint32_t, 16> compress(const std::array<std::uint32_t, 8>& cv,
                                       const std::array<std::uint8_t, 64>& block,
                                       std::uint64_t counter, std::uint32_t block_len,
                                       std::uint32_t flags) {
    std::array<std::uint32_t, 16> m;
    for (std::size_t i = 0; i < 16; ++i) m[i] = load32(block.data() + 4 * i);
    std::array<std::uint32_t, 16> s = {cv[0],
                                       cv[1],
                                       cv[2],
                                       cv[3],
                                       cv[4],
                                       cv[5],
                                       cv[6],
                                       cv[7],
                                       kIv[0],
                                       kIv[1],
                                       kIv[2],
                                       kIv[3],
                                       static_cast<std::uint32_t>(counter),
                                       static_cast<std::uint32_t>(counter >> 32),
                                       block_len,
                                       flags};
    for (const auto& w : kSchedule) {
        g(s, 0, 4, 8, 12, m[w[0]], m[w[1]]);
        g(s, 1, 5, 9, 13, m[w[2]], m[w[3]]);
        g(s, 2, 6, 10, 14, m[w[4]], m[w[5]]);
        g(s, 3, 7, 11, 15, m[w[6]], m[w[7]]);
        g(s, 0, 5, 10, 15, m[w[8]], m[w[9]]);
        g(s, 1, 6, 11, 12, m[w[10]], m[w[11]]);
        g(s, 2, 7, 8, 13, m[w[12]], m[w[13]]);
        g(s, 3, 4, 9, 14, m[w[14]], m[w[15]]);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        s[i] ^= s[i + 8];
        s[i + 8] ^= cv[i];
    }
    return s;
}

std::array<std::uint32_t, 8> chaining_value(const std::array<std::uint32_t, 16>& s) {
    std::array<std::uint32_t, 8> cv;
    std::copy_n(s.begin(), 8, cv.begin());
    return cv;
}

std::array<std::uint8_t, 64> parent_block(const std::array<std::uint32_t, 8>& left,
                                          const std::array<std::uint32_t, 8>& right) {
    std::array<std::uint8_t, 64> block;
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            block[4 * i + k] = static_cast<std::uint8_t>(left[i] >> (8 * k));
            block[32 + 4 * i + k] = static_cast<std::uint8_t>(right[i] >> (8 * k));
        }
    }
    return block;
}

}  // namespace

Blake3::Blake3() : key_(kIv), flags_(0) {
    start_chunk(0);
}

Blake3::Blake3(const std::array<std::uint8_t, kKeySize>& key) : flags_(kKeyedHash) {
    for (std::size_t i = 0; i < 8; ++i) key_[i] = load32(key.data() + 4 * i);
    start_chunk(0);
}

Blake3::Blake3(const Words& key, std::uint32_t flags) : key_(key), flags_(flags) {
    start_chunk(0);
}

Blake3 Blake3::derive_key(std::string_view context) {
    Blake3 context_hasher(kIv, kDeriveKeyContext);
    context_hasher.update({reinterpret_cast<const std::uint8_t*>(context.data()), context.size()});
    std::array<std::uint8_t, 32> context_key;
    context_hasher.finalize(context_key);
    Words key;
    for (std::size_t i = 0; i < 8; ++i) key[i] = load32(context_key.data() + 4 * i);
    return Blake3(key, kDeriveKeyMaterial);
}

void Blake3::start_chunk(std::uint64_t counter) {
    chunk_ = Chunk{};
    chunk_.cv = key_;
    chunk_.counter = counter;
}

void Blake3::push_chunk_cv(Words cv, std::uint64_t total_chunks) {
    // Each trailing zero bit of the chunk count completes one subtree: merge it with the stack top.
    while ((total_chunks & 1) == 0) {
        const auto s =
            compress(key_, parent_block(stack_[--stack_len_], cv), 0, kBlockLen, flags_ | kParent);
        cv = chaining_value(s);
        total_chunks >>= 1;
    }
    stack_[stack_len_++] = cv;
}

void Blake3::update(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        if (chunk_.length() == kChunkLen) {
            // The chunk is full and more input follows, so it is not the root: close it.
            const std::uint32_t start = chunk_.blocks_done == 0 ? kChunkStart : 0;
            const auto s = compress(chunk_.cv, chunk_.block, chunk_.counter, kBlockLen,
                                    flags_ | start | kChunkEnd);
            const std::uint64_t total = chunk_.counter + 1;
            push_chunk_cv(chaining_value(s), total);
            start_chunk(total);
        }
        if (chunk_.block_len == kBlockLen) {
            const std::uint32_t start = chunk_.blocks_done == 0 ? kChunkStart : 0;
            chunk_.cv = chaining_value(
                compress(chunk_.cv, chunk_.block, chunk_.counter, kBlockLen, flags_ | start));
            ++chunk_.blocks_done;
            chunk_.block.fill(0);
            chunk_.block_len = 0;
        }
        const std::size_t take = std::min(kBlockLen - chunk_.block_len, data.size());
        std::memcpy(chunk_.block.data() + chunk_.block_len, data.data(), take);
        chunk_.block_len += take;
        data = data.subspan(take);
    }
}

void Blake3::finalize(std::span<std::uint8_t> out) const {
    // The node to output from: the open chunk's last block, then, going up the stack, parents.
    Words cv = chunk_.cv;
    std::array<std::uint8_t, 64> block = chunk_.block;
    auto block_len = static_cast<std::uint32_t>(chunk_.block_len);
    std::uint64_t counter = chunk_.counter;
    std::uint32_t flags = flags_ | kChunkEnd | (chunk_.blocks_done == 0 ? kChunkStart : 0);
    for (std::size_t i = stack_len_; i > 0; --i) {
        const Words right = chaining_value(compress(cv, block, counter, block_len, flags));
        cv = key_;
        block = parent_block(stack_[i - 1], right);
        block_len = kBlockLen;
        counter = 0;
        flags = flags_ | kParent;
    }
    std::uint64_t output_block = 0;
    while (!out.empty()) {
        const auto s = compress(cv, block, output_block++, block_len, flags | kRoot);
        std::array<std::uint8_t, 64> bytes;
        for (std::size_t i = 0; i < 16; ++i) {
            for (std::size_t k = 0; k < 4; ++k)
                bytes[4 * i + k] = static_cast<std::uint8_t>(s[i] >> (8 * k));
        }
        const std::size_t take = std::min<std::size_t>(64, out.size());
        std::memcpy(out.data(), bytes.data(), take);
        out = out.subspan(take);
    }
}

std::array<std::uint8_t, 32> blake3(std::span<const std::uint8_t> data) {
    Blake3 h;
    h.update(data);
    std::array<std::uint8_t, 32> out;
    h.finalize(out);
    return out;
}

std::array<std::uint8_t, 32> blake3_keyed(const std::array<std::uint8_t, 32>& key,
                                          std::span<const std::uint8_t> data) {
    Blake3 h(key);
    h.update(data);
    std::array<std::uint8_t, 32> out;
    h.finalize(out);
    return out;
}

}  // namespace zunt::crypto
