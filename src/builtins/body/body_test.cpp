// Body builtins through the dispatcher: the names the bridge owns and those it leaves to the
// dispatcher, the lenient readers, and the parameter, source and joint builtins' answers.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

#include "builtins/body/body_args.hpp"
#include "builtins/family_test.hpp"

namespace zunt {
namespace {
using namespace family_test;

// Runs short scripts through the dispatcher and compares each result with a fixed answer. Every
// script expects a fresh body state, so sources or parameters set by one case must not show in the
// next. The argument readers are also called directly, since their rules for odd text and numbers
// decide what the builtins do with bad input. Bad arguments are expected to give a neutral answer
// such as 0, -1, an empty text or the unit value, not a script error.
constexpr const char* kBodyNames[] = {
    "param_count", "param_name", "param_group", "param_min", "param_max", "param_default",
    "param_get", "param_set", "param_reset", "src_count", "src_add", "src_at_joint", "src_del",
    "src_clear", "src_get", "src_set", "src_name", "joint_count", "joint_name", "joint_pos",
    "joint_parent", "model_load", "model_use", "model_active", "model_part_count",
    "model_part_name", "model_part_tris", "model_part_enabled", "model_part_set", "project_save",
    "project_load", "preview", "mesh_update", "mesh_counts", "mesh_bounds", "mesh_positions",
    "mesh_normals", "mesh_indices", "grid_info", "export_mesh", "draw", "draw_creases",
    "sim_begin", "sim_step", "sim_done", "sim_active", "mic_tail", "slice", "displacement",
    "listen_begin", "listen_step", "listen_done", "listen_finish", "listen_spectrum",
    "crease_detect", "crease_apply", "crease_clear", "crease_count", "crease_segments",
    "crease_export", "detail_reset", "export_wav", "import_wav", "message", "notes",
};

// A case's last line may be a list: it is bound and returned, since a line that begins with "["
// would index the line before it.
std::string script(std::string body) {
    // The last newline followed by a bracket marks the list, and at + 1 keeps that newline in
    // place. "body_src_add()\n[body_src_count()]" becomes "body_src_add()\nbind r =
    // [body_src_count()]\nr". A script that opens with its list, or already binds it, has no such
    // match and is returned unchanged.
    const std::size_t at = body.rfind("\n[");
    if (at == std::string::npos) return body;
    return body.insert(at + 1, "bind r = ") + "\nr";
}

TEST(BodyBuiltins, TheBridgeOwnsExactlyItsNames) {
    // Adding or removing a name stops compilation until this count is changed too.
    static_assert(std::size(kBodyNames) == 65);
    // Each name is called without arguments and may not raise a script error, so every builtin
    // listed has to cope with missing arguments as well as be found.
    for (const char* rest : kBodyNames) {
        const std::string call = std::string("body_") + rest + "()";
        EXPECT_FALSE(eval(call).error) << call;
    }
    // Near misses: the bare prefix, a dropped or added letter, a different capital. All must end
    // in the unknown-function error, so a name has to match whole and in its exact case.
    for (const char* name : {"body_", "body_x", "body_Message", "body_mesage", "body_param_counts",
                             "body_messageX", "Body_message"})
        EXPECT_EQ(eval(std::string(name) + "()"),
                  err(fmt::format("unknown function '{}'", name)));
    // A script's own function of a body name is called, not the bridge.
    EXPECT_EQ(eval("body_message()", "fn body_message() { 7 }"), ok("7"));
}

TEST(BodyBuiltins, DecimalTexts) {
    // Space around the number and one sign are accepted. A number too large for a double becomes
    // infinity rather than being refused, whereas hexadecimal, a unit suffix, inner space or empty
    // text gives no value, which differs from reading 0.
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {" 3 ", 3},     {"\t-2.5\n", -2.5}, {"+4", 4},        {"1e3", 1000},
        {"1e400", INFINITY}, {"", std::nullopt}, {"  ", std::nullopt}, {"abc", std::nullopt},
        {"3 4", std::nullopt}, {"++3", std::nullopt}, {"0x10", std::nullopt}, {"3m", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(body_read_decimal(c.text), c.want) << c.text;
}

TEST(BodyBuiltins, IndexArguments) {
    // Fractions are cut, so 3.9 gives 3, but negatives are refused before cutting: -0.5 gives no
    // index rather than 0. The large number is 2 to the power 64, one past UINT64_MAX, and
    // saturates like infinity instead of wrapping to 0.
    const struct {
        Value arg;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {Value::number(3.9), 3},
        {Value::number(-1), std::nullopt},
        {Value::number(-0.5), std::nullopt},
        {Value::number(NAN), std::nullopt},
        {Value::number(18446744073709551616.0), UINT64_MAX},
        {Value::number(INFINITY), UINT64_MAX},
        {Value::str(" 2 "), 2},
        {Value::str("two"), std::nullopt},
        {Value::boolean(true), 1},
        {Value::list({Value::number(1)}), std::nullopt},
    };
    for (const auto& c : cases) {
        Args args{c.arg};
        EXPECT_EQ(body_arg_index(args, 0), c.want) << display_string(c.arg);
    }
    Args none;
    EXPECT_FALSE(body_arg_index(none, 0));
    // The number reader returns its default, here 7, for a list, for text that is no number and
    // for a position past the end.
    Args list{Value::list({}), Value::str("x")};
    EXPECT_EQ(body_arg_number(list, 0, 7), 7);
    EXPECT_EQ(body_arg_number(list, 1, 7), 7);
    EXPECT_EQ(body_arg_number(list, 2, 7), 7);
}

TEST(BodyBuiltins, Parameters) {
    // Lists that set and then get rely on their elements being evaluated left to right. A number
    // or boolean selects a parameter by position, 0 to 46, while text is taken only as a name, so
    // "3" finds nothing where 3 finds a minimum of 0.7. Setting a known name answers 1 even when
    // the value is changed: height 9 is held to 2.4, and a NaN leaves 1.7. A reset also removes
    // the sources.
    const Case cases[] = {
        {"body_param_count()", ok("47")},
        {"[body_param_name(0), body_param_name(46), body_param_group(\"iso\")]",
         ok("[height, sig_excite, mesh]")},
        {"[body_param_min(\"3\"), body_param_min(3), body_param_max(\"sr\"), body_param_default(true)]",
         ok("[(), 0.7, 96000, 1]")},
        {"[body_param_name(47), body_param_name(-1), body_param_name(), body_param_name(\"Height\")]",
         ok("[(), (), (), ()]")},
        {"[body_param_get(\"height\"), body_param_get(\"volume\"), body_param_get()]",
         ok("[1.7, 0, 0]")},
        {"bind r = [body_param_set(\"height\", 9), body_param_get(\"height\")]\nr", ok("[1, 2.4]")},
        {"bind r = [body_param_set(\"height\", 0 / 0), body_param_get(\"height\")]\nr",
         ok("[1, 1.7]")},
        {"bind r = [body_param_set(\"steps\", \" 100 \"), body_param_get(\"steps\")]\nr",
         ok("[1, 100]")},
        {"bind r = [body_param_set(\"steps\", [1]), body_param_get(\"steps\")]\nr", ok("[1, 50]")},
        {"[body_param_set(\"volume\", 1), body_param_set()]", ok("[0, 0]")},
        {"body_param_set(\"height\", 2)\nbody_src_add()\nbody_param_reset()\n"
         "[body_param_get(\"height\"), body_src_count(), body_message()]",
         ok("[1.7, 0, ]")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(script(c.body)), c.want) << c.body;
}

TEST(BodyBuiltins, Sources) {
    // After two adds and a delete one source remains, so the next gets index 1 and the name src1;
    // names follow the index, not a running counter. The optional arguments are x, y, z, wave,
    // freq. Frequency is held to 1 to 40000, so 0.5 becomes 1, and values that are not finite
    // count as 0 first. A wave of 1.9 is cut to 1, but 3 falls back to 0 rather than to the
    // nearest wave. Deleting at 2 to the power 64 must not wrap round and remove source 0.
    const Case cases[] = {
        {"bind i = body_src_add()\n[i, body_src_name(0), body_src_get(0, \"x\"), "
         "body_src_get(0, \"y\"), body_src_get(0, \"freq\"), body_src_get(0, \"wave\")]",
         ok("[0, src0, 0, 1, 220, 0]")},
        {"body_src_add()\nbody_src_add()\nbody_src_del(0)\n[body_src_add(), body_src_name(1), "
         "body_src_count()]",
         ok("[1, src1, 2]")},
        {"body_src_add(0, 1, 0, 2, 0.5)\n[body_src_get(0, \"freq\"), body_src_get(0, \"wave\")]",
         ok("[1, 2]")},
        {"body_src_add(0 / 0, 1 / 0, \"x\", 3, 1 / 0)\n[body_src_get(0, \"x\"), "
         "body_src_get(0, \"y\"), body_src_get(0, \"z\"), body_src_get(0, \"freq\"), "
         "body_src_get(0, \"wave\")]",
         ok("[0, 0, 0, 1, 0]")},
        {"body_src_add()\n[body_src_set(0, \"freq\", 50000), body_src_get(0, \"freq\"), "
         "body_src_set(0, \"dur\", -3), body_src_get(0, \"dur\"), body_src_set(0, \"wave\", 1.9), "
         "body_src_get(0, \"wave\"), body_src_set(0, \"wave\", 3), body_src_get(0, \"wave\")]",
         ok("[1, 40000, 1, 0, 1, 1, 1, 0]")},
        {"body_src_add()\n[body_src_get(0), body_src_get(0, \"volume\"), body_src_get(5, \"x\"), "
         "body_src_set(0, \"volume\", 1), body_src_set(1, \"x\", 1), body_src_set(0), "
         "body_src_name(9), body_src_name(-1)]",
         ok("[0, 0, 0, 0, 0, 0, , ]")},
        {"body_src_add()\n[body_src_set(0, \"amp\", 0 / 0), body_src_get(0, \"amp\"), "
         "body_src_set(0, \"x\"), body_src_get(0, \"dur\")]",
         ok("[1, 0, 1, 0.019999999552965164]")},
        {"body_src_add()\nbody_src_del(-1)\nbody_src_del(\"x\")\nbody_src_del(18446744073709551616)\n"
         "body_src_count()",
         ok("1")},
        {"body_src_add()\nbody_src_clear()\nbody_src_count()", ok("0")},
        {"bind i = body_src_at_joint(\"chest\", 0, 330)\n[i, body_src_name(i), "
         "body_src_get(i, \"y\"), body_src_get(i, \"freq\")]",
         ok("[0, chest, 1.224000096321106, 330]")},
        {"[body_src_at_joint(\"Chest\"), body_src_at_joint(), body_src_count()]", ok("[-1, -1, 0]")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(script(c.body)), c.want) << c.body;
}

TEST(BodyBuiltins, Joints) {
    // Joints run from 0 to 20. A bad index gives the origin as position and -1 as parent, the same
    // -1 the root gives, so only the count or an empty name tells them apart. Positions scale with
    // height: joint 4 stands at 0.9 of it, 1.53 at the default 1.7 and 1.8 at 2. The long decimals
    // are 32-bit floats printed as doubles.
    const Case cases[] = {
        {"[body_joint_count(), body_joint_name(0), body_joint_name(20), body_joint_name(21)]",
         ok("[21, hips, r_toe, ]")},
        {"[body_joint_pos(4), body_joint_pos(21), body_joint_pos(-1)]",
         ok("[[0, 1.5299999713897705, 0], [0, 0, 0], [0, 0, 0]]")},
        {"[body_joint_parent(0), body_joint_parent(6), body_joint_parent(5), "
         "body_joint_parent(21), body_joint_parent(), body_joint_parent(1 / 0)]",
         ok("[-1, 5, 2, -1, -1, -1]")},
        {"body_param_set(\"height\", 2)\nbody_joint_pos(4)", ok("[0, 1.7999999523162842, 0]")},
        {"[body_message(), body_notes()]", ok("[, []]")},
        {"bind r = [body_export_mesh(\"a.obj\"), body_message()]\nr",
         ok("[0, no mesh to export; simulate or preview first]")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(script(c.body)), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
