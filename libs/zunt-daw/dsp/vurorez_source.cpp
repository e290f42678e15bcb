// The growl effect's source: the built-in vowel sweep, files decoded into mono at the effect's
// rate, and the analysis of both into smoothed spectra and band profiles.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "vocoder.hpp"
#include "vurorez.hpp"
#include "zunt/common/numbers.hpp"
#include "zunt/daw/shared_audio.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::daw::dsp {
namespace {

// Turns sound into a `VurorezSource`: normalised samples, one smoothed spectrum per frame and 24
// band levels per frame. The generated sweep and decoded files both end in `vurorez_analyse`,
// which takes mono samples already at the given rate, so a file is repaired, mixed down and
// resampled first. Results are handed out as pointers to const, so holders share one copy. The
// only state kept between calls is the map of built-in sources, guarded by a mutex.
constexpr std::size_t kSmoothBins = 6;

// The 25 bin edges of the 24 profile bands at a rate.
std::array<std::size_t, kVurorezBands + 1> profile_edges(float rate) {
    // Inner edges lie at the geometric mean of neighbouring band centres, 50 × 240^(k/23) Hz. Low
    // bands are narrower than a bin, so edges can coincide: at 48 kHz a bin is 23.4 Hz wide and
    // edges 2 and 3 (71.5 and 90.7 Hz) both become bin 3. `vurorez_analyse` widens such an empty
    // band to one bin.
    std::array<std::size_t, kVurorezBands + 1> edges{};
    auto bin = [&](float hz) {
        const float b = hz * static_cast<float>(kVurorezFft) / rate;
        // The cap is the last bin of the spectrum: at 22,050 Hz the 13,800 Hz edge would otherwise
        // land on bin 1,281.
        return std::min<std::size_t>(b > 0.0f ? static_cast<std::size_t>(b) : 0, 1024);
    };
    auto centre = [](std::size_t k) {
        return 50.0f * std::pow(240.0f, static_cast<float>(k) / 23.0f);
    };
    edges[0] = bin(1000.0f / 23.0f);
    for (std::size_t k = 1; k < kVurorezBands; ++k)
        edges[k] = bin(std::sqrt(centre(k - 1) * centre(k)));
    edges[kVurorezBands] = bin(13800.0f);
    return edges;
}

// The next generator value as 0..1 from its low 24 bits.
float source_random(std::uint32_t& x) {
    // A xorshift step. The state must start nonzero, because zero maps to itself for ever.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x & 0xFFFFFFu) / 16777215.0f;
}

// Two band-pass filters gliding through five formant pairs over a vibrato sawtooth with a little
// noise: an "ah-eh-ee-oh-oo" sweep.
std::vector<float> vowel_sweep(float rate) {
    constexpr float kPairs[5][2] = {{800, 1200}, {450, 2000}, {300, 2300}, {500, 900}, {320, 800}};
    constexpr float k = 0.0338983f;
    const auto n = static_cast<std::size_t>(3.0f * rate);
    std::vector<float> out(n);
    std::uint32_t noise = 12648430u;
    float phase = 0.0f;
    SvfCoefficients c1, c2;
    float z[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        // Coefficients are renewed every 64 samples; i = 0 qualifies, so they are set before the
        // first filter step.
        if (i % 64 == 0) {
            const float q = 4.0f * static_cast<float>(i) / static_cast<float>(n);
            // q runs from 0 to 4 over the sweep. The cap at 3 keeps row m + 1 inside the table
            // even if q rounds up to 4. At 3/8 of the way q = 1.5, so m = 1, t = 0.5 and the pair
            // is 375 and 2,150 Hz.
            const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(q), 3);
            const float t = q - static_cast<float>(m);
            const float f1 = kPairs[m][0] + (kPairs[m + 1][0] - kPairs[m][0]) * t;
            const float f2 = kPairs[m][1] + (kPairs[m + 1][1] - kPairs[m][1]) * t;
            c1 = svf_coefficients(std::clamp(f1, 30.0f, 0.45f * rate), k, rate);
            c2 = svf_coefficients(std::clamp(f2, 30.0f, 0.45f * rate), k, rate);
        }
        // 110 Hz with ±1.2 % vibrato at 5.5 Hz, so the pitch moves between about 108.7 and 111.3
        // Hz.
        phase += (1.0f + 0.012f * std::sin(kTwoPi * 5.5f * static_cast<float>(i) / rate)) * 110.0f /
                 rate;
        phase -= std::floor(phase);
        const float e = 0.8f * (2.0f * phase - 1.0f) + (source_random(noise) - 0.5f) * 0.12f;
        const float b1 = svf_band(c1.a1, c1.a2, c1.a3, c1.k, z[0], z[1], e);
        const float b2 = svf_band(c2.a1, c2.a2, c2.a3, c2.k, z[2], z[3], e);
        out[i] = b1 + 0.6f * b2;
    }
    return out;
}

}  // namespace

std::shared_ptr<const VurorezSource> vurorez_analyse(std::string name, std::vector<float> mono,
                                                     float rate) {
    auto source = std::make_shared<VurorezSource>();
    source->name = std::move(name);
    source->rate = rate;
    const auto most = static_cast<std::size_t>(20.0f * rate);
    if (mono.size() > most) mono.resize(most);
    float peak = 0.0f;
    for (float x : mono) peak = std::max(peak, std::fabs(x));
    // The floor avoids a division by zero on silence, which stays silent.
    const float divisor = std::max(peak, 0.000001f);
    for (float& x : mono) x = x / divisor * 0.7f;
    source->samples = std::move(mono);
    const std::vector<float>& x = source->samples;
    const std::size_t n = x.size();
    // An empty sound leaves `frames` at 0 and the tables empty, so readers must test `frames`
    // before indexing.
    if (n == 0) return source;

    constexpr std::size_t N = kVurorezFft;
    // The hop grows with the length so that there are at most 384 frames. 20 s at 48 kHz is
    // 960,000 samples: the hop is 957,952 / 383 = 2,501 and the frame count 383 + 1 = 384. A sound
    // no longer than one window gets a single frame, padded with zeros.
    const std::size_t hop = n <= N ? N : std::max<std::size_t>(512, (n - N) / 383);
    const std::size_t frames = n <= N ? 1 : (n - N) / hop + 1;
    source->frames = frames;
    source->spectra.resize(frames * kVurorezBins);
    source->profile.resize(frames * kVurorezBands);

    std::vector<float> hann(N);
    for (std::size_t i = 0; i < N; ++i)
        hann[i] = 0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(i) / static_cast<float>(N));
    const auto edges = profile_edges(rate);
    music::RealFft fft(N);
    std::vector<float> mags(kVurorezBins);
    float largest = 0.0f;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t start = f * hop;
        const std::span<float> in = fft.input();
        for (std::size_t i = 0; i < N; ++i) in[i] = start + i < n ? hann[i] * x[start + i] : 0.0f;
        fft.magnitudes(mags);
        for (float& m : mags) m /= 512.0f;
        // Running mean over ±6 bins.
        float* smooth = &source->spectra[f * kVurorezBins];
        // Both ends of the window only move forward, so the cost does not depend on its width. It
        // shrinks at the borders: bin 0 averages bins 0 to 6, a middle bin averages 13, and
        // dividing by hi - lo keeps these a true mean.
        double sum = 0;
        std::size_t lo = 0, hi = 0;  // the window [lo, hi)
        for (std::size_t k = 0; k < kVurorezBins; ++k) {
            const std::size_t want_hi = std::min(k + kSmoothBins + 1, kVurorezBins);
            const std::size_t want_lo = k > kSmoothBins ? k - kSmoothBins : 0;
            while (hi < want_hi) sum += mags[hi++];
            while (lo < want_lo) sum -= mags[lo++];
            smooth[k] = static_cast<float>(sum / static_cast<double>(hi - lo));
        }
        float* bands = &source->profile[f * kVurorezBands];
        for (std::size_t b = 0; b < kVurorezBands; ++b) {
            const std::size_t from = edges[b];
            const std::size_t to = std::max(edges[b + 1], from + 1);
            float level = 0.0f;
            for (std::size_t k = from; k < to && k < kVurorezBins; ++k) level += mags[k];
            level /= static_cast<float>(to - from);
            bands[b] = level;
            largest = std::max(largest, level);
        }
    }
    // Levels are relative to the loudest band of the whole sound, so loudness differences between
    // frames survive. The loudest becomes 1.5 and one at a quarter of it sqrt(0.25) × 1.5 = 0.75.
    for (float& v : source->profile) v = largest > 0.0f ? std::sqrt(v / largest) * 1.5f : 0.0f;
    return source;
}

std::shared_ptr<const VurorezSource> vurorez_builtin_source(float rate) {
    // The sweep depends only on the rate: made once per rate and shared by every instance.
    static std::mutex lock;
    static std::map<float, std::shared_ptr<const VurorezSource>> made;
    {
        std::lock_guard hold(lock);
        if (auto it = made.find(rate); it != made.end()) return it->second;
    }
    // The analysis runs outside the lock so that other callers do not wait for it. Two threads may
    // both make the same rate's source; `emplace` keeps the first, and both get that one.
    auto source = vurorez_analyse({}, vowel_sweep(rate), rate);
    std::lock_guard hold(lock);
    return made.emplace(rate, std::move(source)).first->second;
}

Result<std::shared_ptr<const VurorezSource>> vurorez_source_from_file(const std::string& path,
                                                                      float rate) {
    if (path.empty()) return vurorez_builtin_source(rate);
    auto decoded = music::decode_audio_file(path);
    if (!decoded) return std::unexpected(decoded.error());
    // As every decoded file a clip plays: one NaN or huge sample would otherwise turn the peak
    // normalisation, and with it the whole source, into NaN or silence.
    audio_repair_samples(decoded->stereo);
    const std::vector<float>& stereo = decoded->stereo;
    if (stereo.size() < 128) return std::unexpected(std::string("fewer than 64 frames"));
    // Checked before the division by `ratio` below, which would be 0.
    if (decoded->sample_rate == 0) return std::unexpected(std::string("no sample rate"));
    const std::size_t frames = stereo.size() / 2;
    const double ratio = static_cast<double>(decoded->sample_rate) / static_cast<double>(rate);
    const auto most = static_cast<std::size_t>(20.0f * rate);
    // Counts the output positions that fall within the input. One second at 44.1 kHz going to 48
    // kHz has ratio 0.91875 and gives 44,099 / 0.91875 = 47,998, plus 1. Limiting the count to 20
    // s here saves resampling what the analysis would cut off.
    const auto wanted = static_cast<std::size_t>(static_cast<double>(frames - 1) / ratio) + 1;
    std::vector<float> mono(std::min(wanted, most));
    auto mid = [&](std::size_t i) { return (stereo[2 * i] + stereo[2 * i + 1]) / 2.0f; };
    for (std::size_t j = 0; j < mono.size(); ++j) {
        const double pos = static_cast<double>(j) * ratio;
        const auto i = std::min(static_cast<std::size_t>(pos), frames - 1);
        const auto t = static_cast<float>(pos - static_cast<double>(i));
        mono[j] = i + 1 < frames ? mid(i) + (mid(i + 1) - mid(i)) * t : mid(i);
    }
    return vurorez_analyse(path, std::move(mono), rate);
}

}  // namespace zunt::daw::dsp
