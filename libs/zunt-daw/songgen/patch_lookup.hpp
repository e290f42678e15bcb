#pragma once
// Finding a patch file by instrument kind and sound name. Each kind searches its own folders below
// "instruments" (synths also the two General MIDI folders, whose display names carry a prefix);
// every patch file there is listed under its cleaned file stem and under the name its name line
// gives, and the sound name is matched against those display names, whole first, then as a suffix
// either way. Nothing is cached: every call lists the folders and reads the files again, so a
// patch dropped into a folder is found at once.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// One listed patch: its file and one display name it answers to.
struct KindPatchEntry {
    std::string path;
    std::string display;
};

// The entries the kind may use, folder by folder, files sorted by path. `root` is the folder that
// holds "instruments" (empty: the working directory).
std::vector<KindPatchEntry> kind_patch_entries(std::string_view kind,
                                               const std::filesystem::path& root = {});

// The patch file of (kind, sound name), or none. Missing folders and unreadable files just
// contribute nothing; an empty name matches the first entry.
std::optional<std::string> list_kind_patches(std::string_view kind, std::string_view name,
                                             const std::filesystem::path& root = {});

// The entry a sound name matches among listed entries: the first whose display name equals it
// (case aside), else the first that ends with it or that it ends with.
std::optional<std::string> match_kind_patch(std::span<const KindPatchEntry> entries,
                                            std::string_view name);

// A file name's display form: no extension, "_" as blanks, leading digits gone, trimmed, and one
// leading "Growl ", "Voice " and "Prism " dropped in that order.
std::string patch_clean_stem(std::string_view file_name);

}  // namespace zunt::daw
