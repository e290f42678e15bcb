#pragma once
// Inside the script API: the vocal-to-MIDI ("daw_vm_") and vocal tuning ("daw_vox_") families,
// and what both need to put a re-sung voice on disk: the render folder ("audio" beside the
// project file, else "cache/vox" below the working folder), file names made of one safe path
// component, and the WAV written and entered into the state's audio map.
//
// Both families hold the engine lock only for two short sections, one to read what they need
// and one to write their result; the analysis, the render and the file writing run without it,
// so playback goes on. Between the two another builtin may change the project, so the second
// section finds its tracks again (by name or by index) and appends new ones at the end.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vocal/tune_render.hpp"
#include "zunt/common/result.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_vm_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);
DawResult daw_vox_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// The pitch targets an audio clip gets from the note events of track `notes_track` that sound
// while it plays: in seconds of its file, at the clip's own tempo (its warp above 1, else the
// project's, at least 20 bpm), an octave lower per 12 semitones the clip is transposed up, cut
// at the clip's offset and the audio's end.
std::vector<PitchTarget> vocal_clip_targets(const Project& project, const Clip& clip,
                                            std::size_t notes_track);

// Where the vocal tools write their audio.
std::filesystem::path vocal_render_folder(const DawState& state);

// A name as one file-name component: "/" and NUL become "_"; "", "." and ".." become "audio".
std::string vocal_file_component(std::string_view name);

// An id for files made now: the milliseconds since the Unix epoch modulo 100,000,000, in decimal
// (0 before the epoch).
std::string vocal_time_id();

// Makes `folder` with its parents, writes `samples` (stereo, `rate` Hz) there as a 2-channel
// float WAV named `file` (one component), and enters a new shared audio called `name` for that
// file into the state's audio map. Failures carry the system's or the writer's text.
Result<std::shared_ptr<SharedAudio>> vocal_render_store(DawState& state,
                                                        const std::filesystem::path& folder,
                                                        const std::string& file,
                                                        std::vector<float> samples,
                                                        std::uint32_t rate, std::string name);

// [1, targets, anchors, voiced percent, cents before, cents after], rounded halves away from 0.
DawValue vocal_result_list(const VocalTuneResult& result);
// [0, message].
DawResult vocal_failure(std::string message);

}  // namespace zunt::daw
