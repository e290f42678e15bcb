// The game layer's model builtins: loading ZTM1 files, the group queries, and the change of a
// playing sample voice.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "builtins/game/game3d_bodies.hpp"
#include "builtins/sound/sound_record.hpp"
#include "runtime/game3d/args.hpp"
#include "runtime/game3d/state.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::game3d {
// Loads models into the interpreter's list and answers questions about them by number. tm_load
// appends a model and returns its index, which model_arg later turns back into a pointer;
// group_arg does the same for a group within that model. These pointers go into vectors, and a
// later tm_load may move the models, so they are good for the current call only. tm_voice stands
// apart: it changes a playing voice in the sound engine and uses no model.
const MeshModel* model_arg(Interp& st, const Args& args) {
    const std::size_t m = game_arg_index(args, 0, -1);
    auto& models = game3d_of(st).models;
    return m < models.size() ? &models[m] : nullptr;
}

namespace {

// The model is tested before its groups are touched, so a missing model and a group past the end
// both give null. The group number follows the index rule of model_arg, where missing or negative
// means 0.
const MeshGroup* group_arg(Interp& st, const Args& args) {
    const MeshModel* m = model_arg(st, args);
    const std::size_t g = game_arg_index(args, 1, -1);
    return m && g < m->groups.size() ? &m->groups[g] : nullptr;
}

}  // namespace

EvalResult tm_load(Interp& st, Args& args) {
    const std::string path = resolve_script_path(st, game_arg_text(args, 0));
    // Reading and parsing fail the same way: a line on stderr and -1 for the script, which goes on
    // running.
    auto fail_with = [](const std::string& message) {
        std::fputs(fmt::format("tm_load: {}\n", message).c_str(), stderr);
        return EvalResult(Value::number(-1));
    };
    const auto bytes = read_regular_file(path);
    if (!bytes) return fail_with(fmt::format("{}: {}", path, os_error_text(bytes.error())));
    auto model = ztm1_parse(
        {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, path);
    if (!model) return fail_with(model.error());
    auto& models = game3d_of(st).models;
    // The model is added only once it has been read and parsed, so a failed load uses up no
    // number.
    models.push_back(std::move(*model));
    return Value::number(static_cast<double>(models.size() - 1));
}

EvalResult tm_groups(Interp& st, Args& args) {
    const MeshModel* m = model_arg(st, args);
    return Value::number(m ? static_cast<double>(m->groups.size()) : 0.0);
}

EvalResult tm_group(Interp& st, Args& args) {
    const MeshModel* m = model_arg(st, args);
    return Value::number(m ? static_cast<double>(model_find_group(*m, game_arg_text(args, 1)))
                           : -1.0);
}

EvalResult tm_group_name(Interp& st, Args& args) {
    const MeshGroup* g = group_arg(st, args);
    return Value::str(g ? g->name : std::string());
}

EvalResult tm_group_tris(Interp& st, Args& args) {
    const MeshGroup* g = group_arg(st, args);
    return Value::number(g ? static_cast<double>(g->triangles.size()) : 0.0);
}

EvalResult tm_voice(Interp& st, Args& args) {
    const double id_arg = game_arg_f64(args, 0, 0.0);
    // NaN is replaced first because std::clamp would let it through, and converting NaN or an
    // out-of-range double to an integer is undefined. An id of -5 becomes 0 and 1e12 becomes
    // 4294967295.
    const auto id = static_cast<std::uint32_t>(
        std::isnan(id_arg) ? 0.0 : std::clamp(id_arg, 0.0, 4294967295.0));
    const double level = game_arg_f64(args, 1, -1.0), rate = game_arg_f64(args, 2, -1.0);
    if (audio::SharedEngine* se = sound_engine(st)) {
        // The voice is looked up and changed inside one call of with, so the iterator is never
        // used outside it.
        se->with([&](audio::AudioEngine& e) {
            const auto v = std::find_if(e.voices.begin(), e.voices.end(),
                                        [&](const audio::SampleVoice& sv) { return sv.id == id; });
            // A voice that is no longer in the list is not an error; the call then does nothing.
            if (v == e.voices.end()) return;
            // The defaults of -1 fail both tests, so a script can change one value and keep the
            // other. A level of 0 is accepted and silences the voice, but a rate of 0 is ignored.
            if (level >= 0) v->gain = static_cast<float>(level);
            if (rate > 0) v->rate = static_cast<float>(rate);
        });
    }
    return Value::unit();
}

}  // namespace zunt::game3d
