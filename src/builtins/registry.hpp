#pragma once
// Every builtin family, and the one call that installs them all into the process's table. A
// family installs its bodies by id (one install function per family file, its table beside its
// bodies) and, for the families that claim names by prefix, its bridge.

#include "runtime/builtins.hpp"

namespace zunt {

// Installs every family into builtin_registry(); later calls do nothing.
void install_builtins();

void install_text_builtins(BuiltinTable& t);        // values and texts
void install_list_builtins(BuiltinTable& t);        // lists
void install_math_builtins(BuiltinTable& t);        // math
void install_script_builtins(BuiltinTable& t);      // script loading and flow
void install_file_builtins(BuiltinTable& t);        // files, paths, time and environment
void install_color_builtins(BuiltinTable& t);       // colour state and blending
void install_gfx2d_builtins(BuiltinTable& t);       // 2D drawing
void install_window_builtins(BuiltinTable& t);      // window, present and frame pacing
void install_input_builtins(BuiltinTable& t);       // mouse and keyboard
void install_gamepad_builtins(BuiltinTable& t);     // the pad table and the gamepad context
void install_capture_builtins(BuiltinTable& t);     // screenshots and recorded frames
void install_image_builtins(BuiltinTable& t);       // image buffers
void install_svg_builtins(BuiltinTable& t);         // SVG recording and QR codes
void install_gfx3d_builtins(BuiltinTable& t);       // 3D scene, camera, lights
void install_post_builtins(BuiltinTable& t);        // post-processing passes
void install_texture_builtins(BuiltinTable& t);     // procedural textures and fbm
void install_vtex_builtins(BuiltinTable& t);        // vector patterns on planes in 3D
void install_font_builtins(BuiltinTable& t);        // vector fonts and text
void install_dialog_builtins(BuiltinTable& t);      // dialog box and text input
void install_mesh_builtins(BuiltinTable& t);        // mesh files, list meshes, baked meshes
void install_effect3d_builtins(BuiltinTable& t);    // orbs, light cones and pools, shadow blobs
void install_ui_builtins(BuiltinTable& t);          // UI widgets and theme
void install_ui_display_builtins(BuiltinTable& t);  // UI display widgets
void install_shape_builtins(BuiltinTable& t);       // the ready-made shapes by name
void install_game3d_builtins(BuiltinTable& t);      // the 3D game layer's prefixes
void install_daw_builtins(BuiltinTable& t);         // the workstation bridge and its store
void install_music_builtins(BuiltinTable& t);       // MIDI files
void install_music_play_builtins(BuiltinTable& t);  // music tracks, the clip player, lyric files
void install_music_synth_builtins(BuiltinTable& t);  // synth patches and notes, note names
void install_music_analysis_builtins(BuiltinTable& t);  // spectrum, tempo, key, pitch, grades
void install_sound_builtins(BuiltinTable& t);       // the script audio engine, the sound output
void install_mic_builtins(BuiltinTable& t);         // the microphone capture and its snapshots
void install_stt_builtins(BuiltinTable& t);         // speech to text
void install_physics_builtins(BuiltinTable& t);     // rigid boxes and soft balls
void install_net_builtins(BuiltinTable& t);         // the line network: host, join, lines
void install_zunttp_builtins(BuiltinTable& t);      // the zunttp client, server and routes
void install_ssh_builtins(BuiltinTable& t);         // the SSH server and the client slot
void install_motion_builtins(BuiltinTable& t);      // eased tweens, two-bone limbs, gear trains
void install_liquid_builtins(BuiltinTable& t);      // the two-liquid grids
void install_ai_builtins(BuiltinTable& t);          // dense networks and behaviour trees
void install_gltf_builtins(BuiltinTable& t);        // glTF models: loading, rigging, drawing
void install_ai_dialog_builtins(BuiltinTable& t);   // the dialog language model
void install_body_builtins(BuiltinTable& t);        // the body bridge: every "body_" name
void install_crypto_builtins(BuiltinTable& t);      // signing key pairs, signatures
void install_crypto_hash_builtins(BuiltinTable& t);  // digests, seal, passwords, Base64, TOTP
void install_hybrid_builtins(BuiltinTable& t);      // hybrid key pairs, encapsulation
void install_fingerprint_builtins(BuiltinTable& t);  // knot and holographic fingerprints

}  // namespace zunt
