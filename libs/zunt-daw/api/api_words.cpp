// Script words to codes, and a sound's profile to words.
#include "api_words.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/blank_trim.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {
namespace {

// Infinities and NaN count as no number, so the callers can calculate and compare without testing
// for them.
std::optional<double> finite_number(std::string_view text) {
    const auto x = parse_decimal(blank_trimmed(text));
    return x && std::isfinite(*x) ? x : std::nullopt;
}

}  // namespace

std::optional<TrackerFormat> tracker_format_from_ext(std::string_view ext) {
    // Blanks go before the dots and are not trimmed again, so ". xm" leaves " xm", which matches
    // no word.
    ext = blank_trimmed(ext);
    while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    static constexpr std::array<std::pair<std::string_view, TrackerFormat>, 5> kWords = {{
        {"mod", TrackerFormat::Mod},
        {"s3m", TrackerFormat::S3m},
        {"xm", TrackerFormat::Xm},
        {"it", TrackerFormat::It},
        {"mptm", TrackerFormat::Mptm},
    }};
    const std::string word = ascii_lower(ext);
    for (const auto& [w, format] : kWords)
        if (w == word) return format;
    return std::nullopt;
}

SongLength song_length_parse(std::string_view text) {
    const std::string word = ascii_lower(blank_trimmed(text));
    if (word.empty() || word == "auto") return {};
    if (word == "midi") return {SongLengthKind::Midi, 0};
    if (word == "lyrics") return {SongLengthKind::Lyrics, 0};
    // This is a view into word, which therefore has to outlive it.
    std::string_view rest = word;
    if (rest.starts_with("duration:")) rest = blank_trimmed(rest.substr(9));
    std::optional<double> seconds;
    // The split is at the first colon: "2:30" gives 2 * 60 + 30 = 150, while "1:2:3" leaves "2:3"
    // as its seconds, which is no number, and so gives none.
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        const auto minutes = finite_number(rest.substr(0, colon));
        const auto secs = finite_number(rest.substr(colon + 1));
        if (minutes && secs) seconds = *minutes * 60 + *secs;
    } else if (const auto x = finite_number(rest)) {
        // "14" means 14 minutes, 840 seconds, but "15" means 15 seconds.
        seconds = *x < 15 ? *x * 60 : *x;
    }
    // The limit applies after conversion: "0.1" is 6 seconds and gives none, as do negative
    // numbers.
    if (!seconds || !(*seconds >= 10)) return {};
    return {SongLengthKind::Duration, std::min(*seconds, 1800.0)};
}

std::vector<std::string> sound_profile_words(const SoundProfile& p) {
    std::vector<std::string> words;
    // Cents and clash are ignored for an unpitched sound, which gets one word here and four in
    // all.
    if (!p.pitched) {
        words.emplace_back("unpitched");
    } else {
        // The limit itself is still in tune: 20 cents passes, 25 does not.
        words.emplace_back(p.cents > 20 ? "out of tune with 12-tone" : "in tune");
        if (p.clash > 0.5f)
            words.emplace_back("clashing partials");
        else if (p.clash > 0.3f)
            words.emplace_back("metallic");
    }
    // A value on a limit takes the later word: 12 is already "soft attack" and 120 already "slow
    // swell". For sustain below it is likewise, so exactly 0.55 is "decaying".
    words.emplace_back(p.attack < 12 ? "sharp attack" : p.attack < 120 ? "soft attack" : "slow swell");
    words.emplace_back(p.sustain > 0.55f ? "sustained" : p.sustain > 0.15f ? "decaying" : "short");
    words.emplace_back(p.centroid < 700 ? "dark" : p.centroid < 2200 ? "warm" : "bright");
    return words;
}

}  // namespace zunt::daw
