#pragma once
// Pieces that training and replies share: the softmax with its treatment of NaN, and the network
// input made from a context of ids.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zunt/ai/dialog_model.hpp"

namespace zunt::ai {

// Turns scores into probabilities in place: the largest score (NaN ignored) is subtracted before
// exp, the sum runs in order, and a sum that is not positive leaves the exponentials as they are.
inline void dialog_softmax(std::vector<float>& v) {
    float m = -std::numeric_limits<float>::infinity();
    for (float x : v)
        if (x > m) m = x;
    float sum = 0.0f;
    for (float& x : v) {
        x = std::exp(x - m);
        sum = sum + x;
    }
    if (sum > 0.0f)
        for (float& x : v) x = x / sum;
}

// Position k of the context of the example whose target is seq[pos]: the id ctx - k places before
// the target, <pad> before the start of the sequence.
inline std::uint32_t dialog_context_id(const std::vector<std::uint32_t>& seq, std::uint64_t pos,
                                       std::uint64_t k, std::uint64_t ctx) {
    return pos + k >= ctx ? seq[pos + k - ctx] : kPadId;
}

// The network input: ctx rows of dim values, row k the embedding of id_at(k) when the table holds
// that row whole, zeros otherwise.
template <typename IdAt>
void dialog_input(const DialogModel& m, IdAt id_at, std::vector<float>& input) {
    input.assign(m.ctx * m.dim, 0.0f);
    for (std::uint64_t k = 0; k < m.ctx; ++k) {
        const std::uint64_t c = id_at(k);
        if ((c + 1) * m.dim <= m.embeddings.size())
            std::copy_n(m.embeddings.begin() + static_cast<std::ptrdiff_t>(c * m.dim), m.dim,
                        input.begin() + static_cast<std::ptrdiff_t>(k * m.dim));
    }
}

}  // namespace zunt::ai
