/*
 * These tests cover two text and byte formats that feed a dialog model: dialogue scripts, parsed
 * into titled lists of turns and joined into training texts, and the saved model file. Good model
 * files come from training and saving a model, or from a helper that writes the fields one by one.
 * Bad ones are made by changing single bytes of such an image at known offsets, so the field order
 * in the helper must stay in step with dialog_model_to_bytes. Loaded models are also trained and
 * asked for replies, to show that what the reader accepts can be used.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "byte_io.hpp"
#include "dialog_test_model.hpp"
#include "zunt/ai/dialog_model.hpp"
#include "zunt/ai/dialogue_file.hpp"

namespace zunt::ai {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The cases fix the small rules of the script format: a "#" starts a comment, only the first colon
// separates speaker from words, a bare "=" opens an untitled dialogue, and turns before any
// heading go into one with an empty title.
TEST(DialogueFile, Lines) {
    struct Case {
        std::string text;
        std::vector<Dialogue> want;
    } cases[] = {
        {"@meta title: The gate\n= Gate # first\nGuard: Halt! Who goes there?\r\nHero: A friend.\n",
         {{"Gate", {{"Guard", "Halt! Who goes there?"}, {"Hero", "A friend."}}}}},
        // A continuation before the first turn is dropped; after one it joins the last turn.
        {"just words\nA:  hi \n  and more\t\n", {{"", {{"A", "hi and more"}}}}},
        {"Narrator said: it rains: hard", {{"", {{"Narrator said", "it rains: hard"}}}}},
        {"# only comments\n\n   @meta x\r\n\u3000#y", {}},
        {"= one\n= two\nB:\n=\n", {{"one", {}}, {"two", {{"B", ""}}}, {"", {}}}},
        {"A: x # y: z\nB : \u00A0y\u2003\n", {{"", {{"A", "x"}, {"B", "y"}}}}},
    };
    for (const Case& c : cases) {
        auto got = parse_dialogues(c.text);
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
    // The byte E9 opens a sequence of three bytes, but a newline follows, so the text is not UTF-8
    // and the whole script is refused.
    EXPECT_FALSE(parse_dialogues("A: caf\xE9\n"));
    EXPECT_FALSE(parse_dialogues("A: \xED\xA0\x80"));  // an encoded surrogate
}

TEST(DialogueFile, TextsJoinTurnsWithEos) {
    auto dialogues = *parse_dialogues(
        "= gate\nGuard: Halt! Who goes there?\nHero: A friend.\n= empty\n= blank\nA:\n= two blanks\n"
        "A:\nB:\n");
    // Four dialogues give two texts: the one without turns and the one with a single empty turn
    // yield none, while two empty turns still yield the separator between them.
    EXPECT_EQ(dialogue_texts(dialogues),
              (std::vector<std::string>{"Halt! Who goes there? <eos> A friend.", " <eos> "}));
    DialogModel m = *dialog_make(3, 4, 4, 1);
    dialog_add_text(m, dialogue_texts(dialogues)[0]);
    std::vector<std::string> seq;
    for (std::uint32_t id : m.sequences[0]) seq.push_back(m.tokens[id]);
    // The inner <eos> comes from the joined text and is read as one token; the last is appended by
    // dialog_add_text.
    EXPECT_EQ(seq, (std::vector<std::string>{"halt", "!", "who", "goes", "there", "?", "<eos>", "a",
                                             "friend", ".", "<eos>"}));
}

// A model file built field by field: sizes, tokens, embeddings and the network image.
Bytes model_file(std::vector<std::uint32_t> sizes, std::vector<std::string> tokens,
                 std::vector<float> embeddings, const Bytes& network) {
    // `sizes` must hold context, dimension and hidden size in that order. They fill bytes 4 to 15,
    // the token count bytes 16 to 19, and the first token's length starts at byte 20. The tests
    // below patch these offsets.
    Bytes b = {'L', 'L', 'M', '1'};
    for (std::uint32_t v : sizes) put_u32(b, v);
    put_u32(b, static_cast<std::uint32_t>(tokens.size()));
    for (const std::string& t : tokens) {
        put_u32(b, static_cast<std::uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    }
    put_u32(b, static_cast<std::uint32_t>(embeddings.size()));
    put_floats(b, embeddings);
    put_u32(b, static_cast<std::uint32_t>(network.size()));
    b.insert(b.end(), network.begin(), network.end());
    return b;
}

// The order matches the ids dialog_make hands out, and four is the smallest token count the reader
// accepts.
const std::vector<std::string> kSpecials = {"<pad>", "<bos>", "<eos>", "<unk>"};

// Makes a network image with one linear layer per width given; an empty list gives a network
// without layers.
Bytes network(std::uint64_t inputs, std::vector<std::uint64_t> layers) {
    NeuralNet net = *nn_make(inputs, 1);
    for (std::uint64_t n : layers) EXPECT_TRUE(nn_add_dense(net, n, NnActivation::Linear));
    return nn_to_bytes(net);
}

TEST(DialogFile, RoundTripAnswersAlike) {
    DialogModel m = *dialog_make(2, 8, 16, 4);
    dialog_add_text(m, "who goes there?");
    dialog_add_text(m, "a friend of the king.");
    ASSERT_TRUE(dialog_train(m, 200, 0.1f));
    const Bytes bytes = dialog_model_to_bytes(m);
    Result<DialogModel> back = dialog_model_from_bytes(bytes);
    ASSERT_TRUE(back);
    // Saving the loaded model again and comparing bytes covers the sizes, embeddings and weights
    // in one check.
    EXPECT_EQ(dialog_model_to_bytes(*back), bytes);
    EXPECT_EQ(back->tokens, m.tokens);
    EXPECT_EQ(back->net_vocab, m.tokens.size());
    // The generator state is not in the file; the reader sets this fixed value. The stored
    // sequences are not saved either.
    EXPECT_EQ(back->rng, 0x9E3779B97F4A7C14ull);
    EXPECT_TRUE(back->sequences.empty());
    for (const char* prompt : {"who", "a friend", "the", "nobody"})
        EXPECT_EQ(dialog_say(*back, prompt, 12, 0.0f), dialog_say(m, prompt, 12, 0.0f)) << prompt;
    // No examples after loading, and the network is kept.
    EXPECT_EQ(*dialog_train(*back, 3, 0.1f), 0.0f);
    // The loaded network was made for the current vocabulary, so the training call above neither
    // rebuilt nor changed it.
    EXPECT_EQ(dialog_say(*back, "who", 12, 0.0f), dialog_say(m, "who", 12, 0.0f));
}

TEST(DialogFile, AnUntrainedModelLoadsWithoutANetwork) {
    DialogModel m = *dialog_make(3, 32, 64, 1);
    dialog_add_text(m, "hello");
    Result<DialogModel> back = dialog_model_from_bytes(dialog_model_to_bytes(m));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->network);
    EXPECT_EQ(dialog_say(*back, "hello", 5, 0.0f), "");
    // The index is rebuilt from token places, so the first word after the four special tokens gets
    // id 4.
    EXPECT_EQ(back->index.at("hello"), 4u);
}

// With context 2 and dimension 2 a network must take 4 inputs, and with five tokens it must give 5
// outputs. The hidden size in the file is not compared, so a single layer fits too.
TEST(DialogFile, NetworksThatDoNotFitAreDropped) {
    const std::vector<std::string> tokens = {"<pad>", "<bos>", "<eos>", "<unk>", "hi"};
    Bytes damaged = network(4, {3, 5});
    damaged[0] = 'X';
    Bytes cut = network(4, {3, 5});
    // The helper writes the shortened length, so the outer file is consistent and only the network
    // image itself is incomplete.
    cut.pop_back();
    struct Case {
        const char* what;
        Bytes net;
        bool kept;
    } cases[] = {
        {"fits", network(4, {3, 5}), true},
        {"one layer", network(4, {5}), true},
        {"damaged", damaged, false},
        {"cut", cut, false},
        {"input", network(6, {3, 5}), false},
        {"outputs", network(4, {3, 6}), false},
        {"no layer", network(4, {}), false},
    };
    for (const Case& c : cases) {
        Result<DialogModel> m = dialog_model_from_bytes(model_file({2, 2, 3}, tokens, {}, c.net));
        // An unfit network does not fail the load; the model just comes back without one.
        ASSERT_TRUE(m) << c.what;
        EXPECT_EQ(m->network.has_value(), c.kept) << c.what;
        // Training and replies stay within the vectors either way.
        EXPECT_TRUE(dialog_train(*m, 1, 0.1f)) << c.what;
        // "there" is a new token, so the vocabulary grows to six and the next training has to
        // build a new network, even where one was kept.
        dialog_add_text(*m, "hi hi there");
        EXPECT_TRUE(dialog_train(*m, 2, 0.1f)) << c.what;
        dialog_say(*m, "hi", 4, 0.8f);
    }
}

TEST(DialogFile, Faults) {
    const Bytes good = model_file({3, 4, 5}, kSpecials, {0.5f, 0.25f}, {});
    Bytes magic = good;
    magic[3] = '2';
    Bytes cut_text = model_file({3, 4, 5}, kSpecials, {}, {});
    cut_text[20] = 200;  // the first token claims 200 bytes
    Bytes not_utf8 = model_file({3, 4, 5}, {"<pad>", "<bos>", "<eos>", "caf\xE9"}, {}, {});
    Bytes many_tokens = good;
    many_tokens[16] = many_tokens[17] = many_tokens[18] = many_tokens[19] = 0xFF;
    Bytes many_values = model_file({3, 4, 5}, kSpecials, {}, {});
    // With no embeddings and no network the last eight bytes are their two counts. This makes the
    // first one 255 values where only four bytes follow.
    many_values[many_values.size() - 8] = 0xFF;  // an embedding count past the end
    Bytes long_network = model_file({3, 4, 5}, kSpecials, {}, {});
    // Now the network claims one byte and none is left.
    long_network[long_network.size() - 4] = 1;
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"19 bytes", Bytes(good.begin(), good.begin() + 19)},
        {"magic", magic},
        {"cut token", cut_text},
        {"token not UTF-8", not_utf8},
        {"2^32-1 tokens", many_tokens},
        {"three tokens", model_file({3, 4, 5}, {"<pad>", "<bos>", "<eos>"}, {}, {})},
        {"embeddings past the end", many_values},
        {"network past the end", long_network},
        {"no network length", Bytes(good.begin(), good.end() - 4)},
        {"context 0", model_file({0, 4, 5}, kSpecials, {}, {})},
        {"first layer too large", model_file({4096, 4096, 2}, kSpecials, {}, {})},
        {"sizes of 2^32-1", model_file({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, kSpecials, {}, {})},
    };
    // Each of these must make the load fail as a whole, unlike a network that merely does not fit.
    for (const Case& c : cases) EXPECT_FALSE(dialog_model_from_bytes(c.bytes)) << c.what;
    // Bytes after the network are ignored. The two embedding values also show that the table may
    // be shorter than one row per token.
    Bytes tail = good;
    tail.push_back(7);
    Result<DialogModel> m = dialog_model_from_bytes(tail);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->embeddings, (std::vector<float>{0.5f, 0.25f}));
}

TEST(DialogFile, ARepeatedTokenIsFoundAtItsLaterPlace) {
    Result<DialogModel> m =
        dialog_model_from_bytes(model_file({1, 1, 1}, {"<pad>", "<bos>", "<eos>", "<unk>", "x", "x"}, {}, {}));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->tokens.size(), 6u);
    // The reader assigns into the index, so the later place wins, while both copies stay in the
    // token list and keep the ids in step with the file.
    EXPECT_EQ(m->index.at("x"), 5u);
}

}  // namespace
}  // namespace zunt::ai
