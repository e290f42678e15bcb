// A guide file read once: its parts, length, key, chord loop and a form found from how busy each
// bar is. Analyses stay in a process-wide map keyed by the trimmed path; the map's lock is held
// only to look up and to insert, never while a file is read or analysed. An entry is kept as
// made: naming a path again never reads the file again, even when it has changed since.

#include "songgen/song_guide.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "interchange/music_import.hpp"
#include "songgen/import_describe.hpp"
#include "songgen/part_roles.hpp"
#include "songgen/song_reference.hpp"
#include "theory/key_profiles.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

// Guide files are read whole, at most this many bytes, as the music import reads them.
constexpr std::size_t kGuideFileLimit = std::size_t{64} << 20;

struct GuideCache {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const GuideAnalysis>, std::less<>> entries;
};

GuideCache& guide_cache() {
    static GuideCache cache;
    return cache;
}

// The form from bar activity; a second chorus of a pair at an odd place becomes a drop.
std::vector<SongSection> guide_form(const std::vector<double>& activity) {
    std::vector<SongSection> sections = level_sections(activity);
    for (std::size_t i = 1; i < sections.size(); ++i)
        if (i % 2 == 1 && sections[i - 1].name == "chorus" && sections[i].name == "chorus")
            sections[i].name = "drop";
    return sections;
}

// The start of the 8 bars that are busiest together; the later start on a tie.
std::uint32_t busiest_window(const std::vector<double>& activity) {
    std::uint32_t best = 0;
    double best_sum = -1;
    for (std::size_t start = 0; start + 8 <= activity.size(); ++start) {
        double sum = 0;
        for (std::size_t b = start; b < start + 8; ++b) sum += activity[b];
        if (sum >= best_sum) {
            best_sum = sum;
            best = static_cast<std::uint32_t>(start);
        }
    }
    return best;
}

bool usable(const Note& n) {
    return std::isfinite(n.start) && std::isfinite(n.length) && n.start >= 0;
}

}  // namespace

std::shared_ptr<const GuideAnalysis> guide_from_song(const ImportedSong& song) {
    auto guide = std::make_shared<GuideAnalysis>();
    double end = std::isfinite(song.length_beats) ? song.length_beats : 0;
    for (const ImportedTrack& t : song.tracks) {
        if (t.notes.empty() || !t.audio_clips.empty()) continue;
        GuidePart part;
        part.name = t.name;
        part.notes.reserve(t.notes.size());
        for (const Note& n : t.notes) {
            part.notes.push_back({n.start, n.length, n.velocity, n.key});
            if (usable(n)) end = std::max(end, n.start + n.length);
        }
        part.instrument = guess_role_from_track(t);
        part.role = part_role_of(part.instrument);
        guide->parts.push_back(std::move(part));
    }
    if (guide->parts.empty()) return nullptr;

    // A hostile file may end billions of bars in; the bar figures stop at a bound.
    const double bars = std::clamp(std::ceil(end / 4), 1.0, double{kGuideBarLimit});
    guide->bars = static_cast<std::uint32_t>(bars);

    std::array<double, 12> profile{};
    std::vector<WeightedNote> pitched;
    for (const GuidePart& p : guide->parts) {
        if (p.role == PartRole::Drums) continue;
        const double weight = p.role == PartRole::Bass ? 2 : 1;
        for (const NoteEvent& n : p.notes) {
            profile[n.key % 12] += weight * n.velocity * std::min(n.length, 4.0);
            pitched.push_back({n, weight});
        }
    }
    double profile_sum = 0;
    for (double v : profile) profile_sum += v;
    if (profile_sum > 0) {
        const KeyEstimate key = key_from_profile(profile);
        guide->minor = key.minor;
        guide->tonic = key.tonic;
        guide->key_score = key.score;
    } else {
        guide->minor = true;
        guide->tonic = 9;
    }

    std::vector<double> activity(guide->bars, 0.0);
    for (const GuidePart& p : guide->parts)
        for (const NoteEvent& n : p.notes) {
            const double bar = std::floor(n.start / 4);
            if (!(bar >= 0 && bar < bars)) continue;
            activity[static_cast<std::size_t>(bar)] += std::clamp(n.length, 0.1, 1.0) * n.velocity;
        }
    double loudest = 0;
    for (double a : activity) loudest = std::max(loudest, a);
    loudest = std::max(loudest, 1e-9);
    for (double& a : activity) a = std::clamp(a / loudest, 0.0, 1.0);

    if (guide->bars >= 8) guide->sections = guide_form(activity);

    if (guide->bars >= 2 && profile_sum > 0) {
        const std::uint32_t window = std::min<std::uint32_t>(guide->bars, 8);
        const std::uint32_t start = guide->bars > 8 ? busiest_window(activity) : 0;
        guide->chords = degree_loop_text(
            bar_chord_degrees(pitched, start, window, guide->minor, guide->tonic), guide->minor);
    }

    guide->genre = ai_guess_genre(song);
    const double tempo = song.tempo.value_or(120);
    guide->bpm = std::round(std::clamp(std::isnan(tempo) ? 120.0 : tempo, 40.0, 220.0));
    return guide;
}

std::shared_ptr<const GuideAnalysis> guide_analyse(std::string_view path) {
    const std::string key(theory_trim(path));
    if (key.empty()) return nullptr;
    GuideCache& cache = guide_cache();
    {
        const std::lock_guard hold(cache.lock);
        const auto it = cache.entries.find(key);
        if (it != cache.entries.end()) return it->second;
    }
    const auto bytes = read_regular_file(key, kGuideFileLimit);
    if (!bytes) return nullptr;
    const Result<ImportedSong> song = import_music_file(
        key, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
        TrackerSampleFiles::Named);
    if (!song) return nullptr;
    std::shared_ptr<const GuideAnalysis> guide = guide_from_song(*song);
    if (!guide) return nullptr;
    const std::lock_guard hold(cache.lock);
    cache.entries.insert_or_assign(key, guide);
    return guide;
}

}  // namespace zunt::daw
