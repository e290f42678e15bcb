#include "songgen/song_reference.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "songgen/mix_measure.hpp"
#include "theory/audio_key.hpp"
#include "theory/key_profiles.hpp"
#include "theory/keys.hpp"
#include "zunt/music/decoded_audio.hpp"
#include "zunt/music/tempo.hpp"

namespace zunt::daw {
namespace {

constexpr std::array<int, 7> kMajorSteps = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinorSteps = {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<std::string_view, 7> kReferenceMajorNumerals = {"I", "ii", "iii", "IV",
                                                                     "V", "vi", "vii°"};
constexpr std::array<std::string_view, 7> kReferenceMinorNumerals = {"i", "ii°", "III", "iv",
                                                                     "v", "VI",  "VII"};

struct Segment {
    std::size_t first = 0;  // bar
    std::size_t bars = 0;
    double level = 0;
};

// Bars grouped by fours into phrases of like level (at most 16 bars each), short ones merged.
std::vector<Segment> level_segments(const std::vector<double>& energy) {
    std::vector<Segment> phrases;
    for (std::size_t g = 0; g < energy.size(); g += 4) {
        const std::size_t bars = std::min<std::size_t>(4, energy.size() - g);
        double level = 0;
        for (std::size_t b = g; b < g + bars; ++b) level += energy[b];
        level /= static_cast<double>(bars);
        if (!phrases.empty()) {
            Segment& last = phrases.back();
            if (std::abs(last.level - level) < 0.16 && last.bars < 16) {
                last.level = (last.level * static_cast<double>(last.bars) +
                              level * static_cast<double>(bars)) /
                             static_cast<double>(last.bars + bars);
                last.bars += bars;
                continue;
            }
        }
        phrases.push_back({g, bars, level});
    }
    std::vector<Segment> merged;
    for (const Segment& s : phrases) {
        if (!merged.empty() && (s.bars < 8 || merged.back().bars < 4)) {
            Segment& last = merged.back();
            last.level = (last.level * static_cast<double>(last.bars) +
                          s.level * static_cast<double>(s.bars)) /
                         static_cast<double>(last.bars + s.bars);
            last.bars += s.bars;
        } else {
            merged.push_back(s);
        }
    }
    return merged;
}

// The segments named by their level against the loudest, with energy and bars; no drops yet.
std::vector<SongSection> named_segments(const std::vector<Segment>& segments) {
    double top = 0.000001;
    for (const Segment& s : segments) top = std::max(top, s.level);
    std::vector<SongSection> sections;
    bool chorus_before = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const double r = segments[i].level / top;
        std::string name;
        if (i == 0)
            name = r < 0.7 ? "intro" : r < 0.82 ? "verse" : "chorus";
        else if (i + 1 == segments.size() && r < 0.7)
            name = "outro";
        else if (r >= 0.82)
            name = "chorus";
        else if (r < 0.55)
            name = chorus_before ? "break" : "verse";
        else
            name = "verse";
        chorus_before = chorus_before || name == "chorus";
        const double bars =
            std::clamp(4 * std::round(static_cast<double>(segments[i].bars) / 4), 4.0, 24.0);
        sections.push_back(
            {name, std::min(1.0, r * 0.75 + 0.25), static_cast<std::uint32_t>(bars)});
    }
    return sections;
}

// Every other chorus of a run of choruses becomes a drop.
std::vector<SongSection> segment_sections(const std::vector<Segment>& segments) {
    std::vector<SongSection> sections = named_segments(segments);
    std::size_t run = 0;
    for (std::size_t i = 1; i < sections.size(); ++i) {
        const std::string before = sections[i - 1].name == "drop" ? "chorus" : sections[i - 1].name;
        if (before == sections[i].name && sections[i].name == "chorus") {
            if (++run % 2 == 1) sections[i].name = "drop";
        } else {
            run = 0;
        }
    }
    return sections;
}

// The numerals of a bar degree list as a loop: halves that repeat, repeats and cycles dropped.
}  // namespace

std::string degree_loop_text(std::vector<std::uint8_t> degrees, bool minor) {
    if (degrees.size() == 8 &&
        std::equal(degrees.begin(), degrees.begin() + 4, degrees.begin() + 4))
        degrees.resize(4);
    std::vector<std::string_view> numerals;
    for (std::uint8_t d : degrees) {
        const std::string_view n = degree_numeral(d, minor);
        if (numerals.empty() || numerals.back() != n) numerals.push_back(n);
    }
    for (std::size_t p = 2; p < numerals.size(); ++p) {
        bool cycle = true;
        for (std::size_t i = 0; i < numerals.size() && cycle; ++i)
            cycle = numerals[i] == numerals[i % p];
        if (cycle) {
            numerals.resize(p);
            break;
        }
    }
    if (numerals.size() < 2) return {};
    std::string out;
    for (std::size_t i = 0; i < numerals.size(); ++i) {
        if (i) out += ' ';
        out += numerals[i];
    }
    return out;
}

std::string_view reference_genre_guess(double bpm, double low, double high, double peaks) {
    if (bpm >= 160 && bpm <= 180) return "drum and bass";
    if (bpm >= 136 && bpm <= 145 && low > 0.55) return "dubstep";
    if (bpm >= 134 && bpm <= 142) return "trance";
    if (bpm >= 126 && bpm <= 134) return "techno";
    if (bpm >= 118 && bpm <= 126 && low > 0.4) return "house";
    if (bpm < 95 && high < 0.12 && peaks > 2.5) return "lofi";
    if (bpm < 80 && peaks > 2.5) return "ambient";
    if (high > 0.25 && low < 0.35) return "rock";
    return "pop";
}

std::vector<SongSection> reference_sections(const std::vector<double>& bar_levels) {
    return segment_sections(level_segments(bar_levels));
}

std::vector<SongSection> level_sections(const std::vector<double>& bar_levels) {
    return named_segments(level_segments(bar_levels));
}

namespace {

struct ReferenceCache {
    std::mutex lock;
    std::map<std::string, ReferenceProfile, std::less<>> profiles;
};

ReferenceCache& reference_cache() {
    static ReferenceCache cache;
    return cache;
}

}  // namespace

std::string_view degree_numeral(std::uint8_t degree, bool minor) {
    return (minor ? kReferenceMinorNumerals : kReferenceMajorNumerals)[degree % 7];
}

std::uint8_t chord_degree_from_chroma(std::span<const double, 12> w, bool minor,
                                      std::uint8_t tonic) {
    const std::array<int, 7>& steps = minor ? kMinorSteps : kMajorSteps;
    double total = 0;
    for (double x : w) total += x;
    std::uint8_t best = 0;
    double best_score = 0;
    for (std::uint8_t d = 0; d < 7; ++d) {
        const auto pc = [&](int k) {
            return static_cast<std::size_t>((tonic + steps[static_cast<std::size_t>(k % 7)]) % 12);
        };
        const std::size_t root = pc(d), third = pc(d + 2), fifth = pc(d + 4);
        const double in = w[root] + w[third] + w[fifth];
        const double bias = d == 0 ? 0.03 : (d == 4 || d == 5) ? 0.015 : 0.0;
        const double score = 1.3 * w[root] + w[third] + w[fifth] - 0.35 * (total - in) + bias;
        if (d == 0 || score > best_score) {
            best = d;
            best_score = score;
        }
    }
    return best;
}

std::vector<std::uint8_t> bar_chord_degrees(std::span<const WeightedNote> notes,
                                            std::int64_t offset, std::uint32_t count, bool minor,
                                            std::uint8_t tonic) {
    std::vector<std::uint8_t> degrees;
    for (std::uint32_t i = 0; i < count; ++i) {
        const double from = 4.0 * static_cast<double>(offset + i), to = from + 4;
        std::array<double, 12> bins{};
        for (const WeightedNote& n : notes) {
            const double overlap =
                std::min(to, n.note.start + n.note.length) - std::max(from, n.note.start);
            if (overlap > 0) bins[n.note.key % 12] += n.weight * n.note.velocity * overlap;
        }
        double sum = 0;
        for (double b : bins) sum += b;
        if (sum > 0) degrees.push_back(chord_degree_from_chroma(bins, minor, tonic));
    }
    return degrees;
}

ReferenceProfile analyse_reference(std::span<const float> samples, double rate) {
    ReferenceProfile p;
    if (!(rate > 0) || !std::isfinite(rate)) return p;
    const std::size_t count =
        std::min<std::size_t>(samples.size(), 2 * static_cast<std::size_t>(rate * 240));
    const std::span<const float> stereo = samples.first(count - count % 2);
    const std::size_t frames = stereo.size() / 2;
    p.duration = static_cast<double>(frames) / rate;
    if (static_cast<double>(frames) < 4 * rate) return p;
    std::vector<float> mono(frames);
    for (std::size_t j = 0; j < frames; ++j) mono[j] = (stereo[2 * j] + stereo[2 * j + 1]) * 0.5f;

    double t = zunt::music::estimate_bpm(mono, static_cast<std::uint32_t>(rate));
    if (t > 0 && std::isfinite(t)) {
        while (t < 70) t *= 2;
        while (t > 180) t /= 2;
        p.bpm = std::round(t);
    } else {
        p.bpm = 120;
    }

    const ChromaSummary key = detect_key(stereo, static_cast<float>(rate));
    p.peak_count = key.polyphony;
    double chroma_sum = 0;
    for (double c : key.chroma) chroma_sum += c;
    if (chroma_sum > 0) {
        const KeyEstimate found = key_from_profile(key.chroma);
        p.key_score = found.score;
        p.minor = found.minor ? 1 : 0;
        p.tonic = found.tonic;
    }

    const auto bar_frames = std::max<std::size_t>(static_cast<std::size_t>(240 / p.bpm * rate), 1);
    const std::size_t bars = frames / bar_frames;
    std::vector<double> energy(bars);
    double loudest = 0.000000001;
    for (std::size_t b = 0; b < bars; ++b) {
        const std::size_t from = b * bar_frames, to = std::min(frames, (b + 1) * bar_frames);
        double sum = 0;
        for (std::size_t j = from; j < to; ++j) sum += double{mono[j]} * mono[j];
        energy[b] = std::sqrt(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)));
        loudest = std::max(loudest, energy[b]);
    }
    for (double& e : energy) e = std::clamp(e / loudest, 0.0, 1.0);
    const std::vector<Segment> segments = level_segments(energy);
    p.sections = segment_sections(segments);

    if (p.minor != 2) {
        std::size_t start = 0;
        if (segments.size() == 1) start = segments[0].first;
        if (segments.size() > 1) {
            std::size_t best = 0;
            for (std::size_t i = 1; i < segments.size(); ++i)
                if (segments[i].level >= segments[best].level) best = i;
            start = segments[best].first;
        }
        std::vector<std::uint8_t> degrees;
        for (std::size_t b = start; b < start + 8 && b < bars; ++b) {
            const std::size_t from = 2 * b * bar_frames,
                              to = std::min(2 * (b + 1) * bar_frames, stereo.size());
            const ChromaSummary bar =
                detect_key(stereo.subspan(from, to - from), static_cast<float>(rate));
            double sum = 0;
            for (double c : bar.chroma) sum += c;
            if (sum > 0)
                degrees.push_back(chord_degree_from_chroma(bar.chroma, p.minor == 1, p.tonic));
        }
        p.progression = degree_loop_text(std::move(degrees), p.minor == 1);
    }

    const MixMeasure measure = mixai_analyse_tracks(stereo, static_cast<float>(rate));
    std::array<double, 6> power{};
    double total = 0;
    for (std::size_t i = 0; i < 6; ++i) total += power[i] = std::pow(10.0, measure.bands[i] / 10.0);
    total = std::max(total, 1e-12);
    p.low_share = (power[0] + power[1]) / total;
    p.high_share = (power[4] + power[5]) / total;
    p.genre = reference_genre_guess(p.bpm, p.low_share, p.high_share, p.peak_count);
    return p;
}

std::optional<ReferenceProfile> reference_cache_find(std::string_view path) {
    ReferenceCache& cache = reference_cache();
    const std::lock_guard hold(cache.lock);
    const auto it = cache.profiles.find(path);
    if (it == cache.profiles.end()) return std::nullopt;
    return it->second;
}

void reference_cache_store(std::string_view path, const ReferenceProfile& profile) {
    ReferenceCache& cache = reference_cache();
    const std::lock_guard hold(cache.lock);
    cache.profiles.insert_or_assign(std::string(path), profile);
}

Result<ReferenceProfile> reference_measure_file(const std::string& path) {
    Result<zunt::music::DecodedAudio> audio = zunt::music::decode_audio_file(path);
    if (!audio) return fail(audio.error());
    return analyse_reference(audio->stereo, audio->sample_rate);
}

std::string reference_summary(const ReferenceProfile& p) {
    if (p.duration < 4) return "the reference is too short to read";
    const std::string key =
        p.minor == 2 ? "no clear key"
                     : key_text(Key{static_cast<std::uint8_t>(p.tonic % 12), p.minor == 1});
    std::string sections;
    for (const SongSection& s : p.sections) {
        if (!sections.empty()) sections += ", ";
        sections += fmt::format("{} {}", s.name, s.bars);
    }
    const std::string_view low = p.low_share > 0.5   ? "heavy"
                                 : p.low_share > 0.3 ? "solid"
                                                     : "light";
    const std::string_view top = p.high_share > 0.25   ? "bright"
                                 : p.high_share > 0.12 ? "balanced"
                                                       : "dark";
    const std::string_view texture = p.peak_count > 2.5 ? "chordal" : "sparse";
    return fmt::format(
        "{:.0f} bpm, {} ({:.0f}% sure), chords {}, sounds like {}, {} sections: {} - {} low end, "
        "{} top, {}",
        p.bpm, key, p.key_score * 100, p.progression.empty() ? "unclear" : p.progression, p.genre,
        p.sections.size(), sections, low, top, texture);
}

}  // namespace zunt::daw
