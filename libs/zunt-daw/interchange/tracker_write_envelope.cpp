// The volume envelope the XM and IT writers give an exported instrument: held at full level while
// the key is down, then the instrument's own release curve after the note-off. A tracker fades a
// note out linearly, while most instruments fall in decibels (a SoundFont voice by 100 dB over its
// release): the envelope's points sit where the curve crosses levels a constant ratio apart, so
// that the straight lines a player draws between them stay close to it.
#include <algorithm>
#include <cmath>

#include "tracker_write.hpp"

namespace zunt::daw::tracker_write {
namespace {

// The curve's level at its step `i`: 1 at the note-off, 0 past its last step.
double curve_step(std::span<const float> curve, std::size_t i) {
    return i == 0 ? 1.0 : i <= curve.size() ? double{curve[i - 1]} : 0.0;
}

// The curve's level `t` seconds after the note-off, linear between its steps.
double curve_at(std::span<const float> curve, double t) {
    const double at = t / kExportReleaseStep;
    if (!(at > 0)) return 1.0;
    if (at >= static_cast<double>(curve.size() + 1)) return 0.0;
    const auto i = static_cast<std::size_t>(at);
    const double a = curve_step(curve, i);
    return a + (curve_step(curve, i + 1) - a) * (at - static_cast<double>(i));
}

}  // namespace

std::vector<EnvelopePoint> release_envelope(std::span<const float> curve, std::uint8_t tempo,
                                            std::size_t max_points, EnvelopeFade fade) {
    std::vector<EnvelopePoint> out{{0, 64}, {1, 64}};
    if (curve.empty() || tempo == 0 || max_points < 5) return out;
    const double tick = 2.5 / tempo;
    // The last tick the envelope may sound on: the fade-out is over by the next one.
    const double fade_ticks = fade.per_tick > 0 ? 1.0 / fade.per_tick : 60000.0;
    // Past the curve's end it is silent.
    const double curve_ticks = static_cast<double>(curve.size() + 1) * kExportReleaseStep / tick;
    const auto last = static_cast<std::uint16_t>(
        std::clamp(std::min(std::floor(fade_ticks), std::ceil(curve_ticks) + 1), 0.0, 60000.0));
    if (last < 2) return out;  // the fade-out alone ends the note sooner
    // The envelope's level at each tick: the curve, over the fade-out where that runs alongside;
    // never rising. A player holds the envelope on its sustain point for one more tick after the
    // key-off, so the point on tick n sounds n ticks after it.
    std::vector<double> level(last, 1.0);
    for (std::uint16_t n = 2; n < last; ++n) {
        const double faded = fade.alongside ? 1.0 - n * fade.per_tick : 1.0;
        const double want = faded > 0 ? curve_at(curve, n * tick) / faded : 0.0;
        level[n] = want >= 0 ? std::min(want, level[n - 1]) : 0.0;  // NaN as silence
    }
    // A point where the level first reaches each of the levels from 64 down to 1 a constant
    // ratio apart, keeping a point for the last tick before the fade-out's end and one for the
    // silence.
    const std::size_t steps = max_points - 4;
    std::uint16_t at = 1;
    for (std::size_t i = 1; i <= steps; ++i) {
        const double share = std::pow(64.0, -static_cast<double>(i) / static_cast<double>(steps));
        if (level[at] <= share) continue;  // passed within the last point's tick
        std::uint16_t n = at + 1;
        while (n < last && level[n] > share) ++n;
        if (n >= last) break;
        const double v = std::round(64.0 * level[n]);
        if (v < 1) {  // below the floor within a tick: silent from there
            out.push_back({n, 0});
            return out;
        }
        at = n;
        out.push_back({at, static_cast<std::uint8_t>(std::min(v, 64.0))});
        if (out.back().level == 1) break;
    }
    const bool floor = out.back().level == 1 && at > 1;
    if (!floor && at + 1 < last)
        out.push_back({static_cast<std::uint16_t>(last - 1),
                       static_cast<std::uint8_t>(std::round(64.0 * level[last - 1]))});
    out.push_back({static_cast<std::uint16_t>(floor ? at + 1 : last), 0});
    return out;
}

}  // namespace zunt::daw::tracker_write
