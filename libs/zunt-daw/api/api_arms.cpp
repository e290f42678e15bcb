// The bodies of the transport builtins: transport, tempo and tempo map, loop,
// master level and limiter, the test tone, and the switch of automation recording. Each takes the
// engine lock once around its use of the engine; the project changes mark the state afterwards.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "api_arms.hpp"

namespace zunt::daw {
namespace {

// Script calls that drive playback land here: a body converts its arguments first, then hands a
// lambda to read_locked or change, which runs it on the engine with the lock held. Such a lambda
// must not lock the engine again, because std::mutex is not recursive. Bodies that only move the
// transport pass false to change and leave the project's revision alone, while tempo, master level
// and limiter edits mark it. Tempos are held to 20 to 400 BPM before they are stored. The
// functions have internal linkage and leave the file through the table returned by transport_arms.
double clamp_bpm(double bpm) {
    return std::clamp(bpm, 20.0, 400.0);
}

DawResult daw_play(DawCall& c) {
    return change(c, false, [](DawEngine& e) { e.playing = true; });
}
DawResult daw_stop(DawCall& c) {
    return change(c, false, [](DawEngine& e) { engine_stop(e); });
}
DawResult daw_pause(DawCall& c) {
    return change(c, false, [](DawEngine& e) { engine_pause(e); });
}
DawResult daw_seek(DawCall& c) {
    const double beat = arg_num(c.args, 0);
    return change(c, false, [&](DawEngine& e) { engine_seek(e, beat); });
}
DawResult daw_playing(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return flag(e.playing); });
}
DawResult daw_position(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return num(e.song_position); });
}
// Gives the base tempo of the project without consulting the tempo map; daw_bpm_at does that.
DawResult daw_bpm(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return num(e.project.bpm); });
}
DawResult daw_set_bpm(DawCall& c) {
    const double bpm = clamp_bpm(arg_num(c.args, 0));
    return change(c, true, [&](DawEngine& e) {
        e.project.bpm = bpm;
        // The hook is optional. It runs after the new tempo is stored and still under the engine
        // lock, so it must not take that lock itself.
        if (c.state.restretch) c.state.restretch(e);
    });
}
DawResult daw_bpm_at(DawCall& c) {
    const double beat = arg_num(c.args, 0);
    return read_locked(c, [&](DawEngine& e) {
        double bpm = e.project.bpm;
        // The early break relies on the map being ordered by beat: the last point at or before the
        // beat wins, and the base tempo holds before the first point. With base 120 and points 140
        // at beat 8 and 90 at beat 16, beat 7 gives 120, beat 8 gives 140 and beat 20 gives 90.
        for (const TempoPoint& p : e.project.tempo_map) {
            if (p.beat > beat) break;
            bpm = p.bpm;
        }
        return num(bpm);
    });
}
DawResult daw_secs_at(DawCall& c) {
    const double beat = std::max(arg_num(c.args, 0), 0.0);
    return read_locked(c, [&](DawEngine& e) { return num(beat_to_secs(e.project, beat)); });
}
DawResult daw_tempo_add(DawCall& c) {
    const double beat = std::max(arg_num(c.args, 0), 0.0);
    const double bpm = clamp_bpm(arg_num(c.args, 1));
    // Locks by hand instead of through change, because whether to mark the project depends on the
    // outcome: a full map leaves the project unmarked and only sets the status text.
    TempoAdd added = TempoAdd::Full;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        added = tempo_point_add(c.engine.project.tempo_map, beat, bpm);
    }
    if (added == TempoAdd::Full) {
        c.state.status =
            fmt::format("Tempo point at beat {} not added: {}", beat, tempo_map_limit_text());
        return DawResult::unit();
    }
    mark(c.state);
    return DawResult::unit();
}
DawResult daw_tempo_clear(DawCall& c) {
    return change(c, true, [](DawEngine& e) { e.project.tempo_map.clear(); });
}
DawResult daw_tempo_points(DawCall& c) {
    return read_locked(
        c, [](DawEngine& e) { return DawResult::of(tempo_points_list(e.project.tempo_map)); });
}
DawResult daw_loop_on(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return flag(e.project.loop_on); });
}
DawResult daw_loop_start(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return num(e.project.loop_start); });
}
DawResult daw_loop_end(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return num(e.project.loop_end); });
}
DawResult daw_set_loop(DawCall& c) {
    const bool on = arg_num(c.args, 0) > 0.5;
    // With fewer than three arguments only the switch changes and the stored bounds stay; the
    // start and end computed below are then dropped.
    const bool bounds = c.args.size() >= 3;
    const double start = std::max(arg_num(c.args, 1), 0.0);
    // Keeps the loop at least a quarter beat long, so start 8 with end 8 becomes 8 to 8.25.
    const double end = std::max(arg_num(c.args, 2), start + 0.25);
    return change(c, false, [&](DawEngine& e) {
        e.project.loop_on = on;
        if (!bounds) return;
        e.project.loop_start = start;
        e.project.loop_end = end;
    });
}
DawResult daw_end_beat(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return num(content_end_beat(e.project.tracks)); });
}
DawResult daw_master_get(DawCall& c) {
    const std::string key = arg_str(c.args, 0);
    return read_locked(c, [&](DawEngine& e) {
        if (key == "vol") return num(e.project.master_level);
        if (key == "meter_l") return num(e.project.master_meter[0]);
        if (key == "meter_r") return num(e.project.master_meter[1]);
        // An unknown key reads as 0, which a script cannot tell from a silent meter.
        return num(0);
    });
}
DawResult daw_master_set(DawCall& c) {
    // Any other key is ignored before the lock is taken, and nothing is marked.
    if (arg_str(c.args, 0) != "vol") return DawResult::unit();
    const auto level = static_cast<float>(std::clamp(arg_num(c.args, 1), 0.0, 2.0));
    return change(c, true, [&](DawEngine& e) {
        e.project.master_level = level;
        // Runs in the same lock hold as the store and gets the clamped level, so a request for 3.5
        // is passed on as 2.
        automation_write(e, true, 0, "vol", level);
    });
}
DawResult daw_limiter_get(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return flag(e.project.limiter); });
}
DawResult daw_limiter_set(DawCall& c) {
    const bool on = arg_num(c.args, 0) > 0.5;
    return change(c, true, [&](DawEngine& e) { e.project.limiter = on; });
}
DawResult daw_limiter_gr(DawCall& c) {
    return read_locked(c, [](DawEngine& e) {
        // The lower bound keeps log10 away from zero and caps the answer at 80 dB; a gain of 0.5
        // gives about 6 dB.
        const float gain = std::clamp(e.limiter_min, 0.0001f, 1.0f);
        // Reading has a side effect: the minimum starts over at 1, so a second call straight after
        // gives 0 unless the engine has lowered it meanwhile. Two callers polling this would take
        // readings from each other.
        e.limiter_min = 1.0f;
        return num(-20.0 * std::log10(static_cast<double>(gain)));
    });
}
DawResult daw_test_tone(DawCall& c) {
    change(c, false, [](DawEngine& e) {
        const double frames = std::floor(2.0 * static_cast<double>(e.sample_rate));
        // Two seconds of frames, 96000 at a rate of 48000. The clamp comes before the cast because
        // converting a double outside the target's range is undefined.
        e.test_tone_left = static_cast<std::uint32_t>(
            std::clamp(frames, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
        e.test_tone_phase = 0;
    });
    c.state.status = fmt::format("Test tone: left, then right ({})", c.state.output->device_name);
    return DawResult::unit();
}
// The rate comes from the output, not from the engine, so no engine lock is taken.
DawResult daw_sample_rate(DawCall& c) {
    return num(c.state.output->engine_rate);
}
DawResult daw_auto_rec(DawCall& c) {
    const bool on = arg_num(c.args, 0) > 0.5;
    return change(c, false, [&](DawEngine& e) { e.auto_write = on; });
}

// A body is reachable by script only through its entry here, so a new one needs a line in this
// table too.
constexpr DawArmEntry kTransportArms[] = {
    {"daw_play", daw_play},
    {"daw_stop", daw_stop},
    {"daw_pause", daw_pause},
    {"daw_seek", daw_seek},
    {"daw_playing", daw_playing},
    {"daw_position", daw_position},
    {"daw_bpm", daw_bpm},
    {"daw_set_bpm", daw_set_bpm},
    {"daw_bpm_at", daw_bpm_at},
    {"daw_secs_at", daw_secs_at},
    {"daw_tempo_add", daw_tempo_add},
    {"daw_tempo_clear", daw_tempo_clear},
    {"daw_tempo_points", daw_tempo_points},
    {"daw_loop_on", daw_loop_on},
    {"daw_loop_start", daw_loop_start},
    {"daw_loop_end", daw_loop_end},
    {"daw_set_loop", daw_set_loop},
    {"daw_end_beat", daw_end_beat},
    {"daw_master_get", daw_master_get},
    {"daw_master_set", daw_master_set},
    {"daw_limiter_get", daw_limiter_get},
    {"daw_limiter_set", daw_limiter_set},
    {"daw_limiter_gr", daw_limiter_gr},
    {"daw_test_tone", daw_test_tone},
    {"daw_sample_rate", daw_sample_rate},
    {"daw_auto_rec", daw_auto_rec},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const DawArmEntry> transport_arms() {
    return kTransportArms;
}

}  // namespace zunt::daw
