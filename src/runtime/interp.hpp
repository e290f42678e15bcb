#pragma once
// The runtime state of one script run. `run_script` builds exactly one after the source parsed and
// passes it by exclusive reference to the evaluator, the dispatcher and every bridge; it owns every
// long-lived object that builtins keep between calls. Only the script thread touches it; pieces
// shared with other threads (sound, workstation, terrain) carry their own locks.
//
// The tables that the top-level items fill are keyed by interned names. `pending_bindings` keeps
// source order (a vector plus an index) so runs are deterministic: the first pass over the global
// bindings and the do-block entry fallback follow the order in which the script wrote them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/symbol.hpp"
#include "parser/ast.hpp"
#include "runtime/function_table.hpp"
#include "runtime/subsystems.hpp"
#include "runtime/value.hpp"

namespace zunt {

// Bindings awaiting evaluation, in the order they were registered (a later bind of the same name
// replaces the expression but keeps the first position).
class PendingBindings {
  public:
    void set(Sym name, std::shared_ptr<const Expr> e);
    const Expr* find(Sym name) const;
    const std::vector<std::pair<Sym, std::shared_ptr<const Expr>>>& entries() const {
        return entries_;
    }

  private:
    std::vector<std::pair<Sym, std::shared_ptr<const Expr>>> entries_;
    std::unordered_map<Sym, std::size_t> index_;
};

struct VariantInfo {
    Sym enum_name = 0;  // the choose item's name
    std::size_t payload_count = 0;
};

struct Interp {
    PendingBindings pending_bindings;  // every bind item, under its prefixed name
    Scope globals;                     // the evaluated global bindings
    FunctionTable functions;           // fn items and loaded scripts, under prefixed names
    std::unordered_map<Sym, std::vector<Sym>> forms;  // form name -> field names
    std::unordered_map<Sym, VariantInfo> variants;    // variant name (three spellings) -> info
    GfxState gfx;                                     // graphics, window and input state
    std::optional<SvgDoc> svg;                        // SVG recording between svg_begin and svg_end
    std::optional<std::string> module_folder;         // where `use` and asset loaders resolve paths
    std::unordered_set<std::string> loaded_modules;   // canonical paths of loaded modules
    // Functions registered by script loading, with the module that registered each: a reload
    // removes exactly its own.
    std::unordered_map<Sym, std::string> loaded_scripts;
    std::shared_ptr<AudioEngine> audio;         // script audio engine; absent without sound
    std::unique_ptr<AudioStream> audio_stream;  // keeps the sound output callback alive
    SpectrumState spectrum;                     // spectrum analyser of the spectrum builtins
    std::vector<float> band_scratch;            // scratch of the frequency-band builtins
    std::shared_ptr<MicCapture> mic;            // microphone, opened on first use
    std::vector<HybridKeyPair> kem_keys;        // hybrid key-exchange keys, by index
    std::vector<SigningKey> ed25519_keys;       // Ed25519 signing keys, by index
    std::vector<SigningKey> mldsa65_keys;       // ML-DSA-65 signing keys, by index
    std::vector<SigningKey> mldsa87_keys;       // ML-DSA-87 signing keys, by index
    std::string text_input;                     // text typed into the window since last read
    std::vector<float> mic_samples;             // samples gathered by microphone capture
    std::vector<VFont> fonts;                   // loaded vector fonts, by index
    std::vector<Image> images;                  // loaded and created images, by index
    std::shared_ptr<MusicEngine> music;         // music engine, created on first use
    std::unique_ptr<AudioStream> music_stream;  // the music engine's output stream
    DawState daw;                               // the workstation's part of the run
    BodyBridgeState body_state;                 // procedural-body bridge state
    Game3dState game3d;                         // the 3D game layer ("tm_", "coll_", "pfx_")
    Scope store;                                // value store of the "st_" names
    std::vector<DecodedAudio> music_tracks;     // loaded music files, by index
    std::vector<std::vector<LrcLine>> lyrics;   // timed lyric lists, by index
    std::vector<MidiFileNotes> midi_files;      // MIDI files, by index
    std::vector<SoftBody> soft_bodies;
    std::vector<RigidBody> rigid_bodies;
    std::vector<LiquidGrid> liquids;
    std::vector<LoadedMesh> meshes;              // meshes, by index
    std::vector<GltfModel> models;               // glTF models, by index
    std::unique_ptr<DialogBoxState> dialog_box;  // the typewriter dialog box, when shown
    std::vector<Sym> call_stack;                 // names of the running functions, bottom first
    std::optional<std::vector<std::string>> saved_call_stack;  // stack at the first error

    // Keeps the call stack as it was at the first runtime error, for the report.
    void save_call_stack() {
        if (saved_call_stack) return;
        std::vector<std::string> names;
        names.reserve(call_stack.size());
        for (Sym s : call_stack) names.emplace_back(sym_name(s));
        saved_call_stack = std::move(names);
    }
    PadTable pads;                           // gamepads: no context, no pads
    std::vector<ZunttpRoute> zunttp_routes;  // routes of the zunttp server
    std::shared_ptr<TerrainResults> terrain = std::make_shared<TerrainResults>();

    // The name the running builtin was called by: a few builtins answer to several names and
    // choose their variant by it (blob_f32 / blob_i32, image_pixel_r / _g / _b / _a).
    Sym called_name = 0;

    // Plain fields.
    std::array<float, 3> gravity{0.0f, -9.81f, 0.0f};
    std::array<std::uint32_t, 4> dialog_colours{0xE6F2FF, 0xFFD24A, 0x4AD2FF, 0x6CFF8C};
    double start_time = 0;                         // wall clock at construction, seconds since 1970
    std::uint64_t frames_presented = 0;            // counted by present
    std::optional<std::uint64_t> text_keys_frame;  // present whose typed keys text_poll took
    std::uint64_t random_state = 0x0123456789ABCDEFull;  // fixed seed: runs repeat
    std::array<std::uint32_t, 6> ui_theme{0x00D2FF, 0x28FFB4, 0x2C3E64,
                                          0xFF5A5A, 0xBEEBFF, 0x0A1018};
    std::optional<std::array<std::int32_t, 4>> px_clip;
    std::uint32_t record_frames = 0;
    std::int32_t zunttp_last_status = 0;
    bool button_held_at_present = false;
    bool music_output_open = false;
    bool px_flag = false;
};

// Builds a fresh runtime state: opens the default sound output when there is one (otherwise a
// line "audio init failed (no sound): {}" on standard error) and reads the wall clock.
std::unique_ptr<Interp> interp_new();

}  // namespace zunt
