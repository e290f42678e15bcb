// Saving a project: the snapshot under the engine lock, then the media, the document and the side
// files.
#include "zunt/daw/project_save.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "constructor_tables.hpp"
#include "project_folder.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/midi_export.hpp"
#include "zunt/daw/patch_text.hpp"

namespace zunt::daw {
namespace fs = std::filesystem;

namespace {

// The folders a full save writes into beside the document.
constexpr std::string_view kSideFolders[] = {"audio", "soundfonts", "samples", "midi", "patches"};

bool has_notes(const Track& track) {
    return std::ranges::any_of(track.clips, [](const Clip& clip) {
        const auto* notes = std::get_if<NoteContent>(&clip.content);
        return notes && !notes->notes.empty();
    });
}

std::string file_name_of(const std::string& path) {
    return fs::path(path).filename().string();
}

std::string outside_text(std::string_view subfolder) {
    return fmt::format("\"{}\" leads outside the project folder", subfolder);
}

// Where a save puts the document, whether it takes the files along, and what it left out.
struct SaveFolder {
    const std::string& folder;
    bool full;
    SaveReport& report;
    // The side folders that resolve outside `folder` (symbolic links): never written through.
    std::set<std::string, std::less<>> outside;

    // How the saved document names a file the project plays, whatever path reached it (absolute,
    // or from the working directory, as a project opened from a relative folder holds its files):
    // relative to the folder when it lies inside it; else a full save copies a file the run read
    // into `subfolder`, and names a file it cannot take (gone from the disk, or never read) by its
    // absolute path and in the report, as a plain save names every file outside. So no document
    // names a file from the working directory. A copy that fails fails the save.
    Result<std::string> name(const std::string& file, bool read_by_run, std::string_view subfolder,
                             const NameParts& parts) const {
        if (auto inside = path_inside_folder(folder, file)) return *inside;
        std::string where = name_from_folder(folder, file);
        if (!full) return where;
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0)
            report.leave(fmt::format("{} not copied: {}", where, os_error_text(errno)));
        else if (!S_ISREG(st.st_mode))
            report.leave(fmt::format("{} not copied: not a regular file", where));
        else if (!read_by_run)
            report.leave(fmt::format("{} not copied: the project did not load it", where));
        else if (outside.contains(subfolder))
            report.leave(fmt::format("{} not copied: {}", where, outside_text(subfolder)));
        else
            return take_into_folder(folder, file, subfolder, parts);
        return where;
    }
};

bool known_to(const std::function<bool(const std::string&)>& test, const std::string& file) {
    return test && test(file);
}

NameParts parts_or(const std::string& file, std::string_view stem, std::string_view extension) {
    NameParts parts = split_file_name(file_name_of(file));
    if (parts.stem.empty()) parts.stem = stem;
    if (parts.extension.empty()) parts.extension = extension;
    return parts;
}

// Names each file once per save (one copy per source path text), through `rename`.
class OncePerPath {
  public:
    template <class Name>
    Result<void> apply(std::string& path, Name&& name) {
        if (path.empty()) return {};
        if (const auto hit = done_.find(path); hit != done_.end()) {
            path = hit->second;
            return {};
        }
        ZUNT_TRY(named, name(path));
        done_.emplace(path, named);
        path = std::move(named);
        return {};
    }

  private:
    std::map<std::string, std::string> done_;
};

// Audio clips, into "audio".
Result<void> gather_audio(ProjectDoc& doc, const SaveFolder& to, const SaveKnownFiles& known) {
    OncePerPath once;
    const auto name = [&](const std::string& from) {
        return to.name(from, known_to(known.audio, from), "audio", parts_or(from, "audio", "wav"));
    };
    for (TrackDoc& track : doc.tracks)
        for (auto* list : {&track.clips, &track.session})
            for (ClipDoc& clip : *list) ZUNT_CHECK(once.apply(clip.audio_path, name));
    return {};
}

// SoundFonts of "sf2" tracks, into "soundfonts".
Result<void> gather_soundfonts(ProjectDoc& doc, const SaveFolder& to, const SaveKnownFiles& known) {
    OncePerPath once;
    const auto name = [&](const std::string& font) {
        return to.name(font, known_to(known.soundfont, font), "soundfonts",
                       split_file_name(file_name_of(font)));
    };
    for (TrackDoc& track : doc.tracks)
        if (track.instrument == "sf2") ZUNT_CHECK(once.apply(track.patch, name));
    return {};
}

// The zone files of "sampler" tracks, into "samples".
Result<void> gather_samples(ProjectDoc& doc, const SaveFolder& to, const SaveKnownFiles& known) {
    OncePerPath once;
    const auto name = [&](const std::string& file) {
        return to.name(file, known_to(known.sample, file), "samples", parts_or(file, "sample", ""));
    };
    for (TrackDoc& track : doc.tracks) {
        if (track.instrument != "sampler" || track.config.empty()) continue;
        Result<void> failed;
        auto moved = sampler_config_move_files(track.config, [&](const std::string& file) {
            std::optional<std::string> taken;
            if (file.empty() || !failed) return taken;
            taken = file;
            failed = once.apply(*taken, name);
            return taken;
        });
        ZUNT_CHECK(failed);
        if (moved) track.config = std::move(*moved);
    }
    return {};
}

// The files effects play from (their sources), into "audio": only those an effect decoded as its
// source; a file an effect could not read keeps its name and is not copied.
Result<void> gather_effect_sources(ProjectDoc& doc, const SaveFolder& to,
                                   const std::set<std::string>& decoded) {
    OncePerPath once;
    const auto name = [&](const std::string& source) {
        return to.name(source, decoded.contains(source), "audio", parts_or(source, "source", ""));
    };
    for (FxDoc& fx : doc.master_effects) ZUNT_CHECK(once.apply(fx.source, name));
    for (TrackDoc& track : doc.tracks)
        for (FxDoc& fx : track.effects) ZUNT_CHECK(once.apply(fx.source, name));
    return {};
}

// Replaces the numbered files of the last save in a subfolder by `files`; failures are ignored.
// A subfolder that leads outside the project folder is left alone, as the report says.
void write_numbered(const SaveFolder& to, std::string_view subfolder,
                    const std::vector<SideFile>& files, const SideFile* extra) {
    if (to.outside.contains(subfolder)) {
        to.report.leave(fmt::format("{} not written: {}", subfolder, outside_text(subfolder)));
        return;
    }
    const std::string sub = folder_join(to.folder, subfolder);
    std::error_code ignored;
    fs::create_directories(sub, ignored);
    delete_listed_files(sub);
    if (extra) (void)save_file_with(folder_join(sub, extra->name), extra->bytes);
    std::vector<std::string> written;
    for (const SideFile& file : files)
        if (save_file_with(folder_join(sub, file.name), file.bytes)) written.push_back(file.name);
    write_saved_list(sub, written);
}

}  // namespace

void cut_at_character(std::string& text, std::size_t most) {
    if (text.size() <= most) return;
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

std::string track_patch_text(const Track& track) {
    std::vector<FxSpec> effects;
    for (const FxSlot& slot : track.effects) {
        FxSpec& line = effects.emplace_back(FxSpec{slot.name, {}});
        for (const FxParamSpec& p : slot.params)
            line.params.push_back({std::string(p.name), p.value});
    }
    const std::string_view kind = track.instrument_kind.empty()
                                      ? std::string_view("synth")
                                      : std::string_view(track.instrument_kind);
    return instrument_patch_text(kind, track.name, track.instrument->save_params(), effects,
                                 track.instrument->source_path());
}

std::string track_file_name_part(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                        static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c1) {
            out += '_';
            ++i;
        } else if (byte < 0x20 || byte == 0x7F || std::string_view("\"*/:<>?\\|").find(char(byte)) != std::string_view::npos) {
            out += '_';
        } else {
            out += char(byte);
        }
    }
    const auto trim = [&](std::string_view set) {
        const auto first = out.find_first_not_of(set);
        if (first == std::string::npos) return out.clear();
        out = out.substr(first, out.find_last_not_of(set) - first + 1);
    };
    trim(" ");
    trim(".");
    cut_at_character(out, kTrackFileNameBytes);
    if (out.empty()) return "track";
    return out;
}

std::string numbered_file_name(std::size_t position, std::string_view track_name,
                               std::string_view extension) {
    return fmt::format("{:03} {}{}", position, track_file_name_part(track_name), extension);
}

SaveSnapshot project_save_snapshot(const Project& project, bool full) {
    SaveSnapshot snap;
    snap.doc = project_to_doc(project);
    if (!full) return snap;
    const auto decoded = [&](const FxChain& chain) {
        for (const FxSlot& slot : chain)
            if (std::string source = slot.effect ? slot.effect->status_text() : std::string();
                !source.empty())
                snap.effect_sources.insert(std::move(source));
    };
    decoded(project.master_effects);
    for (const Track& track : project.tracks) decoded(track.effects);
    const auto bytes_text = [](const std::vector<std::uint8_t>& b) {
        return std::string(b.begin(), b.end());
    };
    if (auto midi = project_smf_bytes(project)) snap.project_midi = bytes_text(*midi);
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const Track& track = project.tracks[i];
        if (track.kind != TrackKind::Audio && has_notes(track))
            if (auto midi = track_smf_bytes(project, i))
                snap.midi.push_back({numbered_file_name(i + 1, track.name, ".mid"), bytes_text(*midi)});
        if (track.instrument && track.instrument_kind != "sf2")
            snap.patches.push_back(
                {numbered_file_name(i + 1, track.name, ".zunt"), track_patch_text(track)});
    }
    return snap;
}

void SaveReport::leave(std::string line) {
    if (std::ranges::find(left, line) == left.end()) left.push_back(std::move(line));
}

Result<SaveReport> project_save_write(SaveSnapshot snapshot, const std::string& path, bool full,
                                      const SaveKnownFiles& known) {
    ZUNT_CHECK(check_replaceable(path));
    const std::string folder = fs::path(path).parent_path().string();
    SaveReport report;
    SaveFolder to{folder, full, report, {}};
    remove_stale_parts(folder);
    if (full)
        for (std::string_view sub : kSideFolders) {
            if (leads_outside(folder, sub))
                to.outside.emplace(sub);
            else
                remove_stale_parts(folder_join(folder, sub));
        }
    ZUNT_CHECK(gather_audio(snapshot.doc, to, known));
    ZUNT_CHECK(gather_soundfonts(snapshot.doc, to, known));
    ZUNT_CHECK(gather_samples(snapshot.doc, to, known));
    ZUNT_CHECK(gather_effect_sources(snapshot.doc, to, snapshot.effect_sources));
    const std::string text = project_doc_to_json(snapshot.doc, DocForm::Pretty);
    std::error_code ignored;
    if (!folder.empty()) fs::create_directories(folder, ignored);
    ZUNT_CHECK(save_file_with(path, text));
    if (full) {
        const SideFile project_midi{"project.mid", std::move(snapshot.project_midi)};
        write_numbered(to, "midi", snapshot.midi,
                       project_midi.bytes.empty() ? nullptr : &project_midi);
        write_numbered(to, "patches", snapshot.patches, nullptr);
    }
    return report;
}

}  // namespace zunt::daw
