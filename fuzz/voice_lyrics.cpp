// Fuzz target: a note's lyric bytes (any bytes, UTF-8 or not) through the singer's lyric reader,
// with the note length and legato flag taken from the first byte, then the note sung for a few
// blocks, so that whatever segments come out reach the synthesis.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "dsp/voice.hpp"
#include "dsp/voice_lyrics.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr float kDurations[] = {0.0f,
                                           1.0f,
                                           2.0f,
                                           100.0f,
                                           24000.0f,
                                           1e9f,
                                           -5.0f,
                                           4.3e9f,
                                           0.5f,
                                           7.0f,
                                           96000.0f,
                                           3.0f,
                                           std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           1.5f,
                                           480.0f};
    const bool legato = (data[0] & 1) != 0;
    const float duration = kDurations[(data[0] >> 1) & 15];
    const float cons = static_cast<float>(data[0] >> 5) / 7.0f;
    const std::string_view lyric(reinterpret_cast<const char*>(data + 1), size - 1);
    using namespace zunt::daw::dsp;
    const LyricSegments out =
        lyric_segments(lyric, duration, legato, 48000.0f, cons, 0.3f, {500, 1500, 2500});
    if (out.active.empty()) std::abort();
    if (duration > 1.0f && !out.pending.empty()) std::abort();
    for (const VoiceSegment& s : out.active)
        if (!std::isfinite(s.f1) || !std::isfinite(s.transition)) std::abort();

    VoiceInstrument voice(48000.0f);
    voice.set_param("voices", 0.3f);
    std::vector<float> buffer(128);
    voice.note_on_full(60, lyric, 0.8f, 0.0f, 0.5f, 0.5f, duration);
    voice.note_on_full(64, lyric, 0.8f, 0.0f, 0.5f, 0.5f, 64.0f);
    for (int block = 0; block < 8; ++block) voice.render(buffer);
    voice.note_off(60);
    voice.render(buffer);
    for (float v : buffer)
        if (!std::isfinite(v)) std::abort();
    return 0;
}
