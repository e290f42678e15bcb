// The domain digest against answers of the openssl program (`printf LABEL... | openssl dgst
// -sha3-256`): a wrong label, a label left out or the data fed first all change them.
#include "zunt/crypto/domain_hash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_bytes.hpp"

namespace zunt::crypto {
namespace {

using test_input::bytes_of;

TEST(DomainHash, IsSha3OfTheLabelThenTheData) {
    struct Case {
        const char* data;
        const char* want;
    };
    const Case cases[] = {
        {"", "ea3e4d3c8deaacd7d323173d6a30991f2c32de7fa497644822931f7f86349d87"},
        {"abc", "f690eac00c084041bfb59fbf435d9aad7c9f43997121ed054d5fdab7218976c4"},
    };
    for (const Case& c : cases) {
        const auto got = domain_hash_hex(bytes_of(c.data));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, c.want) << c.data;
    }
}

TEST(DomainHash, HexHasTwoLowerCaseDigitsPerByte) {
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hex_encode_bytes(bytes), "000fa0ff");
    EXPECT_EQ(hex_encode_bytes({}), "");
}

}  // namespace
}  // namespace zunt::crypto
