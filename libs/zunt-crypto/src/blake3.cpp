// BLAKE3 as its paper gives it: 1 KiB chunks of 64-byte blocks compressed with seven rounds of
// the G mixing function, chunk chaining values merged pairwise into a binary tree whose pending
// left children wait on a stack (one per set bit of the chunk count), and the root node's
// compression rerun with counters 0, 1, ... for output longer than 64 bytes.
#include "zunt/crypto/blake3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "blake3_many.hpp"

namespace zunt::crypto {
namespace {

// Each flag is a bit of its own, so a compression's role is the bitwise or of the mode flag and
// its position flags. The first block of a keyed chunk, for example, carries 16 | 1 = 17.
constexpr std::uint32_t kChunkStart = 1, kChunkEnd = 2, kParent = 4, kRoot = 8, kKeyedHash = 16,
                        kDeriveKeyContext = 32, kDeriveKeyMaterial = 64;
constexpr std::size_t kChunkLen = 1024, kBlockLen = 64;

// These are also the initial hash values of SHA-256. All eight words serve as the key of the
// unkeyed modes, and the first four also fill words 8 to 11 of every compression state.
constexpr std::array<std::uint32_t, 8> kIv = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Reads little-endian from single bytes, so neither the host's byte order nor the alignment of p
// matters.
std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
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
    detail::blake3_rounds(s.data(), m.data());
    // The feed-forward. Words 0 to 7 become the next chaining value, while words 8 to 15 matter
    // only for root output. s[i] must be updated first, because s[i + 8] still has to hold its
    // value from the rounds at that point.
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

// Writes the left child to bytes 0-31 and the right child to bytes 32-63, each word little-endian,
// so that load32 in compress gets the same words back. Swapping the children changes the hash.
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

// The processor check runs once, on the first call, and its answer is kept for the rest of the
// process.
bool many_available() {
    static const bool available = detail::blake3_many_available();
    return available;
}

}  // namespace

// Plain mode is the keyed construction with the fixed initial words as key and no mode flag.
Blake3::Blake3() : key_(kIv), flags_(0) {
    start_chunk(0);
}

// The key's 32 bytes become eight little-endian words that replace the initial values at the start
// of each chunk and in each parent. The flag marks every compression, so a keyed hash stays apart
// from a plain one.
Blake3::Blake3(const std::array<std::uint8_t, kKeySize>& key) : flags_(kKeyedHash) {
    for (std::size_t i = 0; i < 8; ++i) key_[i] = load32(key.data() + 4 * i);
    start_chunk(0);
}

Blake3::Blake3(const Words& key, std::uint32_t flags) : key_(key), flags_(flags) {
    start_chunk(0);
}

// Works in two passes: the context string is hashed under its own flag, and the 32-byte result
// becomes the key of the hasher returned. The caller then feeds the key material to that hasher
// and finalizes it.
Blake3 Blake3::derive_key(std::string_view context) {
    Blake3 context_hasher(kIv, kDeriveKeyContext);
    context_hasher.update({reinterpret_cast<const std::uint8_t*>(context.data()), context.size()});
    std::array<std::uint8_t, 32> context_key;
    context_hasher.finalize(context_key);
    Words key;
    for (std::size_t i = 0; i < 8; ++i) key[i] = load32(context_key.data() + 4 * i);
    return Blake3(key, kDeriveKeyMaterial);
}

// Every chunk starts again from the key rather than from the previous chunk's result. Only the
// counter tells equal chunks at different positions apart.
void Blake3::start_chunk(std::uint64_t counter) {
    chunk_ = Chunk{};
    chunk_.cv = key_;
    chunk_.counter = counter;
}

// total_chunks counts the chunk being added and must not be zero, or the loop would not end. With
// 4 chunks (binary 100) the new value merges with chunk 2, then with the pair 0-1, and one entry
// remains. No merge here can be the root, since callers push a chunk only once more input is known
// to follow.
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
        // Strictly more than 8192 bytes are needed, so that input remains after the run. Given
        // 19473 bytes in one call on a fresh hasher, two runs take 16 chunks and the last 3089
        // bytes go through the block path below.
        if (chunk_.length() == 0 && data.size() > detail::kManyChunks * kChunkLen &&
            many_available()) {
            // Eight whole chunks with more input after them: side by side, none can be the root.
            std::uint32_t cvs[detail::kManyChunks][8];
            detail::blake3_hash8_chunks(data.data(), key_.data(), chunk_.counter, flags_, cvs);
            for (int i = 0; i < detail::kManyChunks; ++i) {
                Words cv;
                std::copy_n(cvs[i], 8, cv.begin());
                // The i-th chunk of the run brings the count to counter + i + 1, so the values
                // must be pushed in order for the merges to pair neighbours.
                push_chunk_cv(cv, chunk_.counter + static_cast<std::uint64_t>(i) + 1);
            }
            start_chunk(chunk_.counter + detail::kManyChunks);
            data = data.subspan(detail::kManyChunks * kChunkLen);
            continue;
        }
        // A full block waits until more input arrives, because the last block of a chunk needs the
        // end flag and may turn out to be the root.
        if (chunk_.block_len == kBlockLen) {
            const std::uint32_t start = chunk_.blocks_done == 0 ? kChunkStart : 0;
            chunk_.cv = chaining_value(
                compress(chunk_.cv, chunk_.block, chunk_.counter, kBlockLen, flags_ | start));
            ++chunk_.blocks_done;
            // A short final block is compressed with zeros after its data, so bytes of the
            // previous block must not stay behind.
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
    finalize_from(0, out);
}

// Works on copies and leaves the hasher unchanged, so output can be read at any point and input
// continued afterwards.
void Blake3::finalize_from(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // The node to output from: the open chunk's last block, then, going up the stack, parents.
    Words cv = chunk_.cv;
    std::array<std::uint8_t, 64> block = chunk_.block;
    auto block_len = static_cast<std::uint32_t>(chunk_.block_len);
    std::uint64_t counter = chunk_.counter;
    std::uint32_t flags = flags_ | kChunkEnd | (chunk_.blocks_done == 0 ? kChunkStart : 0);
    // Each pass turns the current node into a chaining value, without the root flag, and makes it
    // the right child of the next stack entry. With three chunks the stack holds the pair 0-1 and
    // chunk 2 is open, so one pass builds the root. An empty stack leaves the open chunk itself as
    // root.
    for (std::size_t i = stack_len_; i > 0; --i) {
        const Words right = chaining_value(compress(cv, block, counter, block_len, flags));
        cv = key_;
        block = parent_block(stack_[i - 1], right);
        block_len = kBlockLen;
        counter = 0;
        flags = flags_ | kParent;
    }
    // Offset 100, for example, starts in output block 1 with 36 bytes to skip.
    std::uint64_t output_block = offset / 64;
    auto skip = static_cast<std::size_t>(offset % 64);  // bytes of the first block before offset
    // Whole runs of eight blocks side by side where the processor allows.
    if (skip == 0 && out.size() >= 512 && many_available()) {
        // The eight-block path writes whole blocks only, hence the demand for a block-aligned
        // start and at least 512 bytes of room. What is left over goes to the loop below.
        std::uint32_t m[16];
        for (std::size_t i = 0; i < 16; ++i) m[i] = load32(block.data() + 4 * i);
        while (out.size() >= 512) {
            detail::blake3_output8(cv.data(), m, block_len, flags | kRoot, output_block,
                                   out.data());
            output_block += 8;
            out = out.subspan(512);
        }
    }
    while (!out.empty()) {
        // The output block number takes the place of the node's counter. A root's own counter is
        // 0, so block 0 is the ordinary root compression.
        const auto s = compress(cv, block, output_block++, block_len, flags | kRoot);
        std::array<std::uint8_t, 64> bytes;
        for (std::size_t i = 0; i < 16; ++i) {
            for (std::size_t k = 0; k < 4; ++k)
                bytes[4 * i + k] = static_cast<std::uint8_t>(s[i] >> (8 * k));
        }
        const std::size_t take = std::min<std::size_t>(64 - skip, out.size());
        std::memcpy(out.data(), bytes.data() + skip, take);
        out = out.subspan(take);
        // Only the first block can start partway in; later ones are copied from their beginning.
        skip = 0;
    }
}

std::array<std::uint8_t, 32> blake3(std::span<const std::uint8_t> data) {
    Blake3 h;
    h.update(data);
    std::array<std::uint8_t, 32> out;
    h.finalize(out);
    return out;
}

// Returns the first 32 bytes of the keyed output. A longer output from the same key and data would
// begin with these bytes.
std::array<std::uint8_t, 32> blake3_keyed(const std::array<std::uint8_t, 32>& key,
                                          std::span<const std::uint8_t> data) {
    Blake3 h(key);
    h.update(data);
    std::array<std::uint8_t, 32> out;
    h.finalize(out);
    return out;
}

}  // namespace zunt::crypto
