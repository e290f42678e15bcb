// The patch folders of each kind, the type and name lines of a patch file, and the match.
#include "songgen/patch_lookup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <span>

#include "lyrics/lyric_text.hpp"
#include "songgen/patch_services.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/lossy_utf8.hpp"
#include "zunt/daw/patch_text.hpp"

namespace zunt::daw {
namespace {

// A folder relative to the root, and the text put before the display names of its patches.
struct KindFolder {
    std::string_view folder;
    std::string_view prefix;
};

constexpr std::array<KindFolder, 1> kPrismFolders = {{{"instruments/Prism", ""}}};
constexpr std::array<KindFolder, 1> kGrowlFolders = {{{"instruments/Growl", ""}}};
constexpr std::array<KindFolder, 1> kVoiceFolders = {{{"instruments/Voice", ""}}};
constexpr std::array<KindFolder, 1> kDrumFolders = {{{"instruments", ""}}};
// The order decides ties, because matching takes the first fitting entry: "house piano" fits both
// General MIDI folders and resolves to the Electronic one.
constexpr std::array<KindFolder, 3> kSynthFolders = {{{"instruments/Electronic GM", "Electronic: "},
                                                      {"instruments/GM", "GM: "},
                                                      {"instruments", ""}}};

// Kinds not named here, such as "auto", search the synth folders. The spans stay valid because the
// arrays are static.
std::span<const KindFolder> folders_of(std::string_view kind) {
    if (kind == "prism") return kPrismFolders;
    if (kind == "growl") return kGrowlFolders;
    if (kind == "voice") return kVoiceFolders;
    if (kind == "drums") return kDrumFolders;
    return kSynthFolders;
}

// The text of a listed patch file, or empty when it is no regular file or cannot be read. A listing
// reads every patch of a folder on every call, so this takes four system calls a file (open,
// fstat, read, close): a regular file read to its size, never waiting on anything else.
std::string listed_patch_text(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    // The size must be positive before the cast to unsigned; a file over the limit gives empty
    // text, not a shortened one.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= kPatchFileLimit) {
        const auto size = static_cast<std::size_t>(st.st_size);
        // The returned count becomes the string's length, so a file that shrinks after fstat
        // leaves no unwritten tail. An interrupted read is retried; end of file or another error
        // keeps what was read so far.
        text.resize_and_overwrite(size, [fd](char* p, std::size_t n) {
            std::size_t got = 0;
            while (got < n) {
                const ssize_t r = ::read(fd, p + got, n - got);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                got += static_cast<std::size_t>(r);
            }
            return got;
        });
    }
    ::close(fd);
    return text;
}

// Both are views into the text given to patch_lines, which must outlive them.
struct PatchLines {
    std::optional<std::string_view> type;  // the value of the first "type" line
    std::optional<std::string_view> name;  // the quoted value of the first quoted "name" line
};

// Reads line by line and stops once both values are found. "type=  synth " gives "synth"; a name
// line without a pair of quotes is skipped, so a later one can still supply the name.
PatchLines patch_lines(std::string_view text) {
    PatchLines out;
    while (!text.empty() && !(out.type && out.name)) {
        const std::size_t end = text.find('\n');
        const std::string_view line = theory_trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!out.type && line.starts_with("type")) {
            std::string_view v = line.substr(4);
            while (!v.empty() && (v.front() == '=' || v.front() == ' ' || v.front() == '\t'))
                v.remove_prefix(1);
            out.type = theory_trim(v);
        } else if (!out.name && line.starts_with("name")) {
            const std::string_view rest = line.substr(4);
            const std::size_t open = rest.find('"');
            if (open == std::string_view::npos) continue;
            const std::size_t close = rest.find('"', open + 1);
            if (close == std::string_view::npos) continue;
            out.name = rest.substr(open + 1, close - open - 1);
        }
    }
    return out;
}

// Plain ASCII is lowered in place; a byte of 0x80 or more sends the whole string through the UTF-8
// version. The cast matters because char may be signed.
std::string lowered(std::string_view s) {
    if (std::ranges::any_of(s, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return lyrics::lower_utf8(s);
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The path as UTF-8, ill-formed bytes replaced.
std::string path_text(const std::filesystem::path& p) {
    return lossy_utf8(p.native());
}

}  // namespace

// "03_Prism_Glass_Bell.zunt" becomes "03 Prism Glass Bell", then "Prism Glass Bell", then "Glass
// Bell". The trim must come before the lead words are tested, or the blank left behind by the
// digits would hide them.
std::string patch_clean_stem(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    std::string stem(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
    std::ranges::replace(stem, '_', ' ');
    std::string_view s = stem;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9') s.remove_prefix(1);
    s = theory_trim(s);
    for (std::string_view lead : {"Growl ", "Voice ", "Prism "})
        if (s.starts_with(lead)) s.remove_prefix(lead.size());
    return std::string(s);
}

// A file gives up to two entries with the same path, its stem first and then its name line.
// Sorting makes the first match repeatable, since directory order is unspecified.
std::vector<KindPatchEntry> kind_patch_entries(std::string_view kind,
                                               const std::filesystem::path& root) {
    std::vector<KindPatchEntry> entries;
    const std::string_view wanted_type = kind == "drums" ? "drums" : "synth";
    for (const KindFolder& f : folders_of(kind)) {
        const bool typed = f.folder == "instruments";
        std::vector<std::filesystem::path> files = patch_files_in(root / f.folder);
        std::ranges::sort(files,
                          [](const auto& a, const auto& b) { return a.native() < b.native(); });
        for (const std::filesystem::path& file : files) {
            const std::string text = listed_patch_text(file);
            const PatchLines lines = patch_lines(text);
            // Only the bare "instruments" folder mixes kinds, so only there is the type checked,
            // and a file without a type line is dropped. In the other folders the type is ignored,
            // and a file whose text came back empty is still listed by its stem.
            if (typed && lines.type != wanted_type) continue;
            const std::string path = path_text(file);
            const std::string prefix(f.prefix);
            entries.push_back({path, prefix + patch_clean_stem(path_text(file.filename()))});
            if (lines.name) entries.push_back({path, prefix + std::string(*lines.name)});
        }
    }
    return entries;
}

// Two passes let an exact match late in the list win over a suffix match early in it. In the
// second, "house piano" finds "Electronic: House Piano", and "Big Violin" would find "Violin". An
// empty name is a suffix of everything, hence the first entry.
std::optional<std::string> match_kind_patch(std::span<const KindPatchEntry> entries,
                                            std::string_view name) {
    const std::string wanted = lowered(name);
    std::vector<std::string> shown;
    shown.reserve(entries.size());
    for (const KindPatchEntry& e : entries) shown.push_back(lowered(e.display));
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (shown[i] == wanted) return entries[i].path;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (wanted.ends_with(shown[i]) || shown[i].ends_with(wanted)) return entries[i].path;
    return std::nullopt;
}

// For several names, calling kind_patch_entries once and matching against its result saves
// rereading the folders.
std::optional<std::string> list_kind_patches(std::string_view kind, std::string_view name,
                                             const std::filesystem::path& root) {
    return match_kind_patch(kind_patch_entries(kind, root), name);
}

}  // namespace zunt::daw
