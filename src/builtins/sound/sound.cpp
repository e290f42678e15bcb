// Sound builtins: tones, blips, sound effects, morph notes, sample voices, the background track,
// the effects, the levels and the listener, all on the script audio engine of zunt-audio, which
// the run opens at its start.
//
// Every builtin first looks for the engine and does nothing without one (a run without a sound
// device is silent, never failing). Its numbers are then read strictly, narrowed to 32 bits, and
// a number that is not finite there takes its default: one NaN frequency or position would
// otherwise poison the echo, reverb and filter state for the rest of the run.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "builtins/graphics/gfx_record.hpp"
#include "builtins/registry.hpp"
#include "builtins/sound/sound_record.hpp"
#include "zunt/audio/output.hpp"
#include "zunt/audio/sources.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt {

void open_sound_output(Interp& st, platform::AudioSystem& system) {
    auto out = audio::open_audio_output(system);
    if (!out) {
        std::fputs(fmt::format("audio init failed (no sound): {}\n", out.error()).c_str(), stderr);
        return;
    }
    SoundRecord& rec = record_of<SoundRecord>(st);
    rec.engine = std::move(out->engine);
    rec.stream = std::move(out->stream);
}

namespace {

// The numbers at positions from .. from + N - 1 as 32-bit floats, each `defs[i]` when missing or
// not finite once narrowed; the first conversion failure is the error.
template <std::size_t N>
Result<std::array<float, N>> sound_numbers(const Args& args, const std::array<double, N>& defs,
                                           std::size_t from = 0) {
    ZUNT_TRY(n, arg_numbers<N>(args, defs, from));
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const float x = static_cast<float>(n[i]);
        out[i] = std::isfinite(x) ? x : static_cast<float>(defs[i]);
    }
    return out;
}

#define ZUNT_TRY_SOUND_NUMBERS(var, n, ...)                               \
    auto var##_read = sound_numbers<n>(args, __VA_ARGS__);                \
    if (!var##_read) return runtime_error(std::move(var##_read.error())); \
    const std::array<float, n>& var = *var##_read

// Opens a builtin: the engine, or the builtin's neutral result without one.
#define ZUNT_SOUND_ENGINE(var, neutral)          \
    audio::SharedEngine* var = sound_engine(st); \
    if (!var) return (neutral)

// A voice id: clamped to 0..4294967295 and truncated (NaN 0).
std::uint32_t voice_id(double x) noexcept {
    if (!(x > 0)) return 0;
    return x >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(x);
}

EvalResult audio_volume(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_SOUND_NUMBERS(v, 1, {0.7});
    audio::audio_volume(*se, v[0]);
    return Value::unit();
}

EvalResult audio_tone(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_NUMBER(slot, args, 0, 0);
    ZUNT_TRY_SOUND_NUMBERS(v, 8, {0, 0, 0, 1, 220, 0.15, 0.5, 0.02}, 1);
    audio::audio_tone(*se, to_unsigned(slot), {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
    return Value::unit();
}

EvalResult audio_blip(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_SOUND_NUMBERS(v, 2, {660, 0.08});
    const std::string wave = arg_text(args, 2, "sine");
    ZUNT_TRY_SOUND_NUMBERS(amplitude, 1, {0.25}, 3);
    audio::audio_push_blip(*se, v[0], v[1], audio::audio_wave_from_name(wave), amplitude[0]);
    return Value::unit();
}

EvalResult audio_sfx(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_SOUND_NUMBERS(v, 7, {0, 0, 0, 1, 440, 0.3, 0.15});
    const audio::AudioWave wave = audio::audio_wave_from_name(arg_text(args, 7, "sine"));
    audio::audio_sfx(*se, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], wave});
    return Value::unit();
}

EvalResult morph_note(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    // The fourth number is read (it must be a number) and has no effect.
    ZUNT_TRY_SOUND_NUMBERS(v, 9, {0, 0, 0, 1, 220, 0.3, 0.6, 0, 0});
    const auto kind = static_cast<std::uint8_t>(std::clamp(std::trunc(v[7]), 0.0f, 3.0f));
    audio::morph_note(*se, {v[0], v[1], v[2], v[4], v[5], v[6], kind, v[8]});
    return Value::unit();
}

EvalResult audio_stop_sfx(Interp& st, Args&) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    audio::audio_stop_sfx(*se);
    return Value::unit();
}

// Decodes before looking for the engine: a run without one still decodes the file, then gives -1.
EvalResult audio_sample_load(Interp& st, Args& args) {
    const std::string path = arg_text(args, 0);
    auto decoded = music::decode_audio_file(resolve_script_path(st, path));
    if (!decoded) return load_failed("audio_sample_load", path, decoded.error());
    ZUNT_SOUND_ENGINE(se, Value::number(-1));
    const std::uint64_t slot =
        audio::audio_engine_add_sample(*se, std::move(decoded->mono), decoded->sample_rate);
    return Value::number(static_cast<double>(slot));
}

EvalResult audio_sample_duration(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::number(0));
    ZUNT_TRY_NUMBER(sample, args, 0, 0);
    return Value::number(audio::audio_sample_duration(*se, to_unsigned(sample)));
}

// A voice of `sample` at `point`, its gain, loop flag and rate read from position `from`.
EvalResult play_sample(audio::SharedEngine& se, const Args& args, double sample,
                       std::array<float, 3> point, std::size_t from, bool spatial) {
    ZUNT_TRY_SOUND_NUMBERS(v, 3, {1, 0, 1}, from);
    const std::uint32_t id = audio::audio_sample_play(
        se, {to_unsigned(sample), point[0], point[1], point[2], v[0], v[1] > 0.5f, v[2], spatial});
    return Value::number(id);
}

EvalResult audio_sample_play(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::number(0));
    ZUNT_TRY_NUMBER(sample, args, 0, 0);
    // The fifth number is read (it must be a number) and has no effect.
    ZUNT_TRY_SOUND_NUMBERS(at, 4, {0, 0, 0, 1}, 1);
    return play_sample(*se, args, sample, {at[0], at[1], at[2]}, 5, true);
}

EvalResult audio_sample_play_flat(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::number(0));
    ZUNT_TRY_NUMBER(sample, args, 0, 0);
    return play_sample(*se, args, sample, {0, 0, 0}, 1, false);
}

EvalResult audio_sample_stop(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_NUMBER(id, args, 0, 0);
    audio::audio_sample_stop(*se, voice_id(id));
    return Value::unit();
}

EvalResult audio_bgm(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    if (args.empty() || !args[0].is_str()) return Value::unit();
    ZUNT_TRY_SOUND_NUMBERS(gain, 1, {0.5}, 1);
    const std::string& path = args[0].as_str();
    if (auto loaded = audio::audio_bgm(*se, path, gain[0]); !loaded) {
        std::fputs(fmt::format("audio: bgm load failed ({}): {}\n", path, loaded.error()).c_str(),
                   stderr);
    }
    return Value::unit();
}

EvalResult audio_bgm_volume(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_SOUND_NUMBERS(v, 1, {0.5});
    audio::audio_bgm_volume(*se, v[0]);
    return Value::unit();
}

EvalResult audio_fx_delay(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_SOUND_NUMBERS(v, 3, {0.3, 0.3, 0.3});
    audio::audio_fx_delay(*se, v[0], v[1], v[2]);
    return Value::unit();
}

EvalResult audio_fx_reverb(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_SOUND_NUMBERS(v, 1, {0.3});
    audio::audio_fx_reverb(*se, v[0]);
    return Value::unit();
}

EvalResult audio_fx_lowpass(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_SOUND_NUMBERS(v, 1, {1});
    audio::audio_fx_lowpass(*se, v[0]);
    return Value::unit();
}

EvalResult audio_listener(Interp& st, Args& args) {
    ZUNT_SOUND_ENGINE(se, Value::unit());
    ZUNT_TRY_SOUND_NUMBERS(v, 4, {1, 0, 1, 0});
    audio::audio_listener(*se, {v[0], v[1], v[2], v[3]});
    return Value::unit();
}

// Places the 3D camera and the listener at the same point.
EvalResult set_camera_pos(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 3, {0, 0, 0});
    gfx_of(st).cam_pos = {static_cast<float>(v[0]), static_cast<float>(v[1]),
                          static_cast<float>(v[2])};
    if (audio::SharedEngine* se = sound_engine(st)) {
        ZUNT_TRY_SOUND_NUMBERS(at, 3, {0, 0, 0});
        audio::audio_set_listener_pos(*se, at[0], at[1], at[2]);
    }
    return Value::unit();
}

void open_default_sound_output(Interp& st) {
    open_sound_output(st, platform::alsa_audio());
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kSoundBuiltins[] = {
    {B::audio_volume, audio_volume},
    {B::audio_tone, audio_tone},
    {B::audio_blip, audio_blip},
    {B::audio_sfx, audio_sfx},
    {B::morph_note, morph_note},
    {B::audio_stop_sfx, audio_stop_sfx},
    {B::audio_sample_load, audio_sample_load},
    {B::audio_sample_duration, audio_sample_duration},
    {B::audio_sample_play, audio_sample_play},
    {B::audio_sample_play_flat, audio_sample_play_flat},
    {B::audio_sample_stop, audio_sample_stop},
    {B::audio_bgm, audio_bgm},
    {B::audio_bgm_volume, audio_bgm_volume},
    {B::audio_fx_delay, audio_fx_delay},
    {B::audio_fx_reverb, audio_fx_reverb},
    {B::audio_fx_lowpass, audio_fx_lowpass},
    {B::audio_listener, audio_listener},
    {B::set_camera_pos, set_camera_pos},
};
// clang-format on

}  // namespace

void install_sound_builtins(BuiltinTable& t) {
    t.add_all(kSoundBuiltins);
    t.run_start = open_default_sound_output;
}

}  // namespace zunt
