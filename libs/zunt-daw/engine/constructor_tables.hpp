#pragma once
// The constructor tables the engine builds instruments and effects from. They are declared here,
// below the instruments and effects, and defined on the script API's floor beside the kinds they
// name (api/fx_constructor_table.cpp, api/instrument_constructor_table.cpp): a factory sits above
// what it builds, and the engine hosts whatever the tables give it through the interfaces of
// include/zunt/daw/.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/project_load.hpp"

namespace zunt::daw {

// The workstation's own effects, one row per built effect.
std::span<const FxMaker> fx_builtin_makers();

// The slot of a user's DSP script saved as `name`, from its configuration; none when the
// configuration holds no script that builds.
std::optional<FxSlot> fx_script_slot(std::string_view name, std::string_view config, float rate);

struct InstrumentKind {
    std::string_view word;
    InstrumentConstructor make;
};

// The workstation's own instruments by kind word.
std::span<const InstrumentKind> instrument_builtin_kinds();

// The SoundFont player of the file at `path`, or why it cannot be built.
Result<std::unique_ptr<Instrument>> soundfont_file_instrument(std::string_view path, float rate);

// The instrument a saved configuration describes, for the kinds that keep one ("script",
// "sampler"), or why it cannot be built ("sampler config: ...", "script a.dsp: line 3: ..."); none
// for a kind that keeps no configuration.
std::optional<Result<std::unique_ptr<Instrument>>> instrument_from_config(
    std::string_view kind, std::string_view config, const std::optional<std::string>& base,
    float rate, const ZoneSampleLoader& samples);

// A zone's file under its new name, or none to keep it.
using ZoneFileMove = std::function<std::optional<std::string>(const std::string& file)>;

// A "sampler" configuration with each zone's file passed through `move`; none when no zone moved
// or the configuration cannot be read.
std::optional<std::string> sampler_config_move_files(std::string_view config,
                                                     const ZoneFileMove& move);

}  // namespace zunt::daw
