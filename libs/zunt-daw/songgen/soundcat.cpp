// The catalogue's measurement, its cache file rows and its two memories.
#include "songgen/soundcat.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <span>

#include <fmt/format.h>

#include "zunt/common/whole_file.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/patch_text.hpp"
#include "zunt/music/fft.hpp"

namespace zunt::daw {
namespace {

constexpr double kCatRate = 48000;
// A bin is 48000 / 262144, about 0.183 Hz, wide. Segments are shorter than the transform, so the
// padding gives closely spaced points for reading the pitch.
constexpr std::size_t kCatFftSize = 262144;
constexpr std::size_t kCatBins = kCatFftSize / 2;  // bins 0 .. 131,071 are used
constexpr double kCatBinWidth = kCatRate / static_cast<double>(kCatFftSize);
constexpr std::size_t kCatNoteFrames = 76800;  // 1.6 s
constexpr std::size_t kCatLowFrames = 48000;   // 1.0 s
constexpr std::size_t kCatBlock = 512;
// The order matters: measure_instrument takes the middle C values from index 1, key 60.
constexpr std::array<std::uint8_t, 6> kCatTestKeys = {48, 60, 64, 67, 69, 72};
// The cache file is read whole; a file past this is treated as unreadable.
constexpr std::size_t kCatFileLimit = std::size_t{64} << 20;

std::size_t bin_floor(double hz) {
    return static_cast<std::size_t>(std::floor(hz / kCatBinWidth));
}

// Magnitudes of the Hann-weighted segment, zero-padded to the transform size.
class Spectrum {
  public:
    Spectrum() : fft_(kCatFftSize), mag_(kCatBins) {}

    // Takes the segment from `start`, cut to what the samples hold. A start past the end leaves
    // the input all zero, and n is kept at 1 or more so the window never divides by zero.
    void take(std::span<const float> samples, std::size_t start, std::size_t length) {
        const std::size_t rest = start < samples.size() ? samples.size() - start : 0;
        const std::size_t n = std::max<std::size_t>(std::min(length, rest), 1);
        std::span<float> in = fft_.input();
        // The buffer is reused from note to note, so the part beyond the segment must be cleared
        // or the last note would leak into the padding.
        std::ranges::fill(in, 0.0f);
        for (std::size_t i = 0; i < n && start + i < samples.size(); ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                  static_cast<double>(n));
            in[i] = static_cast<float>(w * samples[start + i]);
        }
        fft_.magnitudes(mag_);
    }
    std::span<const float> mag() const { return mag_; }
    // The magnitude at a frequency, linear between its two bins; 0 near the top.
    double at(double hz) const {
        // Written as a negated test so that NaN is turned away along with negative values.
        if (!(hz >= 0)) return 0;
        const double pos = hz / kCatBinWidth;
        const std::size_t b = static_cast<std::size_t>(std::floor(pos));
        if (!(b + 2 < kCatBins)) return 0;
        const double t = pos - static_cast<double>(b);
        return mag_[b] + (mag_[b + 1] - mag_[b]) * t;
    }
    double power(std::size_t i) const { return static_cast<double>(mag_[i]) * mag_[i]; }

  private:
    music::RealFft fft_;
    std::vector<float> mag_;
};

struct PitchFound {
    double nominal = 0;
    double fine = 0;
    std::optional<double> score;
};

// Tries the key's pitch in five octaves, because a patch may sound octaves away from the key, and
// in each octave 121 tunings one cent apart. The tuning with the most harmonic power wins.
PitchFound find_pitch(const Spectrum& s, std::uint8_t key) {
    const double expected = 440.0 * std::exp2((key - 69) / 12.0);
    PitchFound out{expected, expected, std::nullopt};
    // Below zero so that even a silent spectrum, where each score is 0, sets a result. NaN scores
    // never compare greater, so they leave the score empty.
    double best = -1;
    for (int shift = -2; shift <= 2; ++shift) {
        const double nominal = expected * std::exp2(shift);
        if (!(nominal >= 30 && nominal < 4000)) continue;
        for (int c = -60; c <= 60; ++c) {
            const double f = nominal * std::exp2(c / 1200.0);
            double score = 0;
            for (int h = 1; h <= 8 && h * f <= 12000; ++h) {
                const double m = s.at(h * f);
                // Dividing by h settles the octave. For a pure 440 Hz tone, a candidate at 440
                // scores the full power, while one at 220 meets the tone as its second harmonic
                // and scores half.
                score += m * m / h;
            }
            if (score > best) {
                best = score;
                out = {nominal, f, score};
            }
        }
    }
    return out;
}

// The power-weighted mean distance, in cents, from the first six harmonics of the nominal pitch.
// Distances keep their sign until the end, so energy spread evenly to both sides cancels out and
// only a shift of the whole note counts.
float note_deviation(const Spectrum& s, double nominal) {
    // The tiny start value makes silence come out as 0 instead of 0 / 0.
    double s1 = 0, s0 = 1e-12;
    for (int h = 1; h <= 6 && h * nominal <= 9000; ++h) {
        const double centre = h * nominal;
        // The two factors reach about 70 cents below and above the harmonic, wide enough for the
        // 60 cents that find_pitch searches.
        const std::size_t lo =
            static_cast<std::size_t>(std::floor(0.9603729 * centre / kCatBinWidth));
        const std::size_t hi = std::min(
            static_cast<std::size_t>(std::floor(1.0412621 * centre / kCatBinWidth)) + 1, kCatBins);
        for (std::size_t i = lo; i < hi; ++i) {
            const double p = s.power(i);
            s1 += p * 1200 * std::log2(static_cast<double>(i) * kCatBinWidth / centre);
            s0 += p;
        }
    }
    return static_cast<float>(std::fabs(s1 / s0));
}

// Decides whether a note has a pitch worth judging. The factors 3 and 6 and the limit 0.05 combine
// to this: the power read at eight harmonics must exceed 1/360 of the summed power between 60 and
// 9000 Hz. The sum covers every bin but a harmonic is read at one point, hence the small share.
bool note_clear(const Spectrum& s, const PitchFound& pitch) {
    if (!pitch.score || !(*pitch.score > 0)) return false;
    double harmonics = 0;
    for (int h = 1; h <= 8; ++h) {
        const double m = s.at(h * pitch.fine);
        harmonics += m * m;
    }
    harmonics *= 3;
    double all = 0;
    const std::size_t hi = std::min(bin_floor(9000), kCatBins - 1);
    for (std::size_t i = bin_floor(60); i < hi; ++i) all += s.power(i);
    return harmonics / std::max(all / 6, 1e-12) > 0.05;
}

// Finds the spectral peaks and returns the share of their power that lies more than 60 cents from
// a multiple of the fine pitch. Without any peak the result is 0.
float note_clash(const Spectrum& s, double fine) {
    // The margin of two bins at both ends keeps the neighbour reads m[i - 2] and m[i + 2] inside
    // the spectrum.
    const std::size_t lo = std::max<std::size_t>(bin_floor(60), 2);
    const std::size_t hi = std::min(bin_floor(9000), kCatBins - 1) - 2;
    std::span<const float> m = s.mag();
    float largest = 1e-9f;
    for (std::size_t i = lo; i < hi; ++i) largest = std::max(largest, m[i]);
    double off = 0, all = 0;
    for (std::size_t i = lo; i < hi; ++i) {
        const float v = m[i];
        // A peak has at least 1 % of the largest magnitude and is no lower than two neighbours on
        // each side.
        if (!(v >= 0.01f * largest) || v < m[i - 1] || v < m[i - 2] || v < m[i + 1] || v < m[i + 2])
            continue;
        const double r = static_cast<double>(i) * kCatBinWidth / fine;
        // With a pitch of 200 Hz, a peak at 606 Hz has r = 3.03 and is 17 cents from the third
        // harmonic, so it belongs. One at 500 Hz has r = 2.5, rounds to 3 and is about 316 cents
        // off, so it clashes. The lower bound of 1 keeps low peaks from dividing by zero.
        const double n = std::max(std::round(r), 1.0);
        const double p = s.power(i);
        all += p;
        if (std::fabs(1200 * std::log2(r / n)) > 60) off += p;
    }
    return all > 0 ? static_cast<float>(off / all) : 0.0f;
}

void middle_c_measures(const Spectrum& s, std::span<const float> samples, SoundProfile& out) {
    double weighted = 0, total = 0;
    const std::size_t hi = std::min(bin_floor(8000), kCatBins - 1);
    for (std::size_t i = bin_floor(100); i < hi; ++i) {
        weighted += static_cast<double>(i) * kCatBinWidth * s.mag()[i];
        total += s.mag()[i];
    }
    out.centroid = static_cast<float>(weighted / (1e-12 + total));
    std::vector<double> frames;
    // 240 samples are 5 ms at 48 kHz; each frame becomes one RMS level for the attack and sustain
    // values.
    for (std::size_t at = 0; at < samples.size(); at += 240) {
        const std::size_t n = std::min<std::size_t>(240, samples.size() - at);
        double sum = 0;
        for (std::size_t j = 0; j < n; ++j)
            sum += static_cast<double>(samples[at + j]) * samples[at + j];
        frames.push_back(std::sqrt(sum / static_cast<double>(n)));
    }
    double peak = 1e-9;
    for (double r : frames) peak = std::max(peak, r);  // NaN frames never win
    std::size_t first = 0;
    while (first < frames.size() && !(frames[first] >= 0.9 * peak)) ++first;
    // Frame index times 5 ms, so index 12 gives 60 ms. In silence no frame reaches the level, and
    // the value is the full length of the note.
    out.attack = static_cast<float>(5 * first);
    // Frame 200 starts exactly one second in (200 times 5 ms); a shorter note has a sustain of 0.
    const double ratio = frames.size() >= 201 ? frames[200] / peak : 0;
    // NaN is replaced first because clamp would let it through.
    out.sustain = static_cast<float>(std::clamp(std::isnan(ratio) ? 0.0 : ratio, 0.0, 1.0));
}

float low_share(const Spectrum& s) {
    double below = 0, all = 0;
    // Bin 1365, so bins 0 to 1364 count as low.
    const std::size_t edge = bin_floor(250);
    for (std::size_t i = 0; i < kCatBins; ++i) {
        const double p = s.power(i);
        all += p;
        if (i < edge) below += p;
    }
    return static_cast<float>(below / std::max(all, 1e-12));
}

// Kinds that get no profile. sound_fits_role lets a sound without a profile pass, so these are
// never filtered out.
bool unmeasurable_kind(std::string_view kind) {
    return kind == "sf2" || kind == "drums" || kind == "script" || kind == "sampler";
}

// The shortest fixed-point text that reads back as the same float.
std::string float_text(float x) {
    std::array<char, 128> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
    return std::string(buf.data(), r.ptr);
}

// The whole field must be a number: an empty field or one like "3.5x" reads as 0, and the row is
// still kept.
float float_field(std::string_view field) {
    float x = 0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), x);
    return r.ec == std::errc() && r.ptr == field.data() + field.size() ? x : 0.0f;
}

// Rows of every catalogue of the process go out one at a time.
std::mutex& row_write_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

// Holds `key` for the whole rendering and keeps the mono mix of `frames` frames.
std::vector<float> soundcat_render_note(Instrument& inst, std::uint8_t key, std::size_t frames) {
    // The same instrument plays all the test notes, so notes still held must be released before
    // the next one starts.
    inst.all_notes_off();
    inst.set_tempo(120);
    inst.note_on(key, 0.8f);
    std::vector<float> mono(frames);
    std::vector<float> block(2 * kCatBlock);
    for (std::size_t done = 0; done < frames; done += kCatBlock) {
        std::ranges::fill(block, 0.0f);
        inst.render(block);
        // 48000 frames are 93 full blocks and 384 frames, so the last block is rendered whole and
        // only partly kept.
        const std::size_t n = std::min(kCatBlock, frames - done);
        for (std::size_t j = 0; j < n; ++j)
            mono[done + j] = 0.5f * (block[2 * j] + block[2 * j + 1]);
    }
    inst.all_notes_off();
    return mono;
}

// Plays six keys and keeps the worst tuning error and clash among the notes with a clear pitch,
// then plays one low C for the bass share. One Spectrum serves all notes, so each value must be
// read before the next take.
SoundMeasurement measure_instrument(Instrument& inst) {
    SoundMeasurement out;
    SoundProfile& p = out.profile;
    Spectrum s;
    int pitched = 0;
    for (std::size_t n = 0; n < kCatTestKeys.size(); ++n) {
        const std::uint8_t key = kCatTestKeys[n];
        const std::vector<float> samples = soundcat_render_note(inst, key, kCatNoteFrames);
        // From 0.3 s to 1.2 s, which leaves out the start of the note.
        s.take(samples, 14400, 43200);
        const PitchFound pitch = find_pitch(s, key);
        SoundTestNote note{key, note_clear(s, pitch), pitch.nominal, pitch.fine, 0, 0};
        note.deviation = note_deviation(s, pitch.nominal);
        note.clash = note_clash(s, pitch.fine);
        if (note.pitched) {
            ++pitched;
            p.cents = std::max(p.cents, note.deviation);
            p.clash = std::max(p.clash, note.clash);
        }
        if (n == 1) middle_c_measures(s, samples, p);
        out.notes.push_back(note);
    }
    const std::vector<float> low = soundcat_render_note(inst, 36, kCatLowFrames);
    s.take(low, 9600, 33600);
    p.low = low_share(s);
    // Four of the six notes must be clear. Below that the tuning error is reset to 0, while the
    // clash of the few clear notes stays.
    p.pitched = pitched >= 4;
    if (!p.pitched) p.cents = 0;
    return out;
}

// Gives no profile when the file cannot be read, its kind is not measured or the instrument does
// not load. The kind is checked before loading to spare that work.
std::optional<SoundProfile> measure_patch_file(const std::string& path) {
    const auto text = read_patch_file(path);
    if (!text) return std::nullopt;
    const PatchRecord record = patch_text_parse(*text);
    if (unmeasurable_kind(record.type)) return std::nullopt;
    auto inst = soundfont_instrument_load(record.type, record.file, static_cast<float>(kCatRate));
    if (!inst) return std::nullopt;
    inst->load_params(record.params);
    return measure_instrument(*inst).profile;
}

// Later rows replace earlier ones with the same key. Rows are only appended to the file, so the
// last one is the newest measurement.
SoundCatalogueMap soundcat_parse(std::string_view text) {
    SoundCatalogueMap map;
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a newline `end` is npos, and substr then takes the rest, so a last line without
        // a line end is still read.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        fields.clear();
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string_view::npos ? line.npos : tab - at));
            if (tab == std::string_view::npos) break;
            at = tab + 1;
        }
        SoundCatalogueEntry e{std::string(fields[0]), {}, std::nullopt};
        // "none" records that a measurement gave no profile, so the patch is not tried again while
        // its stamp holds.
        if (fields.size() >= 3 && fields[2] == "none") {
            e.stamp = fields[1];
        } else if (fields.size() >= 10) {
            e.stamp = fields[1];
            // The pitched flag is field 4, between clash and centroid, so the numbers skip from 3
            // to 5. Ten fields are required, which drops a row cut off before its last tab.
            e.result = SoundProfile{.cents = float_field(fields[2]),
                                    .clash = float_field(fields[3]),
                                    .centroid = float_field(fields[5]),
                                    .attack = float_field(fields[6]),
                                    .sustain = float_field(fields[7]),
                                    .low = float_field(fields[8]),
                                    .pitched = fields[4] == "1"};
        } else {
            continue;
        }
        // Copied first, because the entry is moved into the map in the same call and keeps its own
        // key.
        std::string key = e.key;
        map.insert_or_assign(std::move(key), std::move(e));
    }
    return map;
}

std::string soundcat_row(const SoundCatalogueEntry& e) {
    // A tab or line break inside a field would split the row on reading, so such an entry gives an
    // empty row and append writes nothing.
    if (e.key.find_first_of("\t\r\n") != std::string::npos) return {};
    if (e.stamp.find_first_of("\t\r\n") != std::string::npos) return {};
    if (!e.result) return fmt::format("{}\t{}\tnone\n", e.key, e.stamp);
    const SoundProfile& p = *e.result;
    return fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\tv1\n", e.key, e.stamp,
                       float_text(p.cents), float_text(p.clash), p.pitched ? "1" : "0",
                       float_text(p.centroid), float_text(p.attack), float_text(p.sustain),
                       float_text(p.low));
}

std::string soundcat_key(std::string_view path) {
    std::string key(path);
    std::ranges::replace(key, '\\', '/');
    return key;
}

// Size and modification time in whole seconds, such as "1204:86400". An empty result means the
// file could not be examined; scan then neither trusts a stored row nor writes one.
std::string soundcat_stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    const long long mtime = st.st_mtim.tv_sec < 0 ? 0 : static_cast<long long>(st.st_mtim.tv_sec);
    return fmt::format("{}:{}", static_cast<long long>(st.st_size), mtime);
}

SoundCatalogue::SoundCatalogue(std::filesystem::path cache_file) : file_(std::move(cache_file)) {}

// The file is read once, on first use, and the map does not change afterwards, so scan can search
// it without a lock. Rows appended later reach this process through the memo, not through this
// map.
const SoundCatalogueMap& SoundCatalogue::cache() {
    std::call_once(read_once_, [this] {
        const auto text = read_regular_file(file_.string(), kCatFileLimit);
        if (text) file_map_ = soundcat_parse(*text);
    });
    return file_map_;
}

// Failures are ignored on purpose of the flow: the profile is already in the memo, and a row that
// was not written only means measuring again in a later process.
void SoundCatalogue::append(const SoundCatalogueEntry& entry) {
    const std::string row = soundcat_row(entry);
    if (row.empty()) return;
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    std::lock_guard hold(row_write_lock());
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, row.data(), row.size());
    ::close(fd);
}

// Asks the memo first, then the file rows, and measures last. A memo answer is returned without
// checking the stamp, so a patch changed while the process runs keeps its first result.
std::optional<SoundProfile> SoundCatalogue::scan(std::string_view path) {
    const std::string key = soundcat_key(path);
    {
        std::lock_guard hold(memo_lock_);
        // A stored empty profile is an answer too, so the test is on the entry and not on its
        // value.
        if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
    }
    const std::string file(path);
    const std::string stamp = soundcat_stamp(file);
    const SoundCatalogueMap& stored = cache();
    if (const auto it = stored.find(key);
        it != stored.end() && !stamp.empty() && it->second.stamp == stamp) {
        std::lock_guard hold(memo_lock_);
        memo_.insert_or_assign(key, it->second.result);
        return it->second.result;
    }
    // No lock is held while measuring, so other paths are not held up. Two threads asking for the
    // same new path may both measure it.
    const std::optional<SoundProfile> result = measure_patch_file(file);
    measured_.fetch_add(1);
    {
        std::lock_guard hold(memo_lock_);
        memo_.insert_or_assign(key, result);
    }
    if (!stamp.empty()) append({key, stamp, result});
    return result;
}

SoundCatalogue& process_sound_catalogue() {
    // The path is relative, so the cache file belongs to the working directory of the process.
    static SoundCatalogue catalogue("cache/soundcat.tsv");
    return catalogue;
}

std::optional<SoundProfile> soundcat_scan(std::string_view path) {
    return process_sound_catalogue().scan(path);
}

const SoundCatalogueMap& soundcat_cache() {
    return process_sound_catalogue().cache();
}

}  // namespace zunt::daw
