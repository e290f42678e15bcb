// Decoding files into shared records, finding a project's files and the map that decodes each
// file once.
#include "zunt/daw/shared_audio.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "render_parts.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::daw {

namespace fs = std::filesystem;

namespace {

// An absolute path ignores the base and an empty base leaves the path as it is. "/s" or "/s/" with
// "a.wav" both give "/s/a.wav".
std::string join(const std::string& base, const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    if (base.empty() || base.back() == '/') return base + path;
    return base + "/" + path;
}

}  // namespace

std::optional<std::string> regular_file_canonical(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes, while a folder or a device
    // gives none.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return canonical.string();
}

// A file's identity is its canonical path, size and modification time in nanoseconds (2 s and 5 ns
// make 2,000,000,005). Spellings and links of one file share a key, and a new size or time makes a
// new one.
std::optional<AudioFileKey> audio_file_key(const std::string& path) {
    auto canonical = regular_file_canonical(path);
    struct stat st {};
    if (!canonical || ::stat(canonical->c_str(), &st) != 0) return std::nullopt;
    return AudioFileKey{
        std::move(*canonical), static_cast<std::uintmax_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::string audio_stem(const std::string& path) { return fs::path(path).stem().string(); }

void audio_repair_samples(std::span<float> samples) {
    detail::repair_effect_output(samples);
}

Result<std::shared_ptr<SharedAudio>> audio_decode_file(const std::string& path) {
    auto decoded = music::decode_audio_file(path);
    if (!decoded) return fail(std::move(decoded.error()));
    auto audio = std::make_shared<SharedAudio>();
    audio->name = audio_stem(path);
    // The path is kept as the caller spelled it, not in canonical form, so a record in the map
    // carries the spelling that first decoded it.
    audio->path = path;
    audio->samples = std::move(decoded->stereo);
    // A float file may hold samples no sound has; repaired once here, they cannot reach a
    // rendition or an effect.
    audio_repair_samples(audio->samples);
    audio->rate = decoded->sample_rate;
    return audio;
}

// True only for the file as it is on disk now: once its size or time changes, this is false until
// the new version is decoded. A remembered failure does not count.
bool audio_map_holds(const AudioMap& map, const std::string& path) {
    const auto key = audio_file_key(path);
    return key && map.files.contains(*key);
}

bool audio_map_decoded(const AudioMap& map, const std::string& path) {
    const auto canonical = regular_file_canonical(path);
    // Looked up by path alone, without size and time, so a decode of an earlier version counts
    // here too.
    return canonical && find_any_version(map.files, *canonical) != map.files.end();
}

Result<std::shared_ptr<SharedAudio>> audio_map_get(const std::string& path, AudioMap& map) {
    // The key is taken before decoding. If the file changes in between, the result sits under the
    // old key and the next call, seeing a new key, decodes again.
    const auto key = audio_file_key(path);
    if (key) {
        if (auto found = map.files.find(*key); found != map.files.end()) return found->second;
        if (auto failed = map.failures.find(*key); failed != map.failures.end())
            return fail(failed->second);
    }
    // Counts attempts, failed ones and those without a key included; answers from the map do not
    // reach this line.
    ++map.decodes;
    auto decoded = audio_decode_file(path);
    // Without a key there is nothing to remember the result under, so a later call tries the file
    // again. On success the map and the caller share one record.
    if (key) {
        if (decoded)
            map.files[*key] = *decoded;
        else
            map.failures[*key] = decoded.error();
    }
    return decoded;
}

// The order is the priority. "loops/a.wav" with base "/s" gives "/s/loops/a.wav", "loops/a.wav",
// then "/s/audio/a.wav".
std::vector<std::string> project_path_candidates(const std::string& path,
                                                 const std::optional<std::string>& base) {
    std::vector<std::string> out;
    // Candidates can coincide, as when an absolute path joined to the base stays itself; the first
    // place is kept.
    auto add = [&out](std::string candidate) {
        if (std::find(out.begin(), out.end(), candidate) == out.end())
            out.push_back(std::move(candidate));
    };
    if (path.empty()) return out;
    if (base) add(join(*base, path));
    add(path);
    if (base) {
        std::string file = fs::path(path).filename().string();
        // A path ending in a slash has no file name, so the audio folder is not tried for it.
        if (!file.empty()) add(join(join(*base, "audio"), file));
    }
    return out;
}

std::shared_ptr<SharedAudio> project_audio_fetch(const std::string& path,
                                                 const std::optional<std::string>& base,
                                                 AudioMap& map) {
    for (const std::string& candidate : project_path_candidates(path, base)) {
        // A candidate that is no regular file is passed over before it can count as a decode. One
        // that fails to decode does not end the search either: its error is dropped and the next
        // is tried.
        if (!audio_file_key(candidate)) continue;
        if (auto audio = audio_map_get(candidate, map)) return *audio;
    }
    return nullptr;
}

std::string resolve_project_path(const std::string& path, const std::optional<std::string>& base) {
    for (const std::string& candidate : project_path_candidates(path, base)) {
        std::error_code ec;
        // Unlike the audio lookup this accepts anything that exists, folders too. The error code
        // form reports a failed check as false instead of throwing.
        if (fs::exists(candidate, ec)) return candidate;
    }
    return path;
}

// Works on the text alone, without checking that the file exists. With the working directory "/w",
// base "song" and path "a.wav" give "/w/song/a.wav"; an empty base leaves the path relative.
std::string project_file_reference(const std::string& path,
                                   const std::optional<std::string>& base) {
    if (!base || path.empty() || path.front() == '/') return path;
    std::string folder = *base;
    if (!folder.empty() && folder.front() != '/') {
        std::error_code error;
        const fs::path absolute = fs::absolute(folder, error);
        // If the working directory cannot be had, the folder stays relative.
        if (!error) folder = absolute.string();
    }
    return join(folder, path);
}

}  // namespace zunt::daw
