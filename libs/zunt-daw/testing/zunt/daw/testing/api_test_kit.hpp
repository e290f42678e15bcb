#pragma once
// Test helpers for the workstation builtins: a state on no device, calls by name with literal
// arguments, and the readers of their results.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/fake_audio.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw::testing {

inline DawValue N(double x) {
    return DawValue::num(x);
}
inline DawValue S(std::string s) {
    return DawValue::str(std::move(s));
}
inline DawValue L(std::initializer_list<double> xs) {
    DawList items;
    for (double x : xs) items.push_back(DawValue::num(x));
    return DawValue::list(std::move(items));
}

// A workstation state on no device: the engine works, nothing plays.
inline std::unique_ptr<DawState> quiet_state() {
    platform::FakeAudio none;
    none.ranges.reset();
    return daw_state_new(audio_engine_open({}, std::nullopt, none));
}

inline DawEngine& engine_of(DawState& state) {
    return *state.output->engine;
}

inline DawResult call(DawState& state, std::string_view name, std::vector<DawValue> args = {}) {
    return daw_call(state, name, args);
}

inline std::string error_of(const DawResult& r) {
    return r.kind == DawResult::Kind::Error ? r.error : "(no error)";
}
inline double num_of(const DawResult& r) {
    return r.kind == DawResult::Kind::Value && r.value.as_num() ? *r.value.as_num() : -12345;
}
inline std::string str_of(const DawResult& r) {
    return r.kind == DawResult::Kind::Value && r.value.as_str() ? *r.value.as_str() : "(no text)";
}
inline std::vector<double> list_of(const DawResult& r) {
    std::vector<double> out;
    if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {-12345};
    for (const DawValue& v : *r.value.as_list()) out.push_back(v.as_num() ? *v.as_num() : -12345);
    return out;
}

// A list of numbers and texts as text, each value followed by "|"; "(no list)" for anything else.
inline std::string values_text(const DawResult& r) {
    if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return "(no list)";
    std::string out;
    for (const DawValue& v : *r.value.as_list()) {
        if (const double* x = v.as_num()) out += format_decimal(*x);
        if (const std::string* s = v.as_str()) out += *s;
        out += '|';
    }
    return out;
}

// The samples of a 32-bit float WAV the workstation wrote (its 44-byte header skipped).
inline std::vector<float> wav_floats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 44) return {};
    std::vector<float> out((bytes.size() - 44) / 4);
    std::memcpy(out.data(), bytes.data() + 44, out.size() * 4);
    return out;
}

}  // namespace zunt::daw::testing
