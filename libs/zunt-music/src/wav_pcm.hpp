#pragma once
// Plain PCM WAV files read without FFmpeg. Most WAV files are a fmt chunk and a data chunk of
// integer or float samples: reading them takes a header walk and a conversion, while FFmpeg's path
// first loads about a hundred shared libraries, which for such a file costs more than the whole
// read. The reader takes only the forms whose result through FFmpeg is known sample for sample:
//   - "RIFF" ... "WAVE", chunks walked as FFmpeg's WAV demuxer walks them (sizes padded to even
//     offsets), one fmt chunk before one data chunk that ends at the end of the input;
//   - a fmt chunk of 16 or 18 bytes with tag 1 (integer: 8 bits unsigned, 16, 24, 32 and 64 bits
//     signed) or tag 3 (float: 32 and 64 bits), or a 40-byte WAVE_FORMAT_EXTENSIBLE one whose
//     sub-format is either of those with every container bit valid and a channel mask that is
//     empty or names each channel; the block alignment equal to channels x sample bytes;
//   - none of the shapes FFmpeg's probe takes for another container (an ACT voice file's header,
//     IEC 61937 bursts near the start or at the start of the data).
// Anything else (A-law, ADPCM, RF64, a data chunk cut short or followed by more chunks, odd
// headers, a read that fails) is declined and goes on to FFmpeg as before, so every error text
// stays FFmpeg's. A data chunk whose size is not a whole number of frames drops the partial frame,
// as FFmpeg's PCM decoder does.
//
// One difference is kept on purpose: FFmpeg sniffs the payload of a 16-bit track, and where it
// looks like a compressed stream (MP3 or AC-3 frames, say) cuts the packets by that format while
// still decoding them as PCM, which drops and shifts samples. The reader gives the 16-bit samples
// the file stores, as its header declares them; recorded sound never looks like such a stream.

#include <cstddef>
#include <optional>

#include "audio_input.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::music {

// The samples of a plain PCM WAV file, as FFmpeg's decode of it gives them; nullopt when the input
// is not of the plain form, states more than `max_frames` frames, or cannot be read whole. Then
// the source is back at its start with no error recorded, for FFmpeg to read it afresh.
std::optional<DecodedAudio> read_plain_wav(InputSource& source, std::size_t max_frames);

}  // namespace zunt::music
