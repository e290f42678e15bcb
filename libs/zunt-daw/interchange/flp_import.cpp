// The FL Studio project import: patterns laid out along the playlist in whole bars with their
// repeats and cuts, one instrument track per melodic channel, the drum channels gathered into one
// "Drums" track on General MIDI keys, and audio tracks for the samples found on this machine.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "flp_import.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {

namespace {

struct PatternClip {
    double start;
    std::uint16_t pattern;
    double length;
};

// How a clip plays its pattern: whole passes one after another, or once cut short at `cut`
// (song beats; notes starting at or after it are left out).
struct ClipPlay {
    std::size_t passes = 1;
    double cut = std::numeric_limits<double>::infinity();
};

ClipPlay clip_play(const PatternClip& clip, double pattern_length) {
    ClipPlay play;
    if (clip.length > pattern_length + 1e-6) {
        const double r = clip.length / pattern_length, f = r - std::floor(r);
        if (f < 0.001 || f > 0.999)
            play.passes = static_cast<std::size_t>(std::min(std::round(r), 256.0));
    } else if (clip.length < pattern_length) {
        play.cut = clip.start + clip.length - 1e-9;
    }
    return play;
}

constexpr std::uint32_t kNoNote = std::numeric_limits<std::uint32_t>::max();

// A pattern's notes as a tree whose in-order walk is the file order and in which no note lies
// later in the pattern than its children (a Cartesian tree on position). A cut keeps the notes
// before some position, so a walk that turns back at the first note past the cut on every branch
// finds the kept notes in file order and looks at no more than one note past the cut for each
// note it keeps: a clip cut to nothing costs one look, however long its pattern.
struct CutTree {
    std::vector<std::uint32_t> left, right;  // children by note index; kNoNote for none
    std::uint32_t root = kNoNote;
};

CutTree cut_tree(const std::vector<FlpNote>& notes) {
    CutTree tree;
    tree.left.assign(notes.size(), kNoNote);
    tree.right.assign(notes.size(), kNoNote);
    std::vector<std::uint32_t> spine;  // the notes along the right edge, from the root down
    for (std::uint32_t i = 0; i < notes.size(); ++i) {
        std::uint32_t below = kNoNote;
        while (!spine.empty() && notes[spine.back()].position > notes[i].position) {
            below = spine.back();
            spine.pop_back();
        }
        tree.left[i] = below;
        if (!spine.empty()) tree.right[spine.back()] = i;
        spine.push_back(i);
    }
    if (!spine.empty()) tree.root = spine.front();
    return tree;
}

// Calls `emit(note, start)` for every note the clips place, clip by clip and pass by pass, each
// pass in file order, until kFlpPlacedNoteLimit notes are placed. `trees` holds the cut tree of
// every pattern that a clip cuts. Returns how many notes it looked at.
template <class Emit>
std::uint64_t place_clips(const FlpProject& project, double ppq,
                          const std::vector<PatternClip>& clips,
                          const std::map<std::uint16_t, double>& lengths,
                          const std::map<std::uint16_t, CutTree>& trees, Emit&& emit) {
    std::uint64_t looked = 0;
    std::size_t placed = 0;
    std::vector<std::uint32_t> path;  // kept notes whose right side is still to walk
    for (const PatternClip& clip : clips) {
        const std::vector<FlpNote>& notes = project.patterns.at(clip.pattern).notes;
        const double lp = lengths.at(clip.pattern);
        const ClipPlay play = clip_play(clip, lp);
        if (play.cut < std::numeric_limits<double>::infinity()) {
            const CutTree& tree = trees.at(clip.pattern);
            path.clear();
            std::uint32_t at = tree.root;
            for (;;) {
                for (; at != kNoNote; at = tree.left[at]) {
                    ++looked;
                    if (clip.start + notes[at].position / ppq >= play.cut) break;
                    path.push_back(at);
                }
                if (path.empty()) break;
                if (placed >= kFlpPlacedNoteLimit) return looked;
                at = path.back();
                path.pop_back();
                emit(notes[at], clip.start + notes[at].position / ppq);
                ++placed;
                at = tree.right[at];
            }
            continue;
        }
        for (std::size_t k = 0; k < play.passes; ++k) {
            const double at = clip.start + static_cast<double>(k) * lp;
            for (const FlpNote& n : notes) {
                if (placed >= kFlpPlacedNoteLimit) return looked;
                ++looked;
                emit(n, at + n.position / ppq);
                ++placed;
            }
        }
    }
    return looked;
}

double pattern_length(const FlpPattern& pattern, double ppq) {
    double end = 0;
    for (const FlpNote& n : pattern.notes)
        end = std::max(end, (static_cast<double>(n.position) + n.length) / ppq);
    return std::max(4.0 * std::ceil(end / 4.0), 4.0);
}

std::optional<std::string> folder_of(std::string_view path) {
    const std::filesystem::path p(path);
    if (path.empty() || (p.has_root_path() && p.relative_path().empty())) return std::nullopt;
    return p.parent_path().string();
}

bool drum_plugin(std::string_view default_plugin_name) {
    const std::string lower = unicode_lower(default_plugin_name);
    for (std::string_view needle : {"fpc", "drumaxx", "drumpad", "drumsynth", "kick", "slicex"})
        if (lower.find(needle) != std::string::npos) return true;
    return false;
}

ImportedTrack flp_track(std::string name, const FlpChannel& channel) {
    ImportedTrack t;
    t.name = std::move(name);
    t.source_instrument = channel.default_plugin_name;
    t.level = 0.9f;
    t.pan = 0;
    t.bend_range = 2;
    t.named = true;
    return t;
}

}  // namespace

Result<ImportedSong> read_flp(const FlpProject& project, std::string_view path) {
    const double ppq = project.ppq;
    const std::optional<std::string> folder = folder_of(path);

    std::vector<PatternClip> clips;
    for (const FlpPlaylistItem& item : project.playlist) {
        if (item.item_index <= kFlpItemBase) continue;
        const auto id = static_cast<std::uint16_t>(item.item_index - kFlpItemBase);
        if (project.patterns.contains(id))
            clips.push_back({item.position / ppq, id, item.length / ppq});
    }
    std::map<std::uint16_t, double> lengths;
    for (const auto& [id, pattern] : project.patterns) lengths[id] = pattern_length(pattern, ppq);
    if (clips.empty()) {
        double at = 0;
        for (const auto& [id, pattern] : project.patterns) {
            if (pattern.notes.empty()) continue;
            clips.push_back({at, id, lengths[id]});
            at += lengths[id];
        }
    }

    std::map<std::uint16_t, CutTree> trees;
    for (const PatternClip& clip : clips)
        if (clip_play(clip, lengths[clip.pattern]).cut < std::numeric_limits<double>::infinity() &&
            !trees.contains(clip.pattern))
            trees.emplace(clip.pattern, cut_tree(project.patterns.at(clip.pattern).notes));

    // Two walks over the clips: the first counts each channel's notes so that the second writes
    // them into lists of their final size.
    std::vector<std::uint32_t> counts(std::size_t{1} << 16);
    std::uint64_t looked = place_clips(project, ppq, clips, lengths, trees,
                                       [&](const FlpNote& n, double) { ++counts[n.channel]; });
    std::map<std::uint16_t, std::vector<Note>> channel_notes;
    std::vector<std::vector<Note>*> lists(counts.size());
    for (std::size_t ch = 0; ch < counts.size(); ++ch)
        if (counts[ch]) {
            lists[ch] = &channel_notes[static_cast<std::uint16_t>(ch)];
            lists[ch]->reserve(counts[ch]);
        }
    looked += place_clips(project, ppq, clips, lengths, trees, [&](const FlpNote& n, double start) {
        Note& note = lists[n.channel]->emplace_back();
        note.start = start;
        note.length = std::max(n.length / ppq, 0.03);
        note.key = static_cast<std::uint8_t>(std::min<std::uint16_t>(n.key, 127));
        note.velocity = std::clamp(n.velocity / 127.0f, 0.05f, 1.0f);
    });
    if (import_note_steps_for_tests) *import_note_steps_for_tests += looked;

    std::map<std::uint16_t, std::vector<double>> audio_starts;
    for (const FlpPlaylistItem& item : project.playlist) {
        if (item.item_index > kFlpItemBase) continue;
        const auto found = project.channels.find(item.item_index);
        if (found != project.channels.end() && found->second.kind == 4)
            audio_starts[item.item_index].push_back(item.position / ppq);
    }

    std::vector<ImportedTrack> tracks;
    std::vector<Note> drums;
    std::size_t unfound = 0;
    for (const auto& [id, ch] : project.channels) {
        const std::string display = !ch.name.empty()          ? ch.name
                                    : !ch.plugin_name.empty() ? ch.plugin_name
                                    : !ch.default_plugin_name.empty()
                                        ? ch.default_plugin_name
                                        : fmt::format("Channel {}", id + 1);
        std::vector<Note> notes;
        if (auto found = channel_notes.find(id); found != channel_notes.end()) {
            notes = std::move(found->second);
            channel_notes.erase(found);
        }
        if (ch.kind == 4) {
            const auto starts = audio_starts.find(id);
            const bool used = starts != audio_starts.end();
            const auto file = find_flp_sample(ch.sample_path, folder);
            if (file && used) {
                ImportedTrack t = flp_track(display, ch);
                for (double s : starts->second) t.audio_clips.push_back({s, *file});
                tracks.push_back(std::move(t));
            } else if (!file && used && !ch.sample_path.empty()) {
                ++unfound;
            }
            continue;
        }
        if (ch.kind == 5 || notes.empty()) continue;
        if (drum_plugin(ch.default_plugin_name)) {
            drums.insert(drums.end(), std::make_move_iterator(notes.begin()),
                         std::make_move_iterator(notes.end()));
            continue;
        }
        std::optional<std::uint8_t> key = flp_drum_key(display);
        if (!key) key = flp_drum_key(ch.sample_path);
        bool drum_keyed = false;
        std::optional<std::string> audio;
        bool lost_sample = false;
        if (ch.kind == 0) {
            if (key) {
                drum_keyed = true;
            } else if (!ch.sample_path.empty()) {
                audio = find_flp_sample(ch.sample_path, folder);
                lost_sample = !audio;
            }
        } else {
            drum_keyed = key && (!ch.sample_path.empty() || ch.kind == 2);
        }
        if (drum_keyed) {
            for (Note& n : notes) {
                n.key = *key;
                drums.push_back(std::move(n));
            }
            continue;
        }
        ImportedTrack t = flp_track(display, ch);
        if (audio) {
            for (const Note& n : notes) t.audio_clips.push_back({n.start, *audio});
        } else {
            t.program = flp_gm_program(display, ch.default_plugin_name);
            t.channel = lost_sample ? 0 : static_cast<std::uint8_t>(tracks.size() % 15);
            if (lost_sample) ++unfound;
            t.notes = std::move(notes);
        }
        tracks.push_back(std::move(t));
    }
    if (!drums.empty()) {
        std::ranges::stable_sort(drums, {}, &Note::start);
        ImportedTrack t;
        t.name = "Drums";
        t.notes = std::move(drums);
        t.melodic = false;
        t.level = 0.9f;
        t.named = true;
        t.channel = 9;
        tracks.insert(tracks.begin(), std::move(t));
    }
    if (tracks.empty()) {
        if (unfound > 0)
            return fail(
                fmt::format("the project only uses samples that could not be found ({})", unfound));
        return fail("no notes or audio clips found in this project");
    }
    ImportedSong song;
    if (project.tempo && std::isfinite(*project.tempo) && *project.tempo >= 20 &&
        *project.tempo <= 400) {
        song.tempo = *project.tempo;
        song.tempo_map.push_back({0, *project.tempo});
    }
    double length = 0;
    for (const ImportedTrack& t : tracks) {
        for (const Note& n : t.notes) length = std::max(length, n.start + n.length);
        for (const ImportedAudioClip& c : t.audio_clips) length = std::max(length, c.start + 1);
    }
    song.length_beats = length;
    song.tracks = std::move(tracks);
    return song;
}

}  // namespace zunt::daw
