// The walk that lists audio files below sample folders. Each folder is opened once by its
// descriptor and its entries are looked at relative to it; an entry whose kind the listing gives
// (a plain file, a folder) needs no further look, a link or an unknown kind is followed with
// fstatat. Folders already walked, by device and inode, are passed over.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

#include "music_files.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {

namespace {

constexpr std::array<std::string_view, 7> kAudioExtensions = {"wav",  "ogg",  "mp3", "aif",
                                                              "aiff", "flac", "wv"};

char lower_byte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the name ends in an accepted extension: the text after its last full stop, which must
// not be the name's first character. The extensions are ASCII, and no character outside ASCII
// lower-cases to one of their letters, so ASCII lower-casing decides alike.
bool has_audio_extension(std::string_view name) {
    if (name == "..") return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    if (ext.size() > 4) return false;
    std::array<char, 4> lower{};
    for (std::size_t i = 0; i < ext.size(); ++i) lower[i] = lower_byte(ext[i]);
    const std::string_view low(lower.data(), ext.size());
    return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), low) !=
           kAudioExtensions.end();
}

std::string join_path(const std::string& folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out = folder;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

AudioFileEntry audio_file_entry(const std::string& path) {
    AudioFileEntry entry;
    entry.path = is_ascii(path) ? path : utf8_from_code_points(utf8_code_points_lossy(path));
    std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
    if (is_ascii(entry.path)) {
        entry.path_lower = entry.path;
        for (char& c : entry.path_lower) c = lower_byte(c);
    } else {
        entry.path_lower = unicode_lower(entry.path);
    }
    return entry;
}

}  // namespace

std::vector<AudioFileEntry> list_audio_files(std::span<const std::string> folders,
                                             std::size_t limit) {
    std::vector<AudioFileEntry> found;
    std::vector<std::string> stack(folders.begin(), folders.end());
    std::set<std::pair<dev_t, ino_t>> walked;
    std::size_t count = 0;
    while (!stack.empty()) {
        const std::string folder = std::move(stack.back());
        stack.pop_back();
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat self {};
        if (::fstat(fd, &self) != 0 || !walked.insert({self.st_dev, self.st_ino}).second) {
            ::close(fd);
            continue;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            bool is_folder = e->d_type == DT_DIR;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat info {};
                is_folder = ::fstatat(fd, e->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
            }
            if (is_folder) {
                stack.push_back(join_path(folder, name));
                continue;
            }
            if (!has_audio_extension(name)) continue;
            if (++count > limit) {
                ::closedir(dir);
                return found;
            }
            found.push_back(audio_file_entry(join_path(folder, name)));
        }
        ::closedir(dir);
    }
    return found;
}

}  // namespace zunt::daw
