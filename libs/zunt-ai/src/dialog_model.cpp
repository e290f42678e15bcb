// Making a dialog model, teaching it texts and training it. An example is a position in a stored
// sequence: its context is read from the ids before that position (<pad> before the start) when
// the example is used, so examples cost two numbers each however long the context is.
#include <fmt/format.h>

#include "dialog_internal.hpp"
#include "zunt/ai/dialog_model.hpp"

namespace zunt::ai {

Result<DialogModel> dialog_make(std::uint64_t ctx, std::uint64_t dim, std::uint64_t hidden,
                                std::uint64_t seed) {
    if (ctx == 0 || dim == 0 || hidden == 0) return fail("model sizes must be at least 1");
    if (ctx > kMaxLayerWeights / dim || ctx * dim > kMaxLayerWeights / hidden)
        return fail("model too large");
    DialogModel m;
    m.ctx = ctx;
    m.dim = dim;
    m.hidden = hidden;
    m.seed = seed;
    m.rng = seed ^ kDialogSeedMix;
    for (const char* s : {"<pad>", "<bos>", "<eos>", "<unk>"}) dialog_intern(m, s);
    return m;
}

std::uint32_t dialog_intern(DialogModel& model, const std::string& token) {
    const auto id = static_cast<std::uint32_t>(model.tokens.size());
    auto [it, added] = model.index.try_emplace(token, id);
    if (added) model.tokens.push_back(token);
    return it->second;
}

bool dialog_add_text(DialogModel& model, std::string_view text) {
    const std::vector<std::string> tokens = dialog_tokenize(text);
    if (tokens.empty()) return false;
    std::vector<std::uint32_t> ids;
    ids.reserve(tokens.size() + 1);
    for (const std::string& t : tokens) ids.push_back(dialog_intern(model, t));
    ids.push_back(kEosId);
    model.sequences.push_back(std::move(ids));
    return true;
}

namespace {

using u128 = unsigned __int128;

// Rows for the ids that have none yet: zeros for <pad>, small random values for the rest.
void grow_embeddings(DialogModel& m) {
    const std::uint64_t want = m.tokens.size() * m.dim;
    if (m.embeddings.size() >= want) return;
    const std::uint64_t first = m.embeddings.size() / m.dim;
    m.embeddings.resize(want, 0.0f);
    for (std::uint64_t row = first; row < m.tokens.size(); ++row) {
        if (row == 0) continue;
        for (std::uint64_t f = 0; f < m.dim; ++f)
            m.embeddings[row * m.dim + f] = (splitmix_draw(m.rng) * 2.0f - 1.0f) * 0.1f;
    }
}

Result<NeuralNet> build_network(const DialogModel& m) {
    Result<NeuralNet> net = nn_make(m.ctx * m.dim, m.seed);
    if (!net) return net;
    ZUNT_CHECK(nn_add_dense(*net, m.hidden, NnActivation::Relu));
    ZUNT_CHECK(nn_add_dense(*net, m.tokens.size(), NnActivation::Linear));
    return net;
}

struct Example {
    std::uint32_t sequence;  // which stored sequence
    std::uint32_t position;  // the target's position in it; the context is the ids before
};

}  // namespace

Result<float> dialog_train(DialogModel& m, std::uint64_t epochs, float rate) {
    const std::uint64_t vocab = m.tokens.size();
    if (epochs > kMaxEpochs) return fail(fmt::format("too many epochs ({})", epochs));
    if (vocab > kMaxLayerWeights / m.dim)
        return fail(fmt::format("embeddings too large ({} values)", u128(vocab) * m.dim));
    if (!m.network || m.net_vocab != vocab) {
        // Checked before the first layer is drawn, which may itself be large.
        if (vocab > kMaxLayerWeights / m.hidden)
            return fail(fmt::format("layer too large ({} weights)", u128(vocab) * m.hidden));
        ZUNT_TRY(net, build_network(m));
        m.network = std::move(net);
        m.net_vocab = vocab;
    }
    grow_embeddings(m);

    std::vector<Example> examples;
    for (std::size_t s = 0; s < m.sequences.size(); ++s)
        for (std::size_t p = 0; p < m.sequences[s].size(); ++p)
            examples.push_back({static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(p)});
    if (examples.empty()) return 0.0f;

    NeuralNet& net = *m.network;
    std::vector<float> input, p;
    float mean = 0.0f;
    for (std::uint64_t e = 0; e < std::max<std::uint64_t>(epochs, 1); ++e) {
        for (std::size_t i = examples.size(); i >= 2; --i)
            std::swap(examples[i - 1], examples[splitmix_next(m.rng) % i]);
        float loss = 0.0f;
        for (const Example& ex : examples) {
            const std::vector<std::uint32_t>& seq = m.sequences[ex.sequence];
            auto id_at = [&](std::uint64_t k) -> std::uint64_t {
                return dialog_context_id(seq, ex.position, k, m.ctx);
            };
            dialog_input(m, id_at, input);
            std::vector<std::vector<float>> acts = nn_run_all(net, input);
            p = acts.back();
            dialog_softmax(p);
            const std::uint32_t target = seq[ex.position];
            // Every id is below the vocabulary size, which the output layer matches.
            if (target >= p.size()) continue;
            const float pt = std::isnan(p[target]) ? 1e-9f : std::max(p[target], 1e-9f);
            loss = loss - std::log(pt);
            p[target] = p[target] - 1.0f;
            const std::vector<float> g = nn_backprop(net, acts, p, rate);
            for (std::uint64_t k = 0; k < m.ctx; ++k) {
                const std::uint64_t c = id_at(k);
                if (c == kPadId || (c + 1) * m.dim > m.embeddings.size()) continue;
                float* row = m.embeddings.data() + c * m.dim;
                for (std::uint64_t f = 0; f < m.dim; ++f) row[f] = row[f] - g[k * m.dim + f] * rate;
            }
        }
        mean = loss / static_cast<float>(examples.size());
    }
    return mean;
}

}  // namespace zunt::ai
