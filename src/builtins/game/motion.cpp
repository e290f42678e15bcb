// Motion builtins of the game world: eased tweens along the named curves, two-bone limbs and
// gear trains. All arithmetic is in 32-bit floats (the plain `tween` and `gear_couple` live with
// the math builtins); numbers are narrowed on the way in and widened on the way out.
#include <vector>

#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/common/unicode_text.hpp"
#include "zunt/physics/easing.hpp"
#include "zunt/physics/linkage.hpp"

namespace zunt {
namespace {

float motion_f32(double x) {
    return static_cast<float>(x);
}

Value motion_number_list(const std::vector<float>& xs) {
    std::vector<Value> items;
    items.reserve(xs.size());
    for (float x : xs) items.push_back(Value::number(static_cast<double>(x)));
    return Value::list(std::move(items));
}

EvalResult tween_ease(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(n, 3, {0.0, 0.0, 0.0});
    const ArgText name(args, 3, "linear");
    const auto curve = physics::ease_curve_from_lowered(unicode_lower(name.view()));
    const float a = motion_f32(n[0]), b = motion_f32(n[1]);
    return Value::number(a + (b - a) * physics::ease_eval(curve, motion_f32(n[2])));
}

EvalResult ik2(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {1.0, 1.0, 0.0, 0.0});
    const physics::LimbAngles got =
        physics::ik2(motion_f32(n[0]), motion_f32(n[1]), motion_f32(n[2]), motion_f32(n[3]));
    return motion_number_list({got.shoulder, got.elbow});
}

// The teeth are the list's number elements; anything else in it, or a second argument that is no
// list, is skipped.
EvalResult gear_train(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(speed, args, 0, 0.0);
    std::vector<float> teeth;
    if (args.size() > 1 && args[1].is_list())
        for (const Value& v : args[1].as_list())
            if (v.is_number()) teeth.push_back(motion_f32(v.as_number()));
    return motion_number_list(physics::gear_train(motion_f32(speed), teeth));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kMotionBuiltins[] = {
    {B::tween_ease, tween_ease},
    {B::ik2, ik2},
    {B::gear_train, gear_train},
};
// clang-format on

}  // namespace

void install_motion_builtins(BuiltinTable& t) {
    t.add_all(kMotionBuiltins);
}

}  // namespace zunt
