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
#include <cstdint>
#include <optional>
#include <string>

#include "audio_input.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::music {

// The samples of a plain PCM WAV file, as FFmpeg's decode of it gives them; nullopt when the input
// is not of the plain form, states more than `max_frames` frames, or cannot be read whole. Then
// the source is back at its start with no error recorded, for FFmpeg to read it afresh.
std::optional<DecodedAudio> read_plain_wav(InputSource& source, std::size_t max_frames);

// A RIFF WAVE input whose chunk other than the data chunk claims more bytes than the input holds,
// which FFmpeg's demuxer would allocate and read as told (gigabytes for a file of a few
// kilobytes): before the data chunk it refuses the input (`refused`: "chunk \"LIST\" of
// 2147483647 bytes passes the end of the file"); after a whole data chunk the input is decoded as
// if it ended where that chunk begins (`end`). A data chunk may run past the end (a file cut short
// plays what it holds), and one of no stated size (0 or all ones, or in an RF64 file) runs to the
// end, as FFmpeg reads it. Neither for any other input; the source is back at its start.
struct WavChunkCheck {
    std::optional<std::string> refused;
    std::optional<std::int64_t> end;
};
WavChunkCheck wav_chunk_check(InputSource& source);

// The first `end` bytes of a source, as a source of their own.
class CutSource final : public InputSource {
  public:
    CutSource(InputSource& whole, std::int64_t end) : whole_(whole), end_(end) {}
    long read(std::uint8_t* out, std::size_t size) override;
    bool seek_to(std::int64_t offset) override { return whole_.seek_to(offset); }
    std::int64_t position() const override { return whole_.position(); }
    std::int64_t size() const override { return end_; }

  private:
    InputSource& whole_;
    std::int64_t end_;
};

}  // namespace zunt::music
