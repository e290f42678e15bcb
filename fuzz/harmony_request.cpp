// Fuzz target: a harmony request in words (any bytes), read into voices and used on a short
// melody over two chords. The request holds one to four different voices at one of the three
// levels, and the harmony is ordered, in MIDI range, and at most one note per voice and melody
// note.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "theory/harmoniser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const HarmonyRequest r = harmony_request_parse(text);
    if (r.voices.empty() || r.voices.size() > 4) std::abort();
    for (std::size_t i = 0; i < r.voices.size(); ++i)
        if (std::find(r.voices.begin(), r.voices.begin() + static_cast<std::ptrdiff_t>(i),
                      r.voices[i]) != r.voices.begin() + static_cast<std::ptrdiff_t>(i))
            std::abort();
    if (r.level != 0.6f && r.level != 0.8f && r.level != 0.95f) std::abort();

    const NoteEvent melody[] = {{0, 0.5, 0.9f, 2}, {0.5, 1, 0.7f, 64},  {0.51, 1, 0.7f, 60},
                                {2, 1, 1.0f, 125}, {3, 0.25, 0.2f, 71}, {3.5, 2, 0.8f, 66}};
    const Chord chords[] = {{0, 2, 0, 0, 48, 0}, {2, 4, 10, 7, 55, 0}};
    const KeyRegion regions[] = {{0, 3, 0.8, false, 0}};
    const auto out = harmonise(melody, chords, regions, true, 9, r);
    if (out.size() > std::size(melody) * r.voices.size()) std::abort();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i].key > 127 || !(out[i].velocity >= 0.05f && out[i].velocity <= 1.0f))
            std::abort();
        if (i > 0 && (out[i].start < out[i - 1].start ||
                      (out[i].start == out[i - 1].start && out[i].key < out[i - 1].key)))
            std::abort();
    }
    return 0;
}
