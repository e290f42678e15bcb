// The bodies of the device builtins: the output device and its settings and health, the
// microphone settings, and live MIDI input with MIDI record arming.
//
// A device switch builds a whole new output (engine, render thread, stream) and carries the live
// project over: the old engine is locked once to close its recordings and copy the project into a
// document, the document's audio is decoded with no lock held, and the new engine is locked to
// load it. At no point are both engine locks held. An open MIDI input follows the switch: its
// connection is made again on the new engine, or closed when that fails, since the old engine
// no longer plays.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>

#include "api_arms.hpp"
#include "api_script.hpp"
#include "zunt/daw/midi_input.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/mic/open.hpp"

namespace zunt::daw {
namespace {

platform::AudioSystem& audio_system(DawState& s) {
    return s.audio_system ? *s.audio_system : platform::alsa_audio();
}
platform::MidiSystem& midi_system(DawState& s) {
    return s.midi_system ? *s.midi_system : platform::alsa_midi();
}
platform::CaptureSystem& capture_system(DawState& s) {
    return s.capture_system ? *s.capture_system : platform::alsa_capture();
}

// A number clamped to 0..4294967295 and truncated (NaN reads as 0 through `arg_num`).
std::uint32_t u32_arg(std::span<const DawValue> args, std::size_t i) {
    const double x = std::clamp(arg_num(args, i), 0.0,
                                static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    return static_cast<std::uint32_t>(x);
}

// What the engine's take of the old output must carry over to the new one.
struct ArmedState {
    std::optional<std::size_t> armed_track;
    bool auto_write = false;
    bool launcher_records = false;
    double input_latency = 0;
    // The engine's own edits so far: the new engine goes on from them, so that the edit count
    // never falls back to a value the views already cached another project state under.
    std::uint64_t change_counter = 0;
    // The tracks' run-time serials, which the rebuilt tracks keep (a mix plan names them).
    std::vector<std::uint64_t> serials;
};

// The old engine's project as a document, after its running recordings were committed into it.
std::pair<ProjectDoc, ArmedState> close_and_copy(DawEngine& engine) {
    std::lock_guard<std::mutex> hold(engine.lock);
    for (std::size_t i = 0; i < engine.session_record.size(); ++i)
        engine_commit_session_record(engine, i);
    engine_finish_midi_record(engine);
    std::vector<std::uint64_t> serials;
    for (const Track& t : engine.project.tracks) serials.push_back(t.serial);
    return {project_to_doc(engine.project),
            {engine.armed_track, engine.auto_write, engine.launcher_records, engine.input_latency,
             engine.change_counter, std::move(serials)}};
}

std::optional<std::string> folder_of_project(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::string parent = std::filesystem::path(path).parent_path().string();
    if (parent.empty()) return std::nullopt;
    return parent;
}

DawResult daw_device(DawCall& c) {
    return DawResult::of(DawValue::str(c.state.output->device_name));
}

DawResult daw_devices(DawCall& c) {
    return DawResult::of(text_list(audio_system(c.state).output_names()));
}

DawResult daw_set_device(DawCall& c) {
    const std::string name = arg_str(c.args, 0);
    auto [doc, armed] = close_and_copy(c.engine);
    auto out = audio_engine_open_exact(c.state.settings, name, audio_system(c.state));
    if (!out->stream) {
        c.state.status = fmt::format("Could not open audio device: {}", name);
        return num(0);
    }
    project_load_into(c.state, *out->engine, doc, folder_of_project(c.state.project_path), false,
                      nullptr, armed.serials);
    // At a higher rate the scripts' delay lines grow with it, and some may no longer find room.
    std::string silent;
    {
        std::lock_guard<std::mutex> hold(out->engine->lock);
        silent = silent_scripts_note(out->engine->project);
        out->engine->armed_track = armed.armed_track;
        out->engine->auto_write = armed.auto_write;
        out->engine->launcher_records = armed.launcher_records;
        out->engine->input_latency = armed.input_latency;
        out->engine->change_counter = armed.change_counter;
    }
    c.state.output = std::move(out);  // the old output's thread and stream end here
    const std::string& device = c.state.output->device_name;
    c.state.status = fmt::format("Audio device: {}{}", device, silent);
    if (c.state.midi_port) {
        auto again = midi_input_connect(midi_system(c.state), *c.state.midi_port,
                                        c.state.output->engine, c.state.midi_input);
        if (again) {
            c.state.midi_connection = std::move(*again);
        } else {
            c.state.midi_connection.reset();
            c.state.midi_port.reset();
            c.state.status = fmt::format("Audio device: {} (MIDI input lost: {}){}", device,
                                         again.error(), silent);
        }
    }
    return num(1);
}

DawResult daw_device_rate(DawCall& c) {
    return num(c.state.output->device_rate);
}

DawResult daw_audio_config(DawCall& c) {
    AudioSettings next;
    next.buffer_frames = u32_arg(c.args, 0);
    next.latency_ms = std::min<std::uint32_t>(u32_arg(c.args, 1), 500);
    next.rate = u32_arg(c.args, 2);
    const AudioSettings old = c.state.settings;
    c.state.settings = next;
    const DawValue device[] = {DawValue::str(c.state.output->device_name)};
    DawResult r = daw_call(c.state, "daw_set_device", device);
    const double* answer = r.kind == DawResult::Kind::Value ? r.value.as_num() : nullptr;
    if (!answer || *answer != 1) c.state.settings = old;
    return r;
}

DawResult daw_audio_cfg_get(DawCall& c) {
    const std::string key = arg_str(c.args, 0);
    const AudioSettings& s = c.state.settings;
    if (key == "buffer") return num(s.buffer_frames);
    if (key == "latency") return num(s.latency_ms);
    if (key == "rate") return num(s.rate);
    return num(0);
}

// The output latency in milliseconds: the device buffer (512 frames when the driver stated none)
// at the device rate, plus the latency the output was opened with.
float output_latency_ms(const AudioOutput& out) {
    const std::uint32_t reported = out.stats->buffer_frames.load(std::memory_order_relaxed);
    const float frames = reported == 0 ? 512.0f : static_cast<float>(reported);
    return frames / std::max(out.device_rate, 1.0f) * 1000.0f +
           static_cast<float>(out.settings.latency_ms);
}

DawResult daw_audio_stats(DawCall& c) {
    const std::string key = arg_str(c.args, 0);
    const AudioOutput& out = *c.state.output;
    const RenderStats& stats = *out.stats;
    if (key == "load") return num(stats.load_per_mille.load(std::memory_order_relaxed) / 10.0);
    if (key == "buffer") return num(stats.buffer_frames.load(std::memory_order_relaxed));
    if (key == "latency") return num(output_latency_ms(out));
    if (key == "underruns") return num(stats.underruns.load(std::memory_order_relaxed));
    return num(0);
}

DawResult daw_audio_stats_reset(DawCall& c) {
    c.state.output->stats->underruns.store(0, std::memory_order_relaxed);
    return DawResult::unit();
}

DawResult daw_audio_inputs(DawCall& c) {
    return DawResult::of(text_list(mic::mic_list_devices(capture_system(c.state))));
}
DawResult daw_audio_input_set(DawCall& c) {
    c.state.input_device = arg_str(c.args, 0);
    return DawResult::unit();
}
DawResult daw_audio_input_get(DawCall& c) {
    return DawResult::of(DawValue::str(c.state.input_device));
}
DawResult daw_audio_gain_set(DawCall& c) {
    c.state.input_gain_db = static_cast<float>(std::clamp(arg_num(c.args, 0), -24.0, 60.0));
    return DawResult::unit();
}
DawResult daw_audio_gain_get(DawCall& c) {
    return num(c.state.input_gain_db);
}
DawResult daw_audio_norm_set(DawCall& c) {
    c.state.normalize_takes = arg_num(c.args, 0) > 0.5;
    return DawResult::unit();
}
DawResult daw_audio_norm_get(DawCall& c) {
    return flag(c.state.normalize_takes);
}

DawResult daw_midi_inputs(DawCall& c) {
    return DawResult::of(text_list(midi_system(c.state).input_ports()));
}

DawResult daw_midi_open(DawCall& c) {
    const std::uint64_t port = arg_index(c.args, 0).index;
    auto connection =
        midi_input_connect(midi_system(c.state), port, c.state.output->engine, c.state.midi_input);
    if (!connection) {
        c.state.status = fmt::format("MIDI input failed: {}", connection.error());
        return num(0);
    }
    c.state.midi_port = port;
    c.state.status = fmt::format("MIDI input: {}", (*connection)->port_name());
    c.state.midi_connection = std::move(*connection);  // the old one ends here
    return num(1);
}

DawResult daw_midi_close(DawCall& c) {
    c.state.midi_connection.reset();
    c.state.midi_port.reset();
    c.state.status = "MIDI input closed";
    return DawResult::unit();
}

DawResult daw_midi_current(DawCall& c) {
    const auto& connection = c.state.midi_connection;
    return DawResult::of(DawValue::str(connection ? connection->port_name() : std::string()));
}

DawResult daw_midi_channel(DawCall& c) {
    const double channel = std::clamp(arg_num(c.args, 0), 0.0, 16.0);
    c.state.midi_input->channel.store(static_cast<std::uint8_t>(channel),
                                      std::memory_order_relaxed);
    return DawResult::unit();
}

DawResult daw_midi_channel_get(DawCall& c) {
    return num(c.state.midi_input->channel.load(std::memory_order_relaxed));
}

DawResult daw_midi_target(DawCall& c) {
    c.state.midi_input->target.store(arg_index(c.args, 0).index, std::memory_order_relaxed);
    return DawResult::unit();
}

DawResult daw_rec_arm(DawCall& c) {
    const double arg = arg_num(c.args, 0);
    const double latency = static_cast<double>(output_latency_ms(*c.state.output)) / 1000.0;
    return change(c, false, [&](DawEngine& e) {
        const bool was_armed = e.armed_track.has_value();
        e.input_latency = latency;
        if (arg >= 0) {
            e.armed_track = static_cast<std::size_t>(arg_index(c.args, 0).index);
            return;
        }
        e.armed_track.reset();
        if (was_armed) engine_finish_midi_record(e);
    });
}

constexpr DawArmEntry kDeviceArms[] = {
    {"daw_device", daw_device},
    {"daw_devices", daw_devices},
    {"daw_set_device", daw_set_device},
    {"daw_device_rate", daw_device_rate},
    {"daw_audio_config", daw_audio_config},
    {"daw_audio_cfg_get", daw_audio_cfg_get},
    {"daw_audio_stats", daw_audio_stats},
    {"daw_audio_stats_reset", daw_audio_stats_reset},
    {"daw_audio_inputs", daw_audio_inputs},
    {"daw_audio_input_set", daw_audio_input_set},
    {"daw_audio_input_get", daw_audio_input_get},
    {"daw_audio_gain_set", daw_audio_gain_set},
    {"daw_audio_gain_get", daw_audio_gain_get},
    {"daw_audio_norm_set", daw_audio_norm_set},
    {"daw_audio_norm_get", daw_audio_norm_get},
    {"daw_midi_inputs", daw_midi_inputs},
    {"daw_midi_open", daw_midi_open},
    {"daw_midi_close", daw_midi_close},
    {"daw_midi_current", daw_midi_current},
    {"daw_midi_channel", daw_midi_channel},
    {"daw_midi_channel_get", daw_midi_channel_get},
    {"daw_midi_target", daw_midi_target},
    {"daw_rec_arm", daw_rec_arm},
};

}  // namespace

std::span<const DawArmEntry> device_arms() {
    return kDeviceArms;
}

}  // namespace zunt::daw
