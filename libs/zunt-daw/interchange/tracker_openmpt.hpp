#pragma once
// Test-side: libopenmpt opened at run time (nothing of it is linked into the program) and the
// cell-by-cell comparison of its reading of a module's bytes with ours. Its note minus 1 is our
// key in every format, its cut and off our cut and off; volumes are compared where its volume
// column sets one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tracker_module.hpp"

namespace zunt::daw::testing {

// The few entry points of libopenmpt's C interface the comparison calls.
struct Openmpt {
    using Create = void* (*)(const void*, std::size_t, void*, void*, void*, void*, int*,
                             const char**, const void*);
    using Count = std::int32_t (*)(void*);
    using Rows = std::int32_t (*)(void*, std::int32_t);
    using Command = std::uint8_t (*)(void*, std::int32_t, std::int32_t, std::int32_t, int);
    using Destroy = void (*)(void*);
    void* library = nullptr;
    Create create = nullptr;
    Count patterns = nullptr, channels = nullptr, instruments = nullptr, samples = nullptr;
    Rows rows = nullptr;
    Command command = nullptr;
    Destroy destroy = nullptr;

    Openmpt() {
        library = dlopen("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        create = reinterpret_cast<Create>(dlsym(library, "openmpt_module_create_from_memory2"));
        patterns = reinterpret_cast<Count>(dlsym(library, "openmpt_module_get_num_patterns"));
        channels = reinterpret_cast<Count>(dlsym(library, "openmpt_module_get_num_channels"));
        instruments = reinterpret_cast<Count>(dlsym(library, "openmpt_module_get_num_instruments"));
        samples = reinterpret_cast<Count>(dlsym(library, "openmpt_module_get_num_samples"));
        rows = reinterpret_cast<Rows>(dlsym(library, "openmpt_module_get_pattern_num_rows"));
        command = reinterpret_cast<Command>(
            dlsym(library, "openmpt_module_get_pattern_row_channel_command"));
        destroy = reinterpret_cast<Destroy>(dlsym(library, "openmpt_module_destroy"));
    }
    ~Openmpt() {
        if (library) dlclose(library);
    }
    bool ready() const {
        return create && patterns && channels && instruments && samples && rows && command &&
               destroy;
    }
};

enum OpenmptCommand { kNote = 0, kInstrument = 1, kVolumeEffect = 2, kVolume = 4 };
inline constexpr std::uint8_t kVolumeColumnVolume = 1;

inline std::int16_t our_key(std::uint8_t note) {
    if (note == 0) return kTrackerNoNote;
    if (note == 255) return kTrackerKeyOff;
    if (note == 254) return kTrackerNoteCut;
    return static_cast<std::int16_t>(note - 1);
}

struct PeerFixture {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<int> channel_of;           // our channel of each of its channels (-1: not kept)
    bool samples_are_instruments = false;  // MOD and S3M: each sample is an instrument here
};

// Both readings agree on the pattern count, each pattern's rows, the instruments and every
// compared cell.
inline void expect_libopenmpt_agrees(const Openmpt& lib, const PeerFixture& f) {
    SCOPED_TRACE(f.name);
    const auto ours = parse_tracker_module(f.bytes);
    ASSERT_TRUE(ours.has_value());
    int error = 0;
    const char* message = nullptr;
    void* theirs = lib.create(f.bytes.data(), f.bytes.size(), nullptr, nullptr, nullptr, nullptr,
                              &error, &message, nullptr);
    ASSERT_NE(theirs, nullptr);
    const std::int32_t instruments =
        f.samples_are_instruments ? lib.samples(theirs) : lib.instruments(theirs);
    EXPECT_EQ(static_cast<std::size_t>(instruments), ours->instruments.size());
    const std::int32_t patterns = lib.patterns(theirs);
    EXPECT_EQ(static_cast<std::size_t>(patterns), ours->patterns.size());
    int compared = 0;
    for (std::int32_t p = 0; p < patterns && p < static_cast<std::int32_t>(ours->patterns.size());
         ++p) {
        const TrackerPattern& pattern = ours->patterns[p];
        ASSERT_EQ(static_cast<std::size_t>(lib.rows(theirs, p)), pattern.size()) << p;
        for (std::int32_t r = 0; r < lib.rows(theirs, p); ++r)
            for (std::size_t c = 0; c < f.channel_of.size(); ++c) {
                const int ch = f.channel_of[c];
                if (ch < 0 || ch >= static_cast<int>(ours->channels)) continue;
                const TrackerCell& cell = pattern[r][ch];
                const auto at = [&](int what) {
                    return lib.command(theirs, p, r, static_cast<std::int32_t>(c), what);
                };
                EXPECT_EQ(cell.note, our_key(at(kNote))) << p << ":" << r << ":" << c;
                EXPECT_EQ(cell.instrument, at(kInstrument)) << p << ":" << r << ":" << c;
                // It silences a note of a missing instrument with a volume of 0; we keep
                // the number as it stands.
                const bool missing = cell.instrument > ours->instruments.size();
                if (at(kVolumeEffect) == kVolumeColumnVolume && !missing) {
                    EXPECT_EQ(cell.volume, at(kVolume)) << p << ":" << r << ":" << c;
                }
                ++compared;
            }
    }
    EXPECT_GT(compared, 0);
    lib.destroy(theirs);
}

}  // namespace zunt::daw::testing
