// The instrument factory's kind-word table and the SoundFont entry.
#include "zunt/daw/instrument_hosting.hpp"

#include <array>

#include "dsp/synth_x.hpp"

namespace zunt::daw {

namespace {

using InstrumentConstructor = std::unique_ptr<Instrument> (*)(float rate);

struct KindRow {
    std::string_view word;
    InstrumentConstructor make;
};

// One row per instrument built so far; the other kind words join as their instruments do.
constexpr std::array kKinds = {
    KindRow{"synth", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::SynthX>(rate);
            }},
};

}  // namespace

std::unique_ptr<Instrument> instrument_create(std::string_view kind, float rate) {
    for (const KindRow& row : kKinds)
        if (row.word == kind) return row.make(rate);
    return nullptr;
}

std::unique_ptr<Instrument> soundfont_instrument_load(std::string_view kind, std::string_view path,
                                                      float rate) {
    (void)path;
    if (kind.size() != 3) return instrument_create(kind, rate);
    // "sf2" waits for the SoundFont player; no other three-letter word names an instrument.
    return nullptr;
}

}  // namespace zunt::daw
