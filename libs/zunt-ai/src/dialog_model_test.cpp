/*
 * Takes the dialog model from text to reply: tokens, id sequences, training, then answers to
 * prompts. Tests of learning call dialog_make, dialog_add_text and dialog_train in that order,
 * since adding text alone builds no network. Tests that need a known answer use the hand-built
 * chain models instead. Fixed seeds make runs repeatable, so weights and replies can be compared
 * exactly.
 */
#include "zunt/ai/dialog_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dialog_internal.hpp"
#include "dialog_test_model.hpp"

namespace zunt::ai {
namespace {

using Tokens = std::vector<std::string>;
using Ids = std::vector<std::uint32_t>;

// A special name counts only as a whole word between white space, in either case: <EOS> stays one
// token, while hi<eos> falls apart. The ASCII apostrophe joins a word, but U+2019 is a token of
// its own.
TEST(DialogModel, Tokens) {
    struct Case {
        std::string text;
        Tokens want;
    } cases[] = {
        {"Hello, WORLD!", {"hello", ",", "world", "!"}},
        {"It's 3pm...", {"it's", "3pm", ".", ".", "."}},
        {"hi<eos>", {"hi", "<", "eos", ">"}},
        {"<EOS> <Pad>", {"<eos>", "<pad>"}},
        {"<eos>.", {"<", "eos", ">", "."}},
        {"don\u2019t", {"don", "\u2019", "t"}},
        {" \t\u3000\r\n\u00A0 ", {}},
        {"", {}},
        // White space past ASCII splits words; numbers of every script join them.
        {"a\u2003b\u00A0c", {"a", "b", "c"}},
        {"\u0663\u00BD\u2163x", {"\u0663\u00BD\u2173x"}},
        // Full lower-casing: one character may become two.
        {"\u0130STANBUL \u03A3\u0391\u03A3", {"i\u0307stanbul", "\u03C3\u03B1\u03C3"}},
        // Ill-formed bytes stand as U+FFFD, a character of its own.
        {"ab\xFF" "cd", {"ab", "\uFFFD", "cd"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog_tokenize(c.text), c.want) << c.text;
}

TEST(DialogModel, MakingRefusesZeroAndHugeSizes) {
    // big * big is 2^126, which wraps to 0 in 64 bits, so a check that simply multiplied the sizes
    // would accept that case. The largest products accepted here are 2^24, as in 1 * 4096 * 4096.
    constexpr std::uint64_t big = std::uint64_t{1} << 63;
    struct Case {
        std::uint64_t ctx, dim, hidden;
        bool ok;
    } cases[] = {
        {3, 32, 64, true},           {0, 32, 64, false},     {3, 0, 64, false},
        {3, 32, 0, false},           {1, 4096, 4096, true},  {2, 4096, 4096, false},
        {big, big, 1, false},        {1, 1, big, false},     {16777216, 1, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialog_make(c.ctx, c.dim, c.hidden, 1).has_value(), c.ok) << c.ctx << " " << c.dim << " " << c.hidden;
    DialogModel m = *dialog_make(3, 32, 64, 7);
    EXPECT_EQ(m.tokens, (Tokens{"<pad>", "<bos>", "<eos>", "<unk>"}));
    EXPECT_EQ(m.rng, 7 ^ kDialogSeedMix);
}

// Ids 0 to 3 belong to the special tokens, so "hi" becomes 4 and "!" 5. A repeated word reuses its
// id, and text without tokens is refused and stores no sequence.
TEST(DialogModel, TextsBecomeSequencesEndingInEos) {
    DialogModel m = *dialog_make(3, 4, 4, 1);
    EXPECT_FALSE(dialog_add_text(m, ""));
    EXPECT_FALSE(dialog_add_text(m, " \t\u2028"));
    EXPECT_TRUE(dialog_add_text(m, "Hi! Hi!"));
    EXPECT_TRUE(dialog_add_text(m, "hi <BOS>"));
    EXPECT_EQ(m.tokens.size(), 6u);
    EXPECT_EQ(m.sequences, (std::vector<Ids>{{4, 5, 4, 5, 2}, {4, 1, 2}}));
    EXPECT_TRUE(m.embeddings.empty());
    EXPECT_FALSE(m.network);
}

// A position's context is the three ids before it, oldest first, with pad ids on the left where
// the sequence has not begun: position 2 sees {0, 4, 5}.
TEST(DialogModel, ContextsOfLengthThree) {
    const Ids seq = {4, 5, kEosId};  // a b <eos>
    const std::vector<Ids> want = {{0, 0, 0}, {0, 0, 4}, {0, 4, 5}};
    for (std::uint64_t pos = 0; pos < seq.size(); ++pos) {
        Ids got;
        for (std::uint64_t k = 0; k < 3; ++k) got.push_back(dialog_context_id(seq, pos, k, 3));
        EXPECT_EQ(got, want[pos]) << pos;
    }
}

// With no text the vocabulary is just the four special tokens, which gives 2 * 3 = 6 inputs, 4
// outputs and 4 * 3 = 12 embedding values.
TEST(DialogModel, TrainingBuildsTheNetworkAndRowsWithoutExamples) {
    DialogModel m = *dialog_make(2, 3, 5, 9);
    EXPECT_EQ(*dialog_train(m, 20, 0.1f), 0.0f);
    ASSERT_TRUE(m.network);
    ASSERT_EQ(m.network->layers.size(), 2u);
    EXPECT_EQ(m.network->input_size, 6u);
    EXPECT_EQ(m.network->layers[0].outputs, 5u);
    EXPECT_EQ(m.network->layers[0].activation, NnActivation::Relu);
    EXPECT_EQ(m.network->layers[1].outputs, 4u);
    EXPECT_EQ(m.network->layers[1].activation, NnActivation::Linear);
    ASSERT_EQ(m.embeddings.size(), 12u);
    // The pad row stays zero; the rows after it are drawn from the model's generator.
    std::uint64_t rng = 9 ^ kDialogSeedMix;
    // The draw sits in the branch for k >= 3, so the pad row uses none and the expected generator
    // advances nine times.
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ(m.embeddings[k], k < 3 ? 0.0f : (splitmix_draw(rng) * 2.0f - 1.0f) * 0.1f) << k;
    // The network's weights come from a separate generator seeded with the plain 9, so the
    // embedding draws do not shift them.
    NeuralNet fresh = *nn_make(6, 9);
    ASSERT_TRUE(nn_add_dense(fresh, 5, NnActivation::Relu));
    EXPECT_EQ(m.network->layers[0].weights, fresh.layers[0].weights);
}

// The output layer has one unit per token, so a new word forces a rebuild. The rate of 0 leaves
// weights as they are: "c b a" must keep the trained ones, while "d" must bring back the untrained
// weights of seed 3.
TEST(DialogModel, NewWordsRebuildTheNetworkAndOldOnesKeepIt) {
    DialogModel m = *dialog_make(2, 4, 8, 3);
    dialog_add_text(m, "a b c");
    ASSERT_TRUE(dialog_train(m, 5, 0.1f));
    const std::vector<float> trained = m.network->layers[1].weights;
    dialog_add_text(m, "c b a");
    ASSERT_TRUE(dialog_train(m, 1, 0.0f));
    EXPECT_EQ(m.network->layers[1].weights, trained);
    dialog_add_text(m, "d");
    ASSERT_TRUE(dialog_train(m, 1, 0.0f));
    NeuralNet fresh = *nn_make(8, 3);
    ASSERT_TRUE(nn_add_dense(fresh, 8, NnActivation::Relu));
    ASSERT_TRUE(nn_add_dense(fresh, 8, NnActivation::Linear));
    EXPECT_EQ(m.network->layers[1].weights, fresh.layers[1].weights);
}

TEST(DialogModel, EqualSeedsTrainEqualModels) {
    auto trained = [](std::uint64_t seed) {
        DialogModel m = *dialog_make(3, 8, 16, seed);
        dialog_add_text(m, "where is the gate ?");
        dialog_add_text(m, "the gate is north .");
        const float loss = *dialog_train(m, 3, 0.1f);
        return std::pair(loss, m.embeddings);
    };
    EXPECT_EQ(trained(5), trained(5));
    EXPECT_NE(trained(5).second, trained(6).second);
}

TEST(DialogModel, LearnsTwoLinesAndLowersItsLoss) {
    DialogModel m = *dialog_make(3, 16, 32, 1);
    dialog_add_text(m, "hello there, traveller");
    dialog_add_text(m, "the night is dark");
    const float first = *dialog_train(m, 1, 0.1f);
    const float last = *dialog_train(m, 300, 0.1f);
    EXPECT_LT(last, first / 10);
    EXPECT_EQ(dialog_say(m, "hello", 10, 0.0f), "there, traveller");
    EXPECT_EQ(dialog_say(m, "the night", 10, 0.0f), "is dark");
}

// Both models pass dialog_make, since their sizes multiply to only 4'194'304. Training brings in
// the vocabulary of 5, and 5 * 4'194'304 = 20971520 is too many output weights for one and too
// many embedding values for the other.
TEST(DialogModel, SizesThatWouldExhaustMemoryFailAndChangeNothing) {
    DialogModel wide = *dialog_make(1, 1, 4'194'304, 1);
    dialog_add_text(wide, "word");
    EXPECT_EQ(dialog_train(wide, 1, 0.1f).error(), "layer too large (20971520 weights)");
    EXPECT_FALSE(wide.network);
    EXPECT_TRUE(wide.embeddings.empty());
    EXPECT_EQ(dialog_train(wide, kMaxEpochs + 1, 0.1f).error(), "too many epochs (1000001)");
    DialogModel deep = *dialog_make(1, 4'194'304, 1, 1);
    dialog_add_text(deep, "word");
    EXPECT_EQ(dialog_train(deep, 1, 0.1f).error(), "embeddings too large (20971520 values)");
    EXPECT_FALSE(deep.network);
}

TEST(DialogModel, RepliesJoinWordsWithSpacesAndPunctuationWithout) {
    DialogModel m = test::well_model();
    struct Case {
        std::string prompt;
        std::uint64_t max;
        std::string want;
    } cases[] = {
        {"", 24, "well, it's late!"},
        {"it's", 24, "late!"},
        {"late", 24, "!"},
        {"nobody here", 24, ""},  // <unk> leads to <eos> at once
        {"", 0, "well"},          // a maximum below 1 allows one step
        {"", 3, "well, it's"},
    };
    for (const Case& c : cases) {
        // A temperature that does not compare greater than 0, NaN included, selects the largest
        // logit, so the three calls must agree.
        EXPECT_EQ(dialog_say(m, c.prompt, c.max, 0.0f), c.want) << c.prompt;
        EXPECT_EQ(dialog_say(m, c.prompt, c.max, -2.0f), c.want) << c.prompt;
        EXPECT_EQ(dialog_say(m, c.prompt, c.max, std::nanf("")), c.want) << c.prompt;
    }
    EXPECT_EQ(m.rng, 1 ^ kDialogSeedMix);  // no draw without sampling
}

// Token 4 follows itself, so <eos> never comes. Each "la" adds three bytes with its space, except
// the first, which has none: n tokens give 3n - 1.
TEST(DialogModel, AReplyThatNeverEndsStopsAtTheTokenLimit) {
    DialogModel m = test::chain_model({"la"}, {{0, 4}, {4, 4}});
    EXPECT_EQ(dialog_say(m, "", 1'000'000'000'000, 0.0f).size(), kMaxReplyTokens * 3 - 1);
}

TEST(DialogModel, SamplingDrawsOncePerStepAndKeepsToTheLikelyTokens) {
    DialogModel m = test::well_model();
    std::uint64_t rng = m.rng;
    // At a low temperature the best token holds nearly all the probability.
    EXPECT_EQ(dialog_say(m, "", 24, 0.01f), "well, it's late!");
    // Five tokens and the closing <eos> make six steps; the step that ends the reply draws as
    // well.
    for (int k = 0; k < 6; ++k) splitmix_draw(rng);
    EXPECT_EQ(m.rng, rng);
    DialogModel none = *dialog_make(3, 4, 4, 1);
    EXPECT_EQ(dialog_say(none, "hello", 5, 0.8f), "");
}

TEST(DialogModel, NaNScoresNeverBreakAReply) {
    DialogModel m = test::well_model();
    // The biases are 0, so every score becomes NaN. At temperature 0 a tie goes to the later id,
    // which makes the reply five times "!"; the bound asks only that the reply stays short.
    for (float& w : m.network->layers[0].weights) w = std::nanf("");
    for (float t : {0.0f, 0.8f, std::numeric_limits<float>::infinity()}) {
        const std::string reply = dialog_say(m, "well", 5, t);
        EXPECT_LE(reply.size(), 5 * 6u) << t;
    }
    DialogModel nan_rate = *dialog_make(2, 4, 4, 1);
    dialog_add_text(nan_rate, "a b c");
    ASSERT_TRUE(dialog_train(nan_rate, 2, std::nanf("")));
    EXPECT_LE(dialog_say(nan_rate, "a", 4, 0.8f).size(), 4 * 5u);
}

}  // namespace
}  // namespace zunt::ai
