// Frames and fields: lengths at and past the limit, ends of stream inside a frame, fields that
// run past their message.
#include "zunt/zunttp/wire.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zunt::zunttp {
namespace {

// Builds the expected length bytes apart from write_frame, so that the round trip also checks the
// byte order.
std::vector<std::uint8_t> head(std::uint32_t n) {
    return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

TEST(ZunttpWire, FrameRoundTripsAtEverySizeClass) {
    // 16384 is the largest payload sent in one write and 16385 the first sent in two. 200000 makes
    // the reader's buffer grow past its first 64 KiB piece.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16 * 1024},
                             std::size_t{16 * 1024 + 1}, std::size_t{200'000}}) {
        std::vector<std::uint8_t> payload(size);
        for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + 3);
        MemoryStream out({});
        ASSERT_TRUE(write_frame(out, payload));
        ASSERT_EQ(out.output.size(), size + 4);
        EXPECT_EQ(std::vector(out.output.begin(), out.output.begin() + 4),
                  head(static_cast<std::uint32_t>(size)));
        MemoryStream in(out.output);
        auto back = read_frame(in);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, payload) << size;
    }
}

TEST(ZunttpWire, LengthPastTheLimitFailsBeforeAnyPayloadIsRead) {
    // One byte more than the largest frame allowed.
    std::vector<std::uint8_t> bytes = head(67'108'865);
    bytes.resize(4 + 100, 0xaa);
    MemoryStream in(bytes);
    auto r = read_frame(in);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "zunttp: frame exceeds max length");
    // Only the length was taken; the 100 bytes behind it are still unread.
    EXPECT_EQ(in.consumed(), 4u);
    // A reader's own lower limit gives the same failure.
    // The stream reads the caller's bytes in place: they must outlive it.
    const std::vector<std::uint8_t> just_past = head(65'537);
    MemoryStream small(just_past);
    EXPECT_EQ(read_frame(small, 65'536).error(), "zunttp: frame exceeds max length");
}

// A frame's length, then that many copies of one byte, made as they are read.
class RepeatStream final : public ByteStream {
  public:
    // left_ counts the payload bytes still to hand out, so the stream ends exactly where the frame
    // does.
    RepeatStream(std::uint32_t length, std::uint8_t fill) : head_(head(length)), left_(length),
                                                            fill_(fill) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        if (at_ < 4) {
            // One byte per call, so read_exact has to loop to gather the length. The span must not
            // be empty here.
            out[0] = head_[at_++];
            return 1;
        }
        const std::size_t n = std::min(out.size(), left_);
        std::fill_n(out.begin(), n, fill_);
        left_ -= n;
        return n;
    }
    Result<void> write_all(std::span<const std::uint8_t>) override { return {}; }

  private:
    std::vector<std::uint8_t> head_;
    std::size_t at_ = 0, left_;
    std::uint8_t fill_;
};

// 67108864 is 65536 doubled ten times, so the buffer's last growth lands exactly on the limit.
// RepeatStream makes the bytes on the fly, which spares the test a second buffer of that size.
TEST(ZunttpWire, FrameOfTheFullLimitIsRead) {
    RepeatStream in(67'108'864, 0x5c);
    auto r = read_frame(in);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->size(), 67'108'864u);
    EXPECT_EQ(r->back(), 0x5c);
}

TEST(ZunttpWire, EndOfStreamInsideAFrameIsAnError) {
    // In order: no bytes at all, an end inside the length, 3 of 5 payload bytes, and 1 of 65536.
    // An end before the first byte of a frame is the same error as one in the middle.
    const struct {
        std::vector<std::uint8_t> bytes;
    } cases[] = {{{}}, {{0, 0}}, {{0, 0, 0, 5, 1, 2, 3}}, {{0, 1, 0, 0, 9}}};
    for (const auto& c : cases) {
        MemoryStream in(c.bytes);
        auto r = read_frame(in);
        ASSERT_FALSE(r) << c.bytes.size();
        EXPECT_EQ(r.error(), kUnexpectedEnd);
    }
}

TEST(ZunttpWire, FieldsReadAndFailAtTheRightPlace) {
    // A field of two bytes, an empty field, then a length of 3 with a single byte behind it. The
    // cursor goes from 0 to 4 to 6.
    const std::vector<std::uint8_t> msg = {0, 2, 'a', 'b', 0, 0, 0, 3, 'x'};
    std::size_t cursor = 0;
    auto a = read_field(msg, cursor);
    ASSERT_TRUE(a);
    EXPECT_EQ(std::string(a->begin(), a->end()), "ab");
    auto empty = read_field(msg, cursor);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(cursor, 6u);
    EXPECT_EQ(read_field(msg, cursor).error(), "truncated field");
    // The failed read left the cursor at the field's length.
    EXPECT_EQ(cursor, 6u);
    // Index 8 is the last byte, one short of a whole prefix; 100 lies beyond the message and must
    // fail without wrapping.
    std::size_t near_end = 8;
    EXPECT_EQ(read_field(msg, near_end).error(), "truncated length prefix");
    std::size_t past = 100;
    EXPECT_EQ(read_field(msg, past).error(), "truncated length prefix");
}

}  // namespace
}  // namespace zunt::zunttp
