// Library search by words: the name's own words, then with drum phrases made one word ("bass
// drum" is "kick"), then without the words that say nothing about the sound, then the last and
// the first of those alone. A file scores 3 per word in its name and 1 per word only in its
// folders, less a hundredth per byte of its name, so short exact names win.
#include "sample_library.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "../dsp/sampler_tools.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {
namespace {

// Bounds the files loaded when many candidates turn out unreadable or empty: with at most five
// queries, one pick calls the loader no more than 400 times.
constexpr std::size_t kTriedPerQuery = 80;

// Applied in this order, so a longer phrase must stand before any phrase it contains. With "bass
// drum" first, "acoustic bass drum" would become "acoustic kick" and the first row could never
// match.
constexpr std::pair<std::string_view, std::string_view> kPhrases[] = {
    {"acoustic bass drum", "kick"},
    {"bass drum", "kick"},
    {"bassdrum", "kick"},
    {"snare drum", "snare"},
    {"hi-hat", "hat"},
    {"hihat", "hat"},
    {"hi hat", "hat"},
    {"high floor tom", "tom"},
    {"low floor tom", "tom"},
    {"floor tom", "tom"},
    {"chinese cymbal", "china cymbal"},
    {"splash cymbal", "splash"},
    {"crash cymbal", "crash"},
    {"ride cymbal", "ride"},
    {"wood block", "wood"},
    {"side stick", "rim"},
    {"hand clap", "clap"},
};

// Compared with whole words after the phrases are replaced, so "high" in "high floor tom" has
// already gone with its phrase.
constexpr std::string_view kStopWords[] = {
    "drum",  "drums", "low",    "high", "mid",  "acoustic", "electric", "electronic", "closed",
    "pedal", "hit",   "sample", "one",  "shot", "oneshot",  "1",        "2",          "3",
};

struct LibraryDrumRow {
    // Unused places are empty views. A search for empty text succeeds in any string, so readers
    // must skip them.
    std::array<std::string_view, 5> texts;  // empty texts end the list
    std::uint8_t key;
};

// The first row that matches and whose key is free wins, so the plain "tom" has to follow the more
// exact toms. A second "floor tom" finds 41 taken and moves on to "tom", key 50.
constexpr LibraryDrumRow kLibraryDrumRows[] = {
    {{"bass drum", "kick", "bassdrum"}, 36},
    {{"rim"}, 37},
    {{"snare"}, 38},
    {{"clap"}, 39},
    {{"low floor tom", "floor tom"}, 41},
    {{"closed hi", "closed hat", "hi-hat", "hihat", "hi hat"}, 42},
    {{"low tom"}, 45},
    {{"open hi", "open hat"}, 46},
    {{"mid tom"}, 47},
    {{"crash", "chinese"}, 49},
    {{"high tom", "tom"}, 50},
    {{"ride"}, 51},
    {{"tambourine"}, 54},
    {{"splash"}, 55},
    {{"cowbell"}, 56},
    {{"wood block", "woodblock"}, 76},
    {{"claves"}, 75},
    {{"shaker", "cabasa"}, 69},
};

using LibraryWords = std::vector<std::string>;

// Compares characters directly, so bytes of UTF-8 letters, which may be negative as char, are
// handled without the limits of std::isspace.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

LibraryWords split_library_words(std::string_view text) {
    LibraryWords words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        // Blanks at the end of the text leave i equal to start, which would otherwise add an empty
        // word.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// Folders are separated by "|" and empty parts are dropped: "a||b|" gives "a" and "b", and an
// empty text gives none.
std::vector<std::string> split_folders(std::string_view text) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        // Without another bar the count is huge, and substr cuts it to the rest of the text.
        const std::string_view part = text.substr(start, bar - start);
        if (!part.empty()) folders.emplace_back(part);
        if (bar == std::string_view::npos) return folders;
        start = bar + 1;
    }
}

// The search goes on behind the inserted text, so a replacement that contains `from` cannot loop
// forever. `from` must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The result is a view into the given path, valid only as long as that string is.
std::string_view file_name(std::string_view lower_path) {
    const std::size_t slash = lower_path.rfind('/');
    return slash == std::string_view::npos ? lower_path : lower_path.substr(slash + 1);
}

// Walks the ranking from the top and returns the first file that really loads and has at least one
// frame, so a broken file with a perfect name gives way to the next best.
std::optional<std::string> best_for(const std::vector<AudioFileEntry>& files,
                                    const LibraryWords& query, const dsp::SampleLoader& loader) {
    const std::vector<LibraryHit> hits = library_ranked(files, query);
    for (std::size_t i = 0; i < hits.size() && i < kTriedPerQuery; ++i) {
        const auto samples = loader(hits[i].entry->path);
        if (samples && *samples && (*samples)->frames() > 0) return hits[i].entry->path;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> library_words(std::string_view text) {
    // Lowered because the search compares with path_lower, so capitals left here would never
    // match.
    return split_library_words(unicode_lower(text));
}

// The listing is kept until the folder text changes; files added to the same folders later are not
// noticed. A new listing replaces the vector, so pointers from an earlier library_ranked call must
// not be used after it.
const std::vector<AudioFileEntry>& library_files(SampleLibrary& library, std::string_view folders) {
    if (library.listed_from != folders) {
        library.files = list_audio_files(split_folders(folders));
        library.listed_from = std::string(folders);
    }
    return library.files;
}

std::vector<LibraryHit> library_ranked(const std::vector<AudioFileEntry>& files,
                                       std::span<const std::string> words) {
    std::vector<LibraryHit> hits;
    for (const AudioFileEntry& entry : files) {
        const std::string_view name = file_name(entry.path_lower);
        double score = 0;
        bool candidate = true;
        for (const std::string& word : words) {
            if (name.find(word) != std::string_view::npos)
                score += 3;
            else if (entry.path_lower.find(word) != std::string::npos)
                score += 1;
            else
                candidate = false;
            if (!candidate) break;
        }
        if (candidate) hits.push_back({score - 0.01 * static_cast<double>(name.size()), &entry});
    }
    // Equal scores are ordered by path, so the result does not depend on the order in which the
    // files were listed.
    std::ranges::sort(hits, [](const LibraryHit& a, const LibraryHit& b) {
        return a.score != b.score ? a.score > b.score : a.entry->path < b.entry->path;
    });
    return hits;
}

// Tries from the exact words to the vaguest and stops at the first query that yields a playable
// file. "Acoustic Bass Drum" searches for all three words, then for "kick"; the three queries
// after that are the same and are skipped. An empty name or no folders returns before anything is
// listed.
std::optional<std::string> pick_library_sample(SampleLibrary& library, std::string_view name,
                                               const dsp::SampleLoader& loader) {
    const std::vector<std::string> folders = split_folders(library.folders);
    const LibraryWords plain = library_words(name);
    if (plain.empty() || folders.empty()) return std::nullopt;
    library_files(library, library.folders);
    std::string joined;
    // Joined with single blanks, so the phrases match however the name was spaced.
    for (const std::string& word : plain) joined += (joined.empty() ? "" : " ") + word;
    for (const auto& [from, to] : kPhrases) replace_all(joined, from, to);
    const LibraryWords normal = split_library_words(joined);
    LibraryWords key;
    for (const std::string& word : normal)
        if (std::ranges::find(kStopWords, word) == std::end(kStopWords)) key.push_back(word);
    std::vector<LibraryWords> queries = {plain, normal, key};
    if (!key.empty()) {
        queries.push_back({key.back()});
        queries.push_back({key.front()});
    }
    for (std::size_t i = 0; i < queries.size(); ++i) {
        // Each query is compared only with the one before it, which is enough to catch steps that
        // changed nothing.
        if (i > 0 && queries[i] == queries[i - 1]) continue;
        if (auto found = best_for(library.files, queries[i], loader)) return found;
    }
    return std::nullopt;
}

// Returns a key for a named drum and adds it to `used`, so calls for one kit must share that list
// and their order matters. A name that matches no free row gets the first free key from 60 up.
// Once all of those are taken the answer is 127, even though it is in use.
std::uint8_t drum_key_from_name(std::string_view name, std::vector<std::uint8_t>& used) {
    const std::string lower = unicode_lower(name);
    const auto free = [&](std::uint8_t key) { return std::ranges::find(used, key) == used.end(); };
    std::uint8_t key = 127;
    bool found = false;
    for (const LibraryDrumRow& row : kLibraryDrumRows) {
        const bool matches = std::ranges::any_of(row.texts, [&](std::string_view text) {
            // The empty check keeps the unused places of a row from matching every name.
            return !text.empty() && lower.find(text) != std::string::npos;
        });
        if (matches && free(row.key)) {
            key = row.key;
            found = true;
            break;
        }
    }
    for (int k = 60; !found && k <= 127; ++k)
        if (free(static_cast<std::uint8_t>(k))) {
            key = static_cast<std::uint8_t>(k);
            found = true;
        }
    used.push_back(key);
    return key;
}

// Three outcomes: a setup without a main zone is a success that holds nothing, a failed load
// passes on the loader's error, and otherwise the zone is narrowed to the one key and returned
// with its audio.
Result<std::optional<KitZone>> kit_zone_from_config(const dsp::Config& setup, std::uint8_t key,
                                                    const dsp::SampleLoader& loader) {
    const dsp::Zone* source = dsp::main_zone(setup);
    if (!source) return std::nullopt;
    auto samples = loader(source->file);
    if (!samples) return std::unexpected(samples.error());
    // Read first, because the audio is moved into the result below.
    const std::size_t frames = (*samples)->frames();
    return KitZone{dsp::single_key_zone(*source, key, frames), std::move(*samples)};
}

}  // namespace zunt::daw
