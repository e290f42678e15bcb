// The hybrid key-exchange builtins as scripts reach them: handles counted from 0 and read as the
// dispatcher reads counts, a round trip by hex, the failure values, and the other names.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"

namespace zunt {
namespace {

using namespace family_test;

TEST(HybridBuiltins, HandlesAndLengths) {
    Interp st;
    EXPECT_EQ(eval_in(st, "[knot_keygen(), hybrid_keygen(), 鍵生成()]"), ok("[0, 1, 2]"));
    const Case cases[] = {
        {"len(knot_public(0))", ok("2432")},
        {"knot_public(-1) == knot_public(0)", ok("true")},
        {"knot_public(0 / 0) == knot_public(0)", ok("true")},
        {"knot_public(2.5) == hybrid_public(2)", ok("true")},
        {"knot_public(1) == knot_public(0)", ok("false")},
        {"knot_public(3)", ok("")},
        {"knot_public(\"1e300\")", ok("")},
        {"knot_public(4294967296)", ok("")},
        {"knot_public()  == knot_public(0)", ok("true")},
        {"knot_public(\"x\")", err("cannot convert 'x' to number")},
        {"knot_decapsulate([1])", err("expected number, got List([Number(1.0)])")},
        {"knot_decapsulate(7, \"00\")", ok("")},
        {"knot_decapsulate(0, \"00\")", ok("")},
        {"knot_decapsulate(0)", ok("")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

TEST(HybridBuiltins, RoundTripThroughHex) {
    Interp st;
    const Case cases[] = {
        {"bind k = knot_keygen()\n"
         "bind r = knot_encapsulate(knot_public(k))\n"
         "bind out = [len(list_get(r, 0)), len(list_get(r, 1)),\n"
         "  knot_decapsulate(k, list_get(r, 0)) == list_get(r, 1)]\n"
         "out",
         ok("[2240, 64, true]")},
        // Lenient hex: upper case and spaces around the text still make the same key.
        {"bind r = hybrid_encapsulate(\"  \" + str_upper(knot_public(0)) + \"\\n\")\n"
         "hybrid_decapsulate(0, list_get(r, 0)) == list_get(r, 1)",
         ok("true")},
        // An altered lattice ciphertext still opens, to another secret. The last byte is set to
        // 00 and to ff: one of the two is always a change, whatever the byte was.
        {"bind r = knot_encapsulate(knot_public(0))\n"
         "bind head = substr(list_get(r, 0), 0, 2238)\n"
         "bind s = knot_decapsulate(0, head + \"00\")\n"
         "bind t = knot_decapsulate(0, head + \"ff\")\n"
         "bind out = [len(s), s == list_get(r, 1) && t == list_get(r, 1)]\n"
         "out",
         ok("[64, false]")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

TEST(HybridBuiltins, EncapsulationFailuresAreErrValues) {
    Interp st;
    ASSERT_EQ(eval_in(st, "knot_keygen()"), ok("0"));
    const Case cases[] = {
        {"knot_encapsulate()", ok("Err(hybrid public key wrong length)")},
        {"knot_encapsulate(substr(knot_public(0), 0, 2430))",
         ok("Err(hybrid public key wrong length)")},
        {"knot_encapsulate(knot_public(0) + \"00\")", ok("Err(hybrid public key wrong length)")},
        {"knot_encapsulate(substr(knot_public(0), 0, 64) + \"ffff\" + substr(knot_public(0), 68, "
         "2364))",
         ok("Err(invalid encapsulation key)")},
        {"knot_encapsulate(12)", ok("Err(hybrid public key wrong length)")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
