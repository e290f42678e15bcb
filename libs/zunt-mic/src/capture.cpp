// The capture's fields, their readers and the block update of the capture thread.
#include "zunt/mic/capture.hpp"

#include <cmath>

namespace zunt::mic {

// The body runs before any member is destroyed, so the stream goes first, under the same mutex
// that mic_start_capture holds while it swaps streams.
MicCapture::~MicCapture() {
    std::lock_guard<std::mutex> lock(stream.mutex);
    stream.value.reset();
}

std::unique_ptr<MicCapture> mic_capture_new(std::optional<std::string> device) {
    auto c = std::make_unique<MicCapture>();
    // An empty name counts as no name: device stays unset, and opening begins with the default
    // device.
    if (device && !device->empty()) c->device = std::move(device);
    c->peak = std::make_shared<Guarded<float>>();
    c->rms = std::make_shared<Guarded<float>>();
    c->samples = std::make_shared<Guarded<std::vector<float>>>();
    // A block of up to a window's size is appended before the trim: room for both, so the
    // capture thread does not allocate for ordinary blocks.
    c->samples->value.reserve(2 * kMicWindow);
    c->sample_rate = std::make_shared<Guarded<std::uint32_t>>();
    c->sample_rate->value = kMicStartRate;
    c->channels = std::make_shared<Guarded<std::uint16_t>>();
    c->channels->value = kMicStartChannels;
    c->active_device = std::make_shared<Guarded<std::string>>();
    return c;
}

float mic_peak(const MicCapture& c) {
    return c.peak->load();
}
float mic_rms(const MicCapture& c) {
    return c.rms->load();
}
std::uint32_t mic_sample_rate(const MicCapture& c) {
    return c.sample_rate->load();
}
std::string mic_device_name(const MicCapture& c) {
    return c.active_device->load();
}
std::vector<float> mic_samples_copy(const MicCapture& c) {
    return c.samples->load();
}

// The levels describe this block alone, over the samples of all channels, while the window
// collects one averaged sample per frame across blocks.
void mic_feed_block(Guarded<float>& peak, Guarded<float>& rms, Guarded<std::vector<float>>& samples,
                    std::span<const float> block, std::uint16_t channels) {
    float top = 0;
    float squares = 0;
    for (float s : block) {
        if (std::fabs(s) > top) top = std::fabs(s);  // false for NaN
        squares += s * s;
    }
    peak.store(top);
    // The divisor is at least 1, so an empty block stores 0 instead of the NaN that 0 / 0 would
    // give.
    rms.store(std::sqrt(squares / static_cast<float>(std::max<std::size_t>(block.size(), 1))));
    if (block.empty()) return;
    const std::size_t c = channels == 0 ? 1 : channels;
    const float count = static_cast<float>(c);
    // One lock covers both the append and the trim, so a reader never copies a window longer than
    // kMicWindow.
    std::lock_guard<std::mutex> lock(samples.mutex);
    std::vector<float>& w = samples.value;
    for (std::size_t i = 0; i < block.size(); i += c) {
        float sum = 0;
        // A short last frame sums only the samples it has but is still divided by the full channel
        // count.
        for (std::size_t j = i; j < std::min(i + c, block.size()); ++j) sum += block[j];
        w.push_back(sum / count);
    }
    // The oldest samples go from the front; erase keeps the reserved storage.
    if (w.size() > kMicWindow) w.erase(w.begin(), w.end() - kMicWindow);
}

}  // namespace zunt::mic
