#pragma once
// The sound catalogue: what a patch sounds like, measured rather than listened to. A patch's
// instrument plays six held test notes and a low C offline at 48 kHz; 262,144-point spectra of
// them give the pitch (a harmonic-sum search around each expected key), the tuning error of the
// first harmonics, how much peak power lies off the harmonic series, the brightness, the attack,
// the sustain and the low end, kept as a `SoundProfile`.
//
// Measuring takes a few hundred milliseconds, so every answer is remembered twice: in a memo for
// the life of the process, and as one appended row of a tab-separated cache file that later runs
// trust while the patch file's size and modification time stay the same. The memo's lock is held
// only to look up and to insert, never while measuring, so two threads asking for one new patch
// may both measure it and both append a row (the later row wins when the file is read). Rows are
// each written by one `write` on an appending descriptor under one process-wide lock, so rows of
// two threads never interleave; a key holding a tab or a line break is never written, since its
// row would break the file for every later run.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "songgen/sound_profile.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw {

// One row of the cache file: the patch's key, its file stamp and the result (none: the patch
// cannot be measured).
struct SoundCatalogueEntry {
    std::string key;
    std::string stamp;
    std::optional<SoundProfile> result;
    bool operator==(const SoundCatalogueEntry&) const = default;
};
using SoundCatalogueMap = std::unordered_map<std::string, SoundCatalogueEntry>;

// The rows of a cache file's text; malformed lines are skipped, a later row replaces an earlier
// one of the same key.
SoundCatalogueMap soundcat_parse(std::string_view text);
// The row for an entry, line feed included; empty for a key that cannot be written (a tab, CR or
// LF in it).
std::string soundcat_row(const SoundCatalogueEntry& entry);
// A patch's key: its path with every backslash as a slash.
std::string soundcat_key(std::string_view path);
// "{size}:{mtime}" of a file, or empty when its metadata cannot be read.
std::string soundcat_stamp(const std::string& path);

// One test note as measured, for tests and diagnostics.
struct SoundTestNote {
    std::uint8_t key = 0;
    bool pitched = false;
    double nominal_hz = 0;  // the octave of the expected key the search settled on
    double fine_hz = 0;     // the fundamental within ±60 cents of it
    float deviation = 0;    // cents of the first harmonics from the nominal pitch
    float clash = 0;
};
struct SoundMeasurement {
    SoundProfile profile;
    std::vector<SoundTestNote> notes;  // keys 48, 60, 64, 67, 69, 72
};

// The mono mix of a held test note: `frames` frames at the instrument's rate, no note-off.
std::vector<float> soundcat_render_note(Instrument& instrument, std::uint8_t key,
                                        std::size_t frames);
// Plays the test notes on an instrument (built at 48 kHz, its patch loaded) and measures them.
SoundMeasurement measure_instrument(Instrument& instrument);
// The measured profile of a patch file; none when it cannot be read, its kind is one that cannot
// be measured ("sf2", "drums", "script", "sampler") or its instrument cannot be built.
std::optional<SoundProfile> measure_patch_file(const std::string& path);

// The two memories around the measurement. The process has one over "cache/soundcat.tsv";
// tests make their own over a file of their choice, and a fresh one stands for a new process.
class SoundCatalogue {
  public:
    explicit SoundCatalogue(std::filesystem::path cache_file);

    // The result for a patch file. Any thread.
    std::optional<SoundProfile> scan(std::string_view path);
    // The cache file's rows, read on the first call and never again.
    const SoundCatalogueMap& cache();
    // How many patches this catalogue measured (tests count them).
    std::uint64_t measurements() const { return measured_.load(); }

  private:
    void append(const SoundCatalogueEntry& entry);

    std::filesystem::path file_;
    std::mutex memo_lock_;
    std::unordered_map<std::string, std::optional<SoundProfile>> memo_;
    std::once_flag read_once_;
    SoundCatalogueMap file_map_;
    std::atomic<std::uint64_t> measured_{0};
};

// The process's catalogue over "cache/soundcat.tsv" below the working directory.
SoundCatalogue& process_sound_catalogue();
std::optional<SoundProfile> soundcat_scan(std::string_view path);
const SoundCatalogueMap& soundcat_cache();

}  // namespace zunt::daw
