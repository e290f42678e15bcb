#pragma once
// Voice models of an outside voice-conversion installation, as found on disk: a weights file
// ("*.pth" in any letter case) paired with the feature index the conversion can use beside it,
// found by the folder conventions such installations follow (the weights' own folder, a folder
// named after the model inside it, or "logs/<model>" next to it). Training checkpoints ("G_*",
// "D_*") are not voices and are skipped; the first model of a name, without ASCII case, wins.
//
// Reads the file system only: no project, no lock.

#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

struct RvcModel {
    std::string name;          // the weights file's stem
    std::string weights_path;  // as found: a scanned folder joined with entry names
    std::string index_path;    // empty when no index was found
};

// The models of the folders named in `folders` (separated by ";", blanks trimmed), in the order
// they are found.
std::vector<RvcModel> rvc_model_scan(std::string_view folders);

// Appends the model of one weights file to `models` unless it is a checkpoint or its name is
// there already.
void rvc_model_add(const std::string& weights_path, std::vector<RvcModel>& models);

}  // namespace zunt::daw
