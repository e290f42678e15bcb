// Voice model discovery: see rvc_models.hpp.
#include "vocal/rvc_models.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "theory/theory_text.hpp"
#include "zunt/common/lossy_utf8.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// Whether the file name's extension (after its last dot; a name whose only dot leads it has
// none) is "pth" in any letter case.
bool has_pth_extension(const fs::path& p) {
    // A name such as "x.pth.bak" yields ".bak" and fails, while "Bass.PTH" yields ".PTH" and
    // passes once lowered.
    const std::string ext = p.extension().string();
    return ext.size() == 4 && ascii_lower(ext) == ".pth";
}

// A folder's entries in the order the system gives them; none when it cannot be listed.
std::vector<fs::path> folder_entries(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // With an error code instead of exceptions, a folder that cannot be opened leaves `it` equal
    // to `end`. An error in the middle of the listing stops the loop and keeps the entries read so
    // far.
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    return out;
}

// Follows symbolic links, and a failed query answers false, so a dangling link is neither a file
// nor a folder to the scan.
bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The accepted index files of one candidate folder, in listing order.
std::vector<fs::path> index_candidates(const fs::path& folder, const std::string& lower) {
    // In a folder that bears the model's name any index is accepted; elsewhere the file name must
    // contain that name. `lower` must already be in lower case, since only the names from disk are
    // lowered here.
    const bool named_for_model = ascii_lower(folder.filename().string()) == lower;
    std::vector<fs::path> out;
    for (const fs::path& entry : folder_entries(folder)) {
        const std::string file = ascii_lower(entry.filename().string());
        if (file.size() >= 6 && file.ends_with(".index") &&
            (named_for_model || file.find(lower) != std::string::npos))
            out.push_back(entry);
    }
    return out;
}

}  // namespace

void rvc_model_add(const std::string& weights_path, std::vector<RvcModel>& models) {
    const fs::path weights(weights_path);
    const std::string stem = weights.stem().string();
    // This test is case-sensitive and looks at the stem alone, so "G_2333" is dropped but
    // "g_major" stays a voice.
    if (stem.starts_with("G_") || stem.starts_with("D_")) return;
    std::string name = lossy_utf8(stem);
    const std::string lower = ascii_lower(name);
    if (std::ranges::any_of(models,
                            [&](const RvcModel& m) { return ascii_lower(m.name) == lower; }))
        return;
    const fs::path folder = weights.parent_path();
    // The order is the priority. For "w/tenor.pth" it is "w", "w/tenor", then "logs/tenor"; the
    // last is left out when the weights' folder has no parent other than itself, as at a file
    // system root.
    std::vector<fs::path> places = {folder, folder / stem};
    if (folder.has_parent_path() && folder.parent_path() != folder)
        places.push_back(folder.parent_path() / "logs" / stem);
    std::string index;
    for (const fs::path& place : places) {
        std::vector<fs::path> found = index_candidates(place, lower);
        if (found.empty()) continue;
        // Moves names containing "added" to the front and keeps listing order within both groups,
        // so front() is an "added" index if this place has one. The first place with an index ends
        // the search, even if a later one holds an "added" file.
        std::ranges::stable_partition(found, [](const fs::path& p) {
            return p.filename().string().find("added") != std::string::npos;
        });
        index = lossy_utf8(found.front().string());
        break;
    }
    models.push_back({std::move(name), lossy_utf8(weights_path), std::move(index)});
}

std::vector<RvcModel> rvc_model_scan(std::string_view folders) {
    std::vector<RvcModel> models;
    std::size_t at = 0;
    // `at` may equal the size, which reads an empty last piece. For "a;b" the pieces start at 0
    // and 2, then `at` becomes 4, past the size of 3, and the loop ends.
    while (at <= folders.size()) {
        std::size_t end = folders.find(';', at);
        if (end == std::string_view::npos) end = folders.size();
        std::string_view root = folders.substr(at, end - at);
        at = end + 1;
        // std::isspace is undefined for negative values, which a plain char can hold for bytes of
        // a non-ASCII path, hence the cast.
        while (!root.empty() && std::isspace(static_cast<unsigned char>(root.front())))
            root.remove_prefix(1);
        while (!root.empty() && std::isspace(static_cast<unsigned char>(root.back())))
            root.remove_suffix(1);
        if (root.empty()) continue;
        std::vector<fs::path> entries = folder_entries(fs::path(root));
        // The system lists entries in no fixed order. Sorting makes the order of a root's own
        // entries repeatable, which matters because rvc_model_add keeps the first model of a name.
        std::ranges::sort(entries);
        for (const fs::path& entry : entries) {
            if (is_regular(entry)) {
                if (has_pth_extension(entry)) rvc_model_add(entry.string(), models);
            } else if (is_folder(entry)) {
                for (const fs::path& inner : folder_entries(entry))
                    if (has_pth_extension(inner)) rvc_model_add(inner.string(), models);
            }
        }
    }
    return models;
}

}  // namespace zunt::daw
