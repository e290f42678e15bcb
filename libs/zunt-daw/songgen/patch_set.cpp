// Writing the installation's patch folders.
#include "songgen/patch_set.hpp"

#include <fmt/format.h>

#include <fstream>
#include <set>

#include "songgen/gm_patch_bank.hpp"
#include "songgen/patch_set_table.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/patch_text.hpp"

namespace zunt::daw {
namespace {

// One writer serves a whole run, because `written_` is what tells a name clash from an old file: a
// path already in the set was written in this run and is an error, while a file left by an earlier
// run is replaced.
class PatchWriter {
  public:
    explicit PatchWriter(std::filesystem::path root) : root_(std::move(root)) {}

    Result<void> write(const std::string& folder, const std::string& file,
                       const std::string& text) {
        const std::filesystem::path dir = folder.empty() ? root_ : root_ / folder;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return fail(fmt::format("cannot make {}: {}", dir.string(), ec.message()));
        const std::filesystem::path path = dir / file;
        // The path is recorded before the file is opened, so a second patch of the same name fails
        // here and the first one's text stays as it was. Names can meet after conversion: "a/b"
        // and "a-b" both become "a-b.zunt".
        if (!written_.insert(path.string()).second)
            return fail(fmt::format("two patches are named {}", path.string()));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed open leaves the stream in its failed state and the output does nothing, so this
        // one test covers opening and writing. Without the flush, a late error would surface in
        // the destructor, where nobody sees it.
        if (!out.flush()) return fail(fmt::format("cannot write {}", path.string()));
        return {};
    }
    std::size_t count() const { return written_.size(); }

  private:
    std::filesystem::path root_;
    std::set<std::string> written_;
};

// Replaces the value of a parameter of the list, or appends it.
void set_saved(std::vector<SavedParam>& params, const SavedParam& value) {
    // Stops at the first match and keeps the order of the list, so a changed parameter stays where
    // the base program had it.
    for (SavedParam& p : params)
        if (p.name == value.name) {
            p.value = value.value;
            return;
        }
    params.push_back(value);
}

Result<void> write_gm(PatchWriter& out) {
    const std::vector<PatchRecord>& bank = gm_patch_bank();
    // The index counts from 0 and the file number from 1, so entry 0 gets "001 " and entry 127
    // "128 ". Three digits keep the files in program order when sorted by name.
    for (std::size_t i = 0; i < bank.size(); ++i) {
        const PatchRecord& r = bank[i];
        const std::string file = fmt::format("{:03} {}", i + 1, patch_file_name(r.name, false));
        if (auto w = out.write("GM", file, instrument_patch_text("synth", r.name, r.params, r.fx));
            !w)
            return w;
    }
    return {};
}

Result<void> write_electronic(PatchWriter& out) {
    for (const ElectronicSound& s : kElectronicSounds) {
        // `r` is a local copy, so the changes leave the bank alone. Parameters the row does not
        // mention, and the effects, stay those of the General MIDI program.
        PatchRecord r = gm_preset(s.program);
        for (const SavedParam& change : patch_text_parse(s.changes).params)
            set_saved(r.params, change);
        const std::string name(s.name);
        if (auto w = out.write("Electronic GM", patch_file_name(name),
                               instrument_patch_text("synth", name, r.params, r.fx));
            !w)
            return w;
    }
    return {};
}

Result<void> write_kits(PatchWriter& out) {
    for (const DrumKitSound& kit : kDrumKitSounds) {
        const std::string name(kit.name);
        // No base record here: the file holds just the values of the row, with no effects, and the
        // empty folder name puts it in the root.
        const std::vector<SavedParam> values = patch_text_parse(kit.values).params;
        if (auto w = out.write("", patch_file_name(name),
                               instrument_patch_text("drums", name, values, {}));
            !w)
            return w;
    }
    return {};
}

// One patch per preset of the instrument's own bank.
Result<void> write_presets(PatchWriter& out, const std::string& kind, const std::string& folder) {
    // Shows that the kind exists, which is why `inst` below is used without a test, and supplies
    // the preset names. Each preset is then loaded into a fresh instrument, so no value of the
    // preset before it can end up in the saved parameters.
    const auto probe = instrument_create(kind, 48000);
    if (!probe) return fail(fmt::format("no instrument of kind {}", kind));
    for (std::string_view preset : probe->preset_names()) {
        auto inst = instrument_create(kind, 48000);
        inst->load_preset(preset);
        const std::string name(preset);
        if (auto w = out.write(folder, patch_file_name(name),
                               instrument_patch_text(kind, name, inst->save_params(), {}));
            !w)
            return w;
    }
    return {};
}

}  // namespace

// Works byte by byte. The cast matters where `char` is signed: the bytes of a UTF-8 character are
// 0x80 and above, would compare as negative, and would turn into "-".
std::string patch_file_name(std::string_view name, bool underscores) {
    std::string out;
    for (char c : name) {
        if (c == ' ')
            out += underscores ? '_' : ' ';
        else if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            out += '-';
        else
            out += c;
    }
    return out + ".zunt";
}

Result<std::size_t> write_patch_set(const std::filesystem::path& folder) {
    PatchWriter out(folder);
    // The first failure ends the run, and files written up to then stay on disk. The error is
    // wrapped anew because the steps answer `Result<void>` and this function a count.
    if (auto w = write_gm(out); !w) return fail(w.error());
    if (auto w = write_electronic(out); !w) return fail(w.error());
    if (auto w = write_kits(out); !w) return fail(w.error());
    if (auto w = write_presets(out, "prism", "Prism"); !w) return fail(w.error());
    if (auto w = write_presets(out, "growl", "Growl"); !w) return fail(w.error());
    if (auto w = write_presets(out, "voice", "Voice"); !w) return fail(w.error());
    return out.count();
}

}  // namespace zunt::daw
