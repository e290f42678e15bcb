// The game layer's model geometry builtins: bounds, open edges and wall spots.
#include <algorithm>
#include <cmath>

#include "builtins/game/game3d_bodies.hpp"
#include "runtime/game3d/args.hpp"
#include "runtime/game3d/model_queries.hpp"

namespace zunt::game3d {
namespace {

// Answers questions about the shape of a loaded model as flat lists of numbers, without changing
// the model. Each builtin finds its model with model_arg, narrows the query with group_arg, where
// a missing, negative or NaN group means no choice, and passes both to a model query whose floats
// float_list copies into a script list. A model that does not exist gives an empty list, or
// inverted bounds from tm_bounds.
GroupChoice group_arg(const Args& args) {
    const double g = game_arg_f64(args, 1, -1);
    if (!(g >= 0)) return std::nullopt;
    return static_cast<std::size_t>(to_unsigned(g));
}

Value float_list(const float* xs, std::size_t n) {
    std::vector<Value> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(Value::number(xs[i]));
    return Value::list(std::move(out));
}

}  // namespace

EvalResult tm_bounds(Interp& st, Args& args) {
    // An empty model stands in for a missing one, so the answer still has six numbers: the lows
    // are inf and the highs -inf, as for a group that does not exist.
    static const MeshModel kNone;
    const MeshModel* m = model_arg(st, args);
    const auto b = model_bounds(m ? *m : kNone, group_arg(args));
    return float_list(b.data(), b.size());
}

EvalResult tm_edges(Interp& st, Args& args) {
    const MeshModel* m = model_arg(st, args);
    if (!m) return Value::list({});
    const double limit = game_arg_f64(args, 2, 4000);
    // NaN needs its own test because std::max(limit, 1.0) would return it unchanged. Limits below
    // 1 become 1 before the conversion.
    const auto edges = model_open_edges(
        *m, group_arg(args), std::isnan(limit) ? 1 : to_unsigned(std::max(limit, 1.0)));
    return float_list(edges.data(), edges.size());
}

EvalResult tm_wall_spots(Interp& st, Args& args) {
    // model_arg would turn a negative number into model 0, so it is refused first; tm_bounds(-3)
    // does answer for model 0.
    if (game_arg_f64(args, 0, 0) < 0) return Value::list({});
    const MeshModel* m = model_arg(st, args);
    if (!m) return Value::list({});
    const float spacing = game_arg_f32(args, 2, 30);
    // The comparison is false for NaN too, so the spacing passed on is at least 1.
    const auto spots = model_wall_spots(*m, group_arg(args), spacing >= 1.0f ? spacing : 1.0f,
                                        game_arg_f32(args, 3, 6));
    return float_list(spots.data(), spots.size());
}

}  // namespace zunt::game3d
