#pragma once
// What a listener hears of rendered presets: the peak level of each render, and its pitch as an
// outside program hears it, `aubiopitch -p yinfast` (yin's method by FFT, a fifth of plain yin's
// time at this window) reading the render written as a WAV file. The parts heard for the pitch are
// joined into one file a sample rate, apart by silence, and each part's frames are told apart by
// their times: aubiopitch spends most of a short file's run loading its libraries. The peak is
// taken here: a peer program's run a render (sox's stats) cost more than rendering the preset,
// mostly in starting processes. For the instruments' tests; the test program links zunt_daw.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zunt/daw/audio_file.hpp"

namespace zunt::daw::testing {

// The peak of interleaved samples in dBFS (-180 for silence); nothing when a sample is not finite.
// (A plain loop of built-ins: the tests build unoptimised, and a library call a sample costs more
// than rendering a preset.)
inline std::optional<float> peak_dbfs(std::span<const float> samples) {
    float peak = 0;
    for (const float v : samples) {
        if (!__builtin_isfinite(v)) return std::nullopt;
        peak = __builtin_fabsf(v) > peak ? __builtin_fabsf(v) : peak;
    }
    return 20 * std::log10(std::max(peak, 1e-9f));
}

// What was heard of one render.
struct Heard {
    std::string id;
    bool finite = false;                // every sample finite
    std::optional<float> peak_db;       // the peak level in dBFS
    std::optional<double> pitch_cents;  // the pitch class's distance from the key, when asked
};

class Listening {
  public:
    Listening() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zunt-heard-XXXXXX").string();
        if (mkdtemp(tmpl.data())) dir_ = tmpl;
    }
    ~Listening() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

    // Whether aubiopitch can be run.
    static bool tools_installed() {
        return std::system("command -v aubiopitch >/dev/null 2>&1") == 0;
    }

    // Adds an interleaved stereo render at `rate`. With a key, its pitch class is read over half a
    // second from `pitch_from` seconds on: the median of aubiopitch's voiced frames, octaves
    // folded away.
    void add(std::string id, std::span<const float> stereo, float rate,
             std::optional<std::uint8_t> key = std::nullopt, double pitch_from = 0.25) {
        const std::optional<float> peak = peak_dbfs(stereo);
        Entry e{std::move(id), key, peak.has_value(), peak.value_or(0), rate, 0, 0};
        if (e.finite && key) {
            // Only the part heard for the pitch: yin's cost grows with the length.
            const auto at =
                std::min(stereo.size(), 2 * static_cast<std::size_t>(pitch_from * rate));
            const auto n = std::min(stereo.size() - at, 2 * static_cast<std::size_t>(rate / 2));
            std::vector<float>& joined = pitch_parts_[rate];
            joined.resize(joined.size() + 2 * kPitchWindow);  // silence before the part
            e.pitch_at = joined.size() / 2;
            e.pitch_frames = n / 2;
            joined.insert(joined.end(), stereo.begin() + static_cast<std::ptrdiff_t>(at),
                          stereo.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        entries_.push_back(std::move(e));
    }

    // Runs aubiopitch over the pitch parts; the answers in the order added.
    std::vector<Heard> listen() {
        // The pitch parts of each rate, joined, with silence after the last.
        std::map<float, std::string> pitch_files;
        for (auto& [rate, joined] : pitch_parts_) {
            joined.resize(joined.size() + 2 * kPitchWindow);
            const std::string path =
                (dir_ / fmt::format("pitch{}.joined", pitch_files.size())).string();
            if (write_audio_file(float_wav(rate), joined, path + ".wav")) pitch_files[rate] = path;
        }
        std::string pitch_runs;
        for (const auto& [rate, path] : pitch_files)
            pitch_runs += fmt::format(
                "aubiopitch -i '{0}.wav' -p yinfast -B {1} -H 512 > '{0}.pitch' 2>/dev/null & ",
                path, kPitchWindow);
        if (!pitch_runs.empty()) {
            const std::string command = fmt::format("{}wait", pitch_runs);
            [[maybe_unused]] const int status = std::system(command.c_str());
        }
        std::map<float, std::vector<std::pair<double, double>>> pitch_frames;
        for (const auto& [rate, path] : pitch_files)
            pitch_frames[rate] = frames_of(read(path + ".pitch"));
        std::vector<Heard> out;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            Heard h{e.id, e.finite, std::nullopt, std::nullopt};
            if (e.finite) {
                h.peak_db = e.peak_db;
                if (e.key) h.pitch_cents = pitch_class(pitch_frames[e.rate], e, *e.key);
            }
            out.push_back(std::move(h));
        }
        return out;
    }

  private:
    // Yin's window in frames; the silence between two pitch parts is as long.
    static constexpr std::size_t kPitchWindow = 4096;

    struct Entry {
        std::string id;
        std::optional<std::uint8_t> key;
        bool finite;
        float peak_db;  // the peak level in dBFS, when finite
        float rate;
        std::size_t pitch_at;      // the first frame of its pitch part in the joined file
        std::size_t pitch_frames;  // the part's length in frames
    };

    // Files of 32-bit floats: a peak above 0 dBFS stays measurable.
    static AudioFileSettings float_wav(float rate) {
        AudioFileSettings settings;
        settings.sample_rate = rate;
        settings.bit_depth = 32;
        return settings;
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // aubiopitch's lines: a time in seconds and a frequency, 0 where unvoiced.
    static std::vector<std::pair<double, double>> frames_of(const std::string& text) {
        std::istringstream lines(text);
        std::vector<std::pair<double, double>> frames;
        for (double t, f; lines >> t >> f;) frames.emplace_back(t, f);
        return frames;
    }

    // The voiced frames of an entry's part: those whose window lies wholly inside it, whichever
    // end of the window aubiopitch's time stands for.
    static std::optional<double> pitch_class(const std::vector<std::pair<double, double>>& frames,
                                             const Entry& e, std::uint8_t key) {
        const std::size_t margin = std::min(kPitchWindow, e.pitch_frames / 4);
        const double from = static_cast<double>(e.pitch_at + margin) / e.rate;
        const double to = static_cast<double>(e.pitch_at + e.pitch_frames - margin) / e.rate;
        std::vector<double> hz;
        for (const auto& [t, f] : frames)
            if (t >= from && t <= to && f > 0) hz.push_back(f);
        if (hz.empty()) return std::nullopt;
        std::ranges::nth_element(hz, hz.begin() + static_cast<std::ptrdiff_t>(hz.size() / 2));
        const double want = 440 * std::exp2((key - 69) / 12.0);
        return std::remainder(1200 * std::log2(hz[hz.size() / 2] / want), 1200.0);
    }

    std::filesystem::path dir_;
    std::vector<Entry> entries_;
    std::map<float, std::vector<float>> pitch_parts_;  // interleaved stereo, by sample rate
};

}  // namespace zunt::daw::testing
