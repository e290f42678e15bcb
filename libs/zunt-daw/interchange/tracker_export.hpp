#pragma once
// The export side of tracker modules: the in-memory module that a project is turned into (one
// continuous list of rows, mono 16-bit samples, instruments with a key-to-sample map, channel
// pans, speed and tempo) and the four writers that serialise it as MOD, S3M, XM, IT or MPTM bytes.
// The readers' model (tracker_module.hpp) is a different structure: it holds what any file may
// say, this one only what the export makes.
//
// The writers are pure functions returning the whole file. Each writes at most the patterns its
// format can order (MOD 128, XM 256, S3M, IT and MPTM 254: a byte order of 254 means "skip" and
// 255 "end" there) and never stores a value its field cannot hold: an S3M parapointer past 1 MiB
// or a sample pointer past 256 MiB is not written (the pattern is left out, the sample written
// empty). The caller cuts longer songs first and warns; `s3m_sizes` tells what an S3M would take.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// The formats the writers below write.
enum class TrackerFormat : std::uint8_t { Mod = 0, S3m = 1, Xm = 2, It = 3, Mptm = 4 };

inline constexpr std::uint16_t kExportNoNote = 0xFFFF;
inline constexpr std::uint16_t kExportNoteOff = 200;
inline constexpr std::uint16_t kExportNoteCut = 201;
inline constexpr std::uint16_t kExportNoVolume = 0xFFFF;
inline constexpr std::uint64_t kExportNoSample = ~std::uint64_t{0};

struct ExportCell {
    std::uint8_t effect_kind = 0;            // 0 none, 1 set tempo, any other value set speed
    std::uint8_t effect_param = 0;           // tempo in BPM or ticks per row
    std::uint16_t note = kExportNoNote;      // MIDI key 0..119, note off 200, note cut 201
    std::uint16_t instrument = 0;            // 1-based, 0 none
    std::uint16_t volume = kExportNoVolume;  // 0..64
    bool operator==(const ExportCell&) const = default;
};

struct ExportLoop {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // exclusive
};

struct ExportSample {
    std::string name;
    std::vector<std::int16_t> data;  // mono frames
    double rate = 44100.0;           // Hz
    std::optional<ExportLoop> loop;  // forward loop
    bool sustain = false;            // frames go on after the loop: the loop ends at note off
    std::uint8_t root_key = 60;      // the key that plays the frames at their recorded pitch
};

inline constexpr double kExportReleaseStep = 0.01;  // seconds between release curve levels

struct ExportInstrument {
    std::string name;
    // One entry per MIDI key 0..119: an index into the module's samples, or kExportNoSample.
    std::vector<std::uint64_t> note_map = std::vector<std::uint64_t>(120, kExportNoSample);
    float pan = 0.0f;       // -1 left .. +1 right
    float release = 0.02f;  // fade-out in seconds
    // How the instrument's sound falls after a note-off, against its level at the note-off: the
    // level every kExportReleaseStep seconds from one step after it, never rising. XM and IT put
    // it into the volume envelope; empty, the fade-out alone ends a note.
    std::vector<float> release_curve;
};

struct TrackerExportModule {
    std::string name;
    std::vector<std::vector<ExportCell>> rows;  // each row holds `channels` cells
    std::vector<ExportSample> samples;
    std::vector<ExportInstrument> instruments;  // a cell names one by its 1-based position
    std::vector<float> channel_pans;            // per channel, -1..+1
    std::vector<std::string> warnings;          // one line per adaptation the export made
    std::uint64_t channels = 0;
    std::uint32_t rows_per_beat = 4;
    std::uint8_t speed = 6;    // ticks per row
    std::uint8_t tempo = 125;  // 32..255 (33..255 in an S3M)
    // The song's amplitude of a full-scale frame (32767), per side of a centred track: the samples
    // hold the song times 1 / level, and a writer that follows it scales them back through the
    // format's volumes (XM and IT; MOD and S3M play the frames as they are).
    double level = 1.0;
};

// How loud OpenMPT, the reference player, sounds a full-scale frame when every volume of the file
// is at its top, per side of a centred channel: an XM at 48/128, an IT at its mix volume / 128 (at
// most 128) and an S3M at its master volume / 128 (at most 127), each halved by the linear pan law
// at the centre. A MOD plays at max(256 / channels, 32) / 128 (64 on 4 channels) on its two sides
// together, 3/4 on one and 1/4 on the other: as powerful as a centred channel at kModPanPower of
// that. No field of an XM or a MOD raises it, so a louder song is written quieter; the export says
// by how much.
inline constexpr double kXmFullScaleLevel = 0.1875;
inline constexpr double kItFullScaleLevel = 0.5;
inline constexpr double kS3mFullScaleLevel = 0.5 * 127 / 128;
inline constexpr double kModPanPower = 0.5590169943749474;  // sqrt((0.75^2 + 0.25^2) / 2)

// The loudest `level` a module of the format plays at in full, with `channels` channels (MOD).
double export_full_scale_level(TrackerFormat format, std::uint64_t channels);

// The share of full volume at which a module of the format plays every frame so that a full-scale
// frame sounds at `level`: up to 1, where the format is at its loudest (NaN or below 0 as 1).
double export_volume_share(double level, double loudest);

using ExportRows = std::span<const std::vector<ExportCell>>;

// Appends exactly `width` bytes: the text's first characters (code points of UTF-8), printable
// ASCII as itself and everything else as "_", then zeros.
void write_fixed_ascii(std::vector<std::uint8_t>& out, std::string_view text, std::size_t width);

// The rows cut into runs of 64 (the last one shorter), as views into `rows`.
std::vector<ExportRows> rows_to_patterns(const std::vector<std::vector<ExportCell>>& rows);

// The most patterns a file of the format plays.
std::size_t export_pattern_limit(TrackerFormat format);

// What an S3M of the module takes: the header, instrument records and patterns (each pattern
// must start within the first 1 MiB), and the whole file (each sample's data within 256 MiB).
struct S3mSizes {
    std::uint64_t front = 0;
    std::uint64_t total = 0;
};
inline constexpr std::uint64_t kS3mFrontLimit = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kS3mFileLimit = std::uint64_t{1} << 28;
S3mSizes s3m_sizes(const TrackerExportModule& module);

// A MOD plays three octaves, keys 48..83 (periods 856..113), and names a sample in each cell, so
// the keys a sample plays are cut into groups that one move of whole octaves each brings there:
// keys 48..83 stay where they are (a MOD read again gives them back), keys outside move as far up
// as the top octave allows (the higher a period, the more of the sample's sound its rate keeps).
// Each group is one sample of the MOD, resampled for its move.
struct ModKeyGroup {
    std::uint8_t low = 0, high = 0;  // its keys
    int shift = 0;                   // semitones: a multiple of 12
    bool operator==(const ModKeyGroup&) const = default;
};
// The groups of ascending keys below 120, by their lowest key.
std::vector<ModKeyGroup> mod_key_groups(std::span<const std::uint8_t> keys);

inline constexpr std::size_t kModSampleSlots = 31;

// The samples a MOD of the module holds. Every sample gets one per group of the keys its cells play
// in the patterns a MOD holds (one, unshifted, when none plays it), when that makes at most 31; otherwise each of the first 31
// samples is one MOD sample, its keys moved by the fewest semitones that bring most of them into
// the three octaves and the rest folded there by octaves (`moved_notes` counts those cells).
struct ModSampleSlot {
    std::uint64_t sample = 0;          // in the module
    int shift = 0;                     // semitones every note of the slot moves by
    std::uint8_t low = 0, high = 119;  // the keys it plays
};
struct ModSamplePlan {
    std::vector<ModSampleSlot> slots;  // the MOD's samples, in order; a sample's slots by key
    std::vector<std::size_t> first;    // per module sample and one past: its first slot
    bool folded = false;
    std::uint64_t moved_notes = 0;
};
ModSamplePlan plan_mod_samples(const TrackerExportModule& module);

std::vector<std::uint8_t> write_xm(const TrackerExportModule& module);
std::vector<std::uint8_t> write_it(const TrackerExportModule& module, bool mptm);
std::vector<std::uint8_t> write_s3m(const TrackerExportModule& module);
std::vector<std::uint8_t> write_mod(const TrackerExportModule& module);

}  // namespace zunt::daw
