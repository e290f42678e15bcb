/*
 * Checks the network file format in both directions. The helpers build files byte by byte without
 * nn_to_bytes, so the layout is tested against an independent description; files are then cut,
 * extended or given false sizes to see which error nn_from_bytes reports. A file that loads must
 * keep its weights bit for bit, but it carries no generator state.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <string>

#include "zunt/ai/neural_net.hpp"

namespace zunt::ai {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends v with its lowest byte first, whatever the byte order of the machine.
void u32(Bytes& b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// A file with the given input size and layers (inputs, outputs, activation code); every weight is
// 0.5 and every bias 0.25.
Bytes file(std::uint32_t input_size, std::vector<std::array<std::uint32_t, 3>> layers,
           const char* magic = "ZNN1") {
    Bytes b(magic, magic + 4);
    u32(b, input_size);
    u32(b, static_cast<std::uint32_t>(layers.size()));
    for (auto [i, o, act] : layers) {
        u32(b, i), u32(b, o);
        b.push_back(static_cast<std::uint8_t>(act));
        for (std::uint64_t k = 0; k < std::uint64_t(i) * o; ++k) u32(b, std::bit_cast<std::uint32_t>(0.5f));
        for (std::uint32_t k = 0; k < o; ++k) u32(b, std::bit_cast<std::uint32_t>(0.25f));
    }
    return b;
}

// Drops the last n bytes; n must not exceed the size, or the subtraction wraps.
Bytes cut(Bytes b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
}

Bytes with_tail(Bytes b, std::initializer_list<std::uint8_t> tail) {
    b.insert(b.end(), tail);
    return b;
}

TEST(NetFile, LayoutOfASmallNetwork) {
    NeuralNet net = *nn_make(2, 5);
    ASSERT_TRUE(nn_add_dense(net, 1, NnActivation::Sigmoid));
    net.layers[0].weights = {0.5f, 0.5f};
    net.layers[0].biases = {0.25f};
    EXPECT_EQ(nn_to_bytes(net), file(2, {{2, 1, 3}}));
    // A 12-byte file header, 9 bytes of layer header, two weights and one bias.
    EXPECT_EQ(nn_to_bytes(net).size(), 12u + 9 + 8 + 4);
}

TEST(NetFile, RoundTripKeepsEveryBitAndRestartsTheGenerator) {
    NeuralNet net = *nn_make(3, 77);
    ASSERT_TRUE(nn_add_dense(net, 4, NnActivation::Relu));
    ASSERT_TRUE(nn_add_dense(net, 2, NnActivation::Tanh));
    // Comparing floats would miss a lost sign on -0.0 and would fail on NaN even when equal in
    // bits, so the test compares bytes.
    net.layers[1].biases = {-0.0f, std::nanf("")};
    const Bytes bytes = nn_to_bytes(net);
    Result<NeuralNet> back = nn_from_bytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(nn_to_bytes(*back), bytes);
    // This is the state nn_make gives for seed 0. The fresh net below has 2 inputs because the
    // loaded one ends in 2 outputs; the range of the drawn weights depends on that width.
    EXPECT_EQ(back->rng, kGolden);
    // A layer added after loading draws as if the seed had been 0.
    NeuralNet fresh = *nn_make(2, 0);
    ASSERT_TRUE(nn_add_dense(*back, 5, NnActivation::Linear));
    ASSERT_TRUE(nn_add_dense(fresh, 5, NnActivation::Linear));
    EXPECT_EQ(back->layers[2].weights, fresh.layers[0].weights);
}

// The reader stops at the first fault, so each case is sound up to the point it tests. In the last
// one 4097 * 4097 = 16785409 weights pass the limit, while 2^20 outputs stay within it and fail
// only for want of bytes.
TEST(NetFile, Faults) {
    // An empty file is 12 bytes; cutting 4 removes the layer count, so rest must begin with a
    // count of its own.
    const auto header = [](std::uint32_t input_size, std::initializer_list<std::uint8_t> rest) {
        return with_tail(cut(file(input_size, {}), 4), rest);
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;  // empty: the file loads
    } cases[] = {
        {"no layers", file(4, {}), ""},
        {"11 bytes", cut(file(4, {}), 1), "not a network file"},
        {"another magic", file(4, {}, "ZNN2"), "not a network file"},
        {"last bias cut", cut(file(2, {{2, 3, 1}, {3, 1, 2}}), 1), "network file cut short"},
        {"layer header cut", cut(file(2, {{2, 1, 1}}), 4 * 3 + 1), "network file cut short"},
        {"bytes after the last layer", with_tail(file(2, {{2, 1, 1}}), {1, 2, 3}), ""},
        {"layers that do not chain", file(2, {{2, 3, 1}, {2, 1, 1}}), "network layers do not chain"},
        {"first layer wider than the input", file(2, {{3, 1, 1}}), "network layers do not chain"},
        {"input size 2^32 - 1", file(0xFFFFFFFF, {}), "input too large"},
        {"layer count 2^32 - 1", header(1, {0xFF, 0xFF, 0xFF, 0xFF}), "network file cut short"},
        {"outputs 2^32 - 1", header(1, {1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}),
         "layer too large"},
        {"outputs 2^20 and no values", header(1, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 16, 0, 0}),
         "network file cut short"},
        {"weights past the limit", header(4097, {1, 0, 0, 0, 1, 16, 0, 0, 1, 16, 0, 0, 0}),
         "layer too large"},
    };
    for (const Case& c : cases) {
        Result<NeuralNet> net = nn_from_bytes(c.bytes);
        EXPECT_EQ(net ? "" : net.error(), c.error) << c.what;
    }
}

// Codes 0 to 3 name an activation; a larger one still loads, as Linear.
TEST(NetFile, ActivationCodesPastTheLastReadAsLinear) {
    for (std::uint32_t code : {0u, 3u, 4u, 7u, 255u}) {
        Result<NeuralNet> net = nn_from_bytes(file(1, {{1, 1, code}}));
        ASSERT_TRUE(net);
        EXPECT_EQ(net->layers[0].activation, code < 4 ? NnActivation(code) : NnActivation::Linear);
    }
}

}  // namespace
}  // namespace zunt::ai
