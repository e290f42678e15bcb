// Fuzz target: a MIDI file's bytes through the Standard MIDI File reader, the tempo map and the
// note pairing.
#include <span>

#include "fuzz_target.hpp"
#include "zunt/music/midi_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)zunt::music::midi_notes_from_bytes(std::span(data, size));
    return 0;
}
