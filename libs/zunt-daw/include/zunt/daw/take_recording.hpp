#pragma once
// Microphone takes: one capture at a time records into the workstation, and stopping it turns the
// recording into a float WAV file and an audio clip. These are the pieces that do not need the
// script API: the running take, its length and overview, where it starts in the song, the clean-up
// of the samples, and the file the take is written to.
//
// Take files never go where another user could plant a name: without a project folder they go
// to a private folder made for the run (mode 0700), and every name is first reserved by creating
// the file exclusively, without following a link, before the writer renames its part file over it.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/mic/recorder.hpp"

namespace zunt::daw {

struct TakeRecording {
    mic::MicInputHandle input;         // the running capture and what it fills
    double start_beat = 0;             // where the take begins in the song
    std::uint64_t track = 0;           // the track that receives the clip, checked at the stop
    std::uint64_t project_serial = 0;  // the project the take was started in
};

// Seconds recorded so far: buffered samples / 2 / the capture rate (0 counts as 1).
double recording_seconds(const TakeRecording& take);

// The song position moved back by the engine's input latency at the tempo in force there, never
// below 0. The caller holds the engine lock.
double take_start_beat(const DawEngine& engine);

// Cleans an interleaved stereo take up in place: when one channel holds less than 1 % of the
// other's energy, the louder one is copied into both; then, with `normalise` and a peak strictly
// between 0.00001 and 0.5, every sample is scaled by 0.7 / peak. NaN samples are ignored in the
// sums and the peak.
void take_fix_up(std::span<float> samples, bool normalise);

// At most `points` buckets of whole blocks over the (min, max) pairs, each the smallest minimum
// (at most 0) and the largest maximum (at least 0) of its blocks; empty without blocks. `points`
// of 0 counts as 1.
std::vector<std::pair<float, float>> recording_overview(
    std::span<const std::pair<float, float>> blocks, std::size_t points);

// A new private folder for takes below the system's temporary folder, mode 0700.
Result<std::string> take_private_folder();

// Reserves "take_{ms}.wav" in `folder`, else "take_{ms}_{n}.wav" with the first free n from 1,
// as an empty file of mode 0600 made exclusively; the path.
Result<std::string> take_file_reserve(const std::string& folder, std::int64_t ms);

}  // namespace zunt::daw
