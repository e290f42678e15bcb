// Spectrum and music analysis builtins: the run's spectrum analyser fed by scripts (fft_push) and
// by a loaded track at the player's position (music_fft), its bands, dominant frequency, level and
// beat; the tempo, key, onsets, beat grid and band levels of loaded tracks; pitch scores and the
// timing grades of rhythm games. The analyses are zunt-music's; these bodies read arguments,
// select tracks and turn f32 results into numbers.
//
// Counts and handles never fail: a band count is truncated (negative and NaN give 0) and counts
// above 65,536 count as 65,536, and a handle that selects no track gives the empty answer. Only a
// number argument that does not convert stops a builtin, with the conversion's error.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "builtins/graphics/gfx_args.hpp"
#include "builtins/graphics/texture_record.hpp"
#include "builtins/registry.hpp"
#include "builtins/sound/loaded_track.hpp"
#include "builtins/sound/spectrum_record.hpp"
#include "zunt/music/band_levels.hpp"
#include "zunt/music/key.hpp"
#include "zunt/music/pitch.hpp"
#include "zunt/music/tempo.hpp"

namespace zunt {

namespace {

Value number_list(std::span<const float> xs) {
    return Value::list(values_from_f32_slice(xs));
}

// ---- the spectrum analyser ----

EvalResult fft_push(Interp& st, Args& args) {
    if (args.empty() || !args[0].is_list()) return Value::unit();
    spectrum_of(st).push(values_filter_numbers_f32(args[0].as_list()));
    return Value::unit();
}

// The bands of a count argument, also kept for the band texture.
EvalResult fft_bands(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(n, args, 0, 32);
    std::vector<float> bands = spectrum_of(st).log_bands(to_unsigned(n));
    record_of<TextureRecord>(st).band_scratch = bands;
    return number_list(bands);
}

EvalResult fft_dominant_freq(Interp& st, Args&) {
    return Value::number(spectrum_of(st).dominant_freq());
}

EvalResult fft_rms(Interp& st, Args&) {
    return Value::number(spectrum_of(st).rms());
}

EvalResult fft_beat(Interp& st, Args&) {
    return Value::boolean(spectrum_of(st).beat());
}

EvalResult fft_beat_ratio(Interp& st, Args&) {
    return Value::number(spectrum_of(st).beat_ratio());
}

// ---- loaded tracks ----

// The track that the handle at `pos` (default 0) selects; nothing when it selects none.
Result<std::optional<LoadedTrackView>> track_arg(Interp& st, const Args& args, std::size_t pos) {
    ZUNT_TRY(handle, arg_number(args, pos, 0));
    return find_loaded_track(st, to_i64(handle));
}

#define ZUNT_TRY_TRACK(var, pos)                                          \
    auto var##_read = track_arg(st, args, pos);                           \
    if (!var##_read) return runtime_error(std::move(var##_read.error())); \
    const std::optional<LoadedTrackView>& var = *var##_read

EvalResult music_bpm(Interp& st, Args& args) {
    ZUNT_TRY_TRACK(track, 0);
    return Value::number(track ? music::estimate_bpm(track->mono, track->sample_rate) : 0.0f);
}

EvalResult music_key(Interp& st, Args& args) {
    ZUNT_TRY_TRACK(track, 0);
    return Value::str(track ? music::estimate_key(track->mono, track->sample_rate) : "");
}

EvalResult music_onsets(Interp& st, Args& args) {
    ZUNT_TRY_TRACK(track, 0);
    if (!track) return Value::list({});
    return number_list(music::detect_onsets(track->mono, track->sample_rate));
}

EvalResult music_beat_grid(Interp& st, Args& args) {
    ZUNT_TRY_TRACK(track, 0);
    if (!track) return Value::list({});
    return number_list(music::beat_grid(track->mono, track->sample_rate));
}

// Feeds the analyser the 2,048 samples of the track from the player's position (when more than
// 64 remain there), then answers its bands as fft_bands does (without keeping them).
EvalResult music_fft(Interp& st, Args& args) {
    ZUNT_TRY_TRACK(track, 0);
    ZUNT_TRY_NUMBER(n, args, 1, 16);
    music::SpectrumAnalyzer& analyzer = spectrum_of(st);
    if (track) {
        const std::uint64_t start = to_unsigned(track->position * track->sample_rate);
        if (start < track->mono.size()) {
            const std::size_t len =
                std::min<std::size_t>(music::SpectrumAnalyzer::kWindow,
                                      track->mono.size() - static_cast<std::size_t>(start));
            if (len > 64) analyzer.push(track->mono.subspan(static_cast<std::size_t>(start), len));
        }
    }
    return number_list(analyzer.log_bands(to_unsigned(n)));
}

EvalResult music_fft_groups(Interp& st, Args& args) {
    ZUNT_TRY_TRACK(track, 0);
    ZUNT_TRY_NUMBERS(v, 2, {8192, 7}, 1);
    const std::uint64_t size = to_unsigned(std::max(v[0], 64.0));
    const std::uint64_t bands = to_unsigned(std::clamp(v[1], 1.0, 256.0));  // NaN gives 0
    if (!track) return number_list(std::vector<float>(bands, 0.0f));
    return number_list(music::track_band_levels(track->mono, track->sample_rate, size, bands,
                                                static_cast<float>(track->position)));
}

// ---- pitch and timing ----

EvalResult music_pitch_score(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(v, 2, {0, 0});
    return Value::number(
        music::pitch_match_score(static_cast<float>(v[0]), static_cast<float>(v[1])));
}

EvalResult music_judge(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(error, args, 0, 9999);
    return Value::number(music::music_judge(static_cast<float>(error)));
}

EvalResult music_grade_name(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(grade, args, 0, 4);
    return Value::str(music::music_grade_name(to_i32(grade)));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kMusicAnalysisBuiltins[] = {
    {B::fft_push, fft_push},
    {B::fft_bands, fft_bands},
    {B::fft_dominant_freq, fft_dominant_freq},
    {B::fft_rms, fft_rms},
    {B::fft_beat, fft_beat},
    {B::fft_beat_ratio, fft_beat_ratio},
    {B::music_bpm, music_bpm},
    {B::music_key, music_key},
    {B::music_onsets, music_onsets},
    {B::music_beat_grid, music_beat_grid},
    {B::music_fft, music_fft},
    {B::music_fft_groups, music_fft_groups},
    {B::music_pitch_score, music_pitch_score},
    {B::music_judge, music_judge},
    {B::music_grade_name, music_grade_name},
};
// clang-format on

}  // namespace

void install_music_analysis_builtins(BuiltinTable& t) {
    t.add_all(kMusicAnalysisBuiltins);
}

}  // namespace zunt
