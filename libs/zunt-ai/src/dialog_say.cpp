// Replies: the prompt fills a ring of ctx ids, then each step runs the network on that context and
// picks the next id, by sampling the most probable candidates (at most 40, until they hold 0.9 of
// the probability) or, at temperature 0 or below, by the largest logit. NaN scores rank below
// every number, so a network driven to NaN still answers, if badly.
#include <algorithm>
#include <numeric>

#include "dialog_internal.hpp"
#include "zunt/ai/dialog_model.hpp"

namespace zunt::ai {

namespace {

constexpr std::size_t kMaxCandidates = 40;
constexpr float kTopMass = 0.9f;

// Sorts NaN below every number.
float rank(float x) {
    return std::isnan(x) ? -std::numeric_limits<float>::infinity() : x;
}

std::uint32_t best_logit(const std::vector<float>& l) {
    std::uint32_t best = 0;
    for (std::uint32_t j = 1; j < l.size(); ++j)
        if (rank(l[j]) >= rank(l[best])) best = j;
    return best;
}

std::uint32_t sample(DialogModel& m, std::vector<float>& p, float temperature) {
    for (float& x : p) x = x / temperature;
    dialog_softmax(p);
    const std::size_t take = std::min(p.size(), kMaxCandidates);
    std::vector<std::uint32_t> order(p.size());
    std::iota(order.begin(), order.end(), 0u);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(take), order.end(),
                      [&](std::uint32_t a, std::uint32_t b) {
                          const float ra = rank(p[a]), rb = rank(p[b]);
                          return ra > rb || (ra == rb && a < b);
                      });
    std::size_t n = 0;
    float held = 0.0f;
    while (n < take && !(held >= kTopMass)) held = held + p[order[n++]];
    float total = 0.0f;
    for (std::size_t k = 0; k < n; ++k) total = total + p[order[k]];
    if (total <= 0.0f) return order[0];
    const float threshold = total * splitmix_draw(m.rng);
    float sum = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
        sum = sum + p[order[k]];
        if (sum >= threshold) return order[k];
    }
    return order[n - 1];
}

}  // namespace

std::string dialog_say(DialogModel& m, std::string_view prompt, std::uint64_t max_tokens,
                       float temperature) {
    if (!m.network || m.network->layers.empty() || m.network->layers.back().outputs == 0) return {};
    // The context as a ring: position k is ring[(head + k) % ctx].
    std::vector<std::uint32_t> ring(m.ctx, kPadId);
    std::size_t head = 0;
    auto push = [&](std::uint32_t id) {
        ring[head] = id;
        head = (head + 1) % ring.size();
    };
    for (const std::string& t : dialog_tokenize(prompt)) {
        const auto it = m.index.find(t);
        push(it == m.index.end() ? kUnkId : it->second);
    }
    std::string reply;
    std::vector<float> input;
    const std::uint64_t steps = std::clamp<std::uint64_t>(max_tokens, 1, kMaxReplyTokens);
    for (std::uint64_t step = 0; step < steps; ++step) {
        dialog_input(m, [&](std::uint64_t k) { return ring[(head + k) % ring.size()]; }, input);
        std::vector<float> scores = nn_run(*m.network, input);
        const std::uint32_t t = temperature > 0.0f ? sample(m, scores, temperature) : best_logit(scores);
        if (t == kEosId) break;
        push(t);
        if (t == kPadId || t == kBosId || t == kUnkId) continue;
        const std::string_view text = t < m.tokens.size() ? std::string_view(m.tokens[t]) : "<unk>";
        if (text.empty()) continue;
        if (!reply.empty() && dialog_has_word_char(text)) reply += ' ';
        reply += text;
    }
    return reply;
}

}  // namespace zunt::ai
