// Microphone takes: length, start beat, clean-up, overview buckets and the take's file.
#include "zunt/daw/take_recording.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace zunt::daw {

namespace {
// Names tried past the first before a reservation gives up.
constexpr int kMostTakeCounters = 10000;
}  // namespace

// Length of the take so far, in seconds. The lock covers only the size read, since the buffer may
// still be growing.
double recording_seconds(const TakeRecording& take) {
    const auto& recording = *take.input.recording;
    std::size_t samples = 0;
    {
        std::lock_guard<std::mutex> hold(recording.mutex);
        samples = recording.value.size();
    }
    // An unset rate counts as 1 to avoid a division by zero.
    const double rate = take.input.sample_rate == 0 ? 1.0 : take.input.sample_rate;
    // Samples are interleaved stereo: 96,000 of them at 48 kHz are 48,000 frames, or one second.
    return static_cast<double>(samples) / 2.0 / rate;
}

// Moves the start back by the input latency, turned into beats at the tempo of the current
// position: 0.1 s at 120 bpm is 0.2 beats, so 4.0 becomes 3.8. Near the song start it stops at 0.
double take_start_beat(const DawEngine& engine) {
    const double tempo = tempo_at(engine.project, engine.song_position);
    return std::max(engine.song_position - engine.input_latency * tempo / 60.0, 0.0);
}

void take_fix_up(std::span<float> samples, bool normalise) {
    const std::size_t frames = samples.size() / 2;
    double energy[2] = {0, 0};
    float peak = 0;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        const float x = samples[i];
        // One NaN would turn the energy sum into NaN and defeat the comparisons below.
        if (std::isnan(x)) continue;
        energy[i & 1] += static_cast<double>(x) * x;
        peak = std::max(peak, std::fabs(x));
    }
    const double louder = std::max(energy[0], energy[1]);
    // A hundredth of the energy is a tenth of the amplitude: 0.009 against 0.9 counts as
    // one-sided, 0.8 against 0.9 does not. Total silence is left alone.
    if (louder > 0 && std::min(energy[0], energy[1]) < louder * 0.01 && frames >= 1) {
        const std::size_t from = energy[0] >= energy[1] ? 0 : 1;
        for (std::size_t f = 0; f < frames; ++f)
            samples[2 * f + (1 - from)] = samples[2 * f + from];
    }
    // Near silence is not amplified, and takes already peaking at 0.5 or more keep their level. A
    // peak of 0.25 gets a gain of 2.8.
    if (!normalise || !(peak > 0.00001f && peak < 0.5f)) return;
    const float scale = 0.7f / peak;
    for (float& x : samples) x *= scale;
}

std::vector<std::pair<float, float>> recording_overview(
    std::span<const std::pair<float, float>> blocks, std::size_t points) {
    std::vector<std::pair<float, float>> out;
    const std::size_t n = blocks.size();
    if (n == 0) return out;
    // At least one bucket and never more than there are blocks, so no bucket is empty.
    const std::size_t count = std::min(std::max<std::size_t>(points, 1), n);
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Integer bounds spread the remainder: 4 blocks in 3 buckets give 0-1, 1-2 and 2-4, with
        // the end excluded.
        const std::size_t a = n * i / count;
        const std::size_t b = std::max(n * (i + 1) / count, a + 1);
        // Starting at zero makes each range include the centre line, so a lone block of 0.3 to 0.4
        // gives 0 to 0.4.
        float lo = 0, hi = 0;
        for (std::size_t k = a; k < b; ++k) {
            if (blocks[k].first < lo) lo = blocks[k].first;  // a NaN changes neither
            if (blocks[k].second > hi) hi = blocks[k].second;
        }
        out.emplace_back(lo, hi);
    }
    return out;
}

Result<std::string> take_private_folder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "kwb_takes_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place and creates the folder for its owner
    // only.
    if (!::mkdtemp(pattern.data()))
        return std::unexpected(
            fmt::format("cannot make a folder for takes: {}", std::strerror(errno)));
    return pattern;
}

Result<std::string> take_file_reserve(const std::string& folder, std::int64_t ms) {
    for (int n = 0; n <= kMostTakeCounters; ++n) {
        const std::string name =
            n == 0 ? fmt::format("take_{}.wav", ms) : fmt::format("take_{}_{}.wav", ms, n);
        const std::string path = (std::filesystem::path(folder) / name).string();
        // O_EXCL makes the check and the creation one step, so two callers cannot get the same
        // name; an existing link counts as taken.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; a missing folder, for instance, fails at once.
        if (errno != EEXIST)
            return std::unexpected(fmt::format("{}: {}", path, std::strerror(errno)));
    }
    return std::unexpected(fmt::format("{}: no free take name", folder));
}

}  // namespace zunt::daw
