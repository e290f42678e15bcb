// The sound families: music, its analysis, the audio engine, the microphone. Installed in this
// order.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

namespace zunt {

void install_sound_subsystem(BuiltinTable& t) {
    install_music_builtins(t);
    install_music_play_builtins(t);
    install_music_synth_builtins(t);
    install_music_analysis_builtins(t);
    install_sound_builtins(t);
    install_mic_builtins(t);
}

}  // namespace zunt
