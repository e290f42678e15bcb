// AI builtins of the game world: the dense networks (`nn_`) and the behaviour trees (`bt_`). The
// objects live in the process-wide tables of zunt-ai for the rest of the process; a script holds
// them by handle, and a handle that names nothing is no error: the builtin changes nothing and
// answers its neutral result. Numbers are narrowed to f32 on the way in and widened on the way out.
#include <span>
#include <vector>

#include "builtins/game/ai_files.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/ai/net_table.hpp"

namespace zunt {
namespace {

using ai::BtTree;
using ai::NeuralNet;

// The list's number elements as f32; anything else in it, or an argument that is no list, skipped.
std::vector<float> arg_list_numbers_f32(const Args& args, std::size_t pos) {
    std::vector<float> out;
    if (pos < args.size() && args[pos].is_list())
        for (const Value& v : args[pos].as_list())
            if (v.is_number()) out.push_back(static_cast<float>(v.as_number()));
    return out;
}

Value number_list(const std::vector<float>& xs) {
    std::vector<Value> items;
    items.reserve(xs.size());
    for (float x : xs) items.push_back(Value::number(static_cast<double>(x)));
    return Value::list(std::move(items));
}

EvalResult nn_new(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(n, 2, {1.0, 1.0});
    Result<NeuralNet> net = ai::nn_make(to_unsigned(n[0]), to_unsigned(n[1]));
    if (!net) return Value::number(-1);
    return Value::number(static_cast<double>(ai::net_table().add(std::move(*net))));
}

EvalResult nn_dense(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(n, 2, {-1.0, 1.0});
    const std::uint64_t units = n[1] >= 1 ? to_unsigned(n[1]) : 1;
    const ai::NnActivation act = ai::nn_activation_from_name(ArgText(args, 2, "relu").view());
    Result<void> added;
    ai::net_table().with(to_i64(n[0]), [&](NeuralNet& net) { added = ai::nn_add_dense(net, units, act); });
    if (!added) return runtime_error("nn_dense: " + added.error());
    return Value::unit();
}

EvalResult nn_forward(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    const std::vector<float> input = arg_list_numbers_f32(args, 1);
    std::vector<float> out;
    ai::net_table().with(to_i64(handle), [&](NeuralNet& net) { out = ai::nn_run(net, input); });
    return number_list(out);
}

EvalResult nn_train(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    ZUNT_TRY_NUMBER(rate, args, 3, 0.01);
    const std::vector<float> input = arg_list_numbers_f32(args, 1), target = arg_list_numbers_f32(args, 2);
    float loss = 0;
    ai::net_table().with(to_i64(handle), [&](NeuralNet& net) {
        loss = ai::nn_train(net, input, target, static_cast<float>(rate));
    });
    return Value::number(static_cast<double>(loss));
}

EvalResult nn_save(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    const std::string path = arg_text(args, 1, "model.znn");
    bool written = false;
    ai::net_table().with(to_i64(handle), [&](NeuralNet& net) { written = write_file_bytes(path, ai::nn_to_bytes(net)); });
    return Value::boolean(written);
}

EvalResult nn_load(Interp&, Args& args) {
    auto net = parse_file_bytes(arg_text(args, 0, "model.znn"), ai::nn_from_bytes);
    if (!net || !*net) return Value::number(-1);
    return Value::number(static_cast<double>(ai::net_table().add(std::move(**net))));
}

EvalResult bt_build(Interp&, Args& args) {
    Result<BtTree> tree = ai::bt_parse(ArgText(args, 0).view());
    if (!tree) return Value::number(-1);
    return Value::number(static_cast<double>(ai::tree_table().add(std::move(*tree))));
}

EvalResult bt_set(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    ZUNT_TRY_NUMBER(value, args, 2, 0.0);
    std::string name = arg_text(args, 1);
    ai::tree_table().with(to_i64(handle), [&](BtTree& t) { t.facts[std::move(name)] = static_cast<float>(value); });
    return Value::unit();
}

EvalResult bt_tick(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    std::string action;
    ai::tree_table().with(to_i64(handle), [&](BtTree& t) { action = ai::bt_tick(t); });
    return Value::str(std::move(action));
}

EvalResult bt_status(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    int status = 0;
    ai::tree_table().with(to_i64(handle), [&](BtTree& t) { status = t.status; });
    return Value::number(status);
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kAiBuiltins[] = {
    {B::nn_new, nn_new},
    {B::nn_dense, nn_dense},
    {B::nn_forward, nn_forward},
    {B::nn_train, nn_train},
    {B::nn_save, nn_save},
    {B::nn_load, nn_load},
    {B::bt_build, bt_build},
    {B::bt_set, bt_set},
    {B::bt_tick, bt_tick},
    {B::bt_status, bt_status},
};
// clang-format on

}  // namespace

void install_ai_builtins(BuiltinTable& t) {
    t.add_all(kAiBuiltins);
}

}  // namespace zunt
