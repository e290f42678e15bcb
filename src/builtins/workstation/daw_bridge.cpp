// The workstation bridge: routes "st_" names to the key-value store and "daw_", "fs_" and "dlg_"
// names to the workstation's dispatcher, building the workstation's state on the first of them,
// and "px_" names to the pixel canvas (px_builtins.cpp).
#include <fmt/format.h>

#include <cmath>

#include "builtins/registry.hpp"
#include "builtins/workstation/daw_record.hpp"
#include "runtime/crash_log.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt {
namespace {

// A call's prefix decides its path: store_call works on the record's map alone, px_call draws, and
// workstation_call converts the arguments, hands them to the dispatcher and converts the result
// back. An empty BridgeResult travels out unchanged and means the name was not taken. The store
// and the workstation state belong to one interpreter's DawRecord, while g_audio is shared by the
// whole process. It is read only at the moment a state is built, so another sound system has to be
// set before an interpreter's first workstation call.
platform::AudioSystem* g_audio = nullptr;

bool begins(std::string_view s, std::string_view p) {
    return s.starts_with(p);
}

std::size_t index_arg(const Args& args, std::size_t i) {
    // The negated test sends NaN to 0 together with zero and negative numbers, so index -1 means
    // the first item. Fractions are cut: 2.9 gives 2. Numbers too large for the cast become
    // SIZE_MAX, which no list reaches.
    const double x = daw_arg_number(args, i, 0.0);
    if (!(x > 0)) return 0;
    return x >= 1.8446744073709552e19 ? SIZE_MAX : static_cast<std::size_t>(x);
}

// Keys are display texts, so the number 1 and the text "1" name the same entry.
std::string key_arg(const Args& args) {
    return args.empty() ? std::string() : display_string(args[0]);
}

Value arg_or_unit(const Args& args, std::size_t i) {
    return i < args.size() ? args[i] : Value::unit();
}

// The highest index st_lset will grow a list to.
constexpr std::size_t kMostListIndex = 4194303;

// The entry is looked up once, before the name is compared, and the branches share the result. A
// branch that creates the entry and goes on using it must take the new iterator from emplace, as
// found still points at the end.
BridgeResult store_call(DawRecord& rec, std::string_view name, Args& args) {
    auto& store = rec.store;
    const std::string key = key_arg(args);
    auto found = store.find(key);
    const bool has = found != store.end();
    const bool list = has && found->second.is_list();
    if (name == "st_set") {
        store.insert_or_assign(key, arg_or_unit(args, 1));
        return Value::unit();
    }
    if (name == "st_get") {
        // A key that is present wins even if unit is stored under it; the second argument serves
        // only for a missing key.
        if (has) return found->second;
        return args.size() > 1 ? args[1] : Value::number(0);
    }
    if (name == "st_has") return Value::number(has ? 1 : 0);
    if (name == "st_add") {
        // An old value that is not a number counts as 0 and is replaced: "text" plus "3" leaves
        // the number 3.
        const double old = has && found->second.is_number() ? found->second.as_number() : 0.0;
        const double sum = old + daw_arg_number(args, 1, 0.0);
        store.insert_or_assign(key, Value::number(sum));
        return Value::number(sum);
    }
    if (name == "st_llen")
        return Value::number(list ? static_cast<double>(found->second.as_list().size()) : 0.0);
    if (name == "st_lget") {
        const std::size_t i = index_arg(args, 1);
        if (list && i < found->second.as_list().size()) return found->second.as_list()[i];
        return Value::number(0);
    }
    if (name == "st_lset") {
        const std::size_t i = index_arg(args, 1);
        // Tested before the entry is created, so a refused index such as 5000000 leaves no empty
        // list behind.
        if (i > kMostListIndex) return Value::unit();
        if (!has) found = store.emplace(key, Value::list({})).first;
        else if (!list) return Value::unit();
        // The items are copied, edited and stored as a new list value, so the stored list is not
        // edited in place. Each such call costs time in proportion to the list's length.
        std::vector<Value> items = found->second.as_list();
        // A gap is filled with zeros: setting index 3 of an empty list to 7 gives [0, 0, 0, 7].
        if (items.size() <= i) items.resize(i + 1, Value::number(0));
        items[i] = arg_or_unit(args, 2);
        found->second = Value::list(std::move(items));
        return Value::unit();
    }
    if (name == "st_ldel") {
        const std::size_t i = index_arg(args, 1);
        if (list && i < found->second.as_list().size()) {
            std::vector<Value> items = found->second.as_list();
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            found->second = Value::list(std::move(items));
        }
        return Value::unit();
    }
    if (name == "st_lpush") {
        // A missing key starts as an empty list, but a value of another kind is left as it is.
        if (!has) found = store.emplace(key, Value::list({})).first;
        else if (!list) return Value::unit();
        std::vector<Value> items = found->second.as_list();
        items.push_back(arg_or_unit(args, 1));
        found->second = Value::list(std::move(items));
        return Value::unit();
    }
    if (name == "st_lclear") {
        store.insert_or_assign(key, Value::list({}));
        return Value::unit();
    }
    return std::nullopt;
}

// The bare prefix "fs_" counts as a workstation name and reaches the dispatcher.
bool is_workstation_name(std::string_view name) {
    if (name.size() == 3) return name == "fs_";
    return begins(name, "daw_") || begins(name, "fs_") || begins(name, "dlg_");
}

BridgeResult workstation_call(DawRecord& rec, std::string_view name, Args& args) {
    std::vector<daw::DawValue> converted;
    converted.reserve(args.size());
    for (const Value& v : args) converted.push_back(value_to_daw_value(v));
    // Built once per record, whatever the name, even one the dispatcher then refuses.
    if (!rec.state) {
        crash_log_install();
        platform::AudioSystem& system = g_audio ? *g_audio : platform::alsa_audio();
        rec.state = daw::daw_state_new(daw::audio_engine_open({}, std::nullopt, system));
        // The state keeps a plain pointer, so the sound system must outlive it.
        rec.state->audio_system = &system;
    }
    daw::DawResult r = daw::daw_call(*rec.state, name, converted);
    switch (r.kind) {
        case daw::DawResult::Kind::Value: return daw_value_to_value(r.value);
        case daw::DawResult::Kind::Error: return EvalResult::runtime(std::move(r.error));
        case daw::DawResult::Kind::Unhandled: break;
    }
    return std::nullopt;
}

}  // namespace

double daw_arg_number(const Args& args, std::size_t i, double fallback) {
    if (i >= args.size()) return fallback;
    const Value& v = args[i];
    if (v.kind() == ValueKind::Bool) return is_truthy(v) ? 1.0 : 0.0;
    if (v.is_number()) return v.as_number();
    if (v.is_str()) {
        if (auto x = parse_decimal(v.as_str())) return *x;
    }
    return fallback;
}

// A state that is already built keeps the system it was opened on.
void daw_bridge_use_audio(platform::AudioSystem* system) {
    g_audio = system;
}

daw::DawValue value_to_daw_value(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Str: return daw::DawValue::str(v.as_str());
        case ValueKind::Number: return daw::DawValue::num(v.as_number());
        case ValueKind::Bool: return daw::DawValue::num(is_truthy(v) ? 1.0 : 0.0);
        case ValueKind::List: {
            daw::DawList items;
            items.reserve(v.as_list().size());
            for (const Value& item : v.as_list()) items.push_back(value_to_daw_value(item));
            return daw::DawValue::list(std::move(items));
        }
        // Kinds without a counterpart cross as their display text, so unit arrives as the text
        // "()" and does not come back as unit.
        default: return daw::DawValue::str(display_string(v));
    }
}

Value daw_value_to_value(const daw::DawValue& v) {
    if (const double* x = v.as_num()) return Value::number(*x);
    if (const std::string* s = v.as_str()) return Value::str(*s);
    if (const daw::DawList* list = v.as_list()) {
        std::vector<Value> items;
        items.reserve(list->size());
        for (const daw::DawValue& item : *list) items.push_back(daw_value_to_value(item));
        return Value::list(std::move(items));
    }
    return Value::unit();
}

BridgeResult daw_runtime_call(Interp& st, std::string_view name, Args& args) {
    if (name.size() < 3) return std::nullopt;
    if (begins(name, "st_")) return store_call(record_of<DawRecord>(st), name, args);
    if (begins(name, "px_")) return px_call(st, name, args);
    if (!is_workstation_name(name)) return std::nullopt;
    return workstation_call(record_of<DawRecord>(st), name, args);
}

// No single names are registered here: the bridge judges each name by its prefix when it is
// called.
void install_daw_builtins(BuiltinTable& t) {
    t.daw_bridge = daw_runtime_call;
}

}  // namespace zunt
