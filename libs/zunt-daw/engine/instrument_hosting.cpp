// The instrument factory: the workstation's kind words, the words added at run time, and the
// SoundFont entry.
#include "zunt/daw/instrument_hosting.hpp"

#include <cstdio>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "constructor_tables.hpp"

namespace zunt::daw {

namespace {

// The words added by `instrument_register`.
struct ExtraKinds {
    std::mutex lock;
    std::vector<InstrumentKind> rows;
};

// Created on first use, so a registration made while other static objects are being set up still
// finds it ready.
ExtraKinds& extra_kinds() {
    static ExtraKinds extra;
    return extra;
}

}  // namespace

void instrument_register(std::string_view kind, InstrumentConstructor make) {
    ExtraKinds& extra = extra_kinds();
    std::lock_guard guard(extra.lock);
    // Registering a word again replaces its constructor, so each word has at most one row.
    for (InstrumentKind& row : extra.rows)
        if (row.word == kind) {
            row.make = make;
            return;
        }
    extra.rows.push_back({kind, make});
}

std::unique_ptr<Instrument> instrument_create(std::string_view kind, float rate) {
    // Built-in words are searched first, so a registered constructor cannot take the place of a
    // built-in one.
    for (const InstrumentKind& row : instrument_builtin_kinds())
        if (row.word == kind) return row.make(rate);
    ExtraKinds& extra = extra_kinds();
    InstrumentConstructor make = nullptr;
    {
        // Copies the constructor out under the lock and calls it afterwards, so a constructor that
        // registers a kind itself does not deadlock on this mutex.
        std::lock_guard guard(extra.lock);
        for (const InstrumentKind& row : extra.rows)
            if (row.word == kind) make = row.make;
    }
    return make ? make(rate) : nullptr;
}

std::unique_ptr<Instrument> soundfont_instrument_load(std::string_view kind, std::string_view path,
                                                      float rate) {
    // The length decides the path: a three-letter word has to be "sf2", and other lengths go to
    // the ordinary factory, which ignores the path.
    if (kind.size() != 3) return instrument_create(kind, rate);
    if (kind != "sf2") return nullptr;
    auto loaded = soundfont_file_instrument(path, rate);
    if (!loaded) {
        fmt::print(stderr, "soundfont: {}\n", loaded.error());
        return nullptr;
    }
    return std::move(*loaded);
}

}  // namespace zunt::daw
