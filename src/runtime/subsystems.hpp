#pragma once
// The records that the runtime state holds for the graphics, sound, game, network, body and
// workstation subsystems, at their initial state. Each record grows with its own subsystem; until
// then it is the smallest record that carries the initial state the run starts from.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx_state.hpp"
#include "gfx/image.hpp"
#include "gfx/mesh.hpp"
#include "gfx/svg.hpp"
#include "zunt/graphics/dialog_box.hpp"
#include "zunt/graphics/vfont.hpp"

namespace zunt {

// The script audio engine, shared with the output callback thread; absent without sound.
struct AudioEngine {};
// A running output stream; keeps the callback alive.
struct AudioStream {};

// Spectrum analyser: a 2,048-sample window at 44,100 Hz until told otherwise.
struct SpectrumState {
    int window = 2048;
    double sample_rate = 44100.0;
};

struct MicCapture {};           // microphone capture, opened on first use
struct MusicEngine {};          // music engine, created with its output on first use
struct HybridKeyPair {};        // hybrid key-exchange key pair
struct SigningKey {};           // an Ed25519 / ML-DSA signing key
using VFont = graphics::VFont;  // a loaded vector font
struct DecodedAudio {};         // a decoded music file
struct LrcLine {};              // one timed lyric line
struct MidiFileNotes {};        // the notes of a MIDI file
struct SoftBody {};
struct RigidBody {};
struct LiquidGrid {};
struct GltfModel {};
using DialogBoxState = graphics::DialogBox;  // the typewriter dialog box
struct ZunttpRoute {};                       // one route of the zunttp server

// The workstation's part of the run: no project output open.
struct DawState {};

// The procedural-body bridge: its last status message.
struct BodyBridgeState {
    std::string message;
};

// The 3D game layer.
struct Game3dState {};

// Gamepads: no input context, no pads.
struct PadTable {};

// Results of the terrain worker, shared with it behind a lock.
struct TerrainResults {};

}  // namespace zunt
