/*
 * Checks the builtin name table against its own source rows and against fixed examples. The rows
 * are expanded here a second time, so ids, English names and identifiers can be compared with what
 * the compiled index returns. One group of tests walks the whole table for rules that every row
 * must keep: matching identifiers, a single owner per name, lengths within the limits and unbroken
 * families. The other group pins chosen lookups, including near misses and the length bounds, so
 * that a fault in hashing or comparing shows up on a known name.
 */
#include "runtime/builtin_names.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "runtime/text_file.hpp"

namespace zunt {
namespace {

// The table's rows as written: the identifier and the English name of each builtin.
struct Row {
    std::string_view identifier;
    std::string_view english;
};
// Family rows expand to nothing and the further names of a builtin are dropped, so kRows[b] is the
// row of the builtin numbered b.
constexpr Row kRows[] = {
#define ZF(family)
#define ZB(id, english, ...) {#id, english},
#include "runtime/builtin_names_table.inc"
#undef ZB
#undef ZF
};

// The identifier a row must carry, made from its English name by the rule the table states.
std::string identifier_of(std::string_view english) {
    // kCount is no keyword, but it closes the BuiltinId enumeration, so a builtin of that name
    // would clash with it just as a keyword would.
    static const std::set<std::string_view> keywords = {
        "alignas",       "alignof",     "and",
        "and_eq",        "asm",         "auto",
        "bitand",        "bitor",       "bool",
        "break",         "case",        "catch",
        "char",          "char8_t",     "char16_t",
        "char32_t",      "class",       "compl",
        "concept",       "const",       "consteval",
        "constexpr",     "constinit",   "const_cast",
        "continue",      "co_await",    "co_return",
        "co_yield",      "decltype",    "default",
        "delete",        "do",          "double",
        "dynamic_cast",  "else",        "enum",
        "explicit",      "export",      "extern",
        "false",         "float",       "for",
        "friend",        "goto",        "if",
        "inline",        "int",         "long",
        "mutable",       "namespace",   "new",
        "noexcept",      "not",         "not_eq",
        "nullptr",       "operator",    "or",
        "or_eq",         "private",     "protected",
        "public",        "register",    "reinterpret_cast",
        "requires",      "return",      "short",
        "signed",        "sizeof",      "static",
        "static_assert", "static_cast", "struct",
        "switch",        "template",    "this",
        "thread_local",  "throw",       "true",
        "try",           "typedef",     "typeid",
        "typename",      "union",       "unsigned",
        "using",         "virtual",     "void",
        "volatile",      "wchar_t",     "while",
        "xor",           "xor_eq",      "kCount"};
    std::string id;
    for (std::size_t i = 0; i < english.size(); ++i) {
        const char c = english[i];
        // At the last character substr gives a single byte, so the comparison is false there and a
        // lone colon turns into one underscore below.
        if (english.substr(i, 2) == "::") {
            id += "__";
            ++i;
        } else {
            // The cast matters because isalnum is undefined for negative values, which bytes of
            // UTF-8 text can be where char is signed.
            id += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
        }
    }
    if (!id.empty() && std::isdigit(static_cast<unsigned char>(id[0]))) id = "_" + id;
    // Tested on the finished identifier, after the other replacements: "int" has passed through
    // unchanged and becomes "int_" here.
    if (keywords.contains(id)) id += "_";
    return id;
}

TEST(BuiltinNames, EachRowIsOneBuiltinNamedByItsIdentifier) {
    // Stops the test on a mismatch, since the loop below indexes kRows by builtin number.
    ASSERT_EQ(std::size(kRows), kBuiltinCount);
    std::size_t total = 0;
    for (std::size_t b = 0; b < kBuiltinCount; ++b) {
        const auto id = static_cast<BuiltinId>(b);
        const Row& row = kRows[b];
        EXPECT_EQ(builtin_name(id), row.english);
        // Has to be an ASSERT, because front() on an empty vector is undefined.
        ASSERT_FALSE(builtin_names_of(id).empty()) << row.english;
        EXPECT_EQ(builtin_names_of(id).front(), row.english);
        EXPECT_EQ(row.identifier, identifier_of(row.english)) << row.english;
        total += builtin_names_of(id).size();
    }
    // The per-builtin ranges must add up to the whole table, which shows that no entry is left out
    // or counted twice.
    EXPECT_EQ(total, builtin_name_count());
}

// Tries the rule by itself, so that a failure in the row test can be told apart from a mistake in
// identifier_of.
TEST(BuiltinNames, IdentifierRuleCases) {
    const struct {
        std::string_view english, identifier;
    } cases[] = {
        {"print", "print"}, {"format::join", "format__join"},
        {"int", "int_"},    {"3d_box", "_3d_box"},
        {"a-b.c", "a_b_c"}, {"kCount", "kCount_"},
    };
    for (const auto& c : cases) EXPECT_EQ(identifier_of(c.english), c.identifier) << c.english;
}

// The dispatcher relies on these: one owner per name, whole UTF-8 within the byte limits, and no
// name that the game layer claims before the table is consulted.
TEST(BuiltinNames, EveryNameHasOneOwnerAndFindsIt) {
    // The keys are views into the constant name index, so they outlive the temporary vectors they
    // are taken from.
    std::map<std::string_view, BuiltinId> owner;
    for (std::size_t b = 0; b < kBuiltinCount; ++b) {
        const auto id = static_cast<BuiltinId>(b);
        for (std::string_view name : builtin_names_of(id)) {
            // A repeated name is not inserted and `it` points at the earlier entry, which lets the
            // message name both owners.
            auto [it, fresh] = owner.emplace(name, id);
            EXPECT_TRUE(fresh) << name << " belongs to " << builtin_name(it->second) << " and "
                               << builtin_name(id);
            EXPECT_TRUE(is_valid_utf8(name)) << builtin_name(id);
            // builtin_lookup turns away lengths outside the limits before hashing, so a shorter or
            // longer name would sit in the table and never be found.
            EXPECT_GE(name.size(), kBuiltinNameMinBytes) << name;
            EXPECT_LE(name.size(), kBuiltinNameMaxBytes) << name;
            EXPECT_FALSE(name.starts_with("tm_") || name.starts_with("coll_") ||
                         name.starts_with("pfx_"))
                << name;
            EXPECT_EQ(builtin_lookup(name), id) << name;
        }
    }
    EXPECT_EQ(owner.size(), builtin_name_count());
}

// Families are named once each and every one holds builtins, listed together in the table.
TEST(BuiltinNames, FamiliesGroupTheBuiltins) {
    std::map<std::string_view, std::size_t> members;
    for (std::string_view family : builtin_families()) {
        EXPECT_FALSE(family.empty());
        EXPECT_TRUE(members.emplace(family, 0).second) << family << " named twice";
    }
    std::string_view previous;
    for (std::size_t b = 0; b < kBuiltinCount; ++b) {
        const std::string_view family = builtin_family(static_cast<BuiltinId>(b));
        // Must stop the test on an unknown family, as members[family] below would otherwise add it
        // as a new key.
        ASSERT_TRUE(members.contains(family)) << kRows[b].english;
        if (family != previous) {
            // A family that starts a run must have no members yet. For rows in the order text,
            // math, text, the third run finds a count above zero and fails.
            EXPECT_EQ(members[family], 0u) << family << " listed in two places";
        }
        ++members[family];
        previous = family;
    }
    // Catches a family row with no builtin row before the next family row.
    for (const auto& [family, count] : members) EXPECT_GT(count, 0u) << family << " is empty";
    EXPECT_EQ(builtin_family(BuiltinId::sin), "math");
    EXPECT_EQ(builtin_family(BuiltinId::print), "text");
    EXPECT_EQ(builtin_family(BuiltinId::kCount), "");
}

TEST(BuiltinNames, KnownNamesFindTheirBuiltin) {
    // Covers further names as well as English ones: "err" must reach bad and "trunc" must reach
    // int_. The last name is exactly as long as the upper limit, so it shows that the limit is
    // inclusive.
    const struct {
        std::string_view name;
        BuiltinId id;
    } cases[] = {
        {"print", BuiltinId::print},
        {"打印", BuiltinId::print},
        {"พิมพ์", BuiltinId::print},
        {"format::join", BuiltinId::format__join},
        {"格式::拼接", BuiltinId::format__join},
        {"bad", BuiltinId::bad},
        {"err", BuiltinId::bad},
        {"坏", BuiltinId::bad},
        {"ok", BuiltinId::ok},
        {"π", BuiltinId::pi},
        {"τ", BuiltinId::tau},
        {"trunc", BuiltinId::int_},
        {"image_pixel_a", BuiltinId::image_pixel_a},
        {"blob_i32", BuiltinId::blob_i32},
        {"Flow::parallel", BuiltinId::Flow__parallel},
        {"מרקם_ג'וליה", BuiltinId::tex_julia},
        {"สร้างกุญแจลายเซ็นควอนตัมจากเมล็ด", BuiltinId::mldsa_keygen_from_seed},  // 96 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(builtin_lookup(c.name), c.id) << c.name;
}

TEST(BuiltinNames, EnglishNameOfEachBuiltin) {
    EXPECT_EQ(builtin_name(BuiltinId::print), "print");
    EXPECT_EQ(builtin_name(BuiltinId::format__join), "format::join");
    EXPECT_EQ(builtin_name(BuiltinId::int_), "int");
    // kCount is the first number past the table. Without the range check the lookup would read an
    // entry beyond the last name.
    EXPECT_EQ(builtin_name(BuiltinId::kCount), "");
    EXPECT_TRUE(builtin_names_of(BuiltinId::kCount).empty());
}

TEST(BuiltinNames, OtherTextsFindNothing) {
    const std::string longest = "สร้างกุญแจลายเซ็นควอนตัมจากเมล็ด";
    const std::string too_long = longest + "x";
    const std::string ascii_too_long(97, 'a');
    // Pins the length to one byte over the limit, so that the case really tests the upper bound.
    ASSERT_EQ(too_long.size(), 97u);
    // The texts miss in different ways: too short, too long, other letter case, added spaces, a
    // cut name and prefixes of the game layer. The view of "ok" with a third, zero byte must fail
    // too; its explicit length keeps that byte, which a comparison of C strings would ignore.
    const std::string_view cases[] = {
        "",
        "x",
        too_long,
        ascii_too_long,
        "Print",
        "PRINT",
        "print ",
        " print",
        "prin",
        "tm_spawn",
        "coll_box",
        "pfx_burst",
        std::string_view("ok\0", 3),
        "format:join",
    };
    for (std::string_view name : cases) EXPECT_EQ(builtin_lookup(name), std::nullopt) << name;
}

TEST(BuiltinNames, ComparesOnlyTheBytesOfTheView) {
    // The first view ends inside the buffer with no terminator after it, so a lookup that read on
    // to the "x" would miss print.
    constexpr std::string_view buffer = "printx";
    EXPECT_EQ(builtin_lookup(buffer.substr(0, 5)), BuiltinId::print);
    EXPECT_EQ(builtin_lookup(buffer.substr(0, 2)), std::nullopt);  // "pr"
}

}  // namespace
}  // namespace zunt
