// The sampler's configuration text: one table of fields per record drives the writer and the
// reader, on the project document's strict JSON layer.
#include "sampler_config.hpp"

#include <array>
#include <cmath>
#include <type_traits>

#include "engine/doc_json.hpp"
#include "engine/doc_record.hpp"

namespace zunt::daw::dsp {
namespace {

using json::Writer;
using ConfigReader = json::Reader;
template <class T>
using ConfigField = json::Field<ConfigReader, T>;

template <json::Scalar X>
Result<void> read_setting(ConfigReader& in, X& v) {
    return json::read_scalar(in, v);
}
Result<void> read_setting(ConfigReader& in, EnvPoint& v) {
    const auto time = [&](ConfigReader& r) { return read_setting(r, v.first); };
    const auto value = [&](ConfigReader& r) { return read_setting(r, v.second); };
    return json::read_pair_with(in, time, value);
}
Result<void> read_setting(ConfigReader& in, EnvLoop& v) {
    const auto first = [&](ConfigReader& r) { return read_setting(r, v.first); };
    const auto last = [&](ConfigReader& r) { return read_setting(r, v.second); };
    return json::read_pair_with(in, first, last);
}
// An optional is absent when the next value starts with `n`, as `null` does. Otherwise the value
// is made first and read in place, by the overload for its own type.
template <class X>
Result<void> read_setting(ConfigReader& in, std::optional<X>& v) {
    if (in.peek() == 'n') {
        v.reset();
        return in.skip();
    }
    return read_setting(in, v.emplace());
}
// Declared ahead of their definitions because the vector template and `read_field` call them,
// while the definitions need the field tables, which in turn need `read_field`.
Result<void> read_setting(ConfigReader& in, Env& v);
Result<void> read_setting(ConfigReader& in, Zone& v);
Result<void> read_setting(ConfigReader& in, InsertParams& v);
template <class X>
Result<void> read_setting(ConfigReader& in, std::vector<X>& v) {
    return json::read_sequence_with(
        in, [&](ConfigReader& r) { return read_setting(r, v.emplace_back()); });
}

void write_setting(Writer& out, const std::string& v) {
    out.string(v);
}
// The `bool` and 64-bit overloads take their exact types only. A float or a narrower integer would
// convert to either one equally well and the call would be ambiguous, so `write_field` handles
// those types itself.
void write_setting(Writer& out, bool v) {
    out.boolean(v);
}
void write_setting(Writer& out, std::uint64_t v) {
    out.u64(v);
}
// JSON has no NaN or infinity, so either half of a point falls back to 0.0 on its own.
void write_setting(Writer& out, const EnvPoint& v) {
    out.begin_array();
    out.f32(std::isfinite(v.first) ? v.first : 0.0f);
    out.f32(std::isfinite(v.second) ? v.second : 0.0f);
    out.end_array();
}
void write_setting(Writer& out, const EnvLoop& v) {
    out.begin_array();
    out.u64(v.first);
    out.u64(v.second);
    out.end_array();
}
template <class X>
void write_setting(Writer& out, const std::optional<X>& v) {
    if (v) {
        write_setting(out, *v);
    } else {
        out.null();
    }
}
void write_setting(Writer& out, const Env& v);
void write_setting(Writer& out, const Zone& v);
void write_setting(Writer& out, const InsertParams& v);
template <class X>
void write_setting(Writer& out, const std::vector<X>& v) {
    out.begin_array();
    for (const X& x : v) write_setting(out, x);
    out.end_array();
}

// The member pointer is a template argument, so each field gets a plain function of its own whose
// address fits in a constant table.
template <class T, auto M>
Result<void> read_field(ConfigReader& in, T& t) {
    return read_setting(in, t.*M);
}
// A float that is not finite is written as the value its absent key reads as.
template <class T, auto M, bool Required>
void write_field(Writer& out, const T& t) {
    const auto& v = t.*M;
    using V = std::remove_cvref_t<decltype(v)>;
    if constexpr (std::is_same_v<V, float>) {
        // An optional field falls back to its default and a required one to 0.0. A NaN `decay` in
        // a `Config` is thus written as 0.3, but a NaN `track` in a `Zone` as 0.0, although a new
        // zone holds 1.0.
        out.f32(std::isfinite(v) ? v : Required ? 0.0f : T{}.*M);
    } else if constexpr (std::is_same_v<V, std::uint8_t> || std::is_same_v<V, std::uint32_t>) {
        out.u64(v);
    } else {
        write_setting(out, v);
    }
}
template <class T, auto M>
constexpr ConfigField<T> field(std::string_view key, bool required) {
    return {key, required, &read_field<T, M>,
            required ? &write_field<T, M, true> : &write_field<T, M, false>};
}

// Compares the whole record, so one changed effect writes all of them. A NaN is unequal to its
// default and so gets the record written as well.
bool fx_written(const Zone& z) {
    return !(z.fx == InsertParams{});
}
// Fields a sampler of older texts has not: left out at their first values, so those texts stay.
template <class T, auto M>
bool changed(const T& t) {
    return !(t.*M == T{}.*M);
}
// A later field is never required, since a text without its key must still read. `written` decides
// whether the writer puts the key out; fields that leave it unset are written each time.
template <class T, auto M>
constexpr ConfigField<T> later_field(std::string_view key) {
    ConfigField<T> f = field<T, M>(key, false);
    f.written = &changed<T, M>;
    return f;
}

// None is required, so an `fx` of `{}` reads as the defaults.
constexpr std::array kInsertFields = {
    field<InsertParams, &InsertParams::filter>("filter", false),
    field<InsertParams, &InsertParams::cutoff>("cutoff", false),
    field<InsertParams, &InsertParams::reso>("reso", false),
    field<InsertParams, &InsertParams::drive>("drive", false),
    field<InsertParams, &InsertParams::crush>("crush", false),
    field<InsertParams, &InsertParams::rate>("rate", false),
    field<InsertParams, &InsertParams::punch>("punch", false),
    field<InsertParams, &InsertParams::squash>("squash", false),
    field<InsertParams, &InsertParams::echo>("echo", false),
    field<InsertParams, &InsertParams::time>("time", false),
    field<InsertParams, &InsertParams::fb>("fb", false),
    field<InsertParams, &InsertParams::verb>("verb", false),
    field<InsertParams, &InsertParams::size>("size", false),
    field<InsertParams, &InsertParams::widen>("widen", false),
};

// The order here is the order of the written keys and also of the values when a record comes as an
// array. A new field therefore goes at the end; placed earlier, it would shift the meaning of
// existing arrays.
constexpr std::array kEnvFields = {
    field<Env, &Env::pts>("pts", true),
    field<Env, &Env::sustain>("sustain", false),
    field<Env, &Env::looped>("looped", false),
    later_field<Env, &Env::sustain_end>("sustain_end"),
};

constexpr auto kZoneFields = [] {
    // Built in a lambda because `fx` needs its `written` test set after the array exists.
    // `fields.back()` finds it by position, so `fx` has to stay last, or the test would land on
    // another field.
    std::array fields = {
        field<Zone, &Zone::name>("name", true),
        field<Zone, &Zone::file>("file", true),
        field<Zone, &Zone::root>("root", true),
        field<Zone, &Zone::lo>("lo", true),
        field<Zone, &Zone::hi>("hi", true),
        field<Zone, &Zone::vlo>("vlo", true),
        field<Zone, &Zone::vhi>("vhi", true),
        field<Zone, &Zone::tune>("tune", true),
        field<Zone, &Zone::vol>("vol", true),
        field<Zone, &Zone::pan>("pan", true),
        field<Zone, &Zone::loop_mode>("loop_mode", true),
        field<Zone, &Zone::loop_start>("loop_start", true),
        field<Zone, &Zone::loop_end>("loop_end", true),
        field<Zone, &Zone::one_shot>("one_shot", true),
        field<Zone, &Zone::start>("start", true),
        field<Zone, &Zone::end>("end", true),
        field<Zone, &Zone::reverse>("reverse", true),
        field<Zone, &Zone::track>("track", true),
        field<Zone, &Zone::fx>("fx", false),
    };
    fields.back().written = &fx_written;
    return fields;
}();

// `zones` is the one required key, so `{"zones":[]}` is a whole configuration. It stands second,
// which means that an array has to give a name before the zones.
constexpr std::array kConfigFields = {
    field<Config, &Config::name>("name", false),
    field<Config, &Config::zones>("zones", true),
    field<Config, &Config::attack>("attack", false),
    field<Config, &Config::decay>("decay", false),
    field<Config, &Config::sustain>("sustain", false),
    field<Config, &Config::release>("release", false),
    field<Config, &Config::tune>("tune", false),
    field<Config, &Config::gain>("gain", false),
    field<Config, &Config::cutoff>("cutoff", false),
    field<Config, &Config::reso>("reso", false),
    field<Config, &Config::env>("env", false),
    field<Config, &Config::env_sustain>("env_sustain", false),
    field<Config, &Config::env_loop>("env_loop", false),
    field<Config, &Config::fade>("fade", false),
    field<Config, &Config::pan_env>("pan_env", false),
    field<Config, &Config::pitch_env>("pitch_env", false),
    field<Config, &Config::filter_env>("filter_env", false),
    field<Config, &Config::it_cut>("it_cut", false),
    field<Config, &Config::rnd_vol>("rnd_vol", false),
    field<Config, &Config::rnd_pan>("rnd_pan", false),
    field<Config, &Config::rnd_cut>("rnd_cut", false),
    field<Config, &Config::rnd_res>("rnd_res", false),
    later_field<Config, &Config::env_sustain_end>("env_sustain_end"),
    later_field<Config, &Config::env_rules>("env_rules"),
    later_field<Config, &Config::env_tick>("env_tick"),
    later_field<Config, &Config::vel_curve>("vel_curve"),
};

// An array that is too short is reported by the position of the first required field it lacks, not
// by its own length. `[]` read as a `Config` gives "invalid length 1", because `name` at 0 may be
// absent and `zones` at 1 may not; as an `Env` it gives length 0, because `pts` comes first.
constexpr auto kFirstMissing = json::ShortArray::FirstMissing;

// The record's name and the size of its table end up in the messages, as in "expected struct Env
// with 4 elements", so adding a field changes those texts.
Result<void> read_setting(ConfigReader& in, Env& v) {
    return json::read_record(in, v, "Env", kEnvFields, kFirstMissing);
}
Result<void> read_setting(ConfigReader& in, Zone& v) {
    return json::read_record(in, v, "Zone", kZoneFields, kFirstMissing);
}
Result<void> read_setting(ConfigReader& in, InsertParams& v) {
    return json::read_record(in, v, "InsertParams", kInsertFields, kFirstMissing);
}

void write_setting(Writer& out, const Env& v) {
    json::write_record(out, v, kEnvFields);
}
void write_setting(Writer& out, const Zone& v) {
    json::write_record(out, v, kZoneFields);
}
void write_setting(Writer& out, const InsertParams& v) {
    json::write_record(out, v, kInsertFields);
}

}  // namespace

Zone sampler_zone_new(std::string name, std::string file) {
    Zone zone;
    zone.name = std::move(name);
    zone.file = std::move(file);
    return zone;
}

std::string sampler_config_to_json(const Config& config) {
    Writer out(json::Form::Compact);
    json::write_record(out, config, kConfigFields);
    return out.take();
}

Result<Config> sampler_config_from_json(std::string_view text) {
    ConfigReader in(text);
    // Starts from the defaults, which remain for the keys the text leaves out.
    Config config;
    ZUNT_CHECK(json::read_record(in, config, "Config", kConfigFields, kFirstMissing));
    // Reading the record stops at its closing bracket, so this is what turns away text that goes
    // on after it, such as a second `}`.
    ZUNT_CHECK(in.finish());
    return config;
}

}  // namespace zunt::daw::dsp
