// Fuzz target: a SoundFont file's bytes through the bank reader, then, when a bank comes out, a
// few notes of every preset played for a few blocks, so that damaged sample positions, loops,
// envelopes and filter settings reach the voices.
#include <span>
#include <vector>

#include "dsp/soundfont.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bank = zunt::daw::dsp::sf2_parse(std::span(data, size));
    if (!bank || (*bank)->presets.empty()) return 0;
    zunt::daw::dsp::SoundFontInstrument player(*bank, "fuzz.sf2", 48000.0f);
    std::vector<float> buffer(128);
    for (std::size_t p = 0; p < (*bank)->presets.size() && p < 16; ++p) {
        player.set_program(p);
        for (std::uint8_t key : {0, 60, 127}) player.note_on(key, 0.8f);
        for (int block = 0; block < 4; ++block) player.render(buffer);
        player.all_notes_off();
        player.render(buffer);
    }
    return 0;
}
