// The workstation's own instruments by kind word, the SoundFont player, the instruments built from
// a saved configuration and the sampler's zone files: the engine's constructor tables.
#include <array>
#include <cstdio>
#include <type_traits>

#include <fmt/format.h>

#include "dsp/prism.hpp"
#include "dsp/script_synth.hpp"
#include "dsp/sampler.hpp"
#include "dsp/growl.hpp"
#include "dsp/pluck.hpp"
#include "dsp/drums.hpp"
#include "dsp/soundfont.hpp"
#include "dsp/synth_x.hpp"
#include "dsp/voice.hpp"
#include "engine/constructor_tables.hpp"
#include "dsp/sampler_config.hpp"

namespace zunt::daw {

namespace {

// One row per instrument built so far; the other kind words join as their instruments do.
constexpr std::array kKinds = {
    InstrumentKind{"synth", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::SynthX>(rate);
            }},
    InstrumentKind{"voice", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::VoiceInstrument>(rate);
            }},
    InstrumentKind{"prism", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::PrismInstrument>(rate);
            }},
    InstrumentKind{"script", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::ScriptSynth>(rate);
            }},
    InstrumentKind{"sampler", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::Sampler>(rate);
            }},
    InstrumentKind{"growl", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::GrowlInstrument>(rate);
            }},
    InstrumentKind{"pluck", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::PluckInstrument>(dsp::kPluckVoices, rate);
            }},
    InstrumentKind{"drums", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::DrumInstrument>(rate);
            }},
};

}  // namespace

std::span<const InstrumentKind> instrument_builtin_kinds() {
    return kKinds;
}

Result<std::unique_ptr<Instrument>> soundfont_file_instrument(std::string_view path, float rate) {
    auto bank = dsp::sf2_load(std::string(path));
    if (bank && (*bank)->presets.empty()) bank = fail("the soundfont has no presets");
    if (!bank) return fail(std::move(bank.error()));
    return std::make_unique<dsp::SoundFontInstrument>(std::move(*bank), std::string(path), rate);
}

static_assert(std::is_same_v<ZoneSampleLoader, dsp::SampleLoader>);

std::optional<Result<std::unique_ptr<Instrument>>> instrument_from_config(
    std::string_view kind, std::string_view config, const std::optional<std::string>& base,
    float rate, const ZoneSampleLoader& samples) {
    using Built = Result<std::unique_ptr<Instrument>>;
    if (kind == "script") {
        auto synth = dsp::script_synth_from_config(config, rate);
        if (!synth) return Built(fail("script config: not JSON"));
        // A script that does not compile builds no instrument, so the track keeps its document's
        // configuration and parameters as they were, and opening names the line at fault. One
        // that was never given a source comes back as it was saved: empty, with nothing wrong.
        const auto parts = dsp::script_config_parse(config);
        const bool never_given = parts && parts->source.value_or("").empty();
        if (std::string error = synth->query("error"); !error.empty() && !never_given) {
            const std::string path = synth->query("path");
            return Built(fail(path.empty() ? fmt::format("script: {}", error)
                                           : fmt::format("script {}: {}", path, error)));
        }
        return Built(std::move(synth));
    }
    if (kind != "sampler") return std::nullopt;
    auto sampler = samples ? dsp::sampler_from_config(config, base, rate, samples)
                           : dsp::sampler_from_config(config, base, rate);
    if (!sampler) return Built(fail(std::move(sampler.error())));
    return Built(std::unique_ptr<Instrument>(std::move(*sampler)));
}

std::optional<std::string> sampler_config_move_files(std::string_view config,
                                                     const ZoneFileMove& move) {
    auto parsed = dsp::sampler_config_from_json(config);
    if (!parsed) return std::nullopt;
    bool moved = false;
    for (dsp::Zone& zone : parsed->zones)
        if (auto file = move(zone.file)) {
            zone.file = std::move(*file);
            moved = true;
        }
    if (!moved) return std::nullopt;
    return dsp::sampler_config_to_json(*parsed);
}

}  // namespace zunt::daw
