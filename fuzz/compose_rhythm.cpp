// Fuzz target: any bytes as a part's rhythm text. It gives a mask (the Euclidean form at most 64
// steps, a literal pattern one step a byte), and an arpeggio through it keeps to its span.
#include <cstdlib>
#include <string_view>

#include "compose/rhythm.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RhythmMask mask = rhythm_mask_parse(text);
    if (mask.size() > std::max<std::size_t>(size, kMaxEuclidSteps)) std::abort();
    (void)rhythm_numbers(text);
    const std::uint8_t chord[] = {60, 64, 67};
    SeededRng rng = seeded_rng_new(size);
    for (const NoteEvent& n : arpeggiate(chord, "random", mask, 0, 16, 0.25, 0.9, rng))
        if (n.start < 0 || n.start >= 16 || !(n.length > 0)) std::abort();
    return 0;
}
