// The "daw_sheet_" builtins. The engine lock is held only while the project is read (an
// engraving, a MusicXML document, the scan, the parts' track names); fonts, pages, files and the
// browser's PDF runs come after it is released, so the render thread keeps playing.

#include "api_sheet.hpp"

#include "zunt/common/format_to.hpp"
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>

#include "engine/blank_trim.hpp"
#include "engine/io_error.hpp"
#include "interchange/page_markup.hpp"
#include "karaoke/karaoke_song.hpp"
#include "notation/musicxml.hpp"
#include "notation/pdf_print.hpp"
#include "notation/score_editor.hpp"
#include "notation/sheet_layout.hpp"
#include "page_files.hpp"
#include "zunt/common/lossy_utf8.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

namespace {

namespace fs = std::filesystem;

// The result comes back by value, so callers build pages and write files from it after the lock is
// gone. The project goes in twice: once as the score to engrave, and once as the untyped context
// that sheet_lyrics casts back to a Project.
SheetRender engrave_locked(DawState& state, const SheetOptions& options) {
    DawEngine& engine = *state.output->engine;
    std::lock_guard hold(engine.lock);
    return engrave_sheet_svg(engine.project, options, &engine.project, sheet_lyrics);
}

// Only the tracks, title and range of the options reach the MusicXML writer; page settings such as
// landscape play no part here. The text is complete when the lock is released, so writing it to
// disk needs no lock.
MusicXmlDocument musicxml_locked(DawState& state, const SheetOptions& options) {
    const MusicXmlRequest request{options.tracks, options.title, options.from, options.to};
    DawEngine& engine = *state.output->engine;
    std::lock_guard hold(engine.lock);
    return write_musicxml(engine.project, request, &engine.project, sheet_lyrics);
}

}  // namespace

// Wraps the inner markup of one page into a standalone SVG document. The outer svg element is
// opened and closed here, and body and css are copied in unescaped, so both must already be valid
// inside XML.
std::string page_file_text(std::string_view body, bool landscape, std::string_view css) {
    const int w = landscape ? kPagePixelsLong : kPagePixelsShort;
    const int h = landscape ? kPagePixelsShort : kPagePixelsLong;
    std::string out;
    out.reserve(body.size() + css.size() + 256);
    // {0} and {1} each appear twice, so the viewBox and the pixel size stay equal and one drawing
    // unit is one pixel at natural size.
    fmt::format_to(std::back_inserter(out),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "
                   "xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {0} {1}\" width=\"{0}\" "
                   "height=\"{1}\">\n<style>{2}</style>\n",
                   w, h, css);
    out += body;
    out += "</svg>\n";
    return out;
}

namespace {

// Returns one flat list: the bar count, then five values per listed track: index, name, note
// count, drums flag, lyrics flag. For 8 bars and a track "Piano" at index 2 with 12 notes and
// lyrics, that is 8, 2, "Piano", 12, 0, 1. A reader steps by five after the first value, so a new
// field changes the stride.
DawResult sheet_scan(DawState& state) {
    DawEngine& engine = *state.output->engine;
    std::lock_guard hold(engine.lock);
    const Project& project = engine.project;
    const double end = content_end_beat(project.tracks);
    double bars = 1;
    // Counts bars of four beats and rounds a partial bar up: an end at beat 17 gives 17 / 4 =
    // 4.25, so 5 bars. The floor of 4 beats makes tracks without content still report one bar, the
    // same as a project with no tracks.
    if (!project.tracks.empty()) bars = std::ceil(std::max(end, 4.0) / 4);
    DawList out{DawValue::num(bars)};
    std::set<std::size_t> lyric_tracks;
    for (const auto& [index, count] : karaoke_lyric_tracks(project.tracks))
        lyric_tracks.insert(index);
    for (std::size_t t = 0; t < project.tracks.size(); ++t) {
        const Track& track = project.tracks[t];
        if (track.kind != TrackKind::Instrument) continue;
        std::size_t notes = 0;
        for (const Clip& clip : track.clips)
            if (const auto* content = std::get_if<NoteContent>(&clip.content))
                notes += content->notes.size();
        // Tracks without notes are left out, so a position in the list does not tell the track
        // number; that is why the index t is sent along.
        if (notes == 0) continue;
        out.push_back(DawValue::num(static_cast<double>(t)));
        out.push_back(DawValue::str(track.name));
        out.push_back(DawValue::num(static_cast<double>(notes)));
        out.push_back(DawValue::num(track.instrument_kind == "drums" ? 1 : 0));
        out.push_back(DawValue::num(lyric_tracks.contains(t) ? 1 : 0));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// The part PDFs: one per chosen track, each printed from a hidden page; stops at the first
// failure, whose message it returns (empty when every part printed).
Result<std::string> write_part_pdfs(DawState& state, const SheetOptions& options,
                                    const std::string& folder, const std::string& name,
                                    const std::string& title, const std::string& css,
                                    std::vector<std::string>& written) {
    // An empty selection means every track. The lock is taken just to count them and released
    // again, so a track may be gone by the time its turn comes; the loop checks the index anew.
    std::vector<std::uint64_t> order = options.tracks;
    DawEngine& engine = *state.output->engine;
    if (order.empty()) {
        std::lock_guard hold(engine.lock);
        for (std::uint64_t t = 0; t < engine.project.tracks.size(); ++t) order.push_back(t);
    }
    std::set<std::string> used;
    for (const std::uint64_t t : order) {
        // Each part keeps the shared options, such as range and orientation, and replaces just the
        // track choice and the title.
        SheetOptions part = options;
        part.tracks = {t};
        std::string track_name;
        SheetRender render;
        {
            // The bounds check, the name and the engraving share one hold of the lock, so the
            // title and the notes belong to the same state of the project.
            std::lock_guard hold(engine.lock);
            if (t >= engine.project.tracks.size()) continue;
            track_name = engine.project.tracks[t].name;
            part.title = fmt::format("{} - {}", title, track_name);
            render = engrave_sheet_svg(engine.project, part, &engine.project, sheet_lyrics);
        }
        // A track with no notes in the range yields no file and does not count as a failure.
        if (render.parts == 0) continue;
        // The track index in the name keeps the temporary pages of different parts apart even when
        // the track names match.
        const std::string hidden = in_folder(folder, fmt::format(".{}_part{}.html", name, t));
        if (auto ok = replace_file_with(
                hidden, print_pages_html(part.title, render.pages, part.landscape, css));
            !ok)
            return fail(io_error_with_context(hidden, ok.error()));
        // A second "Song - Lead" from track 5 becomes "Song - Lead (5)". Sanitizing turns
        // parentheses into underscores, so a plain stem can never look like one with this suffix.
        std::string stem = fmt::format("{} - {}", blank_trimmed(sanitize_part_name(name)),
                                       blank_trimmed(sanitize_part_name(track_name)));
        // Two tracks whose names read alike would print over each other's file.
        if (used.contains(stem)) stem += fmt::format(" ({})", t);
        used.insert(stem);
        const std::string pdf = stem + ".pdf";
        auto printed = print_html_to_pdf(hidden, in_folder(folder, pdf));
        // The temporary page goes away whether or not printing worked, so this must stay ahead of
        // the failure return. A failed removal does not affect the result.
        std::error_code ignored;
        fs::remove(hidden, ignored);
        // The printing message is returned as a normal value, unlike the page-write error above.
        // The caller then reports it in the status and still returns the files listed in written.
        if (!printed) return printed.error();
        written.push_back(pdf);
    }
    return std::string();
}

// Arguments are folder, file name, options text, fonts folder and extras. The result lists the
// written file names without the folder, in the order they were made: SVG pages, HTML, then the
// requested extras.
DawResult sheet_write(DawState& state, std::span<const DawValue> args) {
    const std::string folder = arg_str(args, 0);
    const std::string name = arg_str(args, 1);
    const SheetOptions options = parse_sheet_options(arg_str(args, 2));
    const std::string fonts_folder = arg_str(args, 3);
    const std::string extras = arg_str(args, 4);

    // Engraving comes before the folder is made, so an empty range leaves nothing on disk and
    // returns an empty list, not a failure.
    const SheetRender render = engrave_locked(state, options);
    if (render.parts == 0) {
        state.status = "Sheet music: no tracks with notes in that range";
        return DawResult::of(DawValue::list({}));
    }
    if (auto made = make_folder(folder); !made) return DawResult::fail(made.error());

    const std::string css = font_faces_css(read_page_fonts(fonts_folder));
    const std::string title = options.title.empty() ? name : options.title;

    std::vector<std::string> written;
    const std::size_t n = render.pages.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A single page is named "Song.svg"; with three pages the names run from "Song_p1.svg" to
        // "Song_p3.svg".
        std::string file = n == 1 ? name + ".svg" : fmt::format("{}_p{}.svg", name, i + 1);
        if (auto ok =
                write_named(folder, file, page_file_text(render.pages[i], options.landscape, css));
            !ok)
            return DawResult::fail(ok.error());
        written.push_back(std::move(file));
    }
    // The HTML is written on every successful run because it is also the source the PDF is printed
    // from, so it must exist before that step.
    const std::string html = name + ".html";
    if (auto ok = write_named(folder, html,
                              print_pages_html(title, render.pages, options.landscape, css));
        !ok)
        return DawResult::fail(ok.error());
    written.push_back(html);

    // Extras are found by substring, so their order and separators do not matter. "parts" does not
    // contain "pdf", so asking for parts alone prints no full-score PDF.
    if (extras.find("xml") != std::string::npos) {
        // This takes the lock a second time, and the project may have changed since the engraving,
        // so the document's own part count decides whether a file is written.
        const MusicXmlDocument doc = musicxml_locked(state, options);
        if (doc.parts > 0) {
            const std::string file = name + ".musicxml";
            if (auto ok = write_named(folder, file, doc.text); !ok)
                return DawResult::fail(ok.error());
            written.push_back(file);
        }
    }
    // A failed PDF run does not fail the call: the message ends up in the status and the other
    // files are still returned. It also skips the part PDFs, which need the same printing step.
    std::string pdf_failure;
    if (extras.find("pdf") != std::string::npos) {
        const std::string pdf = name + ".pdf";
        if (auto ok = print_html_to_pdf(in_folder(folder, html), in_folder(folder, pdf)))
            written.push_back(pdf);
        else
            pdf_failure = ok.error();
    }
    if (extras.find("parts") != std::string::npos && pdf_failure.empty()) {
        auto parts = write_part_pdfs(state, options, folder, name, title, css, written);
        if (!parts) return DawResult::fail(parts.error());
        pdf_failure = std::move(*parts);
    }
    state.status = pdf_failure.empty()
                       ? fmt::format("Sheet music: {} bar(s), {} track(s), {} page(s) in {}",
                                     render.bars, render.parts, n, folder)
                       : fmt::format("Sheet music written, but the PDF failed: {}", pdf_failure);
    DawList out;
    for (std::string& file : written) out.push_back(DawValue::str(std::move(file)));
    return DawResult::of(DawValue::list(std::move(out)));
}

// Both files carry the same document: the .mxl is built from the very text written as .musicxml.
// An empty range returns an empty list before the folder is made.
DawResult sheet_xml(DawState& state, std::span<const DawValue> args) {
    const std::string folder = arg_str(args, 0);
    const std::string name = arg_str(args, 1);
    const SheetOptions options = parse_sheet_options(arg_str(args, 2));
    const MusicXmlDocument doc = musicxml_locked(state, options);
    if (doc.parts == 0) {
        state.status = "MusicXML: no notes in that range";
        return DawResult::of(DawValue::list({}));
    }
    if (auto made = make_folder(folder); !made) return DawResult::fail(made.error());
    const std::string xml = name + ".musicxml";
    const std::string mxl = name + ".mxl";
    if (auto ok = write_named(folder, xml, doc.text); !ok) return DawResult::fail(ok.error());
    if (auto ok = write_named(folder, mxl, write_mxl(doc.text)); !ok)
        return DawResult::fail(ok.error());
    state.status = fmt::format("MusicXML written: {} and {} (open either in MuseScore)", xml, mxl);
    if (doc.raised > 0)
        state.status += fmt::format("; {} note(s) below C0 written an octave up", doc.raised);
    return DawResult::of(DawValue::list({DawValue::str(xml), DawValue::str(mxl)}));
}

// A launch that did not start is reported as 0 with the reason left to the status, not as a failed
// result.
DawResult sheet_musescore_open(DawState& state, std::span<const DawValue> args) {
    EditorLaunch launch = musescore_open(arg_str(args, 0));
    state.status = std::move(launch.status);
    return DawResult::of(DawValue::num(launch.started ? 1 : 0));
}

}  // namespace

// Keeps one render, the latest. Callers share it through the pointer, so a render still in use
// stays alive after a newer one replaces it in the state.
std::shared_ptr<const SheetRender> sheet_render_cached(DawState& state,
                                                       const std::string& options_text) {
    const SheetOptions options = parse_sheet_options(options_text);
    DawEngine& engine = *state.output->engine;
    std::unique_lock hold(engine.lock);
    // The counters are read under the same hold of the lock as the engraving, so the key describes
    // exactly the project that was drawn. With counters 3 and 4 the key starts with "7|". The raw
    // options text follows, so two spellings of the same options count as different renders.
    std::string key = fmt::format("{}|{}", state.revision + engine.change_counter, options_text);
    if (state.sheet_render && state.sheet_render_key == key) return state.sheet_render;
    auto render = std::make_shared<const SheetRender>(
        engrave_sheet_svg(engine.project, options, &engine.project, sheet_lyrics));
    // Storing the result needs no project access. The lock covers the project, not the two cache
    // fields set below.
    hold.unlock();
    state.sheet_render_key = std::move(key);
    state.sheet_render = render;
    return render;
}

// Lyric callback handed to both engraving and MusicXML writing. The context must point to a live
// Project, and no lock is taken here because the callers in this file already hold it. An unknown
// track index yields no lyrics.
std::vector<SheetLyric> sheet_lyrics(const void* context, std::uint64_t track) {
    const auto& project = *static_cast<const Project*>(context);
    if (track >= project.tracks.size()) return {};
    // Building the song from this one track keeps other tracks' syllables out; its lines are then
    // flattened into a single run.
    const std::size_t only[] = {static_cast<std::size_t>(track)};
    const KaraokeSong song = karaoke_song_build(project, only);
    std::vector<SheetLyric> out;
    for (const KaraokeLine& line : song.lines)
        for (const KaraokeSyllable& s : line)
            out.push_back({s.text, s.start_beat, s.end_beat, s.new_word});
    return out;
}

// Replaces each character unfit for a part's file name with one underscore, keeping letters and
// digits of any script plus space, hyphen and underscore: "Lead/Gtr. 2" becomes "Lead_Gtr_ 2".
std::string sanitize_part_name(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // The ICU macro below indexes with 32-bit integers, so the length is capped to fit.
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (std::int32_t i = 0; i < size;) {
        const std::int32_t from = i;
        UChar32 c = 0;
        // Moves i past one whole code point, which is why the loop header has no increment, and
        // sets c negative for malformed UTF-8. The bytes between from and i are then copied
        // unchanged or replaced as a unit.
        U8_NEXT(bytes, i, size, c);
        // A negative c must not reach the property lookups; type 0 matches none of the number
        // classes, so malformed bytes end up as an underscore.
        const std::int8_t type = c < 0 ? 0 : u_charType(c);
        const bool keep = c == ' ' || c == '-' || c == '_' ||
                          (c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                                      type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
                                      type == U_OTHER_NUMBER));
        if (keep)
            out.append(
                text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(i - from)));
        else
            out += '_';
    }
    return out;
}

// Names are matched in full, and one that fits no branch goes to unknown_builtin, so a new builtin
// needs its own line here.
DawResult daw_sheet_dispatch(DawState& state, std::string_view name,
                             std::span<const DawValue> args) {
    if (name == "daw_sheet_scan") return sheet_scan(state);
    if (name == "daw_sheet_write") return sheet_write(state, args);
    if (name == "daw_sheet_xml") return sheet_xml(state, args);
    if (name == "daw_sheet_png") return sheet_png(state, args);
    if (name == "daw_sheet_geo") return sheet_geo(state, args);
    if (name == "daw_sheet_edit") return sheet_edit(state, args);
    if (name == "daw_sheet_musescore_find")
        return DawResult::of(DawValue::str(lossy_utf8(find_musescore().value_or(""))));
    if (name == "daw_sheet_musescore_open") return sheet_musescore_open(state, args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
