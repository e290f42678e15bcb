#pragma once
// Test helper: small instruments and effects for driving the engine in tests and benchmarks.
// `SineInstrument` sounds a plain sine per key (key 69 = 440 Hz) at velocity x gain with no
// envelope, so note starts and ends show exactly where they fall. `ProbeInstrument` and
// `ProbeEffect` sound nothing (the effect passes audio through) and log what the engine calls
// them with. `NoopInstrument` does nothing at all and allocates nothing. `KnobInstrument` reports
// the named knobs it was made with and keeps the values it is given.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zunt/daw/effect.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::testing {

class SineInstrument final : public Instrument {
  public:
    explicit SineInstrument(float rate) : rate_(rate) {}

    void note_on_pan(std::uint8_t key, float velocity, float, float, float) override {
        for (Voice& v : voices_)
            if (!v.on) {
                v = {true, key, std::clamp(velocity, 0.0f, 1.0f), 0.0};
                return;
            }
    }
    void note_off(std::uint8_t key) override {
        for (Voice& v : voices_)
            if (v.on && v.key == key) v.on = false;
    }
    void all_notes_off() override {
        for (Voice& v : voices_) v.on = false;
    }
    void render(std::span<float> stereo) override {
        const std::size_t frames = stereo.size() / 2;
        for (Voice& v : voices_) {
            if (!v.on) continue;
            const double step = 440.0 * std::pow(2.0, (v.key - 69) / 12.0) / rate_;
            const float amp = v.velocity * gain_;
            for (std::size_t j = 0; j < frames; ++j) {
                const float s = amp * static_cast<float>(std::sin(6.283185307179586 * v.phase));
                stereo[2 * j] += s;
                stereo[2 * j + 1] += s;
                v.phase += step;
                v.phase -= std::floor(v.phase);
            }
        }
    }
    std::vector<Param> params() const override { return {{"gain", gain_}, {"tone", tone_}}; }
    void set_param(std::string_view name, float value) override {
        if (!std::isfinite(value)) return;
        value = std::clamp(value, 0.0f, 1.0f);
        if (name == "gain") gain_ = value;
        else if (name == "tone") tone_ = value;
    }
    std::string_view name() const override { return "Test Sine"; }

    std::size_t sounding() const {
        return static_cast<std::size_t>(
            std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.on; }));
    }

  private:
    struct Voice {
        bool on = false;
        std::uint8_t key = 0;
        float velocity = 0;
        double phase = 0;
    };
    float rate_;
    float gain_ = 0.5f;
    float tone_ = 0.5f;
    std::array<Voice, 16> voices_{};
};

// Every call the engine makes, with the sample counter the test sets before a render.
struct InstrumentEvent {
    enum Kind { On, Off, AllOff, Tempo, Render, Param } kind;
    std::uint8_t key = 0;
    double value = 0;  // velocity, duration, tempo, buffer length or parameter value
    std::string text;  // parameter name or lyric
    bool operator==(const InstrumentEvent&) const = default;
};

class ProbeInstrument final : public Instrument {
  public:
    std::vector<InstrumentEvent> events;
    std::vector<float> durations;  // of every `note_on_full`, in frames
    float last_duration = 0;

    void note_on_pan(std::uint8_t key, float velocity, float, float, float) override {
        events.push_back({InstrumentEvent::On, key, velocity, {}});
    }
    void note_on_full(std::uint8_t key, std::string_view lyric, float velocity, float, float,
                      float, float duration) override {
        last_duration = duration;
        durations.push_back(duration);
        events.push_back({InstrumentEvent::On, key, velocity, std::string(lyric)});
    }
    void note_off(std::uint8_t key) override { events.push_back({InstrumentEvent::Off, key, 0, {}}); }
    void all_notes_off() override { events.push_back({InstrumentEvent::AllOff, 0, 0, {}}); }
    void set_tempo(double bpm) override { tempo = bpm; }
    void render(std::span<float> stereo) override {
        events.push_back({InstrumentEvent::Render, 0, static_cast<double>(stereo.size()), {}});
    }
    std::vector<Param> params() const override { return {}; }
    void set_param(std::string_view name, float value) override {
        events.push_back({InstrumentEvent::Param, 0, value, std::string(name)});
    }
    std::string_view name() const override { return "Probe"; }

    double tempo = 0;
};

class NoopInstrument final : public Instrument {
  public:
    void note_on_pan(std::uint8_t, float, float, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void render(std::span<float>) override {}
    std::vector<Param> params() const override { return {}; }
    void set_param(std::string_view name, float value) override {
        if (name == "level") level_ = value;
    }
    std::string_view name() const override { return "Noop"; }

  private:
    float level_ = 0;
};

// Passes audio through (or writes `fill` into every sample when set) and keeps what it was
// handed last.
class ProbeEffect final : public Effect {
  public:
    std::optional<float> fill;
    std::optional<float> key;
    bool key_seen = false;
    std::vector<DuckTrigger> triggers;
    std::vector<float> modulator;
    bool modulated = false;
    std::size_t processed = 0;
    std::vector<std::pair<std::string, float>> params;

    void process(std::span<float> stereo) override {
        ++processed;
        if (fill)
            for (float& s : stereo) s = *fill;
    }
    void set_param(std::string_view name, float value) override {
        params.emplace_back(std::string(name), value);
    }
    std::string_view name() const override { return "Probe"; }
    void key_level(std::optional<float> level) override {
        key = level;
        key_seen = true;
    }
    void set_triggers(std::span<const DuckTrigger> list) override {
        triggers.assign(list.begin(), list.end());
    }
    void set_modulator(std::optional<std::span<const float>> stereo) override {
        modulated = stereo.has_value();
        if (stereo) modulator.assign(stereo->begin(), stereo->end());
    }
};

// Passes audio through untouched and allocates nothing.
class PassThroughEffect final : public Effect {
  public:
    void process(std::span<float>) override {}
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "Pass Through"; }
};

// An instrument of named knobs, nothing else.
class KnobInstrument final : public Instrument {
  public:
    explicit KnobInstrument(std::vector<SavedParam> knobs) : knobs_(std::move(knobs)) {}
    void note_on_pan(std::uint8_t, float, float, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void render(std::span<float>) override {}
    std::vector<Param> params() const override {
        std::vector<Param> out;
        for (const SavedParam& k : knobs_) out.push_back({k.name, k.value});
        return out;
    }
    void set_param(std::string_view name, float value) override {
        ++sets;
        for (SavedParam& k : knobs_)
            if (k.name == name) k.value = value;
    }
    std::string_view name() const override { return "Knobs"; }
    float value(std::string_view name) const {
        for (const SavedParam& k : knobs_)
            if (k.name == name) return k.value;
        return -1;
    }
    std::size_t sets = 0;

  private:
    std::vector<SavedParam> knobs_;
};

}  // namespace zunt::daw::testing
