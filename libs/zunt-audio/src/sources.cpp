// The engine operations behind the sound builtins, each one short update under the lock.
#include "zunt/audio/sources.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "voice_math.hpp"
#include "zunt/audio/wav.hpp"

namespace zunt::audio {

namespace {

// Turns sound requests into short changes of the shared engine's state. Where possible, entries
// are built and larger lists reserved before the lock, and the function given to `with` only puts
// them in place. Full lists of blips, effects, notes and voices give up their oldest entry, while
// tone slots and the sample table grow. Functions that read owner_view without the lock must run
// on the one thread that changes those lists.
char lower_ascii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size check comes first, so `b` is never read past its end and "squares" does not match
// "square". Bytes outside A to Z are compared as they are.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower_ascii(x) == lower_ascii(y);
           });
}

// Drops the oldest entry of a full list, keeping the order of the rest.
template <class T>
void make_room(std::vector<T>& list, std::size_t limit) {
    // Called just before a push_back, so a list never exceeds `limit`. The limit must be at least
    // 1, since erasing from an empty list is undefined.
    if (list.size() >= limit) list.erase(list.begin());
}

struct MorphKind {
    float loss, feedback, fm_ratio, fm_index;
    bool filled;  // the delay line starts with noise
};
// Indexed by the requested kind after build_morph_note caps it at 3; a new row needs that cap
// raised too.
constexpr std::array<MorphKind, 4> kMorphKinds = {{
    {0.55f, 0.992f, 2.0f, 0.5f, false},
    {0.8f, 0.99f, 3.0f, 0.9f, true},
    {0.48f, 0.991f, 1.0f, 0.4f, false},
    {0.9f, 0.997f, 1.414f, 1.3f, true},
}};

// Builds a note for an output at `rate` Hz on the pool line `line`.
MorphNote build_morph_note(const MorphParams& p, std::uint32_t rate, std::uint8_t line_slot,
                           float* line) {
    MorphNote m;
    const float r = static_cast<float>(rate);
    // std::clamp needs its low bound not to exceed its high one. At a rate of 40 Hz, 0.45 * 40 is
    // 18, so the inner max lifts the upper bound to 20.
    m.frequency = std::clamp(p.frequency, 20.0f, std::max(20.0f, 0.45f * r));
    // The line holds one period in samples: 48000 / 220 = 218.18 gives 218. The cap of 4096 also
    // bounds the fill below, as with 192000 / 20 = 9600.
    m.n = static_cast<std::uint64_t>(std::clamp(std::round(r / m.frequency), 2.0f, 4096.0f));
    m.morph = std::clamp(p.morph, 0.0f, 1.0f);
    m.decay = std::max(p.decay, 0.02f);
    m.kind = std::min<std::uint8_t>(p.kind, 3);
    const MorphKind& k = kMorphKinds[m.kind];
    m.loss = k.loss;
    m.feedback = k.feedback;
    m.fm_ratio = k.fm_ratio;
    m.fm_index = k.fm_index;
    m.amplitude = p.amplitude;
    m.x = p.x;
    m.y = p.y;
    m.z = p.z;
    m.line = line_slot;
    m.noise = noise_seed(m.frequency);
    // Kinds that start silent still write their zeros, because a pool line may have served an
    // earlier note.
    for (std::uint64_t i = 0; i < m.n; ++i) line[i] = k.filled ? morph_noise(m.noise) : 0.0f;
    // The low bit is set only after the fill, and it keeps the noise state from ever starting at
    // zero.
    m.noise |= 1u;
    return m;
}

// Shared by single blips and interface sounds. Only the duration is adjusted, so zero or a
// negative value becomes 0.01.
BlipTone blip_tone(float frequency, float duration, AudioWave wave, float amplitude) {
    BlipTone b;
    b.frequency = frequency;
    b.amplitude = amplitude;
    b.duration = std::max(duration, 0.01f);
    b.noise = noise_seed(frequency);
    b.wave = wave;
    return b;
}

// Leaves the notes in the list. The caller must clear them under the same lock, or a new note
// could be given a line that a listed note still uses.
void release_morph_lines(AudioEngine& e) {
    for (const MorphNote& m : e.morph_notes) e.delay_lines.release(m.line);
}

struct UiBlip {
    AudioWave wave;
    float frequency, amplitude, duration;
};
struct UiSound {
    std::string_view name;
    std::array<UiBlip, 2> blips;
    std::size_t count;
};

// The count comes from the number of arguments: one blip gives 1 and leaves the second array entry
// zeroed and unplayed. More than two do not compile.
template <class... B>
constexpr UiSound ui_sound_row(std::string_view name, B... blips) {
    return {name, {blips...}, sizeof...(B)};
}

// The first row of the included table must stay "click", because audio_ui_sound takes its default
// by position.
constexpr UiSound kUiSounds[] = {
#define ZBLIP(wave, frequency, amplitude, duration)     \
    UiBlip {                                            \
        AudioWave::wave, frequency, amplitude, duration \
    }
#define ZU(name, ...) ui_sound_row(name, __VA_ARGS__),
#include "ui_sound_table.inc"
#undef ZU
#undef ZBLIP
};

}  // namespace

// Names that match no row, "sine" and the empty string among them, give Sine, so a misspelled name
// is not reported.
AudioWave audio_wave_from_name(std::string_view name) noexcept {
    struct Row {
        std::string_view name;
        AudioWave wave;
    };
    static constexpr Row kRows[] = {
        {"sq", AudioWave::Square},    {"square", AudioWave::Square},
        {"saw", AudioWave::Saw},      {"sawtooth", AudioWave::Saw},
        {"tri", AudioWave::Triangle}, {"triangle", AudioWave::Triangle},
        {"noise", AudioWave::Noise},  {"wn", AudioWave::Noise},
        {"ns", AudioWave::Noise},
    };
    for (const Row& r : kRows)
        if (equals_ignoring_ascii_case(name, r.name)) return r.wave;
    return AudioWave::Sine;
}

// Starts or updates the tone in a slot; slots at or past kToneSlotLimit are ignored.
void audio_tone(SharedEngine& se, std::uint64_t slot, const ToneParams& p) {
    if (slot >= kToneSlotLimit) return;
    // Only this thread changes the slot count; the grown list is reserved before the lock.
    std::vector<SpatialTone> grown;
    if (slot >= se.owner_view().tones.size()) grown.reserve(slot + 1);
    se.with([&](AudioEngine& e) {
        if (slot >= e.tones.size()) {
            // The reserved capacity covers both the copy and the resize, so nothing is allocated
            // under the lock. After the swap `grown` holds the old list, which is freed once the
            // lock is released.
            grown.assign(e.tones.begin(), e.tones.end());
            grown.resize(slot + 1);
            e.tones.swap(grown);
        }
        SpatialTone& t = e.tones[slot];
        // A slot that was inactive starts from a clean state with its current values at the
        // requested ones. An active tone keeps its current values and only receives new targets.
        if (!t.active) {
            t = SpatialTone{};
            t.active = true;
            t.current_amplitude = p.amplitude;
            t.current_frequency = p.frequency;
        }
        t.x = p.x;
        t.y = p.y;
        t.z = p.z;
        t.wobble = p.wobble;
        t.frequency = p.frequency;
        t.amplitude = p.amplitude;
        t.vibrato_rate = p.vibrato_rate;
        t.vibrato_depth = p.vibrato_depth;
        // The stored gains belong to the old position, so their epoch is reset and no longer
        // matches the listener's running count.
        t.gains.listener_epoch = 0;
    });
}

void audio_push_blip(SharedEngine& se, float frequency, float duration, AudioWave wave,
                     float amplitude) {
    const BlipTone b = blip_tone(frequency, duration, wave, amplitude);
    se.with([&](AudioEngine& e) {
        make_room(e.blips, kMaxBlips);
        e.blips.push_back(b);
    });
}

void audio_sfx(SharedEngine& se, const SfxParams& p) {
    SfxTone s;
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    s.wobble = p.wobble;
    s.frequency = p.frequency;
    s.amplitude = p.amplitude;
    s.duration = std::max(p.duration, 0.01f);
    s.noise = noise_seed(p.frequency);
    s.wave = p.wave;
    se.with([&](AudioEngine& e) {
        make_room(e.sfx, kMaxSfx);
        e.sfx.push_back(s);
    });
}

void morph_note(SharedEngine& se, const MorphParams& p) {
    se.with([&](AudioEngine& e) {
        // make_room would drop the note without giving back its line, so the oldest note is
        // removed by hand: release, erase, and only then acquire.
        if (e.morph_notes.size() >= kMaxMorphNotes) {
            e.delay_lines.release(e.morph_notes.front().line);
            e.morph_notes.erase(e.morph_notes.begin());
        }
        const std::uint8_t line = e.delay_lines.acquire();
        // Built under the lock, unlike blips and effects, because it needs the engine's rate and
        // writes into a pool line.
        e.morph_notes.push_back(build_morph_note(p, e.rate, line, e.delay_lines.line(line)));
    });
}

void audio_ui_sound(SharedEngine& se, std::string_view name) {
    const UiSound* sound = &kUiSounds[0];  // "click", the default
    // Case matters here, unlike in wave names: "Tick" falls back to the default.
    for (const UiSound& s : kUiSounds)
        if (s.name == name) sound = &s;
    // One lock covers both blips, so no block can be mixed with only the first of them.
    se.with([&](AudioEngine& e) {
        for (std::size_t i = 0; i < sound->count; ++i) {
            const UiBlip& b = sound->blips[i];
            make_room(e.blips, kMaxBlips);
            e.blips.push_back(blip_tone(b.frequency, b.duration, b.wave, b.amplitude));
        }
    });
}

void audio_stop_sfx(SharedEngine& se) {
    se.with([](AudioEngine& e) {
        // The lines must go back while the notes still name them. Blips, tones and the background
        // track play on.
        release_morph_lines(e);
        e.morph_notes.clear();
        e.sfx.clear();
        e.voices.clear();
    });
}

std::uint64_t audio_engine_add_sample(SharedEngine& se, std::vector<float> mono,
                                      std::uint32_t rate) {
    // A rate of 0 is stored as 1, because audio_sample_duration divides by it.
    SampleSlot slot{std::make_shared<const std::vector<float>>(std::move(mono)),
                    std::max<std::uint32_t>(rate, 1)};
    // Only this thread changes the table; a grown table is reserved before the lock.
    std::vector<SampleSlot> grown;
    const std::vector<SampleSlot>& table = se.owner_view().samples;
    // A full table of 16 gets room for 32. The spare room also means that push_back under the lock
    // does not allocate.
    if (table.size() == table.capacity())
        grown.reserve(std::max<std::size_t>(16, 2 * table.size()));
    return se.with([&](AudioEngine& e) {
        if (e.samples.size() == e.samples.capacity()) {
            // Copies shared pointers, not the sound data; the old table is freed after the lock is
            // released.
            grown.assign(e.samples.begin(), e.samples.end());
            e.samples.swap(grown);
        }
        e.samples.push_back(std::move(slot));
        return static_cast<std::uint64_t>(e.samples.size() - 1);
    });
}

// Returns the voice's id, or 0 when the sample is not in the table.
std::uint32_t audio_sample_play(SharedEngine& se, const VoiceParams& p) {
    SampleVoice v;
    v.sample = p.sample;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.gain = p.gain;
    // The comparison also turns a NaN rate into 1.
    v.rate = p.rate > 0 ? p.rate : 1.0f;
    v.looping = p.looping;
    v.spatial = p.spatial;
    return se.with([&](AudioEngine& e) -> std::uint32_t {
        if (p.sample >= e.samples.size()) return 0;
        // Ids are taken only after the sample check, so a refused call uses none up.
        v.id = e.next_voice_id++;
        make_room(e.voices, kMaxVoices);
        e.voices.push_back(v);
        return v.id;
    });
}

void audio_sample_stop(SharedEngine& se, std::uint32_t id) {
    se.with([&](AudioEngine& e) {
        // The voice is only marked inactive and its entry stays in the list; an unknown id changes
        // nothing.
        auto it = std::ranges::find(e.voices, id, &SampleVoice::id);
        if (it != e.voices.end()) it->active = false;
    });
}

float audio_sample_duration(SharedEngine& se, std::uint64_t sample) {
    const std::vector<SampleSlot>& table = se.owner_view().samples;  // written by this thread only
    if (sample >= table.size()) return 0;
    return static_cast<float>(table[sample].samples->size()) /
           static_cast<float>(table[sample].rate);
}

void audio_listener(SharedEngine& se, const Orientation& o) {
    se.with([&](AudioEngine& e) {
        e.listener = o;
        // Raising the epoch lets gains stored for an earlier listener be recognised as stale.
        ++e.listener_epoch;
    });
}

void audio_set_listener_pos(SharedEngine& se, float x, float y, float z) {
    se.with([&](AudioEngine& e) {
        e.listener_x = x;
        e.listener_y = y;
        e.listener_z = z;
        ++e.listener_epoch;
    });
}

void audio_volume(SharedEngine& se, float level) {
    se.with([&](AudioEngine& e) { e.master = level; });
}

void audio_fx_lowpass(SharedEngine& se, float amount) {
    se.with([&](AudioEngine& e) { e.lowpass_target = std::clamp(amount, 0.0f, 1.0f); });
}

void audio_fx_delay(SharedEngine& se, float seconds, float feedback, float mix) {
    se.with([&](AudioEngine& e) {
        // The longest delay is one less than the line's size: 96000 entries allow 95999. An empty
        // line gives 0 instead of wrapping around.
        const std::uint64_t longest = e.echo_left.empty() ? 0 : e.echo_left.size() - 1;
        const float want = std::floor(static_cast<float>(e.rate) * std::max(seconds, 0.0f));
        // The comparison is made in float before the conversion, because converting a value such
        // as 1e30 to an integer is undefined.
        e.echo_delay =
            want >= static_cast<float>(longest) ? longest : static_cast<std::uint64_t>(want);
        // Feedback stays below 1 so that each repeat is quieter than the one before.
        e.echo_feedback = std::clamp(feedback, 0.0f, 0.95f);
        e.echo_mix = std::clamp(mix, 0.0f, 1.0f);
    });
}

void audio_fx_reverb(SharedEngine& se, float wet) {
    se.with([&](AudioEngine& e) { e.reverb_wet = std::clamp(wet, 0.0f, 1.0f); });
}

void audio_bgm_volume(SharedEngine& se, float gain) {
    se.with([&](AudioEngine& e) {
        // Without a track the gain is dropped, not remembered; a track set later brings its own.
        if (e.background) e.background->gain = gain;
    });
}

void audio_set_background(SharedEngine& se, BackgroundTrack track) {
    std::optional<BackgroundTrack> old(std::move(track));
    se.with([&](AudioEngine& e) { e.background.swap(old); });
    // `old` now holds the previous track, freed here with the lock released.
}

Result<void> audio_bgm(SharedEngine& se, const std::string& path, float gain) {
    // The file is loaded without the lock, and a failure returns here before the current track is
    // touched.
    ZUNT_TRY(wav, load_wav_stereo(path));
    audio_set_background(se, BackgroundTrack{std::move(wav.samples), 0.0, wav.rate, gain});
    return {};
}

}  // namespace zunt::audio
