// The body builtins that load rest-body models, choose the active one, list and switch its parts,
// and save and load body projects.
#include <fmt/format.h>

#include "builtins/body/body_bodies.hpp"
#include "zunt/body/model_load.hpp"
#include "zunt/body/project.hpp"

namespace zunt::body_builtins {
namespace {

using body::BodyState;

// The part named by arguments 0 (model) and 1 (part), or null.
const body::BodyPart* part_at(const BodyState& st, const Args& args) {
    const auto m = body_arg_index(args, 0), p = body_arg_index(args, 1);
    // The model is checked before its parts are looked up, and both indexes are compared at full
    // width before the cast, so a huge index cannot wrap round to a real entry.
    if (!m || *m >= st.models.size()) return nullptr;
    const auto& parts = st.models[static_cast<std::size_t>(*m)].parts;
    return p && *p < parts.size() ? &parts[static_cast<std::size_t>(*p)] : nullptr;
}

}  // namespace

Value model_load(BodyState& st, Args& args) {
    // Answers the new model's index, or -1 with the error in the message; 0 cannot stand for
    // failure because it is the first model's index.
    auto index = body::body_model_add_file(st, value_text_opt(args));
    if (!index) {
        st.message = index.error();
        return Value::number(-1);
    }
    st.message = fmt::format("{} parts", st.models[*index].parts.size());
    return Value::number(static_cast<double>(*index));
}

Value model_use(BodyState& st, Args& args) {
    // The index goes on as it was read, possibly none; no range check is made here.
    body::body_model_select(st, body_arg_index(args, 0));
    return Value::unit();
}

Value model_active(BodyState& st, Args&) {
    // With no active model the answer is -1, as 0 names the first one.
    return Value::number(st.active_model ? static_cast<double>(*st.active_model) : -1.0);
}

Value model_part_count(BodyState& st, Args& args) {
    const auto m = body_arg_index(args, 0);
    // A missing model answers 0, the same as a model without parts.
    const bool found = m && *m < st.models.size();
    return Value::number(
        found ? static_cast<double>(st.models[static_cast<std::size_t>(*m)].parts.size()) : 0.0);
}

Value model_part_name(BodyState& st, Args& args) {
    const body::BodyPart* p = part_at(st, args);
    return Value::str(p ? p->name : std::string());
}

Value model_part_tris(BodyState& st, Args& args) {
    const body::BodyPart* p = part_at(st, args);
    // A triangle takes nine floats, three corners of three coordinates, so a soup of 18 floats is
    // 2 triangles.
    return Value::number(p ? static_cast<double>(p->soup.size() / 9) : 0.0);
}

Value model_part_enabled(BodyState& st, Args& args) {
    const body::BodyPart* p = part_at(st, args);
    // A part that does not exist answers 0, just as a disabled one does.
    return Value::number(p && p->enabled ? 1.0 : 0.0);
}

Value model_part_set(BodyState& st, Args& args) {
    // This check is what makes the two dereferences below valid: part_at gives a part only if both
    // indexes could be read and are in range. Without a third argument the part is switched on.
    if (part_at(st, args))
        body::body_model_part_enable(st, static_cast<std::size_t>(*body_arg_index(args, 0)),
                                     static_cast<std::size_t>(*body_arg_index(args, 1)),
                                     body_arg_number(args, 2, 1) != 0);
    return Value::unit();
}

Value project_save(BodyState& st, Args& args) {
    return body_store_message(st, body::body_project_save(st, value_text_opt(args)));
}

Value project_load(BodyState& st, Args& args) {
    return body_store_message(st, body::body_project_load(st, value_text_opt(args)));
}

}  // namespace zunt::body_builtins
