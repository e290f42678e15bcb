// What tracks hand each other through routes (sends, sidechain key levels, modulators, duck
// triggers) and the master bus: master effects, level, test tone, limiter, clamp and meters.
#include <algorithm>
#include <cmath>

#include "render_parts.hpp"

namespace zunt::daw::detail {

// Sends are added to the track's scratch, which must already hold sb.n samples, and modulators to
// its modulator buffer; only the key level and a flag travel in the result. Sources are read as
// they stand, so one that renders later still shows its previous output and peak.
RouteInputs gather_route_inputs(DawEngine& engine, std::size_t index, const SubBlock& sb) {
    RouteInputs inputs;
    TrackRuntime& rt = engine.tracks[index];
    const std::size_t count = engine.project.tracks.size();
    for (const Route& route : engine.project.routes) {
        if (route.to != index || !route_valid(route, count)) continue;
        const TrackRuntime& source = engine.tracks[route.from];
        switch (route.kind) {
            case RouteKind::Send:
                // A buffer of another size, such as that of a source yet to render, is passed over
                // because the loop reads sb.n samples from it.
                if (!source.audible || source.output.size() != sb.n) break;
                for (std::size_t s = 0; s < sb.n; ++s)
                    rt.scratch[s] += source.output[s] * route.amount;
                break;
            case RouteKind::Sidechain: {
                // Audibility is not asked, so a muted source still keys. The largest level wins,
                // not the sum: a peak of 0.8 through amounts 0.3 and 0.5 gives 0.4.
                const float key = source.peak * route.amount;
                inputs.key_level = inputs.key_level ? std::max(*inputs.key_level, key) : key;
                break;
            }
            case RouteKind::Mod:
                if (source.output.size() != sb.n) break;
                // The first modulator clears the buffer and later ones add to it. Without one it
                // keeps old samples, so the flag decides whether it may be read.
                if (!inputs.modulated) rt.modulator.assign(sb.n, 0.0f);
                inputs.modulated = true;
                for (std::size_t s = 0; s < sb.n; ++s)
                    rt.modulator[s] += source.output[s] * route.amount;
                break;
            case RouteKind::Duck:
                break;
        }
    }
    return inputs;
}

namespace {

void duck_notes(const Route& route, const NoteList& notes, double base, double limit,
                const SubBlock& sb, std::vector<DuckTrigger>& out) {
    for (const std::size_t i : notes_starting(notes, base, limit, sb.pos, sb.end, sb)) {
        const Note& note = notes[i];
        const double t = base + note.start;
        if (!route.keys.empty() &&
            std::find(route.keys.begin(), route.keys.end(), note.key) == route.keys.end())
            continue;
        // A start 20.5 frames in gives 20. The cap keeps the trigger inside the sub-block and
        // needs sb.f above zero, which the caller checks.
        const std::uint64_t offset =
            std::min<std::uint64_t>(whole_frames((t - sb.pos) / sb.bpf), sb.f - 1);
        const float strength = std::clamp(note.velocity * route.amount, 0.0f, 1.0f);
        out.push_back({static_cast<std::uint32_t>(offset), strength});
    }
}

}  // namespace

// Reads the source's clips, not its rendered output, so neither render order nor muting matters
// here. It only appends: triggers of an earlier sub-block must be gone before the call.
void collect_duck_triggers(DawEngine& engine, const SubBlock& sb) {
    if (!sb.arrangement || !(sb.bpf > 0) || sb.f == 0) return;
    const std::size_t count = engine.project.tracks.size();
    for (const Route& route : engine.project.routes) {
        if (route.kind != RouteKind::Duck || !route_valid(route, count)) continue;
        auto& out = engine.tracks[route.to].triggers;
        for (const Clip& clip : engine.project.tracks[route.from].clips) {
            const auto* content = std::get_if<NoteContent>(&clip.content);
            if (!content || !clip_in_window(clip, sb)) continue;
            for_each_clip_pass(clip, sb.pos, sb.end, [&](double base, double limit) {
                duck_notes(route, content->notes, base, limit, sb, out);
            });
        }
    }
}

void run_master_bus(DawEngine& engine, std::span<float> out, const SubBlock& sb) {
    Project& project = engine.project;
    std::span<float> mix(engine.mix);
    for (FxSlot& slot : project.master_effects) {
        if (slot.bypass || !slot.effect) continue;
        slot.effect->process(mix);
        repair_effect_output(mix);
    }
    const float rate = engine.sample_rate;
    const auto tone_frames = static_cast<std::uint32_t>(std::max(rate * 2.0f, 0.0f));
    // Step of a release with a 60 ms time constant: at 48000 Hz, about 1/2880 of the remaining way
    // to unity per frame.
    const auto release = static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(rate) * 0.06)));
    for (std::size_t j = 0; j < sb.f; ++j) {
        float left = mix[2 * j] * project.master_level;
        float right = mix[2 * j + 1] * project.master_level;
        if (engine.test_tone_left > 0) {
            // Two seconds of tone, first left, then right: at 48000 Hz with 72000 frames left,
            // 24000 are played and it is still left. The test avoids unsigned wrap-around.
            const std::uint32_t played =
                tone_frames > engine.test_tone_left ? tone_frames - engine.test_tone_left : 0;
            float phase = engine.test_tone_phase + 440.0f / rate;
            phase -= std::floor(phase);
            const float s = std::sin(phase * 6.2831855f);
            const float q = std::fmod(static_cast<float>(played), rate) / rate;
            const float envelope = std::min((1.0f - q) * 20.0f, 1.0f) * std::min(q * 20.0f, 1.0f);
            const float tone = s * 0.2f * envelope;
            if (static_cast<float>(played) < rate) left += tone;
            else right += tone;
            --engine.test_tone_left;
            engine.test_tone_phase = phase;
        }
        if (project.limiter) {
            const float peak = std::max(std::fabs(left), std::fabs(right));
            float gain = engine.limiter_gain;
            // The attack is immediate: a peak of 1.94 sets the gain to 0.5 in the same frame. One
            // gain serves both channels, keeping the stereo balance.
            if (gain * peak > 0.97f) gain = 0.97f / std::max(peak, 1e-9f);
            else gain += (1.0f - gain) * release;
            engine.limiter_gain = gain;
            engine.limiter_min = std::min(engine.limiter_min, gain);
            left *= gain;
            right *= gain;
        }
        // Clamping lets NaN through, hence the finiteness test first.
        out[2 * j] = std::isfinite(left) ? std::clamp(left, -1.0f, 1.0f) : 0.0f;
        out[2 * j + 1] = std::isfinite(right) ? std::clamp(right, -1.0f, 1.0f) : 0.0f;
    }
    const auto peaks = peaks_of<2>(out);
    // Rises at once and falls by 0.5% per call, halving in about 138 calls.
    for (std::size_t c = 0; c < 2; ++c)
        project.master_meter[c] = std::max(peaks[c], project.master_meter[c] * 0.995f);
}

}  // namespace zunt::daw::detail
