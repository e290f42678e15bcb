// The one rule that picks a device's default configuration among the ranges it reports, for
// output and capture alike.
#include <array>
#include <tuple>

#include "platform/audio/audio_device.hpp"

namespace zunt::platform {

std::string_view sample_format_name(SampleFormat f) noexcept {
    static constexpr std::array<std::string_view, 10> kNames = {"I8",  "I16", "I32", "I64", "U8",
                                                                "U16", "U32", "U64", "F32", "F64"};
    return kNames[static_cast<std::size_t>(f)];
}

namespace {

constexpr std::uint32_t kPreferredRate = 44100;

int format_rank(SampleFormat f) noexcept {
    switch (f) {
        case SampleFormat::F32: return 3;
        case SampleFormat::I16: return 2;
        case SampleFormat::U16: return 1;
        default: return 0;
    }
}

bool holds_preferred_rate(const ConfigRange& r) noexcept {
    return r.min_rate <= kPreferredRate && kPreferredRate <= r.max_rate;
}

// Larger is better, compared criterion by criterion.
auto rank(const ConfigRange& r) noexcept {
    return std::make_tuple(r.channels == 2, r.channels == 1, r.channels, format_rank(r.format),
                           holds_preferred_rate(r), r.max_rate);
}

}  // namespace

std::optional<StreamConfig> default_config(std::span<const ConfigRange> ranges) noexcept {
    const ConfigRange* best = nullptr;
    for (const ConfigRange& r : ranges) {
        if (!best || rank(r) >= rank(*best)) best = &r;  // ">=": the last of equals wins
    }
    if (!best) return std::nullopt;
    return StreamConfig{best->channels,
                        holds_preferred_rate(*best) ? kPreferredRate : best->max_rate,
                        best->format};
}

}  // namespace zunt::platform
