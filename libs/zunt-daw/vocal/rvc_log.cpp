// The converter's log readers: see rvc_log.hpp.
#include "vocal/rvc_log.hpp"

#include <algorithm>
#include <vector>

#include "zunt/common/lossy_utf8.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

constexpr std::string_view kProgressPrefix = "PROGRESS ";

// The line that ends just before `end` (a "\n" or the text's end), without a "\r" before that
// "\n"; `end` moves to the start of the next line back.
std::string_view line_before(std::string_view log, std::size_t& end) {
    const std::size_t nl = end == 0 ? std::string_view::npos : log.rfind('\n', end - 1);
    const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
    std::string_view line = log.substr(start, end - start);
    if (end < log.size() && line.ends_with('\r')) line.remove_suffix(1);
    end = nl == std::string_view::npos ? std::string_view::npos : nl;
    return line;
}

// Calls `f` with each line from the last to the first, as long as it answers true; an empty last
// line is not a line.
template <class F>
void lines_backwards(std::string_view log, F&& f) {
    std::size_t end = log.size();
    if (log.ends_with('\n'))
        end = log.size() - 1;
    else if (log.empty())
        return;
    while (end != std::string_view::npos)
        if (!f(line_before(log, end))) return;
}

bool blank(std::string_view line) {
    return std::ranges::all_of(line, [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

}  // namespace

std::string rvc_read_log(const std::string& path) {
    auto bytes = read_whole_file(path);
    return bytes ? lossy_utf8(*bytes) : std::string();
}

RvcProgress rvc_last_progress(std::string_view log) {
    std::string_view text = "0 starting";
    lines_backwards(log, [&](std::string_view line) {
        if (!line.starts_with(kProgressPrefix)) return true;
        text = line.substr(kProgressPrefix.size());
        return false;
    });
    RvcProgress out;
    const std::size_t space = text.find(' ');
    const std::string_view number = text.substr(0, space);
    out.percent = parse_decimal(number).value_or(0);
    if (space != std::string_view::npos) out.message = lossy_utf8(text.substr(space + 1));
    return out;
}

std::string rvc_log_summary_text(std::string_view log) {
    std::vector<std::string_view> kept;
    lines_backwards(log, [&](std::string_view line) {
        if (!blank(line) && line.find("| INFO |") == std::string_view::npos &&
            line.find("FutureWarning") == std::string_view::npos)
            kept.push_back(line);
        return kept.size() < 3;
    });
    std::string out;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (!out.empty()) out += " / ";
        out += *it;
    }
    return out;
}

std::string rvc_log_summary(const std::string& path) {
    return rvc_log_summary_text(rvc_read_log(path));
}

}  // namespace zunt::daw
