// The render folder and files of the vocal tools: see api_vocal.hpp.
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <system_error>

#include "api_vocal.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

namespace fs = std::filesystem;

// The id is the clock's last eight millisecond digits without leading zeros, so it fits the
// eight-digit limit of link_id. It repeats after 100000000 ms, a little under 28 hours.
std::string vocal_time_id() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return fmt::format("{}", ms > 0 ? ms % 100000000 : 0);
}

// A project path with no folder part, such as an empty one, gives the relative cache/vox;
// "/songs/a.zunt" gives "/songs/audio".
fs::path vocal_render_folder(const DawState& state) {
    const fs::path parent = fs::path(state.project_path).parent_path();
    return parent.empty() ? fs::path("cache") / "vox" : parent / "audio";
}

std::string vocal_file_component(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '/' || c == '\0') c = '_';
    // These three would name the folder itself or its parent instead of a file in it.
    if (out.empty() || out == "." || out == "..") return "audio";
    return out;
}

Result<std::shared_ptr<SharedAudio>> vocal_render_store(DawState& state, const fs::path& folder,
                                                        const std::string& file,
                                                        std::vector<float> samples,
                                                        std::uint32_t rate, std::string name) {
    // The name is one component, so the file cannot leave the folder.
    if (file != vocal_file_component(file)) return fail("bad render file name");
    audio_repair_samples(samples);  // as a decoded file's: it plays as a clip
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    const std::string path = (folder / file).string();
    AudioFileSettings settings;
    settings.sample_rate = static_cast<float>(rate);
    settings.format = "wav";
    settings.bit_depth = 32;
    if (auto written = write_audio_file(settings, samples, path); !written)
        return fail(written.error());
    auto audio = std::make_shared<SharedAudio>();
    audio->name = std::move(name);
    audio->path = path;
    // Moved only now, because the write above still had to read the samples.
    audio->samples = std::move(samples);
    audio->rate = rate;
    // A later lookup of this path finds the new audio. Without a key the map is left as it is, and
    // the call still succeeds.
    if (const auto key = audio_file_key(path)) state.audio_map.files[*key] = audio;
    return audio;
}

// The leading 1 tells success from the 0 of vocal_failure. The voiced share becomes a whole
// percentage: 0.876 gives 88.
DawValue vocal_result_list(const VocalTuneResult& r) {
    return DawValue::list(
        {DawValue::num(1), DawValue::num(static_cast<double>(r.notes)),
         DawValue::num(static_cast<double>(r.anchors)), DawValue::num(std::round(r.voiced * 100)),
         DawValue::num(std::round(r.cents_before)), DawValue::num(std::round(r.cents_after))});
}

// A refusal is an ordinary result that carries its reason, not a failed DawResult.
DawResult vocal_failure(std::string message) {
    return DawResult::of(DawValue::list({DawValue::num(0), DawValue::str(std::move(message))}));
}

}  // namespace zunt::daw
