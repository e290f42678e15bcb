#pragma once
// Making effect slots. `fx_create` builds a slot from an effect's display name and the engine's
// rate through a table of constructors: the slot copies the effect's parameter table and the new
// effect is handed every default, so it starts in the state its defaults describe. Chains are
// rebuilt from the saved records of a project document (`fx_slot_from_doc`) and from the effect
// lines of a patch text (`fx_chain_from_names`). Names are compared byte for byte; a name the
// constructor table does not hold makes no slot, even when the parameter table knows it (its
// effect is then simply not available in this build).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_params.hpp"
#include "zunt/daw/patch_text.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// One saved effect slot of a project document.
struct FxDoc {
    std::string name;                // the display name
    std::vector<SavedParam> params;  // in the slot's parameter order
    bool bypass = false;
    std::string source;  // the audio file the effect had loaded; empty for none
    std::string config;  // the effect's "config" answer; empty for none
    bool operator==(const FxDoc&) const = default;
};

using FxConstructor = std::unique_ptr<Effect> (*)(float rate);
// Prepares an effect's source from a file at a rate, without the engine lock; null when the file
// cannot serve.
using FxSourcePreparer = std::shared_ptr<const FxSource> (*)(const std::string& path, float rate);

// One row of the constructor table: the effect's display name, its parameter table and how to
// build it at a rate.
struct FxMaker {
    std::string_view name;
    std::span<const FxParamSpec> specs;
    FxConstructor make = nullptr;
    FxSourcePreparer prepare = nullptr;  // effects that load source files only
};

// Adds a constructor for an effect outside the workstation's own table (a test's effect, say),
// or replaces the one added before under the same name. The name and specs must outlive every
// later `fx_create`. Run it before the effects are used; it is not meant for the render thread.
void fx_register(FxMaker maker);

// A ready slot for the display name at the rate, or none for a name no constructor knows.
std::optional<FxSlot> fx_create(std::string_view name, float rate);

// The source that `load_audio_file` of the named effect would take from the file, made ready
// without the engine lock: none when the effect loads no files, null when the file cannot serve.
std::optional<std::shared_ptr<const FxSource>> fx_prepare_source(std::string_view effect,
                                                                 const std::string& path,
                                                                 float rate);

// Sources prepared before a load, by the effect's display name and the source path as its record
// writes it; none where nothing was prepared (the effect then loads the file itself).
using FxSourceFetch = std::function<std::optional<std::shared_ptr<const FxSource>>(
    std::string_view effect, const std::string& path)>;

// The sources that the effect records of a document name, prepared at the rate (each file once),
// as a fetch for `fx_slot_from_doc`. Runs without the engine lock.
FxSourceFetch fx_prepare_doc_sources(std::span<const FxDoc* const> docs,
                                     const std::optional<std::string>& base, float rate);

// A slot from a saved record: its values (finite ones, clamped to 0..1, for names the slot has),
// its source file resolved against `base` (taken from `sources` when it was prepared), its
// configuration and its bypass flag. A script slot left without its script keeps the record's
// values as read (`unbuilt_params`). None when the name is unknown.
std::optional<FxSlot> fx_slot_from_doc(const FxDoc& doc, const std::optional<std::string>& base,
                                       float rate, const FxSourceFetch& sources = {});

// Saved (name, value) pairs into a slot: each finite value clamped to 0..1 into the first
// parameter of that name; other pairs are skipped.
void fx_slot_apply_saved(FxSlot& slot, std::span<const SavedParam> saved);

// Gives the slot a new effect of its kind in the state a freshly loaded project has: the slot's
// values, its source and its configuration, and nothing of the sound it has heard (tails, delay
// lines, envelopes, meters). Nothing changes when no constructor knows its name.
void fx_slot_renew(FxSlot& slot, float rate);

// The next slot of a patch's effect lines from `next` on (moved past the specs it used), or none
// when they are used up; specs naming no known effect are passed over, their names added to
// `left_out` when given.
std::optional<FxSlot> build_effect_chain(std::span<const FxSpec> specs, std::size_t& next,
                                         float rate, std::vector<std::string>* left_out = nullptr);

// Every slot that the effect lines make, in order; the names of the lines that make none go to
// `left_out` when given. More lines than a chain holds fail with `fx_chain_limit_text()` before
// any slot is made.
Result<FxChain> fx_chain_from_names(std::span<const FxSpec> specs, float rate,
                                    std::vector<std::string>* left_out = nullptr);

// What a load says of effects it could not place: `unknown effect "A"`, or
// `unknown effects "A", "B"`; empty for none.
std::string fx_unknown_text(std::span<const std::string> names);

}  // namespace zunt::daw
