// The workstation's recorder: recording, overview and level of each block.
#include "zunt/mic/recorder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

namespace zunt::mic {

// The first chunk exists from the start and has the large reserve; the later ones from add_chunk
// use kRecordingChunk. The 64 slots let the list of chunks grow for a while without reallocating.
MicRecording::MicRecording() {
    chunks_.reserve(64);
    chunks_.emplace_back().reserve(kRecordingReserve);
}

// Growing by a new chunk leaves the samples already recorded where they are, so a long take needs
// no large copy.
void MicRecording::add_chunk() {
    chunks_.emplace_back().reserve(kRecordingChunk);
}

// Joins the chunks in recording order into one interleaved left and right sequence. It takes no
// lock, so a shared recording must be guarded by the caller.
std::vector<float> MicRecording::to_vector() const {
    std::vector<float> out;
    out.reserve(size_);
    for (const auto& c : chunks_) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The unfinished group is added as a last pair: 1,000 frames give one closed group of 512 and an
// open one of 488, so two pairs.
std::vector<std::pair<float, float>> mic_overview_wave(const MicOverview& o) {
    std::vector<std::pair<float, float>> out = o.pairs;
    if (o.open_count != 0) out.emplace_back(o.open_min, o.open_max);
    return out;
}

std::shared_ptr<MicRecorder> mic_recorder_new(float gain) {
    auto r = std::make_shared<MicRecorder>();
    r->recording = std::make_shared<Guarded<MicRecording>>();
    r->overview = std::make_shared<Guarded<MicOverview>>();
    // A minute of pairs at 44,100 Hz, so the overview does not grow during an ordinary take.
    r->overview->value.pairs.reserve(kRecordingReserve / 2 / kOverviewGroup + 1);
    r->level = std::make_shared<std::atomic<std::uint32_t>>(0);
    r->gain = gain;
    return r;
}

float mic_gain_from_db(float db) noexcept {
    // NaN is replaced first, because clamp would let it through. After that 80 dB becomes 60, a
    // factor of 10^(60 / 20) = 1000.
    const float clamped = std::isnan(db) ? 0.0f : std::clamp(db, -24.0f, 60.0f);
    return std::pow(10.0f, clamped / 20.0f);
}

float mic_record_block(MicRecorder& r, std::span<const float> block, std::uint16_t channels) {
    const std::size_t c = std::max<std::uint16_t>(channels, 1);
    float peak = 0;
    {
        // Both locks are held for the whole block, so recording and overview advance together for
        // a reader holding both. Other code that needs both must lock in this order, or the two
        // could deadlock.
        std::lock_guard<std::mutex> hold_recording(r.recording->mutex);
        std::lock_guard<std::mutex> hold_overview(r.overview->mutex);
        MicRecording& rec = r.recording->value;
        MicOverview& o = r.overview->value;
        // Only complete frames are recorded; five stereo samples give two frames and the fifth is
        // dropped.
        for (std::size_t i = 0; i + c <= block.size(); i += c) {
            const float left = block[i] * r.gain;
            // The recording is always stereo: mono is doubled, and channels past the second are
            // ignored.
            const float right = c >= 2 ? block[i + 1] * r.gain : left;
            rec.push(left, right);
            const float m = (left + right) * 0.5f;
            if (o.open_count == 0) {
                o.open_min = o.open_max = m;
                o.open_count = 1;
            } else {
                if (m < o.open_min) o.open_min = m;  // a NaN changes neither
                if (m > o.open_max) o.open_max = m;
                // The open group lives in the overview, not in this call, so a group may span
                // several blocks.
                if (++o.open_count == kOverviewGroup) {
                    o.pairs.emplace_back(o.open_min, o.open_max);
                    o.open_count = 0;
                }
            }
            if (std::fabs(left) > peak) peak = std::fabs(left);  // false for NaN
            if (std::fabs(right) > peak) peak = std::fabs(right);
        }
    }
    // The float travels as its bits in an atomic integer, so a meter can read it without a lock.
    // Relaxed order is enough because no other data is published through it.
    r.level->store(std::bit_cast<std::uint32_t>(peak), std::memory_order_relaxed);
    return peak;
}

float mic_level(const std::atomic<std::uint32_t>& level) noexcept {
    return std::bit_cast<float>(level.load(std::memory_order_relaxed));
}

std::expected<MicInputHandle, std::string> mic_start_recording(const std::string& device,
                                                               float gain_db,
                                                               platform::CaptureSystem& system) {
    auto capture = mic_capture_new(device);
    auto recorder = mic_recorder_new(mic_gain_from_db(gain_db));
    MicInputHandle h;
    // These pointers are copied before the recorder is moved into the open call, which leaves the
    // local one null.
    h.recording = recorder->recording;
    h.overview = recorder->overview;
    h.level = recorder->level;
    // The stream's callback holds the recorder from here on; the handle holds what it fills.
    if (auto opened = mic_start_capture(*capture, std::move(recorder), system); !opened)
        return std::unexpected(opened.error().text());
    // Name and rate are read after the open, since only then do they belong to the candidate that
    // succeeded.
    h.device_name = mic_device_name(*capture);
    h.sample_rate = mic_sample_rate(*capture);
    h.capture = std::move(capture);
    return h;
}

}  // namespace zunt::mic
