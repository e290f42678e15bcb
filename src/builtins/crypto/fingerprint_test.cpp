// The fingerprint builtins as scripts reach them: sizes, repeatability, the label's shape, and
// fragment counts by the text's byte length.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"

namespace zunt {
namespace {

using namespace family_test;

TEST(FingerprintBuiltins, KnotAndHolo) {
    // `knot_points` is a flat list, so 767 is its last index, and a missing argument gives the
    // same length as the empty text. `holo_points` puts out four numbers per fragment: 57 bytes
    // make four fragments and 16 numbers, and index 3 is the last coordinate of the first point.
    // Fragments go by bytes, not characters: 24 bytes still give 2 and 25 give 3, so ten
    // three-byte characters also give 3.
    const Case cases[] = {
        {"len(knot_points(\"\"))", ok("768")},
        {"len(knot_points())", ok("768")},
        {"list_get(knot_points(\"abc\"), 767) == list_get(매듭점(\"abc\"), 767)", ok("true")},
        {"list_get(knot_points(\"abc\"), 0) == list_get(knot_points(\"abd\"), 0)", ok("false")},
        {"knot_label(\"abc\") == 매듭라벨(\"abc\")", ok("true")},
        {"knot_label(\"abc\") == knot_label(\"abc\")", ok("true")},
        {"knot_label(12) == knot_label(\"12\")", ok("true")},
        {"substr(knot_label(\"abc\"), 0, 5)", ok("knot-")},
        {"holo_fragment_count(\"\")", ok("2")},
        {"holo_fragment_count(\"123456789012345678901234\")", ok("2")},
        {"holo_fragment_count(\"1234567890123456789012345\")", ok("3")},
        {"holo_fragment_count(\"漢字漢字漢字漢字漢字\")", ok("3")},  // 30 bytes
        {"len(holo_points(\"fifty-seven bytes of text, enough for four fragments: 57!\"))", ok("16")},
        {"list_get(holo_points(\"x\"), 4) == list_get(홀로그램점(\"x\"), 4)", ok("false")},
        {"list_get(holo_points(\"x\"), 3) == 0", ok("true")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
