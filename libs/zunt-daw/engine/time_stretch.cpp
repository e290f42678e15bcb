// Waveform-similarity overlap-add stretch, the pitch shift built on it, and the rendition keys
// and cache bookkeeping that playback shares.
#include "zunt/daw/time_stretch.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "render_parts.hpp"

namespace zunt::daw {

namespace {

constexpr std::int64_t kWindow = 2048;    // frames per analysis window
constexpr std::int64_t kHop = 512;        // synthesis hop: 75 % overlap
constexpr std::int64_t kSearch = 384;     // frames searched either side of the nominal start
constexpr std::int64_t kStep = 4;         // search step, and the guide's decimation
// 512 guide samples at 4 frames each span 2,048 frames, one full window.
constexpr std::int64_t kGuideSpan = 512;  // guide samples compared, every second one
// Shorter inputs are returned unstretched.
constexpr std::int64_t kMinFrames = 4096;

// Dividing by the window length rather than length minus one makes shifted copies at this hop add
// up to a constant. The table is built once, on first use.
const std::array<float, kWindow>& hann() {
    static const std::array<float, kWindow> w = [] {
        std::array<float, kWindow> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 6.2831855f /
                                          static_cast<float>(kWindow));
        return a;
    }();
    return w;
}

// The mono guide, decimated by kStep, split by index parity so that every second sample from
// any index is a run of neighbours: at(i)[m] is guide sample i + 2m.
struct GuidePhases {
    std::array<std::vector<float>, 2> phases;
    GuidePhases(std::span<const float> x, std::int64_t length) {
        for (auto& p : phases) p.reserve(static_cast<std::size_t>(length / 2 + 1));
        for (std::int64_t j = 0; j < length; ++j) {
            // Guide sample j is the mean of left and right at frame 4j; the doubling accounts for
            // interleaving.
            const auto f = static_cast<std::size_t>(j * kStep * 2);
            phases[static_cast<std::size_t>(j % 2)].push_back((x[f] + x[f + 1]) / 2);
        }
    }
    // For i = 5 this picks the odd run 1, 3, 5, ... at offset 2, which is sample 5. The caller
    // must leave kGuideSpan guide samples from i on.
    const float* at(std::int64_t i) const {
        return phases[static_cast<std::size_t>(i % 2)].data() + i / 2;
    }
};

// Similarity of the guide at guide indices r and s: 256 products, every second sample, summed in
// eight interleaved lanes so the products run side by side.
float similarity(const GuidePhases& g, std::int64_t r, std::int64_t s) {
    const float* a = g.at(r);
    const float* b = g.at(s);
    std::array<float, 8> lanes{};
    for (std::int64_t m = 0; m < kGuideSpan / 2; m += 8)
        for (std::size_t l = 0; l < 8; ++l)
            lanes[l] += a[m + static_cast<std::int64_t>(l)] * b[m + static_cast<std::int64_t>(l)];
    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) +
           ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
}

}  // namespace

// Pitch becomes whole cents and the stretch a ratio in thousandths, so equal settings share a key.
// Warp 100 at 120 bpm gives 833, and pitch 12 gives 1200. A warp of 1 or less means unwarped and
// keeps 1000.
RenditionKey rendition_key(float pitch, double warp, double bpm) {
    std::int32_t ratio = 1000;
    if (warp > 1 && bpm > 1) ratio = std::clamp(detail::round_away(warp * 1000.0 / bpm), 200, 4000);
    return {detail::round_away(static_cast<double>(pitch) * 100.0), ratio};
}

// Lays windows of the input every 512 output frames, taking each from near its nominal input
// position but shifted to where the waveform best continues the previous window. Returns
// floor(frames x factor) frames, or nothing when stopped midway.
std::vector<float> stretch_wsola(std::span<const float> x, double factor,
                                 const std::atomic<bool>* stop) {
    const auto n = static_cast<std::int64_t>(x.size() / 2);
    // Written as a negated comparison so that a NaN factor also returns the input unchanged.
    if (n < kMinFrames || !(std::abs(factor - 1) >= 1e-4)) return {x.begin(), x.end()};
    const auto out_frames = static_cast<std::int64_t>(std::floor(static_cast<double>(n) * factor));
    const auto& w = hann();

    const std::int64_t guide_len = n / kStep;
    const GuidePhases phases(x, guide_len);

    const std::int64_t acc_frames = out_frames + kWindow;
    // Holds just the one window of output still being summed, not the whole result; it slides
    // along by a hop each round.
    std::vector<float> acc(static_cast<std::size_t>(kWindow) * 2, 0.0f);
    std::vector<float> wsum(static_cast<std::size_t>(kWindow), 0.0f);
    std::vector<float> y;
    y.reserve(static_cast<std::size_t>(out_frames) * 2);
    const std::int64_t limit = n - kWindow;
    std::int64_t previous = 0;
    for (std::int64_t k = 0; k * kHop < out_frames; ++k) {
        if (stop && stop->load(std::memory_order_relaxed)) return {};
        // Input advances by hop / factor: at factor 2 the windows are read 256 frames apart and
        // written 512 apart.
        const auto nominal = static_cast<std::int64_t>(
            std::floor(static_cast<double>(kHop) / factor * static_cast<double>(k)));
        std::int64_t start = std::min(limit, nominal);
        if (k > 0) {
            // Where the input would run on naturally after the previous window; the candidates are
            // compared with the sound there.
            const std::int64_t ref = std::min(limit, previous + kHop) / kStep;
            // Too close to the end for a full comparison, the nominal start is kept.
            if (guide_len >= ref + kGuideSpan) {
                const std::int64_t last = std::min(limit, nominal + kSearch);
                float best = 0;
                bool found = false;
                for (std::int64_t s = std::max<std::int64_t>(nominal - kSearch, 0); s <= last;
                     s += kStep) {
                    if (guide_len < s / kStep + kGuideSpan) continue;
                    const float score = similarity(phases, ref, s / kStep);
                    // Scores can be negative, so the first candidate is accepted through found
                    // rather than by beating 0. Ties keep the earliest start.
                    if (!found || score > best) {
                        best = score;
                        start = s;
                        found = true;
                    }
                }
            }
        }
        // The start actually used, not the nominal one, since the next window has to continue what
        // was really written.
        previous = start;
        const std::int64_t base = k * kHop;
        const std::int64_t count = std::min({kWindow, n - start, acc_frames - base});
        for (std::int64_t i = 0; i < count; ++i) {
            const auto in = static_cast<std::size_t>((start + i) * 2);
            const auto out = static_cast<std::size_t>(i);
            const float wi = w[static_cast<std::size_t>(i)];
            acc[out * 2] += x[in] * wi;
            acc[out * 2 + 1] += x[in + 1] * wi;
            wsum[out] += wi;
        }
        // Later windows begin past this hop, so its frames are final. The last hop is cut short to
        // hit out_frames exactly.
        const auto done = static_cast<std::size_t>(std::min(kHop, out_frames - base));
        for (std::size_t m = 0; m < done; ++m) {
            // Dividing by the summed weights evens out the start, where fewer windows overlap. The
            // very first frame has weight 0 and becomes silence instead of a division by zero.
            const bool covered = wsum[m] > 0.001f;
            y.push_back(covered ? acc[m * 2] / wsum[m] : 0.0f);
            y.push_back(covered ? acc[m * 2 + 1] / wsum[m] : 0.0f);
        }
        constexpr auto kKeep = static_cast<std::size_t>(kWindow - kHop);
        // Moves the unfinished part to the front and clears the freed tail, so the next window
        // adds onto zeros there.
        std::copy(acc.begin() + kHop * 2, acc.end(), acc.begin());
        std::fill(acc.begin() + kKeep * 2, acc.end(), 0.0f);
        std::copy(wsum.begin() + kHop, wsum.end(), wsum.begin());
        std::fill(wsum.begin() + kKeep, wsum.end(), 0.0f);
    }
    return y;
}

// Stretches by the pitch ratio, then reads the result that much faster, which restores the length
// and moves the pitch. For 1200 cents the ratio is 2: 48,000 frames become 96,000, then
// floor(95,999 / 2) = 47,999.
std::vector<float> pitch_shift(std::span<const float> x, std::int32_t cents,
                               const std::atomic<bool>* stop) {
    const double semitones = static_cast<double>(cents) / 100.0;
    if (std::abs(semitones) <= 0.001) return {x.begin(), x.end()};
    const double p = std::pow(2.0, semitones / 12.0);
    std::vector<float> y = stretch_wsola(x, p, stop);
    // Covers the empty result of a stopped stretch; fewer than two frames leave nothing to
    // interpolate.
    if (y.size() <= 3) return y;
    const auto y_frames = static_cast<std::int64_t>(y.size() / 2);
    const auto frames = static_cast<std::size_t>(
        std::floor(std::max(static_cast<double>(y_frames - 1) / p, 0.0)));
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // Computed from i each time, so rounding errors don't build up over a long audio.
        const double h = static_cast<double>(i) * p;
        const auto k = static_cast<std::int64_t>(h);
        const std::int64_t k2 = std::min(k + 1, y_frames - 1);
        const auto t = static_cast<float>(h - static_cast<double>(k));
        for (std::size_t c = 0; c < 2; ++c) {
            const float a = y[static_cast<std::size_t>(k) * 2 + c];
            const float b = y[static_cast<std::size_t>(k2) * 2 + c];
            out[i * 2 + c] = a + (b - a) * t;
        }
    }
    return out;
}

// Pitch first, then length. A stop during the shift passes an empty buffer on, which the stretch
// returns as it is.
std::vector<float> render_rendition(std::span<const float> x, RenditionKey key,
                                    const std::atomic<bool>* stop) {
    const std::vector<float> shifted = pitch_shift(x, key.first, stop);
    return stretch_wsola(shifted, static_cast<double>(key.second) / 1000.0, stop);
}

// Pending keys don't count as known. Reads the cache without locking, so callers sharing it hold
// rendition_mutex.
bool rendition_known(const RenditionCache& cache, RenditionKey key) {
    return cache.renditions.contains(key) ||
           std::ranges::find(cache.computing, key) != cache.computing.end();
}

std::shared_ptr<const SharedAudio> rendition_of(const SharedAudio& audio,
                                                std::vector<float> samples) {
    // Takes over name, path and rate but starts with an empty cache of its own.
    auto rendition = std::make_shared<SharedAudio>();
    rendition->name = audio.name;
    rendition->path = audio.path;
    rendition->rate = audio.rate;
    rendition->samples = std::move(samples);
    return rendition;
}

void store_rendition(RenditionCache& cache, RenditionKey key,
                     std::shared_ptr<const SharedAudio> rendition) {
    cache.renditions[key] = std::move(rendition);
    // A key stored again moves to the newest place, so its old place cannot evict the new copy.
    std::erase(cache.order, key);
    cache.order.push_back(key);
    // Also publishes the new map, even when nothing has to be dropped.
    trim_renditions(cache);
}

void trim_renditions(RenditionCache& cache) {
    // The newest stays whatever is held, so a store always keeps what it stored.
    auto at = cache.order.begin();
    // Walks from the oldest and skips held keys, so the cache can stay above the limit while
    // enough are held.
    while (cache.order.size() > kMaxRenditions && at + 1 < cache.order.end()) {
        if (cache.holds.contains(*at)) {
            ++at;
            continue;
        }
        cache.renditions.erase(*at);
        at = cache.order.erase(at);
    }
    // Publishes a copy of the map, so readers need no lock. A reader still using the previous copy
    // keeps its renditions alive after they are dropped here.
    cache.published.store(std::make_shared<const RenditionMap>(cache.renditions),
                          std::memory_order_release);
}

// Lock-free lookup for playback; null means nothing is published yet or the key isn't stored. The
// acquire pairs with the release in trim_renditions, so a map seen here is complete.
std::shared_ptr<const SharedAudio> published_rendition(const SharedAudio& audio,
                                                       RenditionKey key) {
    const std::shared_ptr<const RenditionMap> ready =
        audio.renditions.published.load(std::memory_order_acquire);
    if (!ready) return nullptr;
    const auto found = ready->find(key);
    return found == ready->end() ? nullptr : found->second;
}

}  // namespace zunt::daw
