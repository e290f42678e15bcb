#pragma once
// For the tests: a dialog model whose every answer is known. Each token's embedding is one-hot
// and a single linear layer maps token i to a logit of 1 for the token that follows it in a fixed
// chain, so at temperature 0 the model always says the rest of the chain.

#include <utility>
#include <vector>

#include "zunt/ai/dialog_model.hpp"

namespace zunt::ai::test {

// The tokens after the special ones, and the chain as (token, next token) ids; a token without a
// next one is followed by <eos>.
inline DialogModel chain_model(const std::vector<std::string>& words,
                               const std::vector<std::pair<std::uint32_t, std::uint32_t>>& next) {
    const std::uint64_t v = words.size() + 4;
    DialogModel m = *dialog_make(1, v, 1, 1);
    for (const std::string& w : words) dialog_intern(m, w);
    m.embeddings.assign(v * v, 0.0f);
    for (std::uint64_t c = 0; c < v; ++c) m.embeddings[c * v + c] = 1.0f;
    NeuralNet net = *nn_make(v, 1);
    DenseLayer l;
    l.inputs = l.outputs = v;
    l.weights.assign(v * v, 0.0f);
    l.biases.assign(v, 0.0f);
    for (std::uint64_t c = 0; c < v; ++c) l.weights[kEosId * v + c] = 0.5f;
    for (auto [from, to] : next) l.weights[to * v + from] = 1.0f;
    net.layers.push_back(std::move(l));
    m.network = std::move(net);
    m.net_vocab = v;
    return m;
}

// pad -> well -> , -> it's -> late -> ! -> <eos>; <unk> -> <eos>.
inline DialogModel well_model() {
    return chain_model({"well", ",", "it's", "late", "!"}, {{0, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}});
}

}  // namespace zunt::ai::test
