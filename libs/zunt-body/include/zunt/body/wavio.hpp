#pragma once
// Public interface: body sound files, stereo RIFF/WAVE files that any player opens and that carry
// the body's recipe (a "ZBDY" chunk of compact JSON) and its mesh (a "ZBMS" mesh chunk) behind
// the sound.
//
// Export writes the body's recording repeated with gaps, normalised to the "wav_gain" level, as
// 16-bit or 24-bit integers or 32-bit floats. Import takes any audio file the program's decoder
// reads: the sound becomes the recording, and the recipe and mesh come back from the chunks, or
// the recipe is estimated from the sound when the file has none or the caller asks. Import checks
// everything before it changes anything: a failed import leaves the body as it was. The decoder
// is passed in, so this library does not carry the program's audio decoders.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "zunt/body/codec.hpp"
#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

struct RiffChunk {
    std::array<char, 4> id;
    std::span<const std::uint8_t> data;  // a view into the file's bytes
};

// An extra chunk to write behind "data".
struct ChunkOut {
    std::array<char, 4> id;
    Bytes data;
};

// `times` blocks of `period` samples, each the samples (cut to the period) and then zeros.
std::vector<float> signal_repeat_with_gap(std::span<const float> samples, std::size_t period,
                                          std::size_t times);

// A stereo WAV of left.size() frames (right samples past its end count as 0): bits 24 and 32
// select 24-bit integers and 32-bit floats (with a "fact" chunk), any other value 16-bit
// integers; `chunks` follow "data" in order.
Bytes wav_encode_stereo(std::uint32_t rate, std::span<const float> left,
                        std::span<const float> right, std::uint32_t bits,
                        std::span<const ChunkOut> chunks);

// Appends the chunk's id, length, data and, for an odd length, one zero byte.
void riff_push_chunk(Bytes& out, std::array<char, 4> id, std::span<const std::uint8_t> data);

// The chunks after "WAVE" in file order; a chunk running past the end is cut there, and the walk
// stops. Fails with "not a RIFF/WAVE file".
Result<std::vector<RiffChunk>> riff_chunks(std::span<const std::uint8_t> file);

// What the program's audio decoder gives: interleaved stereo frames and their rate.
struct DecodedSound {
    std::vector<float> stereo;
    std::uint32_t sample_rate = 0;
};
using AudioDecoder = std::function<Result<DecodedSound>(std::span<const std::uint8_t>)>;

// Writes the recording with the recipe and mesh to `path`; changes nothing in the body. The
// message reads "{seconds} s, {KiB} KB → {path}".
Result<std::string> body_wav_export(const BodyState& st, const std::string& path);

// Reads a body sound file or any audio file (see above); the message reads "exact recipe, N
// sources, S s" or "estimated from audio, N sources, S s". A file the decoder cannot read fails
// with the decoder's reason when it is a RIFF/WAVE file, else with "not a RIFF/WAVE file"; a
// device or pipe fails with "{path}: not a regular file".
Result<std::string> body_wav_import(BodyState& st, const std::string& path, bool estimate,
                                    const AudioDecoder& decode);

// The same for a file's bytes already in memory.
Result<std::string> body_wav_import_bytes(BodyState& st, std::span<const std::uint8_t> bytes,
                                          bool estimate, const AudioDecoder& decode);

}  // namespace zunt::body
