// The request words of an articulation run: words in the request text set how deep and how fast
// the parameters move, which patterns the tool may use beyond each class's own list, and whether
// cyclic patterns may fill at the end of a phrase.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "articulate/artic.hpp"

namespace zunt::daw {
namespace {

enum class RequestEffect : std::uint8_t { amount_soft, amount_hard, slower, faster, add, no_fills };

struct RequestRow {
    std::initializer_list<std::string_view> words;
    RequestEffect effect;
    std::initializer_list<ArticPattern> add = {};
};

using P = ArticPattern;

// Applied in order, so a later row wins over an earlier one that sets the same thing.
// clang-format off
const std::array<RequestRow, 15> kRequestRows = {{
    {{"subtle", "gentle", "soft", "light", "tiny", "slight", "calm"}, RequestEffect::amount_soft},
    {{"wild", "extreme", "crazy", "insane", "intense", "heavy", "aggressive", "brutal", "massive", "huge"}, RequestEffect::amount_hard},
    {{"slow", "lazy", "ambient", "dreamy", "floaty", "evolving", "long"}, RequestEffect::slower},
    {{"fast", "frantic", "rapid", "busy", "hyper", "quick", "short"}, RequestEffect::faster},
    {{"build", "riser", "tension", "climb", "rise", "anticipation", "lift"}, RequestEffect::add, {P::riser, P::build}},
    {{"drop", "dubstep", "bass music", "wub", "wobble", "growl"}, RequestEffect::add, {P::wobble, P::pump, P::stutter}},
    {{"pump", "sidechain", "edm", "house", "club"}, RequestEffect::add, {P::pump}},
    {{"glitch", "stutter", "chop", "idm", "broken"}, RequestEffect::add, {P::stutter, P::steps, P::random}},
    {{"breath", "organic", "evolv", "ambient", "pad", "cinematic", "drone", "dreamy"}, RequestEffect::add, {P::breathe, P::drift, P::sweep, P::swell}},
    {{"pluck", "staccato", "rhythmic", "bouncy", "tight", "percussive", "stab"}, RequestEffect::add, {P::pluck, P::gate, P::open}},
    {{"swell", "epic", "cinematic", "dramatic", "emotional"}, RequestEffect::add, {P::swell, P::build}},
    {{"fade", "outro", "end", "down"}, RequestEffect::add, {P::fade}},
    {{"sweep", "filter", "trance"}, RequestEffect::add, {P::sweep, P::steps}},
    {{"random", "chaos", "chaotic", "unpredictable"}, RequestEffect::add, {P::random, P::drift, P::steps}},
    {{"steady", "even", "consistent", "no fill", "no fills"}, RequestEffect::no_fills},
}};
// clang-format on

}  // namespace

void artic_request_read(ArticRun& run) {
    run.amount = 0;
    run.rate_factor = 1.0;
    run.fills = true;
    run.extra.clear();
    const std::string_view request = run.request;
    for (const RequestRow& row : kRequestRows) {
        const bool matched = std::ranges::any_of(
            row.words, [&](std::string_view word) { return request.contains(word); });
        if (!matched) continue;
        switch (row.effect) {
            case RequestEffect::amount_soft: run.amount = 0.3f; break;
            case RequestEffect::amount_hard: run.amount = 1.0f; break;
            case RequestEffect::slower: run.rate_factor = 2.0; break;
            case RequestEffect::faster: run.rate_factor = 0.5; break;
            case RequestEffect::no_fills: run.fills = false; break;
            case RequestEffect::add:
                for (const ArticPattern pattern : row.add)
                    if (std::ranges::find(run.extra, pattern) == run.extra.end())
                        run.extra.push_back(pattern);
                break;
        }
    }
}

}  // namespace zunt::daw
