#pragma once
// Test helpers for the workstation builtins: a state on no device, calls by name with literal
// arguments, and the readers of their results.

#include <gtest/gtest.h>

#include <initializer_list>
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

}  // namespace zunt::daw::testing
