/*
 * Adds up call counts and elapsed nanoseconds per builtin name in a record kept for each thread,
 * and renders that record as a table. Timed calls enter through profile_record, which also watches
 * for the names that mark a frame and, on every p.every-th frame, writes the text from
 * profile_report to standard error. Nothing here resets the counters, so successive reports are
 * cumulative. The environment is read when a thread first asks for its record.
 */
#include "runtime/profiler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/core_bodies.hpp"
#include "runtime/text_file.hpp"

namespace zunt {
namespace {

// Matched byte for byte against the name as called; each such call counts as one frame, so a
// script calling two of them per picture counts two.
constexpr std::string_view kFrameNames[] = {"present", "gfx_present", "show", "显",
                                            "呈现",    "表示",        "표시", "แสดงผล"};

// A decimal unsigned 64-bit integer: an optional "+", then digits only, no overflow.
bool parse_u64(std::string_view s, std::uint64_t& out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    // Rejects both an empty text and a lone "+".
    if (s.empty()) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so v never wraps. With v = 1844674407370955161 the digit 5
        // still fits, giving UINT64_MAX, while 6 lowers the limit to 1844674407370955160 and
        // fails.
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    // Written only on success; a failed parse leaves the caller's value alone.
    out = v;
    return true;
}

// The name cut to 23 characters and "…" when it has 25 characters or more.
std::string row_name(std::string_view name) {
    // Byte offsets where characters begin; UTF-8 continuation bytes (10xxxxxx) are skipped, so a
    // cut never splits a character.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
    std::string s(name);
    std::size_t chars = starts.size();
    if (chars >= 25) {
        // starts[23] is where the 24th character begins, so 23 stay and the ellipsis makes 24. A
        // name of exactly 24 characters is kept whole.
        s = std::string(name.substr(0, starts[23])) + "…";
        chars = 24;
    }
    // Left-align in 24 characters (fmt pads by code points only for valid UTF-8; pad by hand).
    if (chars < 24) s.append(24 - chars, ' ');
    return s;
}

double u128_to_double(unsigned __int128 x) {
    return static_cast<double>(x);
}

const std::string kRule = [] {
    std::string r;
    for (int i = 0; i < 78; ++i) r += "─";
    return r;
}();

}  // namespace

ProfileState profile_init() {
    ProfileState p;
    const char* on = std::getenv("ZUNT_PROFILE");
    // Unset, empty and "0" mean off; other valid text, even "false", means on.
    p.enabled = on && *on && is_valid_utf8(on) && std::string_view(on) != "0";
    std::uint64_t every = 0;
    const char* ev = std::getenv("ZUNT_PROFILE_EVERY");
    // Zero falls back to 240 as well, because profile_record takes a remainder by this value.
    p.every = ev && parse_u64(ev, every) && every > 0 ? every : 240;
    if (p.enabled)
        std::fprintf(
            stderr,
            "[zunt-profile] ON — report every %llu frames (set ZUNT_PROFILE_EVERY to change)\n",
            static_cast<unsigned long long>(p.every));
    return p;
}

ProfileState& profile_state() {
    // Each thread runs profile_init for itself, so threads count their frames separately.
    thread_local ProfileState p = profile_init();
    return p;
}

double profile_clock() {
    return epoch_now();
}

void profile_record(ProfileState& p, std::string_view name, double t0, double t1) {
    double ns = (t1 - t0) * 1e9;
    unsigned __int128 dur = 0;
    // A clock that stepped back gives a negative span, counted as a call of zero length. The cap
    // sits just under 2^128, beyond which the conversion would be undefined.
    if (ns > 0)
        dur =
            ns >= 3.4e38 ? ~static_cast<unsigned __int128>(0) : static_cast<unsigned __int128>(ns);
    auto it = p.stats.find(std::string(name));
    if (it == p.stats.end()) it = p.stats.emplace(std::string(name), BuiltinStat{}).first;
    it->second.calls += 1;
    it->second.total_ns += dur;
    if (std::find(std::begin(kFrameNames), std::end(kFrameNames), name) != std::end(kFrameNames)) {
        p.frames += 1;
        // The frame call itself is already added above, so the report includes it.
        if (p.frames % p.every == 0) {
            std::string report = profile_report(p);
            std::fwrite(report.data(), 1, report.size(), stderr);
        }
    }
}

std::string profile_report(const ProfileState& p) {
    std::vector<const std::pair<const std::string, BuiltinStat>*> rows;
    unsigned __int128 total = 0;
    std::uint64_t calls = 0;
    // Summed over all names before the cut to 30 rows, so the percentages and the TOTAL line also
    // cover names that are not listed.
    for (const auto& e : p.stats) {
        rows.push_back(&e);
        total += e.second.total_ns;
        calls += e.second.calls;
    }
    std::sort(rows.begin(), rows.end(),
              [](auto* a, auto* b) { return a->second.total_ns > b->second.total_ns; });
    if (rows.size() > 30) rows.resize(30);
    // At least 1, so a report made before the first frame does not divide by zero.
    double f = static_cast<double>(std::max<std::uint64_t>(p.frames, 1));
    double g = u128_to_double(total);
    std::string out;
    out += "\n";
    out += fmt::format(
        "┌─ ZUNT PROFILE ── frames={} ─ builtin calls by total inclusive time ─────────────\n",
        p.frames);
    out += fmt::format("│ {:<24} {:>9} {:>9} {:>10} {:>9} {:>6}\n", "builtin", "calls", "calls/fr",
                       "total_ms", "ms/frame", "%time");
    out += "├" + kRule + "\n";
    for (auto* r : rows) {
        double c = static_cast<double>(r->second.calls);
        double ms = u128_to_double(r->second.total_ns) / 1e6;
        double pct = g == 0 ? 0.0 : u128_to_double(r->second.total_ns) / g * 100.0;
        out += fmt::format("│ {} {:>9} {:>9.1f} {:>10.1f} {:>9.3f} {:>5.1f}%\n", row_name(r->first),
                           r->second.calls, c / f, ms, ms / f, pct);
    }
    out += "├" + kRule + "\n";
    out += fmt::format(
        "│ TOTAL {} builtin calls, {:.1f} ms over {} frames  →  {:.1f} calls/frame, {:.2f} "
        "ms/frame in "
        "builtins\n",
        calls, g / 1e6, p.frames, static_cast<double>(calls) / f, (g / 1e6) / f);
    out += "└" + kRule + "\n";
    return out;
}

}  // namespace zunt
