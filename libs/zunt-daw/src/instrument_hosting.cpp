// The instrument factory's kind-word table and the SoundFont entry.
#include "zunt/daw/instrument_hosting.hpp"

#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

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

namespace zunt::daw {

namespace {

struct KindRow {
    // Only a view: the text behind it must live as long as the row, which string literals do.
    std::string_view word;
    InstrumentConstructor make;
};

// One row per instrument built so far; the other kind words join as their instruments do.
constexpr std::array kKinds = {
    KindRow{"synth", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::SynthX>(rate);
            }},
    KindRow{"voice", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::VoiceInstrument>(rate);
            }},
    KindRow{"prism", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::PrismInstrument>(rate);
            }},
    KindRow{"script", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::ScriptSynth>(rate);
            }},
    KindRow{"sampler", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::Sampler>(rate);
            }},
    KindRow{"growl", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::GrowlInstrument>(rate);
            }},
    KindRow{"pluck", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::PluckInstrument>(dsp::kPluckVoices, rate);
            }},
    KindRow{"drums", [](float rate) -> std::unique_ptr<Instrument> {
                return std::make_unique<dsp::DrumInstrument>(rate);
            }},
};

// The words added by `instrument_register`.
struct ExtraKinds {
    // Guards the rows, which can be registered and looked up from different threads.
    std::mutex lock;
    std::vector<KindRow> rows;
};

ExtraKinds& extra_kinds() {
    // Built on first use, so registering from another file's static initialiser works whatever the
    // initialisation order.
    static ExtraKinds extra;
    return extra;
}

}  // namespace

// Registering a word again replaces its constructor. The text of the word is not copied, so it
// must outlive the table. A word of the fixed table can be added here but has no effect, since
// creation searches that table first.
void instrument_register(std::string_view kind, InstrumentConstructor make) {
    ExtraKinds& extra = extra_kinds();
    std::lock_guard guard(extra.lock);
    for (KindRow& row : extra.rows)
        if (row.word == kind) {
            row.make = make;
            return;
        }
    extra.rows.push_back({kind, make});
}

std::unique_ptr<Instrument> instrument_create(std::string_view kind, float rate) {
    for (const KindRow& row : kKinds)
        if (row.word == kind) return row.make(rate);
    ExtraKinds& extra = extra_kinds();
    // The constructor is copied out under the lock and called after its release, so a slow
    // construction does not hold up other callers and a constructor may itself use the table.
    InstrumentConstructor make = nullptr;
    {
        std::lock_guard guard(extra.lock);
        for (const KindRow& row : extra.rows)
            if (row.word == kind) make = row.make;
    }
    return make ? make(rate) : nullptr;
}

std::unique_ptr<Instrument> soundfont_instrument_load(std::string_view kind, std::string_view path,
                                                      float rate) {
    // A kind of three characters is taken as a soundfont format and any other length as a kind
    // word: "synth" goes to the factory, "sf2" loads the file, and another three-letter word gives
    // null without a lookup, even if it was registered.
    if (kind.size() != 3) return instrument_create(kind, rate);
    if (kind != "sf2") return nullptr;
    auto bank = dsp::sf2_load(std::string(path));
    // An empty bank is turned into an error so that it shares the report and null return of a
    // failed load.
    if (bank && (*bank)->presets.empty()) bank = fail("the soundfont has no presets");
    if (!bank) {
        fmt::print(stderr, "soundfont: {}\n", bank.error());
        return nullptr;
    }
    return std::make_unique<dsp::SoundFontInstrument>(std::move(*bank), std::string(path), rate);
}

}  // namespace zunt::daw
