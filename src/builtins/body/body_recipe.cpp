// The body builtins that read and change the recipe (parameters and sources) and read the joints.
#include <limits>

#include "builtins/body/body_bodies.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body_builtins {
namespace {

using body::BodyParamSpec;
using body::BodyState;

// A parameter argument: a Str is a name, anything else a row index.
const BodyParamSpec* param_row(const Args& args) {
    // Must come first, since the next line reads args[0].
    if (args.empty()) return nullptr;
    // Text is not tried as a number: "3" is looked up as a name, while the number 3 picks the
    // fourth row. An unknown name gives null.
    if (args[0].is_str()) return body::body_param_spec_find(args[0].as_str());
    const auto index = body_arg_index(args, 0);
    const auto table = body::body_param_table();
    return index && *index < table.size() ? &table[static_cast<std::size_t>(*index)] : nullptr;
}

template <class F>
Value with_row(const Args& args, F read) {
    // The six row readers differ just in the field they pick. A row that cannot be found answers
    // the unit value, so a script can tell it from a real limit of 0.
    const BodyParamSpec* row = param_row(args);
    return row ? read(*row) : Value::unit();
}

float f32_arg(const Args& args, std::size_t i, double def) {
    // Numbers reach the builtins as doubles and sources take floats, so the narrowing is done here
    // in one place.
    return canvas::to_f32(body_arg_number(args, i, def));
}

body::BodySource* source_at(BodyState& st, const Args& args) {
    const auto index = body_arg_index(args, 0);
    auto& list = st.recipe.sources;
    // The pointer leads into the recipe's own vector. Adding or removing a source can move the
    // entries, so use it before any such call.
    return index && *index < list.size() ? &list[static_cast<std::size_t>(*index)] : nullptr;
}

std::string arg_display(const Args& args, std::size_t i) {
    // A field may be given as any kind of value, since its display text is what is looked up; a
    // missing argument gives an empty string.
    return i < args.size() ? display_string(args[i]) : std::string();
}

}  // namespace

Value param_count(BodyState&, Args&) {
    return Value::number(static_cast<double>(body::kBodyParamCount));
}
Value param_name(BodyState&, Args& args) {
    return with_row(args, [](const BodyParamSpec& r) { return Value::str(r.name); });
}
Value param_group(BodyState&, Args& args) {
    return with_row(args, [](const BodyParamSpec& r) { return Value::str(r.group); });
}
Value param_min(BodyState&, Args& args) {
    return with_row(args, [](const BodyParamSpec& r) { return Value::number(r.min); });
}
Value param_max(BodyState&, Args& args) {
    return with_row(args, [](const BodyParamSpec& r) { return Value::number(r.max); });
}
Value param_default(BodyState&, Args& args) {
    return with_row(args, [](const BodyParamSpec& r) { return Value::number(r.def); });
}

Value param_get(BodyState& st, Args& args) {
    // The first argument is passed on as text, so a number is not turned into a table row here as
    // it is in param_row.
    return Value::number(body::body_params_get(st.recipe.params, value_text_opt(args)));
}

Value param_set(BodyState& st, Args& args) {
    // The change goes through the state and not straight into the recipe, because some parameters
    // make earlier work stale: "damping" drops the run, "height" drops the rest body as well, and
    // "iso" keeps both.
    const bool stored =
        body::body_state_param_set(st, value_text_opt(args), body_arg_number(args, 1, 0));
    return Value::number(stored ? 1 : 0);
}

Value param_reset(BodyState& st, Args&) {
    body::body_state_params_reset(st);
    return Value::unit();
}

Value src_count(BodyState& st, Args&) {
    return Value::number(static_cast<double>(st.recipe.sources.size()));
}

Value src_add(BodyState& st, Args& args) {
    // With no arguments the source goes to (0, 1, 0), with 0 and 220 for the last two values. The
    // answer is its index, for use with the other source builtins.
    const std::size_t index =
        body::body_sources_add(st, f32_arg(args, 0, 0), f32_arg(args, 1, 1), f32_arg(args, 2, 0),
                               body_arg_integer(args, 3, 0), f32_arg(args, 4, 220));
    return Value::number(static_cast<double>(index));
}

Value src_at_joint(BodyState& st, Args& args) {
    const std::string name = value_text_opt(args);
    // The name must match exactly and the first match wins. An unknown name such as "nose" falls
    // out of the loop to -1 without touching the sources or the run.
    for (const body::SkeletonJoint& j : body::body_joint_list(st)) {
        if (j.name != name) continue;
        const std::size_t index = body::body_sources_add(st, j.x, j.y, j.z,
                                                         body_arg_integer(args, 1, 0),
                                                         f32_arg(args, 2, 220));
        // Adding takes no name, so the joint's name is written afterwards through the index just
        // returned.
        st.recipe.sources[index].name = j.name;
        return Value::number(static_cast<double>(index));
    }
    return Value::number(-1);
}

Value src_del(BodyState& st, Args& args) {
    // An index that cannot be read or is past the end changes nothing, so the run in progress is
    // kept. Compare before the cast, as a large value must not shrink into range.
    if (const auto index = body_arg_index(args, 0))
        if (*index < st.recipe.sources.size())
            body::body_sources_remove(st, static_cast<std::size_t>(*index));
    return Value::unit();
}

Value src_clear(BodyState& st, Args&) {
    body::body_sources_clear(st);
    return Value::unit();
}

Value src_get(BodyState& st, Args& args) {
    const body::BodySource* s = source_at(st, args);
    // A missing source, a missing field and an unknown field all answer 0, so a script cannot tell
    // them from a field that holds 0.
    if (!s || args.size() < 2) return Value::number(0);
    return Value::number(body::body_source_field(*s, arg_display(args, 1)).value_or(0));
}

Value src_set(BodyState& st, Args& args) {
    body::BodySource* s = source_at(st, args);
    if (!s || args.size() < 2) return Value::number(0);
    // Comes before the reset below, so an edit that is refused leaves the current run going.
    if (!body::body_source_set_field(*s, arg_display(args, 1), body_arg_number(args, 2, 0)))
        return Value::number(0);
    // The field was written straight into the recipe, past the state functions that drop the run
    // on other source edits, so the run must be dropped here. Otherwise it would go on with the
    // sources it began with.
    st.sim.reset();
    return Value::number(1);
}

Value src_name(BodyState& st, Args& args) {
    const body::BodySource* s = source_at(st, args);
    return Value::str(s ? s->name : std::string());
}

namespace {

// The joint an index argument selects in a fresh joint list, or none.
std::optional<body::SkeletonJoint> joint_at(const BodyState& st, const Args& args) {
    const auto index = body_arg_index(args, 0);
    // The list is made anew on each call and ends with this function, so the joint is moved out
    // and returned by value; a pointer into the list would dangle.
    auto joints = body::body_joint_list(st);
    if (!index || *index >= joints.size()) return std::nullopt;
    return std::move(joints[static_cast<std::size_t>(*index)]);
}

}  // namespace

Value joint_count(BodyState& st, Args&) {
    return Value::number(static_cast<double>(body::body_joint_list(st).size()));
}

Value joint_name(BodyState& st, Args& args) {
    const auto j = joint_at(st, args);
    return Value::str(j ? j->name : std::string());
}

Value joint_pos(BodyState& st, Args& args) {
    const auto j = joint_at(st, args);
    // A joint that does not exist reads as the origin, which keeps the answer three numbers long.
    const float xyz[3] = {j ? j->x : 0.0f, j ? j->y : 0.0f, j ? j->z : 0.0f};
    return body_list_f32(xyz);
}

Value joint_parent(BodyState&, Args& args) {
    const auto index = body_arg_index(args, 0);
    // Parents come from the skeleton and not from the body state, so the index is not compared
    // with the joint list here. An unreadable index and a joint without a parent both answer -1.
    const auto parent = index ? body::skeleton_joint_parent(*index) : std::nullopt;
    return Value::number(parent ? static_cast<double>(*parent) : -1.0);
}

}  // namespace zunt::body_builtins
