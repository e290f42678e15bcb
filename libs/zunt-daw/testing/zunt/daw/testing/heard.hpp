#pragma once
// What a listener hears of rendered presets: each render is written as a WAV file and measured by
// outside programs, `sox stats` for the peak level and `aubiopitch -p yinfast` (yin's method by
// FFT, a fifth of plain yin's time at this window) for the pitch, several files at a time. The
// parts heard for the pitch are joined into one file a sample rate, apart by silence, and each
// part's frames are told apart by their times: aubiopitch spends most of a short file's run loading
// its libraries. For the instruments' tests; the test program links zunt_daw.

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
inline std::optional<float> peak_dbfs(std::span<const float> samples) {
    float peak = 0;
    for (float v : samples) {
        if (!std::isfinite(v)) return std::nullopt;
        peak = std::max(peak, std::fabs(v));
    }
    return 20 * std::log10(std::max(peak, 1e-9f));
}

// What was heard of one render.
struct Heard {
    std::string id;
    bool finite = false;                // every sample finite
    std::optional<float> peak_db;       // sox's peak level in dBFS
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

    // Whether sox and aubiopitch can be run.
    static bool tools_installed() {
        return std::system(
                   "command -v sox >/dev/null 2>&1 && "
                   "command -v aubiopitch >/dev/null 2>&1") == 0;
    }

    // Adds an interleaved stereo render at `rate`. With a key, its pitch class is read over half a
    // second from `pitch_from` seconds on: the median of aubiopitch's voiced frames, octaves
    // folded away.
    void add(std::string id, std::span<const float> stereo, float rate,
             std::optional<std::uint8_t> key = std::nullopt, double pitch_from = 0.25) {
        Entry e{std::move(id), key, true, rate, 0, 0};
        // (A plain loop: the tests build unoptimised, and a range algorithm's calls a sample
        // cost more than the check.)
        for (const float v : stereo) e.finite = e.finite && __builtin_isfinite(v);
        const AudioFileSettings settings = float_wav(rate);
        const std::size_t i = entries_.size();
        if (e.finite && !write_audio_file(settings, stereo, file(i, ".wav"))) e.finite = false;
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

    // Runs the programs over every render added, four at a time; the answers in the order added.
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
        const std::string command = fmt::format(
            "cd '{}' || exit 1; {}ls | grep '^[0-9]*\\.wav$' | xargs -P 4 -n 1 sh -c '"
            "sox \"$0\" -n stats 2> \"$0.stats\"; true'; wait",
            dir_.string(), pitch_runs);
        [[maybe_unused]] const int status = std::system(command.c_str());
        std::map<float, std::vector<std::pair<double, double>>> pitch_frames;
        for (const auto& [rate, path] : pitch_files)
            pitch_frames[rate] = frames_of(read(path + ".pitch"));
        std::vector<Heard> out;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            Heard h{e.id, e.finite, std::nullopt, std::nullopt};
            if (e.finite) {
                h.peak_db = sox_peak(read(file(i, ".wav.stats")));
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

    std::string file(std::size_t i, const char* suffix) const {
        return (dir_ / fmt::format("{:05}{}", i, suffix)).string();
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // "Pk lev dB" of `sox stats`: the first channel's column equals the overall one for stereo.
    static std::optional<float> sox_peak(const std::string& stats) {
        const auto at = stats.find("Pk lev dB");
        if (at == std::string::npos) return std::nullopt;
        std::istringstream line(stats.substr(at + 9));
        float db;
        if (!(line >> db)) return std::nullopt;
        return db;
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
