// Tracker samples as WAV files and each instrument as a sampler set-up: the module's folder below
// a private base, the zones from the key maps, the envelope settings from the volume envelope.
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/io_error.hpp"
#include "music_files.hpp"
#include "tracker_import.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/audio_file.hpp"

namespace zunt::daw {

namespace {

bool sample_name_letter_or_digit(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(c)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

// The stem of the path's last part when that part is a file name, else "module".
std::string module_stem(std::string_view path) {
    const std::string name = std::filesystem::path(std::string(path)).filename().string();
    if (name.empty() || name == "." || name == "..") return "module";
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::uint32_t module_hash(std::span<const std::uint8_t> bytes) {
    const std::size_t step = bytes.size() >= 4096 ? bytes.size() / 4096 : 1;
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < bytes.size(); i += step) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return h;
}

// Made with mode 0700 when missing; then a real folder of ours that nobody else may write to.
Result<bool> folder_is_private(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(fmt::format("{}: {}", folder, os_error_text(errno)));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return fail(fmt::format("{}: {}", folder, os_error_text(errno)));
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

Result<std::string> made_sample_folder(TrackerSampleFolder& folder) {
    if (!folder.made.empty()) return folder.made;
    ZUNT_TRY(base, private_sample_base(folder.base));
    const std::string made = (std::filesystem::path(base) / folder.leaf).string();
    ZUNT_TRY(ours, folder_is_private(made));
    if (!ours) return fail(fmt::format("{}: not a private folder", made));
    folder.made = made;
    return made;
}

std::uint32_t sample_file_rate(const TrackerSample& sample) {
    return std::clamp<std::uint32_t>(sample.c5_speed, 1000, 384000);
}

// What makes one sample file: the frames (by their shared buffer) and the rate.
std::pair<const void*, std::uint32_t> sample_file_key(const TrackerSample& sample) {
    return {sample.data.buffer(), sample_file_rate(sample)};
}

// The frames as a mono 16-bit WAV at `path`: written under a fresh name beside it (never through a
// link), then renamed over the final name.
Result<void> write_sample_file(const std::string& path, const TrackerSample& sample) {
    static std::atomic<unsigned> serial{0};
    const std::uint32_t rate = sample_file_rate(sample);
    std::string part;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        part = fmt::format("{}.{}-{}.part", path, ::getpid(), serial++);
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(fmt::format("{}: {}", path, os_error_text(errno)));
    Result<void> written = write_wav_mono16(fd, sample.data.span(), rate);
    if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
    if (written && ::rename(part.c_str(), path.c_str()) != 0)
        written = fail(fmt::format("{}: {}", path, os_error_text(errno)));
    if (!written) ::unlink(part.c_str());
    return written;
}

float setting_from_time(double seconds, double floor, double scale) {
    return static_cast<float>(std::min(std::sqrt(std::max(seconds - floor, 0.0) / scale), 1.0));
}

// An envelope's points in seconds, with its sustain and loop, as the sampler walks them. A tracker
// works out an envelope's value once a tick and reaches it over the tick that follows, so each
// point sounds one tick after its tick (and the sampler lets go of a sustain a tick after the
// note-off, `env_tick`); a volume of 0 it plays at once, so a fall to a silent point ends one tick
// early. An XM loop goes back on reaching its last point: its last tick runs toward the loop's
// first value, and the loop ends on a point of that value at the last point's time (the last point
// itself follows at that time, for a walk that leaves the loop). An IT loop, plain or sustained,
// stays a tick on its last point and then runs toward its first value: it ends on a point of that
// value one tick after its last. Values are scaled by `scale`.
struct SamplerEnvelope {
    std::vector<dsp::EnvPoint> pts;
    std::optional<std::uint64_t> sustain, sustain_end;
    std::optional<dsp::EnvLoop> loop;
};

SamplerEnvelope sampler_points(const TrackerEnvelope& e, double spt, TrackerEnvelopeRules rules,
                               float scale, bool volume) {
    SamplerEnvelope out;
    const auto& pts = e.points;
    const std::size_t n = pts.size();
    const bool sustained = e.sustain && *e.sustain < n;
    const bool sustain_loop =
        sustained && e.sustain_end && *e.sustain_end > *e.sustain && *e.sustain_end < n;
    const bool looped = e.loop && e.loop->first <= e.loop->second && e.loop->second < n;
    const bool it = rules == TrackerEnvelopeRules::ImpulseTracker;
    const bool xm_loop = !it && looped && pts[e.loop->second].tick > pts[e.loop->first].tick;
    // The first point of the IT loop that point i ends, if any.
    std::vector<std::optional<std::size_t>> returns_to(n);
    if (it && sustain_loop) returns_to[*e.sustain_end] = *e.sustain;
    if (it && looped) returns_to[e.loop->second] = e.loop->first;
    const auto add = [&](double ticks, float value) {
        out.pts.emplace_back(static_cast<float>((ticks + 1.0) * spt), value * scale);
    };
    // The envelope one tick before point i (on the way from point i - 1), if that tick lies past
    // point i - 1.
    const auto tick_before = [&](std::size_t i) {
        const TrackerEnvelopePoint &a = pts[i - 1], &b = pts[i];
        if (b.tick - 1 > a.tick) {
            const double f = static_cast<double>(b.tick - 1 - a.tick) / (b.tick - a.tick);
            add(b.tick - 1.0, static_cast<float>(a.value + f * (b.value - a.value)));
        }
    };
    std::uint64_t xm_loop_end = 0;
    std::vector<std::uint64_t> at(n), last(n);  // each point's index among the sampler's
    for (std::size_t i = 0; i < n; ++i) {
        const TrackerEnvelopePoint& p = pts[i];
        if (xm_loop && i == e.loop->second) {
            tick_before(i);
            xm_loop_end = out.pts.size();
            add(p.tick, pts[e.loop->first].value);
        } else if (volume && i > 0 && p.value == 0 && pts[i - 1].value > 0 &&
                   p.tick > pts[i - 1].tick) {
            tick_before(i);
            add(p.tick - 1.0, 0.0f);
        }
        at[i] = out.pts.size();
        add(p.tick, p.value);
        if (returns_to[i]) add(p.tick + 1.0, pts[*returns_to[i]].value);
        last[i] = out.pts.size() - 1;
    }
    // A sustain on an XM loop's last point is the loop's end, which the release leaves.
    if (sustained)
        out.sustain = xm_loop && *e.sustain == e.loop->second ? xm_loop_end : at[*e.sustain];
    if (sustain_loop) out.sustain_end = last[*e.sustain_end];
    if (looped)
        out.loop = dsp::EnvLoop{at[e.loop->first], xm_loop ? xm_loop_end : last[e.loop->second]};
    return out;
}

dsp::Env sampler_env(const TrackerEnvelope& envelope, double spt, TrackerEnvelopeRules rules) {
    dsp::Env env;
    if (envelope.points.size() < 2) return env;
    SamplerEnvelope e = sampler_points(envelope, spt, rules, 1.0f, false);
    env.pts = std::move(e.pts);
    env.sustain = e.sustain;
    env.sustain_end = e.sustain_end;
    env.looped = e.loop;
    return env;
}

// Attack, decay, sustain and release, the main envelope and the fade, from the volume envelope.
void volume_envelope_settings(const TrackerInstrument& inst, double spt, TrackerEnvelopeRules rules,
                              dsp::Config& config) {
    const TrackerEnvelope& ve = inst.volume_envelope;
    config.env.clear();
    config.env_sustain.reset();
    config.env_sustain_end.reset();
    config.env_loop.reset();
    config.fade = 0;
    if (ve.points.size() < 2) {
        // Without an envelope an IT note fades from its note-off; an XM note's key-off cuts it.
        const bool fades = rules == TrackerEnvelopeRules::ImpulseTracker && inst.fade > 0;
        config.attack = 0;
        config.decay = 0.22079402f;
        config.sustain = 1;
        config.release = setting_from_time(fades ? std::min(inst.fade, 6.0f) : 0.012, 0.004, 6);
        if (fades) {
            config.env = {{0.0f, 1.0f}, {0.001f, 1.0f}};
            config.env_sustain = 1;
            config.fade = inst.fade;
        }
        return;
    }
    float peak = 1;
    for (const TrackerEnvelopePoint& p : ve.points) peak = std::max(peak, p.value);
    std::size_t attack = 0;
    for (std::size_t i = 0; i < ve.points.size(); ++i)
        if (ve.points[i].value >= peak - 0.5f) {
            attack = i;
            break;
        }
    const auto seconds = [&](std::size_t i) { return ve.points[i].tick * spt; };
    const double ta = seconds(attack);
    const double last = seconds(ve.points.size() - 1);
    double decay_time = 0, release_time = 0;
    float level = 0;
    if (ve.sustain && *ve.sustain >= attack && *ve.sustain < ve.points.size()) {
        const double sus = seconds(*ve.sustain);
        decay_time = std::max(sus - ta, 0.0);
        release_time = std::max(last - sus, 0.0);
        level = ve.points[*ve.sustain].value;
    } else {
        decay_time = std::max(last - ta, 0.0);
        level = ve.points.back().value;
    }
    double release = release_time;
    if (!std::isnan(inst.fade)) release = std::max(release, static_cast<double>(inst.fade));
    release = std::clamp(release, 0.012, 6.0);
    config.attack = setting_from_time(ta, 0.0005, 4);
    config.decay = setting_from_time(decay_time, 0.005, 4);
    config.sustain = std::min(level / peak, 1.0f);
    config.release = setting_from_time(release, 0.004, 6);
    SamplerEnvelope e = sampler_points(ve, spt, rules, 1.0f / 64.0f, true);
    config.env = std::move(e.pts);
    config.env_sustain = e.sustain;
    config.env_sustain_end = e.sustain_end;
    config.env_loop = e.loop;
    config.fade = inst.fade;
}

}  // namespace

float tracker_cutoff_level(float v) {
    if (v >= 127) return 1.0f;
    const double level = std::log(110.0 * std::exp2(v / 24.0 + 0.25) / 40.0) / 6.214608;
    return static_cast<float>(std::clamp(level, 0.0, 1.0));
}

std::string clean_file_part(std::string_view text, bool keep_hyphens) {
    std::u32string out = utf8_code_points_lossy(text);
    for (char32_t& c : out)
        if (!sample_name_letter_or_digit(static_cast<UChar32>(c)) && !(keep_hyphens && c == U'-'))
            c = U'_';
    return utf8_from_code_points(out);
}

std::string tracker_sample_folder(std::string_view path, std::span<const std::uint8_t> bytes,
                                  const std::string& base) {
    const TrackerSampleFolder folder = plan_tracker_sample_folder(path, bytes, base);
    return (std::filesystem::path(folder.base) / folder.leaf).string();
}

TrackerSampleFolder plan_tracker_sample_folder(std::string_view path,
                                               std::span<const std::uint8_t> bytes,
                                               const std::string& base) {
    TrackerSampleFolder folder;
    folder.base = base;
    folder.leaf =
        fmt::format("{}_{:08x}", clean_file_part(module_stem(path), true), module_hash(bytes));
    return folder;
}

Result<std::string> private_sample_base(const std::string& base) {
    make_folders_above(base);
    ZUNT_TRY(shared_ours, folder_is_private(base));
    if (shared_ours) return base;
    const std::string own = fmt::format("{}-{}", base, ::geteuid());
    ZUNT_TRY(own_ours, folder_is_private(own));
    if (own_ours) return own;
    return fail(fmt::format("{}: not a private folder", own));
}

Result<std::optional<dsp::Config>> build_tracker_sampler(const TrackerModule& module,
                                                         std::uint32_t instrument,
                                                         TrackerSampleFolder& folder) {
    if (module.instruments.empty()) return std::nullopt;
    const TrackerInstrument& inst =
        module.instruments[std::min<std::size_t>(instrument, module.instruments.size() - 1)];
    if (inst.samples.empty()) return std::nullopt;
    std::string dir = (std::filesystem::path(folder.base) / folder.leaf).string();
    if (folder.write) {
        ZUNT_TRY(made, made_sample_folder(folder));
        dir = made;
    }
    const double spt = 2.5 / std::max<double>(module.initial_tempo, 32);

    const auto sample_of = [&](std::size_t key) -> int {
        if (key >= inst.sample_map.size()) return -1;
        const std::uint8_t s = inst.sample_map[key];
        if (s == 255 || s >= inst.samples.size() || inst.samples[s].data.empty()) return -1;
        return s;
    };
    // The frames of the files this instrument adds, all of them within the limit or none.
    std::set<std::pair<const void*, std::uint32_t>> adding;
    std::uint64_t frames = 0;
    for (std::size_t k = 0; k < 128; ++k) {
        const int s = sample_of(k);
        if (s < 0) continue;
        const auto key = sample_file_key(inst.samples[s]);
        if (!folder.files.contains(key) && adding.insert(key).second)
            frames += inst.samples[s].data.size();
    }
    if (folder.frames + frames > folder.frame_limit)
        return fail(fmt::format("module samples too large: more than {} frames to write",
                                folder.frame_limit));
    folder.frames += frames;
    const auto transpose_of = [&](std::size_t key) -> int {
        return key < inst.note_map.size() ? inst.note_map[key] : 0;
    };
    dsp::Config config;
    for (std::size_t k = 0; k < 128; ++k) {
        const int s = sample_of(k);
        if (s < 0) continue;
        const int t = transpose_of(k);
        std::size_t last = k;
        while (last + 1 < 128 && sample_of(last + 1) == s && transpose_of(last + 1) == t) ++last;
        const TrackerSample& sample = inst.samples[s];
        const auto key = sample_file_key(sample);
        auto file = folder.files.find(key);
        if (file == folder.files.end()) {
            const std::string name =
                fmt::format("{:02}_{:02}_{}.wav", std::uint64_t{instrument} + 1, s,
                            clean_file_part(sample.name, false));
            const std::string path = (std::filesystem::path(dir) / name).string();
            if (folder.write) ZUNT_CHECK(write_sample_file(path, sample));
            file = folder.files.emplace(key, path).first;
        }
        dsp::Zone zone = dsp::sampler_zone_new(
            trim_white_space(utf8_code_points_lossy(sample.name)).empty() ? inst.name : sample.name,
            file->second);
        const std::uint32_t frames =
            static_cast<std::uint32_t>(std::min<std::size_t>(sample.data.size(), UINT32_MAX));
        zone.lo = static_cast<std::uint8_t>(k);
        zone.hi = static_cast<std::uint8_t>(last);
        zone.root = static_cast<std::uint8_t>(std::clamp(60 - (t + sample.relative_note), 0, 127));
        zone.tune = sample.finetune;
        zone.pan = 0;
        zone.vol = std::clamp(sample.gain_db + inst.gain_db, -48.0f, 18.0f);
        zone.loop_end = frames;
        if (sample.looped && sample.loop_end > sample.loop_start &&
            sample.loop_end - sample.loop_start > 2) {
            zone.loop_mode = sample.ping_pong ? 2 : 1;
            zone.loop_start = std::min(sample.loop_start, frames);
            zone.loop_end = std::min(sample.loop_end, frames);
        }
        config.zones.push_back(std::move(zone));
        k = last;
    }
    if (config.zones.empty()) return std::nullopt;

    config.name = inst.name;
    config.tune = 0;
    config.gain = 0;
    config.cutoff = inst.cutoff_set ? tracker_cutoff_level(inst.cutoff) : 1.0f;
    config.it_cut = inst.cutoff_set ? inst.cutoff : 127.0f;
    config.reso = inst.resonance_set ? std::min(inst.resonance / 127.0f, 1.0f) : 0.0f;
    // The envelopes walk as the module's players walk them, and a note's volume (its velocity)
    // plays as that amplitude.
    const TrackerEnvelopeRules rules = module.envelope_rules;
    config.env_rules = static_cast<std::uint8_t>(rules == TrackerEnvelopeRules::ImpulseTracker
                                                     ? dsp::EnvRules::ImpulseTracker
                                                     : dsp::EnvRules::FastTracker);
    config.env_tick = static_cast<float>(spt);
    config.vel_curve = 1.0f;
    volume_envelope_settings(inst, spt, rules, config);
    config.pan_env = sampler_env(inst.pan_envelope, spt, rules);
    config.pitch_env = sampler_env(inst.pitch_envelope, spt, rules);
    config.filter_env = sampler_env(inst.filter_envelope, spt, rules);
    config.rnd_vol = inst.random_volume;
    config.rnd_pan = inst.random_pan;
    config.rnd_cut = inst.random_cutoff;
    config.rnd_res = inst.random_resonance;
    return config;
}

}  // namespace zunt::daw
