/*
 * Checks that equal text interns to one symbol, that its text reads back, and that a null view
 * counts as empty.
 */
#include "zunt/common/symbol.hpp"

#include <gtest/gtest.h>

namespace zunt {
namespace {

TEST(Symbol, InternIsStableAndReversible) {
    Sym a = intern("total");
    Sym b = intern("ผูก");
    EXPECT_NE(a, b);
    EXPECT_EQ(intern("total"), a);
    EXPECT_EQ(sym_name(a), "total");
    EXPECT_EQ(sym_name(b), "ผูก");
    EXPECT_EQ(intern(""), intern(std::string_view()));
}

}  // namespace
}  // namespace zunt
