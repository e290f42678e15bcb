// Fuzz target: patch text through the patch parser, then one voice of the patch rendered for a
// few frames, so that whatever a patch holds (operator counts, targets, times, NaN numbers)
// reaches the envelopes, the operators and the filter.
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/music/music_engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zunt::music::MusicEngine e = zunt::music::music_engine_new(48000);
    zunt::music::music_add_patch(e, zunt::music::parse_synth_patch(text));
    zunt::music::synth_note(e, 0, 60, 1, 0.001f);
    for (int i = 0; i < 64; ++i) (void)zunt::music::music_render_frame(e);
    return 0;
}
