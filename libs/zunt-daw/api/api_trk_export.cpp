// `daw_trk_export`: the project as tracker modules, one file per format asked for, with a report
// line per module (channels, samples, instruments, notes, rows and what the format made it give
// up). Each file replaces the old one whole, so a failed write leaves the previous export.
#include "api_trk_export.hpp"

#include "zunt/common/format_to.hpp"
#include <fmt/ranges.h>

#include <charconv>
#include <filesystem>
#include <mutex>

#include "api_words.hpp"
#include "engine/blank_trim.hpp"
#include "engine/io_error.hpp"
#include "sample_cache.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/project_load.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// Decimal digits with an optional leading "+"; none when empty, other characters or too large.
std::optional<std::uint32_t> read_unsigned(std::string_view v) {
    // from_chars does not accept a plus sign, so it is removed here.
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty() || v.front() < '0' || v.front() > '9') return std::nullopt;
    std::uint32_t out = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // Requires the whole text to be used: "2x" stops early and 99999999999 overflows 32 bits, and
    // both give none.
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return out;
}

// Indexed by the TrackerFormat value, as are the labels below, so both must follow the order of
// that enum.
constexpr std::string_view kExtensions[] = {"mod", "s3m", "xm", "it", "mptm"};
constexpr std::string_view kLabels[] = {"MOD", "S3M", "XM", "IT", "MPTM"};

// IT and MPTM share a writer, told apart by its flag. A value outside the enum gives no bytes.
std::vector<std::uint8_t> module_bytes(const TrackerExportModule& m, TrackerFormat format) {
    switch (format) {
        case TrackerFormat::Mod: return write_mod(m);
        case TrackerFormat::S3m: return write_s3m(m);
        case TrackerFormat::Xm: return write_xm(m);
        case TrackerFormat::It: return write_it(m, false);
        case TrackerFormat::Mptm: return write_it(m, true);
    }
    return {};
}

// Counts cells whose note is below 120 as notes, and adds the module's warnings after a dash when
// it has some.
std::string report_line(const TrackerExportModule& m, TrackerFormat format) {
    std::uint64_t notes = 0;
    for (const auto& row : m.rows)
        for (const ExportCell& cell : row) notes += cell.note < 120 ? 1 : 0;
    std::string line = fmt::format("{}: {} channels, {} samples, {} instruments, {} notes, {} rows",
                                   kLabels[static_cast<std::size_t>(format)], m.channels,
                                   m.samples.size(), m.instruments.size(), notes, m.rows.size());
    if (!m.warnings.empty()) line += fmt::format(" - {}", fmt::join(m.warnings, "; "));
    return line;
}

}  // namespace

TrackerExportOptions tracker_export_options(std::string_view text) {
    TrackerExportOptions o;
    while (!text.empty()) {
        const std::size_t semi = text.find(';');
        // Without a semicolon this takes all that is left, and the next line then empties the text
        // to end the loop.
        const std::string_view item = text.substr(0, semi);
        text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
        // Splits at the first "=", so "title=a=b" gives the title "a=b".
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = blank_trimmed(item.substr(0, eq));
        const std::string_view value = blank_trimmed(item.substr(eq + 1));
        if (key == "rpb") {
            const auto v = read_unsigned(value);
            // A value not in the list sets 4 rather than being skipped, so "rpb=8;rpb=5" ends at
            // 4.
            o.rpb = v && (*v == 1 || *v == 2 || *v == 3 || *v == 4 || *v == 6 || *v == 8) ? *v : 4;
        } else if (key == "seg") {
            const auto v = parse_decimal(value);
            // The negated test also catches NaN. So 0.25 and "nan" give 4, and 100 is cut to 64.
            o.seg = !v || !(*v >= 0.5) ? 4.0 : std::min(*v, 64.0);
        } else if (key == "roots") {
            const auto v = read_unsigned(value);
            // Outside 1..24 the value falls back to 6 instead of being clamped: 25 gives 6, not
            // 24.
            o.roots = v && *v >= 1 && *v <= 24 ? *v : 6;
        } else if (key == "title") {
            o.title = std::string(value);
        }
    }
    return o;
}

DawResult daw_trk_export_call(DawState& state, std::span<const DawValue> args) {
    const std::string folder = arg_str(args, 0);
    const std::string stem = arg_str(args, 1);
    const std::string formats_text = arg_str(args, 2);
    const TrackerExportOptions options = tracker_export_options(arg_str(args, 3));
    std::vector<TrackerFormat> formats;
    std::string_view rest = formats_text;
    // The exit test sits after the parse so that the text behind the last comma is read too.
    // Unknown names are dropped, while a repeated format stays and is written again.
    for (;;) {
        const std::size_t comma = rest.find(',');
        if (auto f = tracker_format_from_ext(rest.substr(0, comma))) formats.push_back(*f);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Returns before the project is copied, so neither the folder nor the status is touched.
    if (formats.empty()) return DawResult::of(DawValue::list({}));

    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> live = state.output->engine;
    ProjectDoc doc;
    float rate = 0;
    {
        std::lock_guard<std::mutex> hold(live->lock);
        // Only this copy and the sample rate need the lock; the modules are rendered from the copy
        // after it is released.
        doc = project_to_doc(live->project);
        rate = live->sample_rate;
    }
    // Stays unset for a project without a path, and for a path that is a bare file name.
    std::optional<std::string> base;
    if (!state.project_path.empty()) {
        std::string parent = fs::path(state.project_path).parent_path().string();
        if (!parent.empty()) base = std::move(parent);
    }
    ExportRenderContext context;
    AudioMap audio = state.audio_map;
    context.engine = job_engine_from_doc(doc, base, rate, audio, sample_cache_loader(state.sample_cache));
    context.rate = rate;

    // With no folder given nothing is created, and the joined path below is the bare file name,
    // relative to the working directory.
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The error code decides, because create_directories also returns false when the folder
        // already exists.
        if (ec) return DawResult::fail(io_error_with_context(folder, ec));
    }
    DawList names;
    std::vector<std::string> lines;
    for (const TrackerFormat format : formats) {
        const TrackerExportModule module = project_to_tracker_module(context, format, options);
        std::string name = fmt::format("{}.{}", stem, kExtensions[static_cast<std::size_t>(format)]);
        const std::vector<std::uint8_t> bytes = module_bytes(module, format);
        const std::string path = (fs::path(folder) / name).string();
        // A failure ends the request at once: files of earlier formats stay, later ones are not
        // tried and the status keeps its old text.
        if (auto ok = replace_file_with(
                path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            !ok)
            return DawResult::fail(io_error_with_context(name, ok.error()));
        lines.push_back(report_line(module, format));
        // Moved only now, as the path and the error message above still need the name.
        names.push_back(DawValue::str(std::move(name)));
    }
    // Counted before the report joins the list, which would make it one too many.
    state.status = fmt::format("Export Tracker: {} module(s) in {}", names.size(), folder);
    // The report is the last element, one line per module in the order of the names before it.
    names.push_back(DawValue::str(fmt::format("{}", fmt::join(lines, "\n"))));
    return DawResult::of(DawValue::list(std::move(names)));
}

}  // namespace zunt::daw
