// The "daw_kar_" builtins. The engine lock is held only while the song is built from the project
// (and the lyric tracks' names copied); files are written after it is released.

#include "api_karaoke.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "karaoke/karaoke_files.hpp"
#include "karaoke/karaoke_page.hpp"
#include "karaoke/karaoke_song.hpp"
#include "karaoke/karaoke_style.hpp"
#include "karaoke/karaoke_text.hpp"
#include "karaoke/karaoke_video.hpp"
#include "karaoke/karaoke_writers.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/common/thread_name.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

namespace {

constexpr std::size_t kMaxListedLines = 200;

// Takes the engine lock for the build alone and returns the song by value, so callers format text
// and write files without blocking the engine. An empty span selects no particular track: the song
// is then made from the project's lyric tracks.
KaraokeSong build_song(DawState& state, std::span<const std::size_t> tracks) {
    DawEngine& engine = *state.output->engine;
    std::lock_guard hold(engine.lock);
    return karaoke_song_build(engine.project, tracks);
}

std::size_t syllable_count(const KaraokeSong& song) {
    std::size_t n = 0;
    for (const KaraokeLine& line : song.lines) n += line.size();
    return n;
}

// Returns one flat list: syllable total, line count, song length, number of lyric tracks, then
// index, name and count for each of those tracks. A script steps through the tail in threes,
// starting at the fifth value.
DawResult kar_scan(DawState& state) {
    DawList out;
    DawEngine& engine = *state.output->engine;
    std::lock_guard hold(engine.lock);
    // The build is called directly rather than through build_song because the lock is already held
    // here. One hold spans the song, the track list and the names, so the indices stay valid for
    // engine.project.tracks and the totals describe the same project.
    const KaraokeSong song = karaoke_song_build(engine.project, {});
    const auto tracks = karaoke_lyric_tracks(engine.project.tracks);
    out.push_back(DawValue::num(static_cast<double>(syllable_count(song))));
    out.push_back(DawValue::num(static_cast<double>(song.lines.size())));
    out.push_back(DawValue::num(song.length));
    out.push_back(DawValue::num(static_cast<double>(tracks.size())));
    for (const auto& [index, count] : tracks) {
        out.push_back(DawValue::num(static_cast<double>(index)));
        out.push_back(DawValue::str(engine.project.tracks[index].name));
        out.push_back(DawValue::num(static_cast<double>(count)));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// Returns a flat list of three values per line: text, start and number of syllables. The list
// stops at the shorter of the asked count and the song's own lines.
DawResult kar_lines(DawState& state, std::span<const DawValue> args) {
    const double asked = arg_num(args, 0);
    // The minimum is taken while the value is still a double, because converting one that is too
    // large for size_t is undefined. NaN fails the comparison and becomes 0.
    std::size_t n = asked > 0 ? static_cast<std::size_t>(std::min(
                                    std::trunc(asked), static_cast<double>(kMaxListedLines)))
                              : 0;
    // Raises 0 to 1, so 0, -3 and 0.5 each ask for one line, while 1000 was already cut to 200.
    n = std::clamp<std::size_t>(n, 1, kMaxListedLines);
    const std::vector<std::size_t> tracks = karaoke_track_list(arg_str(args, 1));
    const KaraokeSong song = build_song(state, tracks);
    DawList out;
    for (std::size_t i = 0; i < std::min(n, song.lines.size()); ++i) {
        const KaraokeLine& line = song.lines[i];
        out.push_back(DawValue::str(karaoke_line_text(line)));
        out.push_back(DawValue::num(line.empty() ? 0.0 : line.front().start));
        out.push_back(DawValue::num(static_cast<double>(line.size())));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// The tracks of the first ';'-piece that begins "tracks=" (not trimmed).
std::vector<std::size_t> style_tracks(std::string_view style_text) {
    constexpr std::string_view kKey = "tracks=";
    for (std::size_t from = 0; from <= style_text.size();) {
        // A missing ';' gives npos, which min turns into the end of the text. From then on `from`
        // is one past the size and the loop ends, even for empty text.
        const std::size_t semi = std::min(style_text.find(';', from), style_text.size());
        const std::string_view piece = style_text.substr(from, semi - from);
        from = semi + 1;
        // Returns at the first match: "w=640;tracks=1,2;tracks=3" gives 1 and 2, and the second
        // selection is not looked at.
        if (piece.starts_with(kKey)) return karaoke_track_list(piece.substr(kKey.size()));
    }
    return {};
}

// The style's font file (its family names the subtitle font; a copy goes into "fonts") and the
// fonts of the extra-fonts folder, for the page. What cannot be read is passed over.
std::string gather_fonts(const std::string& folder, std::string_view style_text,
                         KaraokeStyle& style, std::vector<KaraokeFont>& fonts) {
    namespace fs = std::filesystem;
    // Two names come out of this function. The returned family is what the subtitle file asks for,
    // while style.font is changed to the file's stem, under which the page's font list knows the
    // data. For DejaVuSans.ttf they are "DejaVu Sans" and "DejaVuSans".
    std::string family = style.font;
    if (!style.fontfile.empty()) {
        if (auto data = read_regular_file(style.fontfile)) {
            family = font_family_name(*data).value_or("Custom");
            const fs::path source(style.fontfile);
            std::string file_name = source.filename().string();
            // A path ending in a separator has no file name, and the copy still needs one.
            if (file_name.empty()) file_name = "font.ttf";
            const fs::path fonts_folder = fs::path(folder) / "fonts";
            // The copy is made before the data is moved into the list below. Failing to make the
            // folder or to write the copy is ignored, and the font still reaches the page.
            if (karaoke_make_folder(fonts_folder.string()))
                (void)replace_file_with((fonts_folder / file_name).string(), *data);
            std::string stem = fs::path(file_name).stem().string();
            if (stem.empty()) stem = family;
            style.font = stem;
            karaoke_font_list_add(fonts, {stem, std::move(*data), font_mime_type(file_name)});
        }
    }
    const std::string dir = karaoke_fontsdir_value(style_text);
    if (dir.empty()) return family;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: a failed open gives
    // the end iterator, and a failed step stops the loop with the fonts found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::string ext = path.extension().string();
        // Lowers ASCII letters only, enough for ".TTF" and ".Otf" to match.
        std::ranges::transform(ext, ext.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
        if (ext != ".otf" && ext != ".ttf") continue;
        const std::string stem = path.stem().string();
        // Tested before the file is read, so the style's own font file, added above, keeps its
        // place when the folder holds a font with the same stem.
        if (!karaoke_font_list_lacks(fonts, stem)) continue;
        if (auto data = read_regular_file(path.string()))
            karaoke_font_list_add(
                fonts, {stem, std::move(*data), font_mime_type(path.filename().string())});
    }
    return family;
}

// Arguments are the folder, the base name, the style text and a comma-separated format list. The
// result lists the names of the files written; an empty list comes either from a song without
// lines or from formats that are all unknown, and only the status tells the two apart.
DawResult kar_write(DawState& state, std::span<const DawValue> args) {
    const std::string folder = arg_str(args, 0);
    const std::string base = arg_str(args, 1);
    const std::string style_text = arg_str(args, 2);
    const std::string formats = arg_str(args, 3);
    const KaraokeSong song = build_song(state, style_tracks(style_text));
    // Checked before the folder is made, so a project without lyrics leaves nothing on disk.
    if (song.lines.empty()) {
        state.status =
            "Karaoke: no lyrics found - fit lyrics to a clip's notes first (Lyrics > Fit...)";
        return DawResult::of(DawValue::list({}));
    }
    KaraokeStyle style = karaoke_style_parse(style_text);
    if (auto made = karaoke_make_folder(folder); !made) return DawResult::fail(made.error());
    std::vector<KaraokeFont> fonts;
    // Must run before the writers, since it changes style.font and fills the list that the page
    // embeds.
    const std::string family = gather_fonts(folder, style_text, style, fonts);

    std::vector<std::string> written;
    for (std::size_t from = 0; from <= formats.size();) {
        const std::size_t comma = std::min(formats.find(',', from), formats.size());
        const std::string_view format =
            karaoke_trim(std::string_view(formats).substr(from, comma - from));
        from = comma + 1;
        // Stays a success when no branch matches, so an unknown format such as "pdf" is skipped
        // without an error. A repeated format is written and listed again.
        Result<void> ok;
        if (format == "ass") {
            ok = karaoke_write_output(folder, written, base + ".ass",
                                      karaoke_ass_text(song, style, family));
        } else if (format == "srt") {
            ok = karaoke_write_output(folder, written, base + ".srt",
                                      karaoke_srt_text(song.lines, style.upper, style.lead));
            // The second file is tried only after the first succeeded; otherwise its result would
            // overwrite the error.
            if (ok)
                ok = karaoke_write_output(folder, written, base + "_karaoke.srt",
                                          karaoke_srt_sung_text(song.lines, style));
        } else if (format == "lrc") {
            ok = karaoke_write_output(folder, written, base + ".lrc", lrc_text(song, style.upper));
        } else if (format == "html") {
            ok = karaoke_write_output(folder, written, base + ".html",
                                      karaoke_page_html(song, style, fonts));
        }
        // The first failure ends the call. Files written before it remain in the folder, but their
        // names are not returned and the status keeps its old text.
        if (!ok) return DawResult::fail(ok.error());
    }
    state.status = fmt::format("Karaoke: {} lines, {} syllables -> {} file(s) in {}",
                               song.lines.size(), syllable_count(song), written.size(), folder);
    DawList out;
    for (std::string& name : written) out.push_back(DawValue::str(std::move(name)));
    return DawResult::of(DawValue::list(std::move(out)));
}

// `daw_kar_video`: 1 when the thread started, 0 (and a status) when there is no ffmpeg, or the
// system's error when the thread cannot start (the slot is kept).
DawResult kar_video(DawState& state, std::span<const DawValue> args) {
    double seconds = 0;
    {
        // The inner scope releases the lock before ffmpeg is looked for and the thread is started.
        // The length is that of the whole project's content, not of the sung part: 8 beats at 120
        // bpm are 4 seconds.
        DawEngine& engine = *state.output->engine;
        std::lock_guard hold(engine.lock);
        seconds = beat_to_secs(engine.project, content_end_beat(engine.project.tracks));
    }
    std::optional<KaraokeVideoJob> job =
        karaoke_video_plan(arg_str(args, 0), arg_str(args, 1), arg_str(args, 2), seconds);
    if (!job) {
        state.status = "Karaoke video needs ffmpeg (not found on PATH or in C:/ffmpeg/bin)";
        return DawResult::of(DawValue::num(0));
    }
    // Copied before the job is moved into the thread. The state and the thread then share the
    // slot, so either may let go of it first.
    std::shared_ptr<KaraokeVideoSlot> slot = job->slot;
    try {
        std::thread([job = std::move(*job)]() mutable {
            set_thread_name("zunt-karaoke-video");
            karaoke_video_job(std::move(job));
        }).detach();
    } catch (const std::system_error& e) {
        return DawResult::fail(e.code().message());
    }
    // Set only once the thread runs. An earlier job's slot is dropped from the state here, but its
    // detached thread carries on to its end.
    state.karaoke_job = std::move(slot);
    return DawResult::of(DawValue::num(1));
}

// 0 without a job; 1 running, 2 done, 3 failed.
DawResult kar_video_state(const DawState& state) {
    if (!state.karaoke_job) return DawResult::of(DawValue::num(0));
    std::lock_guard hold(state.karaoke_job->lock);
    switch (state.karaoke_job->state) {
        case KaraokeVideoSlot::State::Running: return DawResult::of(DawValue::num(1));
        case KaraokeVideoSlot::State::Done: return DawResult::of(DawValue::num(2));
        case KaraokeVideoSlot::State::Failed: return DawResult::of(DawValue::num(3));
    }
    return DawResult::of(DawValue::num(0));
}

// Empty both without a job and while one is running; a script needs the state call to tell these
// apart. The slot's text is the video's path when done and the error when failed.
DawResult kar_video_message(const DawState& state) {
    if (!state.karaoke_job) return DawResult::of(DawValue::str(""));
    std::lock_guard hold(state.karaoke_job->lock);
    const KaraokeVideoSlot& slot = *state.karaoke_job;
    switch (slot.state) {
        case KaraokeVideoSlot::State::Running: break;
        case KaraokeVideoSlot::State::Done:
            return DawResult::of(DawValue::str("Karaoke video: " + slot.text));
        case KaraokeVideoSlot::State::Failed:
            return DawResult::of(DawValue::str("Karaoke video failed: " + slot.text));
    }
    return DawResult::of(DawValue::str(""));
}

// An empty path, an unreadable file and a file without a readable family all give an empty string,
// not an error.
DawResult kar_font_family(std::span<const DawValue> args) {
    const std::string path = arg_str(args, 0);
    if (path.empty()) return DawResult::of(DawValue::str(""));
    const auto data = read_regular_file(path);
    if (!data) return DawResult::of(DawValue::str(""));
    return DawResult::of(DawValue::str(font_family_name(*data).value_or("")));
}

}  // namespace

std::vector<std::size_t> karaoke_track_list(std::string_view text) {
    std::vector<std::size_t> out;
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        std::string_view piece = karaoke_trim(text.substr(from, comma - from));
        from = comma + 1;
        // Removed by hand because from_chars does not accept a plus sign. One is taken off, so
        // "++1" still fails the digit test.
        if (piece.starts_with('+')) piece.remove_prefix(1);
        if (piece.empty() ||
            !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::size_t index = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), index);
        // A run of digits too large for size_t sets ec and is skipped like any other bad piece.
        // Indices are not compared with the number of tracks here.
        if (ec == std::errc{} && end == piece.data() + piece.size()) out.push_back(index);
    }
    return out;
}

DawResult daw_kar_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    if (name == "daw_kar_scan") return kar_scan(state);
    if (name == "daw_kar_lines") return kar_lines(state, args);
    if (name == "daw_kar_write") return kar_write(state, args);
    if (name == "daw_kar_video") return kar_video(state, args);
    if (name == "daw_kar_video_state") return kar_video_state(state);
    if (name == "daw_kar_video_message") return kar_video_message(state);
    if (name == "daw_kar_video_ack") {
        // Lets go of the state's reference without stopping anything: a running thread holds its
        // own and finishes unseen, and the state call answers 0 from now on.
        state.karaoke_job.reset();
        return DawResult::unit();
    }
    if (name == "daw_kar_ffmpeg") return DawResult::of(DawValue::str(find_ffmpeg()));
    if (name == "daw_kar_font_family") return kar_font_family(args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
