// The recipe document both ways, and the body documents' text writer.
#include <charconv>
#include <cmath>

#include "zunt/body/recipe_json.hpp"
#include "zunt/common/json_parse.hpp"
#include "zunt/common/json_string.hpp"

namespace zunt::body {
namespace {

using json = nlohmann::json;

// The position of a name is the value of BodySource::wave, so the order here is part of the
// format's meaning. source_from_json compares with entries 1 and 2 and takes everything else as 0.
constexpr std::string_view kWaveNames[] = {"ricker", "sine_burst", "impulse"};

// JSON has no text for NaN or infinity, so they become null. The reader skips values that are not
// numbers, so such a field comes back with its default.
json number_json(double v) {
    return std::isfinite(v) ? json(v) : json(nullptr);
}

void write_float(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double.
    // That is at most 24 characters, so the buffer has room.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    out += text;
    // A whole value such as 2 is written as 2.0, so that it parses as a float again and not as an
    // integer. Texts such as 1.5 or 1e+30 already carry a mark.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void write_string(std::string& out, std::string_view s) { append_json_string(out, s); }

// Iterative, so a deeply nested document cannot exhaust the stack.
void write_value(std::string& out, const json& root, bool indented) {
    // One open container: the value itself, the next element to write, and whether a comma is
    // still unneeded. The stack's size is the current depth.
    struct Frame {
        const json* value;
        json::const_iterator next;
        bool first = true;
    };
    auto newline = [&](std::size_t depth) {
        if (!indented) return;
        out += '\n';
        out.append(depth * 2, ' ');
    };
    // Integers are written from their own 64-bit types, since a detour through double would round
    // values above 2^53.
    auto write_scalar = [&](const json& v) {
        switch (v.type()) {
            case json::value_t::null: out += "null"; break;
            case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
            case json::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
            case json::value_t::number_float: write_float(out, v.get<double>()); break;
            case json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
            case json::value_t::number_unsigned:
                out += std::to_string(v.get<std::uint64_t>());
                break;
            default: out += "null"; break;
        }
    };
    std::vector<Frame> stack;
    // Scalars and empty containers are finished here. Only a container with elements is pushed,
    // which is why an empty one stays on one line as {} or [] in the indented form too.
    auto open = [&](const json& v) {
        if (!v.is_structured()) {
            write_scalar(v);
            return;
        }
        if (v.empty()) {
            out += v.is_object() ? "{}" : "[]";
            return;
        }
        out += v.is_object() ? '{' : '[';
        stack.push_back({&v, v.cbegin()});
    };
    open(root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.value->cend()) {
            // The kind is read before the pop, which ends the life of the frame that f refers to.
            // The line break comes after the pop, so the closing bracket is indented like the line
            // that opened it.
            const bool object = f.value->is_object();
            stack.pop_back();
            newline(stack.size());
            out += object ? '}' : ']';
            continue;
        }
        if (!f.first) out += ',';
        f.first = false;
        newline(stack.size());
        // The frame must be advanced before open() is called: open() may push onto the stack and
        // move its storage, which leaves f dangling. From here on only the copied iterator is
        // used.
        const auto it = f.next++;
        if (f.value->is_object()) {
            write_string(out, it.key());
            out += indented ? ": " : ":";
        }
        open(*it);
    }
}

}  // namespace

json f32x3_to_json(std::array<float, 3> v) {
    return json::array({number_json(v[0]), number_json(v[1]), number_json(v[2])});
}

// The parameters follow the table, so a new row there appears in the document without a change
// here. Source fields are listed by hand and need a matching entry in source_from_json.
json body_recipe_to_json(const BodyRecipe& recipe) {
    json params = json::object();
    for (const BodyParamSpec& row : body_param_table())
        params[std::string(row.name)] = number_json(body_params_get(recipe.params, row.name));
    json sources = json::array();
    for (const BodySource& s : recipe.sources) {
        // The source's 32-bit floats are widened to double, so 0.02f is written as
        // 0.019999999552965164 and narrows back to the same float. A wave index of 3 or more is
        // written as the first name, which keeps the lookup inside the array.
        sources.push_back({
            {"amp", number_json(s.amp)},
            {"duration", number_json(s.duration)},
            {"freq", number_json(s.freq)},
            {"name", s.name},
            {"phase", number_json(s.phase)},
            {"pos", f32x3_to_json({s.x, s.y, s.z})},
            {"start", number_json(s.start)},
            {"waveform", kWaveNames[s.wave < 3 ? s.wave : 0]},
        });
    }
    return {{"format", "zunt-body/1"}, {"params", std::move(params)}, {"sources", std::move(sources)}};
}

namespace {

// Starts from a default source and overwrites only fields that are present with the right type. An
// entry that is not an object still yields a source named "src", so the list keeps its length.
BodySource source_from_json(const json& e) {
    BodySource s;
    s.name = "src";
    if (!e.is_object()) return s;
    if (auto it = e.find("name"); it != e.end() && it->is_string()) s.name = it->get<std::string>();
    if (auto it = e.find("pos"); it != e.end() && it->is_array()) {
        constexpr std::string_view axes[] = {"x", "y", "z"};
        // A short array leaves the remaining axes at their defaults, and elements past the third
        // are ignored. [1,"2",3,4] sets x and z and leaves y alone.
        for (std::size_t k = 0; k < 3 && k < it->size(); ++k)
            if ((*it)[k].is_number()) body_source_set_field(s, axes[k], (*it)[k].get<double>());
    }
    if (auto it = e.find("waveform"); it != e.end() && it->is_string()) {
        const std::string& w = it->get_ref<const std::string&>();
        // The match is exact, so "Ricker" with a capital is an unknown name and falls back to 0,
        // as any other would.
        s.wave = w == kWaveNames[1] ? 1 : w == kWaveNames[2] ? 2 : 0;
    }
    // Document keys and the fields they set; each number goes through the field's own rule.
    constexpr std::pair<std::string_view, std::string_view> numbers[] = {
        {"freq", "freq"},   {"amp", "amp"},       {"phase", "phase"},
        {"start", "start"}, {"duration", "dur"},
    };
    for (const auto& [key, field] : numbers)
        if (auto it = e.find(key); it != e.end() && it->is_number())
            body_source_set_field(s, field, it->get<double>());
    return s;
}

}  // namespace

// A missing params key is the only failure. Params of another type, such as [1,2], leave the
// default recipe, and names that body_params_set does not know are passed over because its result
// is not checked.
Result<BodyRecipe> body_recipe_from_json(const json& doc) {
    if (!doc.is_object() || !doc.contains("params")) return std::unexpected("missing params");
    BodyRecipe recipe;
    const json& params = doc["params"];
    if (params.is_object())
        for (const auto& [name, value] : params.items())
            if (value.is_number()) body_params_set(recipe.params, name, value.get<double>());
    if (auto it = doc.find("sources"); it != doc.end() && it->is_array())
        for (const json& e : *it) recipe.sources.push_back(source_from_json(e));
    return recipe;
}

std::string body_json_text(const json& doc, bool indented) {
    std::string out;
    write_value(out, doc, indented);
    return out;
}

// Bad text arrives as a discarded value and not as an exception. The message made from it is fixed
// and carries no position.
Result<json> body_json_parse(std::string_view text) {
    json doc = json_parse(text);
    if (doc.is_discarded()) return std::unexpected("not a JSON document");
    return doc;
}

}  // namespace zunt::body
