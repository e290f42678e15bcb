/*
 * Turns the choices and names that come with an import into file paths, tracks and parameter
 * names. The functions are independent and keep no state; what they need comes in as arguments.
 * Lookups answer with an empty optional when nothing fits, and the two path functions pass on a
 * path that was already found, so they can follow an earlier lookup.
 */
#include "import_choices.hpp"

#include <algorithm>

#include "songgen/patch_services.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/unicode_text.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw {

std::optional<std::string> choice_file_path(std::optional<std::string> found,
                                            std::string_view choice) {
    if (found) return found;
    constexpr std::string_view kKitFile = "kitfile:";
    if (choice.starts_with(kKitFile)) return std::string(choice.substr(kKitFile.size()));
    return std::nullopt;
}

std::optional<std::string> resolve_library_choice(std::optional<std::string> found,
                                                  std::string_view choice,
                                                  const LibraryPicks& picks) {
    if (found) return found;
    for (std::string_view prefix : {"lib:", "kitlib:"}) {
        if (!choice.starts_with(prefix)) continue;
        // The first fitting prefix decides, without trying the other. A key that is present may
        // itself hold no path, which gives the same answer as a missing key.
        const auto pick = picks.find(std::string(choice.substr(prefix.size())));
        return pick == picks.end() ? std::nullopt : pick->second;
    }
    return std::nullopt;
}

// Cuts at the first double blank, so "Bass  Picked" gives "Picked"; a text without one comes back
// whole.
std::string text_after_double_blank(std::string_view text) {
    const std::size_t at = text.find("  ");
    return std::string(at == std::string_view::npos ? text : text.substr(at + 2));
}

// Reads the list in groups of n values and takes the first two of each as number and text. A short
// last group still gives a pair; a missing or mistyped number becomes -1 and such a text becomes
// empty.
std::vector<std::pair<double, std::string>> choice_pairs(const DawList& list, std::size_t n) {
    std::vector<std::pair<double, std::string>> pairs;
    // A step of zero would never reach the end of the list.
    if (n == 0) return pairs;
    for (std::size_t at = 0; at < list.size(); at += n) {
        const std::size_t size = std::min(n, list.size() - at);
        const double* number = list[at].as_num();
        const std::string* text = size >= 2 ? list[at + 1].as_str() : nullptr;
        pairs.emplace_back(number ? *number : -1.0, text ? *text : std::string());
    }
    return pairs;
}

std::optional<std::size_t> find_imported_track(std::span<const ImportedTrack> tracks,
                                               std::string_view name) {
    const std::string want = theory_word(name);
    // An empty word is contained in any name and would match the first long enough one below.
    if (want.empty()) return std::nullopt;
    // Exact matches come first, over all track names and then over all source instruments, so a
    // later exact match beats an earlier partial one.
    for (auto field : {&ImportedTrack::name, &ImportedTrack::source_instrument})
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (unicode_lower(tracks[i].*field) == want) return i;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string have = unicode_lower(tracks[i].name);
        // Either text may contain the other: "guitar" is found for "lead guitar" and the reverse.
        // Names under three bytes are left out, since they turn up inside too many words.
        if (have.size() >= 3 &&
            (have.find(want) != std::string::npos || want.find(have) != std::string::npos))
            return i;
    }
    return std::nullopt;
}

// Searches the tracks from first up to, not including, end. An end past the list is cut back, and
// an empty range finds nothing.
std::optional<std::size_t> find_track_by_import_name(std::size_t first, std::size_t end,
                                                     std::span<const Track> tracks,
                                                     std::string_view name) {
    end = std::min(end, tracks.size());
    for (std::size_t i = first; i < end; ++i) {
        const std::string_view have = tracks[i].name;
        // "Piano" matches "Piano" and "Piano - Left", but not "Piano 2".
        if (have == name || (have.starts_with(name) && have.substr(name.size()).starts_with(" - ")))
            return i;
    }
    return std::nullopt;
}

std::vector<std::string> instrument_param_names(const Instrument& instrument) {
    std::vector<std::string> names;
    for (const Param& p : instrument.params()) names.emplace_back(p.name);
    return names;
}

// Picks the candidate that shares the most words with the target, and falls back to built-in names
// for volume, pan and pitch.
std::optional<std::string> param_for_automation_target(std::string_view target,
                                                       std::span<const std::string> candidates) {
    const std::vector<std::string> words = param_words(target);
    if (words.empty()) return std::nullopt;
    const auto holds = [](const std::vector<std::string>& list, std::string_view word) {
        return std::ranges::find(list, word) != list.end();
    };
    const std::string* best = nullptr;
    int best_score = 0;
    for (const std::string& candidate : candidates) {
        const std::vector<std::string> own = param_words(candidate);
        const auto shared =
            std::ranges::count_if(words, [&](const std::string& w) { return holds(own, w); });
        // Without this, the bonus for plain names would let a candidate with no shared word win.
        if (shared == 0) continue;
        const bool plain = !candidate.starts_with("fx ") && !candidate.starts_with("bus ");
        // A shared word counts 2 and a plain name 1, so the bonus settles only equal counts: two
        // shared words give 5 on a plain name and 4 on an "fx " one, which still beats 3 for one
        // shared word on a plain name. On a tie the earlier candidate stays.
        const int score = static_cast<int>(2 * shared) + (plain ? 1 : 0);
        if (score > best_score) {
            best_score = score;
            best = &candidate;
        }
    }
    if (holds(words, "volume")) {
        if (best && (words.size() > 1 || holds(param_words(*best), "volume"))) return *best;
        return "vol";
    }
    if (best) return *best;
    // These names apply only when no candidate shared a word; a target with both words gives
    // "pan".
    if (holds(words, "pan")) return "pan";
    if (holds(words, "pitch")) return "bend";
    return std::nullopt;
}

// Works on a copy, so the caller's points keep their beats; a negative offset moves them earlier
// without a stop at zero.
std::vector<AutoPoint> shift_points(std::span<const AutoPoint> points, double offset) {
    std::vector<AutoPoint> out(points.begin(), points.end());
    for (AutoPoint& p : out) p.beat += offset;
    return out;
}

}  // namespace zunt::daw
