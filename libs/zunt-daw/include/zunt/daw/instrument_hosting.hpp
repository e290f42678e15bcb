#pragma once
// Making track instruments from their kind words. `instrument_create` looks the word up (exactly,
// case and all) in a table of constructors and builds the instrument in its initial state at the
// engine's rate; `soundfont_instrument_load` is the entry for tracks that may name a SoundFont
// file, handing every other kind word to the factory.

#include <memory>
#include <string_view>

#include "zunt/daw/instrument.hpp"

namespace zunt::daw {

using InstrumentConstructor = std::unique_ptr<Instrument> (*)(float rate);

// Adds a constructor for a kind word outside the workstation's own table (a test's instrument,
// say), or replaces the one added before under the same word; the workstation's own words keep
// their instruments. The word must outlive every later `instrument_create`. Run it before the
// instruments are used; it is not meant for the render thread.
void instrument_register(std::string_view kind, InstrumentConstructor make);

// The instrument for a kind word ("synth", ...), or null for a word no constructor knows.
std::unique_ptr<Instrument> instrument_create(std::string_view kind, float rate);

// For "sf2" the SoundFont player of the file at `path` (null when it cannot be built, the reason
// printed on standard error as "soundfont: {}"); a word of any length other than three goes to
// `instrument_create`; other three-letter words give null.
std::unique_ptr<Instrument> soundfont_instrument_load(std::string_view kind, std::string_view path,
                                                      float rate);

}  // namespace zunt::daw
