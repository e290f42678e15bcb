// Knot and holographic fingerprint builtins: the text's knot points and label, and the count and
// points of its holographic fragments. Each reads its one argument as text (any value, by its
// display text) and never fails.
#include <string>
#include <vector>

#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/geo.hpp"

namespace zunt {

namespace {

using crypto::bytes_of;

EvalResult knot_points(Interp&, Args& args) {
    const ArgText text(args, 0);
    const crypto::KnotFingerprint k = crypto::knot_from_hash(bytes_of(text.view()));
    std::vector<Value> out;
    out.reserve(768);
    for (const auto& p : k.points)
        for (float c : p) out.push_back(Value::number(c));
    return Value::list(std::move(out));
}

EvalResult knot_label(Interp&, Args& args) {
    const ArgText text(args, 0);
    return Value::str(crypto::knot_label(crypto::knot_from_hash(bytes_of(text.view()))));
}

EvalResult holo_fragment_count(Interp&, Args& args) {
    const ArgText text(args, 0);
    return Value::number(static_cast<double>(crypto::holo_fragment_count(text.view().size())));
}

EvalResult holo_points(Interp&, Args& args) {
    const ArgText text(args, 0);
    const auto frags = crypto::holo_fragments(bytes_of(text.view()));
    std::vector<Value> out;
    out.reserve(frags.size() * 4);
    for (const auto& f : frags)
        for (float c : f.point) out.push_back(Value::number(c));
    return Value::list(std::move(out));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kFingerprintBuiltins[] = {
    {B::knot_points, knot_points},
    {B::knot_label, knot_label},
    {B::holo_fragment_count, holo_fragment_count},
    {B::holo_points, holo_points},
};
// clang-format on

}  // namespace

void install_fingerprint_builtins(BuiltinTable& t) {
    t.add_all(kFingerprintBuiltins);
}

}  // namespace zunt
