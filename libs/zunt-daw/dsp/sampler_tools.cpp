// The sampler's zone tools: zones from files, waveform outlines, pitch estimates and insert
// settings by number.
#include "sampler_tools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>

#include "zunt/common/lossy_utf8.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr std::size_t kPitchLeast = 2048;   // frames a region needs for a pitch
constexpr std::size_t kPitchWindow = 4096;  // frames the estimate reads at most
// A lag counts as a period only when its normalised difference is below this; 0 would be a perfect
// repeat, and a lag no better than the average so far scores about 1.
constexpr float kPitchThreshold = 0.15f;

// The insert settings in declaration order.
constexpr std::array<float InsertParams::*, 14> kFxFields = {
    &InsertParams::filter, &InsertParams::cutoff, &InsertParams::reso,  &InsertParams::drive,
    &InsertParams::crush,  &InsertParams::rate,   &InsertParams::punch, &InsertParams::squash,
    &InsertParams::echo,   &InsertParams::time,   &InsertParams::fb,    &InsertParams::verb,
    &InsertParams::size,   &InsertParams::widen};

// The sum over i < w of (x[i] - x[i + lag])^2, in eight running sums side by side.
float difference_at(const float* x, std::size_t w, std::size_t lag) {
    // Reads x up to index w + lag - 1, so the caller must keep w + lag within the buffer.
    std::array<float, 8> sums{};
    std::size_t i = 0;
    for (; i + 8 <= w; i += 8) {
        for (std::size_t k = 0; k < 8; ++k) {
            const float d = x[i + k] - x[i + k + lag];
            sums[k] += d * d;
        }
    }
    double total = 0;
    for (float s : sums) total += s;
    for (; i < w; ++i) {
        const float d = x[i] - x[i + lag];
        total += d * d;
    }
    return static_cast<float>(total);
}

// The lowest and highest mono value of `frames` stereo frames, both from 0, a NaN changing
// neither. Eight running bounds side by side give the same two numbers: a bound takes a value
// only when it is beyond it, so none ever holds -0 or a NaN, and the order does not matter.
std::pair<float, float> slice_bounds(const float* frames_lr, std::size_t frames) {
    std::array<float, 8> lows{}, highs{};
    std::size_t f = 0;
    for (; f + 8 <= frames; f += 8) {
        for (std::size_t k = 0; k < 8; ++k) {
            const float m = (frames_lr[2 * (f + k)] + frames_lr[2 * (f + k) + 1]) * 0.5f;
            lows[k] = m < lows[k] ? m : lows[k];
            highs[k] = m > highs[k] ? m : highs[k];
        }
    }
    for (; f < frames; ++f) {
        const float m = (frames_lr[2 * f] + frames_lr[2 * f + 1]) * 0.5f;
        lows[0] = m < lows[0] ? m : lows[0];
        highs[0] = m > highs[0] ? m : highs[0];
    }
    float low = 0.0f, high = 0.0f;
    for (std::size_t k = 0; k < 8; ++k) {
        low = lows[k] < low ? lows[k] : low;
        high = highs[k] > high ? highs[k] : high;
    }
    return {low, high};
}

}  // namespace

std::string sampler_zone_name(std::string_view path) {
    const std::string name = std::filesystem::path(std::string(path)).filename().string();
    if (name.empty() || name == "." || name == "..") return "sample";
    const std::size_t dot = name.rfind('.');
    // The last dot decides, and a dot at position 0 is part of the name: "a.tar.gz" gives "a.tar",
    // ".hidden" stays whole.
    const bool whole = dot == std::string::npos || dot == 0;
    return lossy_utf8(whole ? std::string_view(name) : std::string_view(name).substr(0, dot));
}

Result<std::size_t> sampler_add_zone_from_file(Sampler& sampler, const std::string& path,
                                               const SampleLoader& loader) {
    // The bound is tested before the loader runs, so a full sampler decodes nothing.
    if (sampler.config().zones.size() >= Sampler::kMaxZones) return fail(sampler_zones_text());
    auto loaded = loader(path);
    if (!loaded) return fail(loaded.error());
    if (!*loaded) return fail(fmt::format("{}: no samples", path));
    Zone zone = sampler_zone_new(sampler_zone_name(path), path);
    // The frame count has to be read before the sample pointer is moved into the sampler below.
    zone.loop_end = static_cast<std::uint32_t>(
        std::min<std::size_t>((*loaded)->frames(), std::numeric_limits<std::uint32_t>::max()));
    sampler.add_zone(std::move(zone), std::move(*loaded));
    return sampler.config().zones.size() - 1;
}

std::vector<double> sampler_zone_peaks(const std::vector<std::shared_ptr<const SampleData>>& slots,
                                       std::size_t zone, std::size_t slices) {
    if (zone >= slots.size() || !slots[zone] || slices == 0 || slots[zone]->samples.size() < 2)
        return {};
    const std::vector<float>& s = slots[zone]->samples;
    const std::size_t frames = s.size() / 2;
    // Slice j starts at frames * j / slices, rounded down. The product is taken in 128 bits
    // because it could overflow 64 with a huge slice count.
    const auto at = [&](std::size_t j) {
        return static_cast<std::size_t>(static_cast<unsigned __int128>(frames) * j / slices);
    };
    std::vector<double> out;
    out.reserve(2 * slices);
    for (std::size_t j = 0; j < slices; ++j) {
        const std::size_t first = at(j);
        // With more slices than frames some slices would be empty, so each is widened to one
        // frame. Two frames in four slices start at 0, 0, 1, 1, and neighbours then share a frame.
        const std::size_t end = std::min(std::max(at(j + 1), first + 1), frames);
        const auto [low, high] = slice_bounds(s.data() + 2 * first, end - first);
        out.push_back(low);
        out.push_back(high);
    }
    return out;
}

float sampler_detect_pitch(const Sampler& sampler, std::size_t zone) {
    const auto& slots = sampler.samples();
    // The index is checked against both lists, since the sample comes from one and the play region
    // from the other.
    if (zone >= slots.size() || !slots[zone] || zone >= sampler.config().zones.size()) return 0;
    const Zone& z = sampler.config().zones[zone];
    return sample_pitch(*slots[zone], z.start, z.end);
}

float sample_pitch(const SampleData& data, std::uint32_t start, std::uint32_t end) {
    const std::size_t frames = data.frames();
    const std::size_t region_end = end != 0 ? std::min<std::size_t>(frames, end) : frames;
    std::size_t from = std::min<std::size_t>(start, region_end);
    const std::size_t region = region_end - from;
    if (region < kPitchLeast) return 0;
    // Skips up to a fifth of the region, but never so much that a full window no longer fits. A
    // region of 6000 frames skips min(1904, 1200) = 1200, one of 4500 skips 404, one under 4096
    // skips nothing.
    from += std::min(region > kPitchWindow ? region - kPitchWindow : 0, region / 5);
    const std::size_t n = std::min(region_end - from, kPitchWindow);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = (data.samples[2 * (from + i)] + data.samples[2 * (from + i) + 1]) * 0.5f;

    const std::size_t rate = data.rate;
    const std::size_t shortest = rate / 2000;
    // At least 2048 frames are left here, so n / 2 - 1 cannot wrap. At 48 kHz with a full window
    // the lags run from 24 to 1200.
    const std::size_t longest = std::min(rate / 40, n / 2 - 1);
    if (!(shortest + 2 < longest)) return 0;
    // Every lag is summed over the same w frames, which keeps the sums comparable, and w + longest
    // = n keeps the reads inside x.
    const std::size_t w = n - longest;
    std::vector<float> norm(longest + 1);
    norm[0] = 1.0f;
    float running = 0.0f;
    // Each difference is divided by the mean of all differences up to its lag, so the sum must
    // start at lag 1 even though the search starts at `shortest`. Silence keeps the sum at 0 and
    // scores 1, which no search accepts.
    for (std::size_t lag = 1; lag <= longest; ++lag) {
        const float d = difference_at(x.data(), w, lag);
        running += d;
        norm[lag] = running > 0 ? d * static_cast<float>(lag) / running : 1.0f;
    }
    for (std::size_t lag = shortest; lag < longest; ++lag) {
        // Takes the first dip, not the deepest, because multiples of the period dip as well and
        // would give a pitch octaves too low. The negated test also skips a NaN.
        if (!(norm[lag] < kPitchThreshold && norm[lag] <= norm[lag + 1])) continue;
        float period = static_cast<float>(lag);
        if (lag > 0) {
            const float a = norm[lag - 1], b = norm[lag], c = norm[lag + 1];
            const float bend = a - 2.0f * b + c;
            // The vertex of the parabola through the three points refines the whole lag; a nearly
            // flat one is left alone to avoid dividing by about 0. With a = 0.10, b = 0.02, c =
            // 0.06 at lag 109 the period becomes 109.17.
            if (std::abs(bend) > 1e-9f) period += (a - c) * 0.5f / bend;
        }
        return static_cast<float>(rate) / period;
    }
    return 0;
}

const Zone* main_zone(const Config& setup) {
    if (setup.zones.empty()) return nullptr;
    const auto covers = [](const Zone& z) { return z.lo <= 60 && 60 <= z.hi; };
    const auto found = std::ranges::find_if(setup.zones, covers);
    // The pointer leads into `setup.zones` and lasts only as long as that vector is unchanged.
    return found != setup.zones.end() ? &*found : &setup.zones.front();
}

Zone single_key_zone(const Zone& source, std::uint8_t key, std::size_t frames) {
    const auto length = static_cast<std::uint32_t>(
        std::min<std::size_t>(frames, std::numeric_limits<std::uint32_t>::max()));
    Zone z = sampler_zone_new(source.name, source.file);
    z.lo = z.hi = key;
    // Computed as int, then clamped: key 72 with root 50 gives 62, key 127 with root 80 would give
    // 147 and becomes 127.
    z.root = static_cast<std::uint8_t>(std::clamp(key + source.root - 60, 0, 127));
    z.tune = source.tune;
    z.pan = source.pan;
    z.loop_mode = source.loop_mode;
    z.loop_start = source.loop_start;
    z.one_shot = source.loop_mode == 0;
    z.loop_end = source.loop_mode != 0 ? std::min(length, source.loop_end) : length;
    return z;
}

void zone_fx_set(InsertParams& fx, std::size_t field, float value) {
    // The finite test must come before the clamp, which would pass a NaN through and turn infinity
    // into 1.
    if (!std::isfinite(value) || field >= kFxFields.size()) return;
    fx.*kFxFields[field] = std::clamp(value, 0.0f, 1.0f);
}

std::vector<double> zone_fx_values(const InsertParams& fx) {
    std::vector<double> out;
    out.reserve(kFxFields.size());
    for (float InsertParams::*field : kFxFields) out.push_back(fx.*field);
    return out;
}

}  // namespace zunt::daw::dsp
