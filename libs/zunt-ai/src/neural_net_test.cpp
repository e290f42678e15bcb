/*
 * Checks the seeded weight generator, activation-name lookup, layer building, forward runs,
 * training and the handle tables that hold networks and trees. Several tests build a seeded
 * network through make and then overwrite its weights or biases, so that the expected output can
 * be worked out by hand and compared exactly. Others set the library against an independent
 * calculation, such as a plain summing loop or a numeric derivative. Networks are local to their
 * test, while the handle tables are reached through global accessors and keep what is added.
 */
#include "zunt/ai/neural_net.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "zunt/ai/net_table.hpp"

namespace zunt::ai {
namespace {

// Layers are added in list order, so each takes the previous layer's output count as its input
// count. A refused layer marks the test as failed but does not stop it, and the network comes back
// without that layer.
NeuralNet make(std::uint64_t inputs, std::uint64_t seed,
               std::initializer_list<std::pair<std::uint64_t, NnActivation>> layers) {
    NeuralNet net = *nn_make(inputs, seed);
    for (auto [units, act] : layers) EXPECT_TRUE(nn_add_dense(net, units, act));
    return net;
}

TEST(SplitMix, DrawsTheTopBitsOfTheKnownSequence) {
    // SplitMix64 from state 0 gives 0xE220A8397B1DCDAF, then 0x6E789E6AA1B965F4.
    std::uint64_t state = 0;
    // A draw keeps the top 24 of the 64 bits and scales them by 2^-24, giving a value in [0, 1):
    // here about 0.883. A float holds 24 significant bits, so the conversion is exact and equality
    // is a fair test.
    EXPECT_EQ(splitmix_draw(state), static_cast<float>(0xE220A8) * 0x1p-24f);
    EXPECT_EQ(splitmix_draw(state), static_cast<float>(0x6E789E) * 0x1p-24f);
    // Each draw advances the state by kGolden, modulo 2^64, whatever value it returned.
    EXPECT_EQ(state, 2 * kGolden);
}

// White space is dropped at both ends but not inside, so "re lu" is unknown, and unknown names
// fall back to Linear. A stray lead byte (C3) or a letter outside ASCII stays part of the name and
// spoils the match.
TEST(NeuralNet, ActivationNames) {
    struct Case {
        std::string name;
        NnActivation want;
    } cases[] = {
        {"relu", NnActivation::Relu},           {" RELU\t", NnActivation::Relu},
        {"\u00A0ReLu\u3000", NnActivation::Relu}, {"tanh", NnActivation::Tanh},
        {"Sigmoid", NnActivation::Sigmoid},     {"logistic\u2028", NnActivation::Sigmoid},
        {"softmax", NnActivation::Linear},      {"re lu", NnActivation::Linear},
        {"", NnActivation::Linear},             {"\u00E9relu", NnActivation::Linear},
        {"relu\xC3", NnActivation::Linear},     {"RELU\u0130", NnActivation::Linear},
    };
    for (const Case& c : cases) EXPECT_EQ(nn_activation_from_name(c.name), c.want) << c.name;
}

TEST(NeuralNet, LayersChainAndStartWithZeroBiases) {
    NeuralNet net = make(3, 7, {{5, NnActivation::Relu}, {1, NnActivation::Sigmoid}});
    ASSERT_EQ(net.layers.size(), 2u);
    EXPECT_EQ(net.layers[0].inputs, 3u);
    EXPECT_EQ(net.layers[0].outputs, 5u);
    EXPECT_EQ(net.layers[1].inputs, 5u);
    EXPECT_EQ(net.layers[1].weights.size(), 5u);
    EXPECT_EQ(net.layers[1].biases, std::vector<float>(1, 0.0f));
    // Glorot limits: sqrt(6/8) scaled by sqrt 2 for relu, sqrt(6/6) for the sigmoid layer.
    const float limits[] = {std::sqrt(6.0f / 8.0f) * 1.4142135f, 1.0f};
    for (int k = 0; k < 2; ++k)
        for (float w : net.layers[k].weights) EXPECT_LE(std::fabs(w), limits[k]);
}

TEST(NeuralNet, EqualSeedsGiveEqualWeights) {
    auto build = [](std::uint64_t seed) {
        return make(4, seed, {{8, NnActivation::Tanh}, {2, NnActivation::Linear}});
    };
    NeuralNet a = build(42), b = build(42), c = build(43);
    // Weights are compared layer by layer, so a seed that affected just the first layer would be
    // caught.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(a.layers[k].weights, b.layers[k].weights);
        EXPECT_NE(a.layers[k].weights, c.layers[k].weights);
    }
    EXPECT_NE(a.layers[0].weights[0], a.layers[1].weights[0]);  // the generator moves on
}

// The limit applies to the input count, to the unit count and to their product. The table shows
// that kMaxLayerWeights itself still fits, while twice that, 33554432, does not. With 2 inputs and
// 2^64 - 1 units the reported product needs more than 64 bits, so a wrapped multiplication would
// give the wrong message. With 0 inputs the product is 0, and the unit count alone must cause the
// refusal.
TEST(NeuralNet, SizesPastTheLimitFail) {
    EXPECT_FALSE(nn_make(kMaxLayerWeights + 1, 1));
    struct Case {
        std::uint64_t inputs, units;
        const char* error;  // null: the layer is made
    } cases[] = {
        {kMaxLayerWeights, 1, nullptr},
        {kMaxLayerWeights, 2, "layer too large (33554432 weights)"},
        {4096, 4097, "layer too large (16781312 weights)"},
        {2, ~0ull, "layer too large (36893488147419103230 weights)"},
        {0, kMaxLayerWeights + 1, "layer too large (0 weights)"},
    };
    for (const Case& c : cases) {
        NeuralNet net = *nn_make(c.inputs, 1);
        Result<void> r = nn_add_dense(net, c.units, NnActivation::Linear);
        if (!c.error) {
            EXPECT_TRUE(r) << c.inputs;
            continue;
        }
        ASSERT_FALSE(r) << c.inputs;
        EXPECT_EQ(r.error(), c.error);
        // A refused layer must leave the network as it was.
        EXPECT_TRUE(net.layers.empty());
    }
}

TEST(NeuralNet, WithoutLayersTheInputIsCutOrPadded) {
    NeuralNet net = *nn_make(3, 1);
    struct Case {
        std::vector<float> in, want;
    } cases[] = {{{}, {0, 0, 0}}, {{1, 2}, {1, 2, 0}}, {{1, 2, 3, 4}, {1, 2, 3}}};
    for (const Case& c : cases) EXPECT_EQ(nn_run(net, c.in), c.want);
}

// Relu must turn NaN into 0, which depends on how its comparison is written. The sigmoid of -200
// is about 1e-87, far below the smallest float, so exactly 0 is expected.
TEST(NeuralNet, ActivationsOfAHandMadeLayer) {
    // One input, weight 1, bias 0: the layer shows its activation at z.
    const float nan = std::nanf("");
    struct Case {
        NnActivation act;
        float z, want;
    } cases[] = {
        {NnActivation::Linear, -2.5f, -2.5f}, {NnActivation::Relu, -2.5f, 0.0f},
        {NnActivation::Relu, 3.0f, 3.0f},     {NnActivation::Relu, nan, 0.0f},
        {NnActivation::Tanh, 0.5f, std::tanh(0.5f)}, {NnActivation::Sigmoid, 0.0f, 0.5f},
        {NnActivation::Sigmoid, -200.0f, 0.0f},
    };
    for (const Case& c : cases) {
        NeuralNet net = make(1, 1, {{1, c.act}});
        net.layers[0].weights = {1.0f};
        EXPECT_EQ(nn_run(net, std::vector<float>{c.z})[0], c.want) << int(c.act) << " " << c.z;
    }
}

TEST(NeuralNet, EachOutputSumsInInputOrder) {
    // Terms chosen so that any other order of the additions gives another float.
    NeuralNet net = make(3, 1, {{1, NnActivation::Linear}});
    // Floats near 1e8 are 8 apart, so adding 4 to the bias is a tie that rounds back to 1e8. Both
    // fours vanish and -1e8 leaves 0, whereas adding the fours together first would leave 8.
    net.layers[0].weights = {1.0f, 1.0f, 1.0f};
    net.layers[0].biases = {1e8f};
    EXPECT_EQ(nn_run(net, std::vector<float>{4.0f, 4.0f, -1e8f})[0], 0.0f);
    // Against a plain in-order loop, over output counts around the four-wide blocks.
    for (std::uint64_t outs : {1, 3, 4, 5, 9}) {
        NeuralNet n = make(7, outs, {{outs, NnActivation::Tanh}});
        for (std::size_t o = 0; o < outs; ++o) n.layers[0].biases[o] = 0.1f * float(o);
        const std::vector<float> x = {0.3f, -1.7f, 2.2f, 1e-3f, 5.0f, -0.25f, 0.9f};
        const std::vector<float> y = nn_run(n, x);
        for (std::size_t o = 0; o < outs; ++o) {
            float z = n.layers[0].biases[o];
            // Weights are stored one output after another, 7 per output, so input i of output o is
            // at o * 7 + i. The sum starts from the bias, as the network's must.
            for (std::size_t i = 0; i < 7; ++i) z = z + n.layers[0].weights[o * 7 + i] * x[i];
            // Comparing bit patterns also tells 0 from -0, which float equality would not.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(y[o]), std::bit_cast<std::uint32_t>(std::tanh(z)));
        }
    }
}

TEST(NeuralNet, TrainingReturnsTheLossBeforeTheStep) {
    NeuralNet net = make(2, 1, {{2, NnActivation::Linear}});
    net.layers[0].weights = {1, 0, 0, 1};  // identity
    const std::vector<float> x = {3, -1};
    struct Case {
        std::vector<float> target;
        float loss;
    } cases[] = {
        {{}, 5.0f},            // towards zeros: 0.5 * (9 + 1)
        {{3}, 0.5f},           // the missing target is 0
        {{3, -1, 99}, 0.0f},  // extra targets are ignored
    };
    for (const Case& c : cases) {
        // Each case trains a fresh copy, so one case's step cannot shift the next one's loss.
        NeuralNet n = net;
        EXPECT_EQ(nn_train(n, x, c.target, 0.1f), c.loss);
        // The weights must stay equal exactly when the loss is 0, which also proves that a
        // non-zero loss moves them.
        EXPECT_EQ(c.loss == 0.0f, n.layers[0].weights == net.layers[0].weights);
    }
    // Without layers the output is the input (3, -1), so the differences from the target are 2 and
    // -2.
    NeuralNet empty = *nn_make(2, 1);
    EXPECT_EQ(nn_train(empty, x, std::vector<float>{1, 1}, 0.1f), 4.0f);  // 0.5 * (4 + 4)
}

TEST(NeuralNet, BackpropGivesTheInputGradient) {
    // With rate 0 nothing moves, and the returned gradient matches central differences of the loss.
    NeuralNet net = make(3, 9, {{4, NnActivation::Tanh}, {2, NnActivation::Sigmoid}});
    const std::vector<float> x = {0.4f, -0.6f, 0.2f}, target = {1.0f, 0.0f};
    // Training takes the network by reference, so each evaluation works on a copy; rate 0 makes it
    // a pure loss function.
    auto loss = [&](std::vector<float> in) {
        NeuralNet copy = net;
        return double(nn_train(copy, in, target, 0.0f));
    };
    auto acts = nn_run_all(net, x);
    // The loss is half the sum of squared differences, so its derivative by each output is output
    // minus target.
    std::vector<float> e = {acts.back()[0] - target[0], acts.back()[1] - target[1]};
    NeuralNet copy = net;
    const std::vector<float> g = nn_backprop(copy, acts, e, 0.0f);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(copy.layers[0].weights, net.layers[0].weights);
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<float> up = x, down = x;
        up[i] += 1e-2f, down[i] -= 1e-2f;
        // The inputs move by 0.01 either way, hence the division by 0.02. A much smaller step
        // would let float rounding in the two losses dominate the difference.
        EXPECT_NEAR(g[i], (loss(up) - loss(down)) / 2e-2, 1e-3) << i;
    }
}

TEST(NeuralNet, LearnsXor) {
    NeuralNet net = make(2, 1, {{8, NnActivation::Tanh}, {1, NnActivation::Sigmoid}});
    // Each row holds two inputs and then the target, which the spans below slice out.
    const float cases[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    for (int epoch = 0; epoch < 5000; ++epoch)
        for (const auto& c : cases) nn_train(net, std::span(c, 2), std::span(c + 2, 1), 0.5f);
    for (const auto& c : cases) EXPECT_EQ(nn_run(net, std::span(c, 2))[0] > 0.5f, c[2] > 0.5f);
    // Through the file the network gives the very same outputs.
    NeuralNet back = *nn_from_bytes(nn_to_bytes(net));
    // Exact equality demands that weights and biases survive the byte form without any rounding.
    for (const auto& c : cases) EXPECT_EQ(nn_run(back, std::span(c, 2)), nn_run(net, std::span(c, 2)));
}

TEST(NetTable, HandlesStayWithTheirObjects) {
    // The two adds run left to right, so b follows a. The test compares them with each other and
    // not with fixed numbers, since the table may already hold networks.
    const std::int64_t a = net_table().add(*nn_make(2, 1)), b = net_table().add(*nn_make(5, 1));
    const std::int64_t t = tree_table().add(*bt_parse("!x"));
    EXPECT_EQ(b, a + 1);
    std::uint64_t seen = 0;
    EXPECT_TRUE(net_table().with(b, [&](NeuralNet& n) { seen = n.input_size; }));
    EXPECT_EQ(seen, 5u);
    std::string action;
    EXPECT_TRUE(tree_table().with(t, [&](BtTree& tree) { action = bt_tick(tree); }));
    EXPECT_EQ(action, "x");
    // An unknown handle must return false without running the callback, whose failure would
    // otherwise be reported.
    for (std::int64_t bad : {std::int64_t{-1}, b + 1, INT64_MAX})
        EXPECT_FALSE(net_table().with(bad, [](NeuralNet&) { ADD_FAILURE(); }));
}

}  // namespace
}  // namespace zunt::ai
