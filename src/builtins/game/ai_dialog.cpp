// AI builtins of the dialog model (`dialog_new` .. `dialog_load_model`): a script teaches a model
// texts and dialogue files, trains it, asks it for replies, and saves and loads it. The models live
// in zunt-ai's process-wide table; a handle that names nothing changes nothing and answers the
// neutral result. Files are read and parsed before the table's lock is taken.
#include <vector>

#include "builtins/game/ai_files.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/ai/dialogue_file.hpp"
#include "zunt/ai/net_table.hpp"

namespace zunt {
namespace {

using ai::DialogModel;

// Sizes, epochs and reply lengths: below 1 and NaN give 1, the fraction is dropped.
std::uint64_t count_of(double x) {
    return x >= 1 ? to_unsigned(x) : 1;
}

EvalResult dialog_new(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {3.0, 32.0, 64.0, 1.0});
    Result<DialogModel> m = ai::dialog_make(count_of(n[0]), count_of(n[1]), count_of(n[2]), to_unsigned(n[3]));
    if (!m) return Value::number(-1);
    return Value::number(static_cast<double>(ai::dialog_table().add(std::move(*m))));
}

EvalResult dialog_learn(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    const ArgText text(args, 1);
    ai::dialog_table().with(to_i64(handle), [&](DialogModel& m) { ai::dialog_add_text(m, text.view()); });
    return Value::unit();
}

EvalResult dialog_load(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    auto bytes = read_regular_file(arg_text(args, 1), ai::kDialogueFileLimit);
    if (!bytes) return Value::number(-1);
    auto dialogues = ai::parse_dialogues(*bytes);
    if (!dialogues) return Value::number(-1);
    const std::vector<std::string> texts = ai::dialogue_texts(*dialogues);
    double added = -1;
    ai::dialog_table().with(to_i64(handle), [&](DialogModel& m) {
        added = 0;
        for (const std::string& t : texts) added += ai::dialog_add_text(m, t) ? 1 : 0;
    });
    return Value::number(added);
}

EvalResult dialog_train(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(n, 3, {-1.0, 20.0, 0.1});
    Result<float> loss = 0.0f;
    ai::dialog_table().with(to_i64(n[0]), [&](DialogModel& m) {
        loss = ai::dialog_train(m, count_of(n[1]), static_cast<float>(n[2]));
    });
    if (!loss) return runtime_error("dialog_train: " + loss.error());
    return Value::number(static_cast<double>(*loss));
}

EvalResult dialog_say(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    const ArgText prompt(args, 1);
    ZUNT_TRY_NUMBER(max_tokens, args, 2, 24.0);
    ZUNT_TRY_NUMBER(temperature, args, 3, 0.8);
    std::string reply;
    ai::dialog_table().with(to_i64(handle), [&](DialogModel& m) {
        reply = ai::dialog_say(m, prompt.view(), count_of(max_tokens), static_cast<float>(temperature));
    });
    return Value::str(std::move(reply));
}

EvalResult dialog_save(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(handle, args, 0, -1.0);
    const std::string path = arg_text(args, 1, "model.llm");
    bool written = false;
    ai::dialog_table().with(to_i64(handle), [&](DialogModel& m) {
        written = write_file_bytes(path, ai::dialog_model_to_bytes(m));
    });
    return Value::boolean(written);
}

EvalResult dialog_load_model(Interp&, Args& args) {
    auto m = parse_file_bytes(arg_text(args, 0, "model.llm"), ai::dialog_model_from_bytes);
    if (!m || !*m) return Value::number(-1);
    return Value::number(static_cast<double>(ai::dialog_table().add(std::move(**m))));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kAiDialogBuiltins[] = {
    {B::dialog_new, dialog_new},
    {B::dialog_learn, dialog_learn},
    {B::dialog_load, dialog_load},
    {B::dialog_train, dialog_train},
    {B::dialog_say, dialog_say},
    {B::dialog_save, dialog_save},
    {B::dialog_load_model, dialog_load_model},
};
// clang-format on

}  // namespace

void install_ai_dialog_builtins(BuiltinTable& t) {
    t.add_all(kAiDialogBuiltins);
}

}  // namespace zunt
