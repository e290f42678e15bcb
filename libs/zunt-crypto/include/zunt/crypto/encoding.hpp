#pragma once
// Public interface: the byte-to-text encodings of the cryptographic builtins. Hex text is read
// leniently (scripts paste keys with spaces and line breaks around them), Base64 strictly (a file
// written from a Base64 text must be exactly the bytes that text stands for, so only the canonical
// form of RFC 4648's standard alphabet is taken). Both readers face text from outside and never
// read past their input.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::crypto {

// A text's bytes, as the hashes and ciphers take them.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Bytes of hex text, read in fixed pairs after trimming Unicode white space from both ends: a pair
// of two hex digits (either case) gives one byte, a plus sign and one hex digit gives that digit's
// value, any other pair gives nothing and does not shift the pairs after it; a last odd byte is
// ignored. Never fails; the result may be empty.
std::vector<std::uint8_t> hex_decode(std::string_view text);

// The 32 bytes of exactly 64 hex digits (either case) after trimming Unicode white space from both
// ends; anything else gives nothing. Keys and seeds are read this way, so a passphrase or a short
// text can never stand for a key made mostly of zeros.
std::optional<std::array<std::uint8_t, 32>> hex_key32(std::string_view text);

// Base64 with the standard alphabet; `pad` adds "=" to complete the last group of four.
std::string base64_encode(std::span<const std::uint8_t> bytes, bool pad = true);

// The bytes of canonical padded Base64: a length that is a multiple of four, "=" only to complete
// the last group, and zero in the unused low bits of the last symbol. Anything else, white space
// included, gives nothing.
std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text);

// The same for the unpadded form (PHC strings): no "=" at all, a length that is not 1 mod 4, and
// zero unused low bits.
std::optional<std::vector<std::uint8_t>> base64_decode_unpadded(std::string_view text);

}  // namespace zunt::crypto
