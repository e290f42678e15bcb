#pragma once
// SoundFont 2 banks, read once per process. `sf2_load` walks the RIFF file, flattens every preset
// into playable zones (a preset zone, an instrument zone and one sample, every generator merged
// and converted to seconds, decibels and cents) and keeps the result, immutable, in a process-wide
// cache keyed by the path text, so every SoundFont track naming one file shares one bank. The
// cache lock is held only to look up and to insert, never while the file is read, so two loads of
// one path may both parse it and the later insertion wins. The SoundFont player only reads banks.
//
// Damaged files never fail on their sizes: chunk data is cut at the end of its container, record
// counts are sizes divided by record sizes, and out-of-range indices drop the zone concerned. The
// number of flattened zones has a ceiling, since a small file can make every preset zone point at
// one instrument with many zones; so do the chunks walked in one list and the records read of a
// preset-data chunk (no more than 16-bit indices reach). A file is read where the parse asks,
// never whole: its header and chunk headers first, the preset data next, the samples last.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw::dsp {

struct Sf2SampleHeader {
    std::string name;
    std::uint32_t start = 0;  // indices into the bank's sample data
    std::uint32_t end = 0;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    std::uint32_t sample_rate = 1;     // a stored 0 reads as 1
    std::uint8_t sample_key = 60;      // the key sounding at the sample's own rate; 128.. unpitched
    std::int8_t pitch_correction = 0;  // cents
};

// One playable combination, every value final: a note-on applies only its key and velocity.
struct Sf2Zone {
    std::uint32_t sample = 0;       // index into the bank's sample headers
    float pan = 0;                  // -1..1
    float attenuation = 0;          // dB, at least 0
    float tune = 0;                 // cents
    float scale_tuning = 100;       // cents per key
    std::int32_t root_key = -1;     // negative: the sample's key
    std::int32_t start_offset = 0;  // sample frames
    std::int32_t end_offset = 0;
    std::int32_t loop_start_offset = 0;
    std::int32_t loop_end_offset = 0;
    float delay = 0;  // volume envelope, seconds
    float attack = 0;
    float hold = 0;
    float decay = 0;
    float sustain = 0;  // dB of attenuation, 0..100
    float release = 0;
    float key_to_hold = 0;  // timecents per key
    float key_to_decay = 0;
    float filter_cutoff = 13500;  // absolute cents
    float filter_q = 0;           // dB
    float mod_lfo_delay = 0;      // seconds
    float mod_lfo_freq = 8.176f;  // Hz
    float vib_lfo_delay = 0;
    float vib_lfo_freq = 8.176f;
    float mod_lfo_to_pitch = 0;  // cents
    float vib_lfo_to_pitch = 0;
    float mod_lfo_to_filter = 0;     // cents
    float mod_lfo_to_volume = 0;     // dB
    std::int32_t key_override = -1;  // negative: none
    std::int32_t velocity_override = -1;
    std::uint16_t exclusive_class = 0;  // 0: none
    std::uint8_t key_low = 0, key_high = 127;
    std::uint8_t vel_low = 0, vel_high = 127;
    std::uint8_t sample_modes = 0;  // 1 and 3 loop; 3 stops looping at note-off
};

struct Sf2Preset {
    std::string name;
    std::uint16_t bank = 0;
    std::uint16_t program = 0;
    std::vector<Sf2Zone> zones;
};

// Leaves new elements uninitialised, so the sample block is written once, by the copy.
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct Sf2Bank {
    std::string name;  // the INFO list's INAM, or empty
    std::vector<Sf2SampleHeader> samples;
    std::vector<Sf2Preset> presets;  // by bank, then program; equal pairs in file order
    std::vector<std::int16_t, UninitAllocator<std::int16_t>> data;  // the whole smpl chunk
};

inline constexpr std::size_t kSf2Generators = 61;

// The final generator values of one zone, indexed by operator, and its two ranges.
struct Sf2Generators {
    std::array<std::int32_t, kSf2Generators> value{};
    std::uint8_t key_low = 0, key_high = 127;
    std::uint8_t vel_low = 0, vel_high = 127;
};

// The generator values a zone starts from before its instrument's zones apply.
Sf2Generators sf2_default_generators();

// The conversion of final generator values to a zone's physical units.
Sf2Zone sf2_zone_voice_params(const Sf2Generators& gens, std::uint32_t sample);

// The most zones one bank may flatten into.
inline constexpr std::size_t kSf2MaxZones = std::size_t{1} << 18;

// A bank from a file's bytes, without the cache.
Result<std::shared_ptr<const Sf2Bank>> sf2_parse(std::span<const std::uint8_t> bytes);

// The bank of the file at `path`, from the cache when that path text was loaded before. Failures
// are not cached, so a later call reads the file again; the header and the chunk headers are
// checked before any body is read, so a file that is no SoundFont is refused after a few small
// reads.
Result<std::shared_ptr<const Sf2Bank>> sf2_load(const std::string& path);

// Whether a bank was loaded from this path text during the run.
bool sf2_cached(const std::string& path);

// How many times `sf2_load` has opened a file in this process, for tests and reports.
std::size_t sf2_file_opens();

}  // namespace zunt::daw::dsp
