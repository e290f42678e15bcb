#pragma once
// What the key commands read of vocal and instrument material: the tonal summary of a take with
// how much of it is sung and how steadily (kept in a cache the caller holds, so a take is
// analysed once), the audio clips long enough to be worth it, longest first, and the note events
// of a whole track.
//
// The cache keys a take with a file by "path|samples|rate", so an edited file of another length
// is analysed again. Audio without a file is keyed by the identity of its shared record, and the
// entry remembers that record weakly, so two unsaved takes of equal length never share one
// analysis and a record made later at a freed address is not mistaken for the old one.

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "theory/audio_key.hpp"
#include "theory/note_events.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

struct VocalKeyAnalysis {
    ChromaSummary summary;  // `detect_key` of the whole take
    double voiced = 0;      // share of pitch frames that are voiced
    double steady = 0;      // share of adjacent voiced pairs within a semitone
};

struct VocalKeyCache {
    struct Entry {
        VocalKeyAnalysis analysis;
        std::weak_ptr<const SharedAudio> audio;  // for audio without a file: the record analysed
    };
    std::map<std::string, Entry> entries;
    std::size_t analyses = 0;  // analyses made, for tests and reports
};

// The analysis of a take, from `cache` when it was made before.
VocalKeyAnalysis vocal_key_analysis(VocalKeyCache& cache,
                                    const std::shared_ptr<SharedAudio>& audio);

using AudioClipShares = std::vector<std::pair<std::size_t, std::shared_ptr<SharedAudio>>>;
// (clip index, audio) of every audio clip whose audio lasts more than one second, in clip order.
AudioClipShares long_audio_clips(std::span<const Clip> clips);
// Longest first, stably.
void sort_audio_longest_first(AudioClipShares& clips);

// The note events of every clip in clip order (loops unrolled; audio clips give none).
std::vector<NoteEvent> track_note_events(std::span<const Clip> clips);

}  // namespace zunt::daw
