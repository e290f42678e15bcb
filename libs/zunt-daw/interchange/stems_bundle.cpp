// The stems bundle's writer: the folders, the MIDI files, the instrument files, params.json, the
// DAWproject container with the stems copied in, and the README.

#include "interchange/stems_bundle.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <charconv>

#include "engine/io_error.hpp"
#include "interchange/bundle_params.hpp"
#include "zunt/common/fd.hpp"
#include "zunt/common/lossy_utf8.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/project_save.hpp"

namespace zunt::daw {

namespace fs = std::filesystem;

namespace {

// Alphabetic is the Unicode property, so letters of any script pass, and the three number types
// take in digits such as the Arabic three. Dots, slashes, colons and control characters fail. The
// caller must sort out negative values first, as they are no code points.
bool bundle_keeps(UChar32 c) {
    if (c == ' ' || c == '-' || c == '_') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const std::int8_t type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Codes of the system and generic categories are errno values here, so they get the same "(os
// error 2)" wording as failures of direct system calls. A code of another category has numbers of
// its own and keeps its own message.
std::string bundle_error_text(const std::error_code& ec) {
    return ec.category() == std::system_category() || ec.category() == std::generic_category()
               ? os_error_text(ec.value())
               : ec.message();
}

// "NN name": the track's position from 1 in at least two digits and its file-name form.
std::string bundle_track_part(std::size_t index, const std::string& name) {
    // Two digits are a minimum, not a limit: index 0 gives "01" and index 122 gives "123". The
    // number keeps the files of two tracks apart when their names come out the same.
    return fmt::format("{:02} {}", index + 1, bundle_safe_name(name));
}

Result<void> bundle_write(const fs::path& path, std::string_view text) {
    if (auto written = replace_file_with(path.string(), text); !written)
        return fail(io_error_with_context(path.string(), written.error()));
    return {};
}

// Copies a stem into the container from its file; failures to read it name the stem.
Result<void> bundle_add_stem(ZipStoreFile& zip, const fs::path& folder, const BundleStem& stem) {
    const auto fd = open_regular_file((folder / stem.name).string());
    if (!fd) return fail(fmt::format("{}: {}", stem.name, os_error_text(fd.error())));
    // The descriptor has an owner from here on, so the returns below need no close of their own.
    Fd source(*fd);
    struct stat st {};
    // The size comes from the open descriptor and not from the path, so it belongs to the very
    // file whose bytes are copied.
    if (::fstat(source.get(), &st) != 0)
        return fail(fmt::format("{}: {}", stem.name, os_error_text(errno)));
    return zip.add_file(stem.name, source.get(), std::uint64_t(st.st_size), stem.name);
}

}  // namespace

std::string bundle_safe_name(std::string_view name) {
    std::string out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
    // ICU's UTF-8 macros index with 32-bit signed integers, so the length is held to that range.
    const auto n = std::int32_t(std::min<std::size_t>(name.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < n) {
        const std::int32_t from = i;
        UChar32 c;
        // Moves i past one character, or past an ill-formed sequence with c set negative. Such a
        // sequence becomes one "_", so the result is valid UTF-8: "here" followed by the byte ff
        // gives "here_".
        U8_NEXT(s, i, n, c);
        if (c >= 0 && bundle_keeps(c))
            out.append(name.data() + from, std::size_t(i - from));
        else
            out += '_';
    }
    // Looking for the plain space is enough, because tabs and other white space have become "_" by
    // now.
    const auto first = out.find_first_not_of(' ');
    // Covers the empty name as well as one made of spaces only.
    if (first == std::string::npos) return "track";
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    // The limit counts bytes, so a character that straddles it goes as a whole: with 200 bytes,
    // 199 letters and a three-byte character leave 199. The cut can also expose a space at the
    // end, hence the second trim.
    cut_at_character(out, kTrackFileNameBytes);
    out.resize(out.find_last_not_of(' ') + 1);  // the first character is no space: it stays
    return out;
}

std::string bundle_readme_text(const Project& project, std::size_t stems, double start,
                               bool midi) {
    std::string tempo_note;
    if (!project.tempo_map.empty())
        tempo_note = fmt::format(" (with {} tempo changes - see the {})", project.tempo_map.size(),
                                 midi ? "MIDI tempo track" : "tempo map in params.json");
    std::string start_note;
    if (start > 0) {
        char digits[64];
        // Without a format this gives the shortest digits that read back as the same number, "8.5"
        // or "1", which fit the buffer with room to spare, so the result's error code needs no
        // look.
        const auto done = std::to_chars(digits, digits + sizeof digits, start);
        start_note = fmt::format(" (beat {})", std::string_view(digits, done.ptr));
    }
    std::string t;
    t += fmt::format("{} - stems bundle from ZidiDuroded\n", project.name);
    t += "======================================\n\n";
    t += fmt::format(
        "Tempo: {:.2f} BPM, 4/4{}. Every file starts at the same point{}, so drop them all at bar "
        "1.\n\n",
        project.bpm, tempo_note, start_note);
    t += fmt::format(
        "audio/            one WAV stem per track ({}), each rendered alone through its own "
        "effects (no master chain)\n",
        stems);
    if (midi)
        t += "midi/project.mid  all tracks with the tempo map; midi/NN name.mid one track each "
             "(channel 10 = drums)\n";
    t += "instruments/      the SoundFonts the song plays and each synth's Zunt patch (full "
         "parameter state)\n";
    t += "params.json       tempo, levels, pans, instrument state, effect chains + parameters, "
         "automation, routing\n";
    t += "project.dawproject  open DAWproject file: stems as audio tracks, notes on muted note "
         "tracks\n\n";
    // The two sets of instructions must stay in step: the one without MIDI may not mention a MIDI
    // file or send the reader to one, since none was written.
    if (midi) {
        t += "FL Studio   Set the tempo, then drag audio/*.wav into the Playlist at bar 1 (or "
             "File > Import > MIDI file for midi/project.mid).\n";
        t += "Ableton     Set the tempo; drag the WAVs into the Arrangement at 1.1.1 and the MIDI "
             "files onto MIDI tracks (Live 12 also reads the tempo from the MIDI file).\n";
        t += "Bitwig      File > Open project.dawproject (or drag the folder's audio and MIDI "
             "in).\n";
    } else {
        t += "FL Studio   Set the tempo, then drag audio/*.wav into the Playlist at bar 1.\n";
        t += "Ableton     Set the tempo; drag the WAVs into the Arrangement at 1.1.1.\n";
        t += "Bitwig      File > Open project.dawproject (or drag the folder's audio in).\n";
    }
    t += "Studio One / Cubase 14   File > Open project.dawproject.\n";
    t += midi ? "Logic / Reaper / others  Import audio/*.wav at 0:00 and midi/project.mid (type 1, "
                "tempo track included).\n\n"
              : "Logic / Reaper / others  Set the tempo and import audio/*.wav at 0:00.\n\n";
    t += fmt::format("The DAWproject reader support differs between programs; if one rejects it, "
                     "the {} route above always works.\n",
                     midi ? "WAV + MIDI" : "WAV");
    return t;
}

Result<std::string> export_stems_bundle(const fs::path& folder, const Project& project,
                                        std::span<const BundleStem> stems, double start, double end,
                                        double tail, std::uint32_t sample_rate,
                                        ZipOptions container) {
    // Folders that exist already are no error, so a bundle can be exported again into the same
    // place. The "audio" folder is not made here, as the stems are in it before the call.
    for (const char* sub : {"midi", "instruments"}) {
        std::error_code ec;
        fs::create_directories(folder / sub, ec);
        if (ec) return fail(fmt::format("{}: {}", (folder / sub).string(), bundle_error_text(ec)));
    }
    // Indices into the project are kept, not positions in this list, so file numbers and the
    // parameters refer to the same track even with audio tracks in between.
    std::vector<std::size_t> instrument_tracks;
    for (std::size_t i = 0; i < project.tracks.size(); ++i)
        if (project.tracks[i].kind == TrackKind::Instrument) instrument_tracks.push_back(i);

    // False when no track has a note to write from the start beat on; the parameters and the
    // README then leave the MIDI file out.
    ZUNT_TRY(whole_midi, write_bundle_smf((folder / "midi/project.mid").string(), project,
                                          instrument_tracks, start, false));
    std::vector<BundleFile> midi;
    for (const std::size_t i : instrument_tracks) {
        const std::string name =
            fmt::format("midi/{}.mid", bundle_track_part(i, project.tracks[i].name));
        ZUNT_TRY(written, write_bundle_smf((folder / name).string(), project, std::span(&i, 1),
                                           start, true));
        // A track without notes in the range gets no file and no entry, and its "midi" value in
        // params.json is null.
        if (written) midi.push_back({i, name});
    }

    std::vector<BundleFile> instruments;
    std::vector<std::string> copied;
    for (const std::size_t i : instrument_tracks) {
        const Track& track = project.tracks[i];
        if (track.instrument_kind == "sf2") {
            std::error_code ec;
            // A track whose SoundFont is unset or gone from the disk is passed over without
            // failing the export; its patch is then null in the parameters.
            if (track.patch.empty() || !fs::is_regular_file(track.patch, ec)) continue;
            // The name also goes into params.json, whose serialiser throws on invalid UTF-8, so
            // broken bytes are replaced before it is used.
            std::string file = lossy_utf8(fs::path(track.patch).filename().string());
            if (file.empty()) file = "font.sf2";
            // Names are compared without their folders: the first font of a name is copied, and
            // later tracks with that name point to the same copy.
            if (std::ranges::find(copied, file) == copied.end()) {
                fs::copy_file(track.patch, folder / "instruments" / file,
                              fs::copy_options::overwrite_existing, ec);
                if (ec) return fail(fmt::format("{}: {}", track.patch, bundle_error_text(ec)));
                copied.push_back(file);
            }
            instruments.push_back({i, "instruments/" + file});
        } else if (track.instrument) {
            const std::string name =
                fmt::format("instruments/{}.zunt", bundle_track_part(i, track.name));
            ZUNT_CHECK(bundle_write(folder / name, track_patch_text(track)));
            instruments.push_back({i, name});
        }
    }

    std::string params;
    // Serialising throws on text that is not UTF-8, such as a broken track name; the exception
    // becomes an ordinary failure here.
    try {
        params = bundle_params_json(project, stems, midi, start, end, instruments).dump(2);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
    ZUNT_CHECK(bundle_write(folder / "params.json", params));

    ZUNT_TRY(zip, ZipStoreFile::create((folder / "project.dawproject").string(), container));
    // The two XML documents go in before the stems, which fixes the order of the entries. A stem
    // that fails returns before the finish, and no project.dawproject comes into being.
    for (const ZipEntry& e : write_dawproject_xml(project, sample_rate, stems, start, end, tail))
        ZUNT_CHECK(zip.add(e.name, e.data));
    for (const BundleStem& stem : stems) ZUNT_CHECK(bundle_add_stem(zip, folder, stem));
    ZUNT_CHECK(zip.finish());

    ZUNT_CHECK(
        bundle_write(folder / "README.txt", bundle_readme_text(project, stems.size(), start, whole_midi)));
    // The MIDI count leaves out project.mid, and the instrument count is one of tracks: two tracks
    // that share a font count as two although one file was copied.
    return fmt::format("{} stems, {} MIDI files, {} instruments", stems.size(), midi.size(),
                       instruments.size());
}

}  // namespace zunt::daw
