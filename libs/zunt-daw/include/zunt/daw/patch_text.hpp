#pragma once
// Reading and writing an instrument patch text: the kind word, a display name, parameter values,
// effect lines and a file reference. Patch files, the instruments' preset banks and the texts the
// script side writes all take this form. The reader is forgiving: it never fails and skips whatever
// it does not understand.
//
//     type = synth            # the kind word (any text but a number, the empty text included;
//                             # "type=0.5" is the instrument's own parameter "type")
//     name = "Warm Pad"       # name and file lines are taken whole, spaces and all
//     cutoff = 0.5 reso=0.2   # any number of key=value pairs per line
//     attack_time = 0.1       # "_" becomes a space ("attack time"), in a key that holds a "."
//     snare.fx_verb = 0.5     # only after the last one (the snare's "fx verb"; "closed_hat.decay")
//     fx Vox Reverb mix=0.3   # an effect line: display name, then name=value words; the name is
//                             # the longest run of words naming a known effect, else every word
//                             # before the first pair

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/daw/instrument.hpp"

namespace zunt::daw {

// One effect line: the effect's display name (not checked here) and its parameter values.
struct FxSpec {
    std::string name;
    std::vector<SavedParam> params;
    bool operator==(const FxSpec&) const = default;
};

struct PatchRecord {
    std::string type = "synth";
    std::string name;
    std::vector<SavedParam> params;  // in text order; a name may come more than once
    std::vector<FxSpec> fx;          // in the order of the effect lines
    std::string file;
};

PatchRecord patch_text_parse(std::string_view text);

// Patch files are small texts: anything past 16 MiB (a device, a wrong path) is refused rather than
// read. The file's bytes, or the errno value of the failure as `read_whole_file` gives it.
inline constexpr std::size_t kPatchFileLimit = std::size_t{16} << 20;
std::expected<std::string, int> read_patch_file(const std::string& path);

// The patch text of an instrument of kind `kind` on the track `track_name`: its saved parameters,
// its track's effects and, when not empty, the file it plays (a SoundFont's), in the form
// `patch_text_parse` reads back (a space in a parameter's name is written "_", so a "_" of the
// name's own after its last "." comes back as a space). Never fails.
std::string instrument_patch_text(std::string_view kind, std::string_view track_name,
                                  std::span<const SavedParam> params,
                                  std::span<const FxSpec> effects, std::string_view file = {});

}  // namespace zunt::daw
