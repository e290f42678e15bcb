// Microphone builtins: opening the capture, its levels, snapshots of its window gathered in the
// run, the digest of what was gathered, and the window's spectrum (through the run's spectrum
// analyser) and sung pitch. No device error ever reaches the script: an open that
// found no device leaves a capture whose levels stay 0 and whose window stays empty (the stream's
// thread writes its errors on standard error).
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/graphics/gfx_args.hpp"
#include "builtins/registry.hpp"
#include "builtins/sound/mic_record.hpp"
#include "builtins/sound/spectrum_record.hpp"
#include "runtime/builtins.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/mic/open.hpp"
#include "zunt/music/pitch.hpp"

namespace zunt {

std::optional<MicWindow> mic_window(Interp& st) {
    const MicRecord& rec = record_of<MicRecord>(st);
    if (!rec.mic) return std::nullopt;
    return MicWindow{mic::mic_samples_copy(*rec.mic), mic::mic_sample_rate(*rec.mic)};
}

namespace {

MicRecord& mic_of(Interp& st) {
    return record_of<MicRecord>(st);
}

EvalResult mic_open(Interp& st, Args&) {
    MicRecord& rec = mic_of(st);
    // The previous capture stops first: a device that allows one opener is free for the new one.
    rec.mic.reset();
    auto capture = mic::mic_capture_new();
    (void)mic::mic_start_capture(*capture, nullptr,
                                 rec.system ? *rec.system : platform::alsa_capture());
    rec.mic = std::move(capture);
    return Value::number(1);
}

EvalResult mic_rms(Interp& st, Args&) {
    const MicRecord& rec = mic_of(st);
    return Value::number(rec.mic ? mic::mic_rms(*rec.mic) : 0.0);
}

EvalResult mic_peak(Interp& st, Args&) {
    const MicRecord& rec = mic_of(st);
    return Value::number(rec.mic ? mic::mic_peak(*rec.mic) : 0.0);
}

EvalResult mic_capture(Interp& st, Args&) {
    std::vector<float>& captured = mic_of(st).captured;
    if (auto window = mic_window(st)) {
        captured.insert(captured.end(), window->samples.begin(), window->samples.end());
        if (captured.size() > kMicCapturedLimit)
            captured.erase(captured.begin(), captured.end() - kMicCapturedLimit);
    }
    return Value::number(static_cast<double>(captured.size()));
}

EvalResult mic_clear(Interp& st, Args&) {
    mic_of(st).captured.clear();
    return Value::number(0);
}

EvalResult mic_seed(Interp& st, Args&) {
    const std::vector<float>& captured = mic_of(st).captured;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(captured.size() * 4);
    for (float s : captured) {
        const auto bits = std::bit_cast<std::uint32_t>(s);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));  // little-endian
    }
    auto digest = crypto::domain_hash_hex(bytes);
    if (!digest) return runtime_error(std::move(digest.error()));
    return Value::str(std::move(*digest));
}

// Pushes the window into the run's analyser when a capture exists, then answers the analyser's
// bands either way (8 by default; a band count above 65,536 counts as 65,536).
EvalResult mic_fft(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(n, args, 0, 8);
    music::SpectrumAnalyzer& analyzer = spectrum_of(st);
    if (auto window = mic_window(st)) analyzer.push(window->samples);
    return Value::list(values_from_f32_slice(analyzer.log_bands(to_unsigned(n))));
}

EvalResult music_mic_pitch(Interp& st, Args&) {
    auto window = mic_window(st);
    if (!window) return Value::number(0);
    return Value::number(music::detect_pitch(window->samples, window->rate).value_or(0.0f));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kMicBuiltins[] = {
    {B::mic_open, mic_open},
    {B::mic_rms, mic_rms},
    {B::mic_peak, mic_peak},
    {B::mic_capture, mic_capture},
    {B::mic_clear, mic_clear},
    {B::mic_seed, mic_seed},
    {B::mic_fft, mic_fft},
    {B::music_mic_pitch, music_mic_pitch},
};
// clang-format on

}  // namespace

void install_mic_builtins(BuiltinTable& t) {
    t.add_all(kMicBuiltins);
}

}  // namespace zunt
