// The speech family: speech to text.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

namespace zunt {

void install_speech_subsystem(BuiltinTable& t) {
    install_stt_builtins(t);
}

}  // namespace zunt
