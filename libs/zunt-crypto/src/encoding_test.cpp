// Hex and Base64 readers on the texts scripts give them: lenient pairs for hex, only the
// canonical form for Base64, and both writers read back by their readers.
#include "zunt/crypto/encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_bytes.hpp"
#include "zunt/crypto/domain_hash.hpp"

namespace zunt::crypto {
namespace {

using test_input::bytes_of;

TEST(HexDecode, ReadsFixedPairs) {
    struct Case {
        const char* text;
        const char* want_hex;
    };
    const Case cases[] = {
        {"  0a1B\n", "0a1b"},
        {"abc", "ab"},   // the last odd byte is never looked at
        {"0g12", "12"},  // a bad pair yields nothing and does not shift the next one
        {"+a", "0a"},    // plus sign and one digit
        {"+", ""},
        {"ab cd", "ab"},  // pairs ab, " c"; the final d is left
        {"", ""},
        {"\t \r\n", ""},
        {"zz", ""},
        {"a+", ""},  // the sign only counts first in a pair
        {"FFff00", "ffff00"},
        {"\xc2\xa0"
         "0102\xe3\x80\x80",
         "0102"},  // Unicode white space trimmed at both ends
        {"\xc3\xa9"
         "01",
         "01"},  // a two-byte character is one pair that yields nothing
        {"01\xe2\x82\xac"
         "02",
         "01"},  // the three-byte euro sign misaligns the pairs after it
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex_encode_bytes(hex_decode(c.text)), c.want_hex) << c.text;
}

TEST(HexDecode, ReadsWhatHexEncodeWrites) {
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(hex_decode(hex_encode_bytes(all)), all);
}

TEST(HexKey32, TakesExactly64DigitsAfterTrimming) {
    const std::string digits = "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F";
    const auto key = hex_key32(" \n" + digits + "\t\u3000");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(hex_encode_bytes(*key), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const std::string refused[] = {"", "secret", digits.substr(2), digits + "00", digits.substr(0, 62) + "+1",
                                   digits.substr(0, 30) + "  " + digits.substr(32), digits.substr(0, 63) + "g"};
    for (const std::string& text : refused) EXPECT_FALSE(hex_key32(text).has_value()) << text;
}

TEST(Base64, EncodesWithAndWithoutPadding) {
    struct Case {
        const char* text;
        const char* padded;
        const char* unpadded;
    };
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"ab", "YWI=", "YWI"},
        {"\xff\xfe\xfd", "//79", "//79"},
        {"\xfb\xff", "+/8=", "+/8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64_encode(bytes_of(c.text)), c.padded) << c.text;
        EXPECT_EQ(base64_encode(bytes_of(c.text), false), c.unpadded) << c.text;
        EXPECT_EQ(base64_decode_strict(c.padded), bytes_of(c.text)) << c.padded;
        EXPECT_EQ(base64_decode_unpadded(c.unpadded), bytes_of(c.text)) << c.unpadded;
    }
}

TEST(Base64, StrictReaderRefusesAllButTheCanonicalForm) {
    const char* const bad[] = {
        "YWI",    // padding left out
        "YWI==",  // one sign too many
        "Y===",   // a group of one symbol
        "====",
        "YW=I",      // padding inside the group
        "YWI=YWI=",  // padding before the end
        "YWJ=",      // unused low bits not zero
        "Zh==",
        "YW I=",  // white space
        "YWI=\n",
        "YW-_",  // the URL alphabet
        "YWI\x80",  "A",
    };
    for (const char* text : bad) EXPECT_FALSE(base64_decode_strict(text)) << text;
}

TEST(Base64, UnpaddedReaderRefusesPaddingAndLooseBits) {
    const char* const bad[] = {"YWI=", "Zg==", "A", "AAAAA", "YWJ", "Zh", "Zg Z"};
    for (const char* text : bad) EXPECT_FALSE(base64_decode_unpadded(text)) << text;
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    std::vector<std::uint8_t> data;
    for (std::size_t n = 0; n < 300; ++n) {
        const auto encoded = base64_encode(data);
        EXPECT_EQ(base64_decode_strict(encoded), data) << n;
        EXPECT_EQ(base64_decode_unpadded(base64_encode(data, false)), data) << n;
        data.push_back(static_cast<std::uint8_t>(n * 167 + 13));
    }
}

}  // namespace
}  // namespace zunt::crypto
