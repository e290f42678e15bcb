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

#include "zunt/common/symbol.hpp"
#include "parser/ast.hpp"
#include "runtime/function_table.hpp"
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

// The records that builtin families keep between calls (the graphics state, loaded images and
// fonts, the SVG recording, ...) belong to their components; the run owns each through one slot,
// made on first use, so a script that never draws never builds the graphics state and the core
// knows none of their types. A record is a struct deriving from `ComponentRecord` with a
// `static constexpr Component kSlot`; `record_of<T>(st)` is its only accessor.
enum class Component : std::uint8_t {
    Graphics,   // canvas, draw list, camera, lights, post-processing, window and input
    Svg,        // the SVG recording between svg_begin and svg_end
    Fonts,      // loaded vector fonts
    Images,     // loaded and created images
    Meshes,     // loaded mesh files
    Dialog,     // the typewriter dialog box
    TypedText,  // text typed into the window
    Ui,         // the UI theme
    Textures,   // scratch of the frequency-band textures
    Capture,    // recorded frames
    Music,      // loaded MIDI files
    MusicPlayer,  // the music engine with its output, the loaded tracks and lyric files
    Sound,      // the script audio engine and its output stream, opened at the start of the run
    Mic,        // the microphone capture and the samples scripts captured from it
    Spectrum,   // the spectrum analyser that fft_push, mic_fft and music_fft feed
    Game3d,     // the game layer: textures, models, collision sets, particles, ripples
    Daw,        // the workstation: its key-value store, then its state from the first call
    Physics,    // the game world's simulations: the world of rigid boxes
    Gamepads,   // the pad table of four player pads, from the first pad_poll
    Body,       // the procedural body: its recipe, rest shape, simulation, mesh and status
    Crypto,     // the signing key pairs scripts made, by handle
    KemKeys,    // the hybrid key pairs that knot_keygen made, by handle
    Zunttp,     // the zunttp routes for the next serve and the last client status
    Count
};

struct ComponentRecord {
    virtual ~ComponentRecord() = default;
};

struct Interp {
    PendingBindings pending_bindings;  // every bind item, under its prefixed name
    Scope globals;                     // the evaluated global bindings
    FunctionTable functions;           // fn items and loaded scripts, under prefixed names
    std::unordered_map<Sym, std::vector<Sym>> forms;  // form name -> field names
    std::unordered_map<Sym, VariantInfo> variants;    // variant name (three spellings) -> info
    std::optional<std::string> module_folder;         // where `use` and asset loaders resolve paths
    std::unordered_set<std::string> loaded_modules;   // canonical paths of loaded modules
    // Functions registered by script loading, with the module that registered each: a reload
    // removes exactly its own.
    std::unordered_map<Sym, std::string> loaded_scripts;
    std::vector<Sym> call_stack;  // names of the running functions, bottom first
    std::optional<std::vector<std::string>> saved_call_stack;  // stack at the first error

    // Keeps the call stack as it was at the first runtime error, for the report.
    void save_call_stack() {
        if (saved_call_stack) return;
        std::vector<std::string> names;
        names.reserve(call_stack.size());
        for (Sym s : call_stack) names.emplace_back(sym_name(s));
        saved_call_stack = std::move(names);
    }
    // An error the script is answered with rather than ended by (a failed `script_call`, a
    // handler's failure sent as its reply, a global binding left undefined) is not the run's
    // failure: the stack kept for its report goes with it, so a later report shows its own.
    void absorb_error() { saved_call_stack.reset(); }

    // Expressions that run on their own (top-level bindings, the entry), compiled on their first
    // evaluation. Keyed by node: a binding that replaces another drops the old entry.
    std::unordered_map<const Expr*, std::shared_ptr<const FnCode>> expression_code;

    double start_time = 0;  // wall clock at construction, seconds since 1970
    std::uint64_t random_state = 0x0123456789ABCDEFull;  // fixed seed: runs repeat

    // Component records by slot; see `record_of`.
    std::array<std::unique_ptr<ComponentRecord>, static_cast<std::size_t>(Component::Count)>
        components;
};

// The run's record of type T, made on first use.
template <class T>
T& record_of(Interp& st) {
    std::unique_ptr<ComponentRecord>& slot = st.components[static_cast<std::size_t>(T::kSlot)];
    if (!slot) [[unlikely]]
        slot = std::make_unique<T>();
    return static_cast<T&>(*slot);
}

// Builds a fresh runtime state: runs the installed start of the run (the sound family opens the
// default sound output there, or writes "audio init failed (no sound): {}" on standard error) and
// reads the wall clock.
std::unique_ptr<Interp> interp_new();

}  // namespace zunt
