#pragma once
// The word-level dialog model: a vocabulary that starts with four special tokens, one learned
// embedding row per token, the id sequences it was taught, and a two-layer network (relu hidden
// layer, one linear output per token) that scores every token as the next one from the embeddings
// of the last few. Training is plain per-example gradient descent through the network into the
// embeddings; replies sample the top of the predicted distribution. The model file ("LLM1") keeps
// what replies need and embeds the network file.
//
// Sizes are held to what memory can bear: a model whose first layer would pass kMaxLayerWeights
// is never made, training refuses a vocabulary that outgrows the output layer or the embedding
// table, and training examples are kept as positions in the stored sequences rather than copies of
// their contexts, so a long context costs nothing per example.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zunt/ai/neural_net.hpp"
#include "zunt/common/result.hpp"

namespace zunt::ai {

// Mixed into the seed for the model's own generator (embedding rows, shuffles, reply sampling).
inline constexpr std::uint64_t kDialogSeedMix = 0x9E3779B9AEEB7AC4ull;
// The ids of the special tokens every new model starts with, in this order.
inline constexpr std::uint32_t kPadId = 0, kBosId = 1, kEosId = 2, kUnkId = 3;
// The most tokens a model file may list: far beyond any dialogue vocabulary, and small enough
// that a file of empty tokens cannot make the reader build a huge table.
inline constexpr std::uint64_t kMaxFileTokens = std::uint64_t{1} << 20;
// One call trains at most this many epochs and replies with at most this many tokens, so one
// number from a script cannot hold the program for hours.
inline constexpr std::uint64_t kMaxEpochs = 1'000'000;
inline constexpr std::uint64_t kMaxReplyTokens = 65'536;

struct DialogModel {
    std::vector<std::string> tokens;                         // the vocabulary; an id is a position
    std::unordered_map<std::string, std::uint32_t> index;    // token text to id (the later on repeats)
    std::vector<float> embeddings;                           // dim values per id, row after row
    std::vector<std::vector<std::uint32_t>> sequences;       // every taught text, ending in <eos>
    std::optional<NeuralNet> network;                        // made by the first training
    std::uint64_t ctx = 3;        // how many preceding tokens a prediction looks at
    std::uint64_t dim = 32;       // values per embedding row
    std::uint64_t hidden = 64;    // outputs of the network's first layer
    std::uint64_t seed = 1;       // seeds the network's weights whenever it is rebuilt
    std::uint64_t net_vocab = 0;  // vocabulary size when the network was last built
    std::uint64_t rng = 0;        // the model's SplitMix64 state
};

// A fresh model with the special tokens and no embeddings, sequences or network; fails when a
// size is 0 or the first layer (ctx x dim inputs, hidden outputs) would pass kMaxLayerWeights.
Result<DialogModel> dialog_make(std::uint64_t ctx, std::uint64_t dim, std::uint64_t hidden,
                                std::uint64_t seed);

// The tokens of a text: words split at Unicode white space; a five-byte word that reads as a
// special token in any ASCII case is that token; otherwise runs of letters, digits and
// apostrophes, lower-cased in full, and every other character as a token of its own.
std::vector<std::string> dialog_tokenize(std::string_view text);
// True when the text holds a letter or digit (a Unicode alphabetic or numeric character).
bool dialog_has_word_char(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view bytes);

// The id of a token, appending it to the vocabulary when it is new.
std::uint32_t dialog_intern(DialogModel& model, const std::string& token);
// Adds the text's ids and <eos> as one training sequence; false (nothing added) without tokens.
bool dialog_add_text(DialogModel& model, std::string_view text);

// Trains on every stored sequence for `epochs` epochs (at least one) and returns the mean loss per
// example of the last epoch (0 without examples). Fails, changing nothing, with "too many epochs
// (N)" past kMaxEpochs, "layer too large (N weights)" when the output layer would pass
// kMaxLayerWeights, and "embeddings too large (N values)" when the embedding table would.
Result<float> dialog_train(DialogModel& model, std::uint64_t epochs, float rate);

// A reply to the prompt of at most `max_tokens` steps (and never more than kMaxReplyTokens); samples the top of the distribution when
// the temperature is above 0 and takes the best token otherwise. Empty without a network.
std::string dialog_say(DialogModel& model, std::string_view prompt, std::uint64_t max_tokens,
                       float temperature);

// The model file: sizes, vocabulary, embeddings and network image; no sequences, seed or state.
std::vector<std::uint8_t> dialog_model_to_bytes(const DialogModel& model);
// Reads a model file, weighing every declared count against the bytes left before allocating. A
// network that does not fit the model (input other than ctx x dim, no layer, or an output count
// other than the token count) or that does not parse is dropped: the model loads without one.
Result<DialogModel> dialog_model_from_bytes(std::span<const std::uint8_t> bytes);

}  // namespace zunt::ai
