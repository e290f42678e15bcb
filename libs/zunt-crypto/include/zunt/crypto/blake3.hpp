#pragma once
// Public interface: BLAKE3 hashing, plain and keyed, with output of any length. The hasher takes
// input in any number of calls (a file is hashed as it is read) and gives the same output as one
// call over the whole input; the first 32 bytes of a longer output are the default hash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zunt::crypto {

class Blake3 {
  public:
    static constexpr std::size_t kKeySize = 32;
    static constexpr std::size_t kOutSize = 32;

    // Plain hash.
    Blake3();
    // Keyed hash under a 32-byte key.
    explicit Blake3(const std::array<std::uint8_t, kKeySize>& key);
    // Key derivation: the hasher for key material under a context string that names the use.
    static Blake3 derive_key(std::string_view context);

    void update(std::span<const std::uint8_t> data);
    // Writes out.size() bytes of output; the hasher may go on taking input afterwards.
    void finalize(std::span<std::uint8_t> out) const;
    // The output from byte `offset` on: a long output read in pieces, without its start.
    void finalize_from(std::uint64_t offset, std::span<std::uint8_t> out) const;

  private:
    using Words = std::array<std::uint32_t, 8>;
    struct Chunk {
        Words cv;
        std::uint64_t counter = 0;
        std::array<std::uint8_t, 64> block{};
        std::size_t block_len = 0;
        std::size_t blocks_done = 0;
        std::size_t length() const { return blocks_done * 64 + block_len; }
    };

    Blake3(const Words& key, std::uint32_t flags);
    void start_chunk(std::uint64_t counter);
    void push_chunk_cv(Words cv, std::uint64_t total_chunks);

    Words key_;
    std::uint32_t flags_;
    Chunk chunk_;
    std::array<Words, 54> stack_{};
    std::size_t stack_len_ = 0;
};

std::array<std::uint8_t, 32> blake3(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 32> blake3_keyed(const std::array<std::uint8_t, 32>& key,
                                          std::span<const std::uint8_t> data);

}  // namespace zunt::crypto
