// The "daw_smp_" builtins: the zone verbs of a track's sampler, and the sample library's search.
// A zone verb runs under the engine lock on a track whose instrument is the sampler; a file that
// "add" reads is decoded before the lock is taken (which may mean running ffmpeg for minutes),
// into the samples cache, and the verb under the lock takes it from there, with the answers it
// would have given loading the file itself. The library search runs without the lock, over the
// file list kept in the state for the folder text it was listed for.
#include "api_sampler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "api_arms.hpp"
#include "dsp/sampler_tools.hpp"
#include "interchange/sample_library.hpp"
#include "sample_cache.hpp"

namespace zunt::daw {
namespace {

constexpr std::string_view kFamily = "daw_smp_";
constexpr std::size_t kMostFound = 50;

// What a zone builtin hands the sampler: its verb, numbers and text, and for "add" the file
// decoded and its whole sample's pitch measured ahead.
struct ZoneCall {
    std::string_view verb;
    std::vector<double> numbers;
    std::string text;
    std::optional<Result<std::shared_ptr<const dsp::SampleData>>> decoded;
    float pitch = 0;
};

DawValue number_list(const std::vector<double>& numbers) {
    return list_from_numbers(numbers);
}

// Runs the verb on the track's sampler under the engine lock: the answer, an empty list for no
// such track, or the unknown-builtin error for a track without a sampler. `error` receives the
// sampler's error text when the answer is a failure.
DawResult on_sampler(DawState& state, std::string_view name, std::span<const DawValue> args,
                     ZoneCall call, std::string* error = nullptr, bool texts = false) {
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    const std::uint64_t track = arg_index(args, 0).index;
    std::lock_guard hold(engine->lock);
    auto& tracks = engine->project.tracks;
    if (track >= tracks.size()) return DawResult::of(DawValue::list({}));
    Instrument* instrument = tracks[track].instrument.get();
    auto* sampler = instrument && instrument->name() == "Sampler"
                        ? dynamic_cast<dsp::Sampler*>(instrument)
                        : nullptr;
    if (!sampler) return unknown_builtin(name);
    if (texts) {
        DawList lines;
        const std::string names = sampler->query("names");
        std::size_t start = 0;
        while (start < names.size()) {
            const std::size_t end = std::min(names.find('\n', start), names.size());
            lines.push_back(DawValue::str(names.substr(start, end - start)));
            start = end + 1;
        }
        return DawResult::of(DawValue::list(std::move(lines)));
    }
    const bool ahead = call.decoded && *call.decoded;
    const dsp::SamplerFiles files{
        .loader =
            [&](const std::string& path) {
                return call.decoded && path == call.text ? *call.decoded
                                                         : dsp::load_sample_file(path);
            },
        .pitch =
            [&](const dsp::SampleData& data, std::uint32_t start, std::uint32_t end) {
                return ahead && &data == call.decoded->value().get() && start == 0 && end == 0
                           ? call.pitch
                           : dsp::sample_pitch(data, start, end);
            }};
    const std::vector<double> answer =
        dsp::sampler_command(*sampler, call.verb, call.numbers, call.text, files);
    if (error && (answer.empty() || answer[0] < 0)) *error = sampler->query("error");
    return DawResult::of(number_list(answer));
}

// The first number of a verb's answer; none for an empty answer or no list.
const double* first_number(const DawResult& result) {
    const DawList* answer = result.value.as_list();
    return answer && !answer->empty() ? (*answer)[0].as_num() : nullptr;
}

// Arguments from 1 on as numbers: 0 where one does not read or is not finite.
std::vector<double> numbers_from_one(std::span<const DawValue> args) {
    std::vector<double> numbers;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const double x = arg_num(args, i);
        numbers.push_back(std::isfinite(x) ? x : 0);
    }
    return numbers;
}

DawResult smp_add(DawState& state, std::string_view name, std::span<const DawValue> args) {
    ZoneCall call{"add", {}, arg_str(args, 1), std::nullopt};
    call.decoded = sample_cache_get(*state.sample_cache, call.text);
    if (*call.decoded && **call.decoded) call.pitch = dsp::sample_pitch(***call.decoded, 0, 0);
    std::string error;
    DawResult result = on_sampler(state, name, args, std::move(call), &error);
    if (result.kind != DawResult::Kind::Value) return result;
    if (const double* first = first_number(result); first && *first >= 0)
        mark(state);
    else
        state.status = fmt::format("Sampler: {}", error);
    return result;
}

DawResult smp_find(DawState& state, std::span<const DawValue> args) {
    const std::vector<std::string> words = library_words(arg_str(args, 0));
    const std::string folders = arg_str(args, 1);
    if (words.empty() || folders.find_first_not_of('|') == std::string::npos)
        return DawResult::of(DawValue::list({}));
    if (!state.sample_library) state.sample_library = std::make_shared<SampleLibrary>();
    const auto& files = library_files(*state.sample_library, folders);
    const double wanted = arg_num(args, 2);
    const std::size_t limit = std::clamp<std::size_t>(
        wanted >= 1 ? static_cast<std::size_t>(std::min(wanted, 1e9)) : 1, 1, kMostFound);
    DawList paths;
    for (const LibraryHit& hit : library_ranked(files, words)) {
        if (paths.size() == limit) break;
        paths.push_back(DawValue::str(hit.entry->path));
    }
    return DawResult::of(DawValue::list(std::move(paths)));
}

DawResult smp_pick(DawState& state, std::span<const DawValue> args) {
    std::optional<std::string> path;
    if (state.sample_library) path = pick_library_sample(*state.sample_library, arg_str(args, 0));
    return DawResult::of(DawValue::str(path.value_or(std::string())));
}

void drop_library_list(DawState& state) {
    if (!state.sample_library) return;
    state.sample_library->listed_from.reset();
    state.sample_library->files.clear();
}

}  // namespace

DawResult daw_smp_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    const std::string_view verb = name.substr(std::min(name.size(), kFamily.size()));
    // The verbs that change the zones mark the project changed; a "set" that the sampler refuses
    // (an edit past a bound of its document) changes nothing and tells why in the status.
    for (std::string_view changing :
         {"set", "remove", "detect", "spread", "autoloop", "drop_env"}) {
        if (verb != changing) continue;
        std::string error;
        DawResult result = on_sampler(state, name, args, {verb, numbers_from_one(args), {}, {}},
                                      verb == "set" ? &error : nullptr);
        if (result.kind != DawResult::Kind::Value) return result;
        if (const double* first = first_number(result); verb == "set" && first && *first < 0)
            state.status = fmt::format("Sampler: {}", error);
        else
            mark(state);
        return result;
    }
    if (verb == "add") return smp_add(state, name, args);
    if (verb == "fx" || verb == "env")
        return on_sampler(state, name, args,
                          {verb == "fx" ? "zfx" : "env", {arg_num(args, 1)}, {}, {}});
    if (verb == "peaks")
        return on_sampler(state, name, args,
                          {"peaks", {arg_num(args, 1), arg_num(args, 2)}, {}, {}});
    if (verb == "zones") return on_sampler(state, name, args, {"zones", {}, {}, {}});
    if (verb == "names") return on_sampler(state, name, args, {"names", {}, {}, {}}, nullptr, true);
    if (verb == "find") return smp_find(state, args);
    if (verb == "pick") return smp_pick(state, args);
    if (verb == "roots_set") {
        if (!state.sample_library) state.sample_library = std::make_shared<SampleLibrary>();
        state.sample_library->folders = arg_str(args, 0);
        drop_library_list(state);
        return num(1);
    }
    if (verb == "forget") {
        drop_library_list(state);
        return num(1);
    }
    return unknown_builtin(name);
}

}  // namespace zunt::daw
