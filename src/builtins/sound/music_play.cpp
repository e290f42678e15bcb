// Music builtins: tracks loaded by scripts and played one at a time on the music engine's clip
// player, and lyric files followed along a time. The engine's output opens on the first builtin
// that needs to sound (play, volume) and is tried once per run; pausing, stopping and seeking do
// nothing until it is open. A handle that selects nothing reads as nothing.
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "builtins/registry.hpp"
#include "builtins/sound/loaded_track.hpp"
#include "builtins/sound/music_record.hpp"
#include "runtime/text_file.hpp"
#include "zunt/music/music_output.hpp"

namespace zunt {

namespace {

// The item of `list` that a handle selects, or null.
template <class T>
const T* selected(const std::vector<T>& list, double handle) {
    const std::int64_t i = to_i64(handle);
    if (i < 0 || static_cast<std::uint64_t>(i) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(i)];
}

}  // namespace

const music::DecodedAudio* music_track(Interp& st, double handle) {
    const auto* track = selected(music_player_of(st).tracks, handle);
    return track ? track->get() : nullptr;
}

float music_position(Interp& st) {
    music::SharedMusicEngine* se = music_engine_opened(st);
    return se ? se->with([](const music::MusicEngine& e) { return music::music_pos(e); }) : 0.0f;
}

std::optional<LoadedTrackView> find_loaded_track(Interp& st, std::int64_t handle) {
    const auto& tracks = music_player_of(st).tracks;
    if (handle < 0 || static_cast<std::uint64_t>(handle) >= tracks.size()) return std::nullopt;
    const music::DecodedAudio& track = *tracks[static_cast<std::size_t>(handle)];
    return LoadedTrackView{track.mono, track.sample_rate, music_position(st)};
}

music::SharedMusicEngine* music_ensure_output(Interp& st) {
    MusicPlayerRecord& rec = music_player_of(st);
    if (rec.engine) return rec.engine.get();
    if (rec.output_tried) return nullptr;
    rec.output_tried = true;
    auto out = music::open_music_output(rec.system ? *rec.system : platform::alsa_audio());
    if (!out) {
        std::fputs(
            fmt::format("music engine init failed (no music playback): {}\n", out.error()).c_str(),
            stderr);
        return nullptr;
    }
    rec.engine = std::move(out->engine);
    rec.stream = std::move(out->stream);
    return rec.engine.get();
}

namespace {

EvalResult music_load(Interp& st, Args& args) {
    const std::string path = arg_text(args, 0);
    auto decoded = music::decode_audio_file(resolve_script_path(st, path));
    if (!decoded) return load_failed("music_load", path, decoded.error());
    auto& tracks = music_player_of(st).tracks;
    tracks.push_back(std::make_shared<const music::DecodedAudio>(std::move(*decoded)));
    return Value::number(static_cast<double>(tracks.size() - 1));
}

EvalResult music_duration(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, 0);
    const music::DecodedAudio* track = music_track(st, handle);
    return Value::number(track ? track->duration : 0.0f);
}

// A valid track becomes the clip, sharing its samples, and restarts from its beginning; any other
// handle resumes the clip already there.
EvalResult music_play(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, 0);
    music::SharedMusicEngine* se = music_ensure_output(st);
    if (!se) return Value::unit();
    music::ClipSamples clip;
    std::uint32_t rate = 0;
    if (const auto* track = selected(music_player_of(st).tracks, handle)) {
        clip = music::ClipSamples(*track, &(*track)->stereo);
        rate = (*track)->sample_rate;
    }
    // The replaced clip is let go here, after the lock.
    const music::ClipSamples replaced = se->with([&](music::MusicEngine& e) {
        music::ClipSamples old;
        if (clip) old = music::music_install_clip(e, std::move(clip), rate);
        music::music_resume(e);
        return old;
    });
    return Value::unit();
}

// Runs `f` on the engine when the output is open.
template <class F>
EvalResult on_opened_engine(Interp& st, F&& f) {
    if (music::SharedMusicEngine* se = music_engine_opened(st)) se->with(f);
    return Value::unit();
}

EvalResult music_pause(Interp& st, Args&) {
    return on_opened_engine(st, [](music::MusicEngine& e) { music::music_pause(e); });
}

EvalResult music_stop(Interp& st, Args&) {
    return on_opened_engine(st, [](music::MusicEngine& e) { music::music_stop(e); });
}

EvalResult music_seek(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(seconds, args, 0, 0);
    const auto s = static_cast<float>(seconds);
    return on_opened_engine(st, [s](music::MusicEngine& e) { music::music_seek(e, s); });
}

EvalResult music_pos(Interp& st, Args&) {
    return Value::number(music_position(st));
}

EvalResult music_volume(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(level, args, 0, 0.8);
    if (music::SharedMusicEngine* se = music_ensure_output(st)) {
        const auto l = static_cast<float>(level);
        se->with([l](music::MusicEngine& e) { music::music_set_master(e, l); });
    }
    return Value::unit();
}

EvalResult music_lrc(Interp& st, Args& args) {
    const std::string path = arg_text(args, 0);
    auto text = read_regular_text_file(resolve_script_path(st, path));
    if (!text) return load_failed("music_lrc", path, text.error());
    auto& lyrics = music_player_of(st).lyrics;
    lyrics.push_back(music::parse_lrc(*text));
    return Value::number(static_cast<double>(lyrics.size() - 1));
}

EvalResult music_lyric(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 2, {0, 0});
    const auto* lines = selected(music_player_of(st).lyrics, v[0]);
    if (!lines) return Value::str("");
    return Value::str(music::lrc_line_at(*lines, static_cast<float>(v[1])));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kMusicPlayBuiltins[] = {
    {B::music_load, music_load},
    {B::music_duration, music_duration},
    {B::music_play, music_play},
    {B::music_pause, music_pause},
    {B::music_stop, music_stop},
    {B::music_seek, music_seek},
    {B::music_pos, music_pos},
    {B::music_volume, music_volume},
    {B::music_lrc, music_lrc},
    {B::music_lyric, music_lyric},
};
// clang-format on

}  // namespace

void install_music_play_builtins(BuiltinTable& t) {
    t.add_all(kMusicPlayBuiltins);
}

}  // namespace zunt
