// The game builtins' argument readers.
#include "runtime/game3d/args.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/value.hpp"

namespace zunt::game3d {
namespace {

// The result is a view into the caller's text, so nothing is copied and it must not outlive that
// text; a text of blanks alone ends as an empty view.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                                           c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

double game_arg_f64(const Args& args, std::size_t i, double def) {
    if (i >= args.size()) return def;
    const Value& v = args[i];
    if (v.is_number()) return v.as_number();
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1.0 : 0.0;
    if (v.is_str()) return parse_number_text(trim(v.as_str())).value_or(def);
    return def;
}

std::string game_arg_text(const Args& args, std::size_t i) {
    if (i >= args.size()) return {};
    return args[i].is_str() ? std::string(args[i].as_str()) : display_string(args[i]);
}

std::size_t game_arg_index(const Args& args, std::size_t i, double def) {
    return static_cast<std::size_t>(to_unsigned(game_arg_f64(args, i, def)));
}

std::uint32_t game_arg_color(const Args& args, std::size_t i, double def) {
    // std::max returns its first argument when the comparison is false, so a NaN passes through it
    // and is left to to_unsigned.
    const double x = std::max(game_arg_f64(args, i, def), 0.0);
    return static_cast<std::uint32_t>(to_unsigned(x) & 0xffffffu);
}

std::uint8_t game_arg_byte(const Args& args, std::size_t i, double def) {
    const double x = game_arg_f64(args, i, def);
    // std::clamp would hand NaN back, and casting that to an integer is undefined, so it is
    // answered first.
    if (std::isnan(x)) return 0;
    return static_cast<std::uint8_t>(std::clamp(x, 0.0, 255.0));
}

Mat3 read_rotation_arg(const Args& args, std::size_t i) {
    // A shorter list falls through to the angle reading, where a list is no number and gives the
    // default 0: the identity.
    if (i < args.size() && args[i].is_list() && args[i].as_list().size() >= 9) {
        Mat3 m{};
        const auto& l = args[i].as_list();
        for (std::size_t k = 0; k < 9; ++k)
            m[k] = l[k].is_number() ? static_cast<float>(l[k].as_number()) : 0.0f;
        return m;
    }
    const float a = game_arg_f32(args, i, 0.0f);
    const float c = std::cos(a), s = std::sin(a);
    // For a quarter turn c is 0 and s is 1, so (1, 0, 0) goes to (0, 0, -1).
    return {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
}

}  // namespace zunt::game3d
