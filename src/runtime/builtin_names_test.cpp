#include "runtime/builtin_names.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace zunt {
namespace {

TEST(BuiltinNames, TableHoldsEveryBuiltinAndName) {
    EXPECT_EQ(kBuiltinCount, 572u);
    EXPECT_EQ(builtin_name_count(), 4784u);
    std::size_t total = 0;
    for (std::size_t b = 0; b < kBuiltinCount; ++b) {
        total += builtin_names_of(static_cast<BuiltinId>(b)).size();
    }
    EXPECT_EQ(total, builtin_name_count());
}

// The dispatcher relies on these: one owner per name, the byte limits, and no name that the
// game layer claims before the table is consulted.
TEST(BuiltinNames, EveryNameHasOneOwnerAndFindsIt) {
    std::map<std::string_view, BuiltinId> owner;
    for (std::size_t b = 0; b < kBuiltinCount; ++b) {
        const auto id = static_cast<BuiltinId>(b);
        for (std::string_view name : builtin_names_of(id)) {
            auto [it, fresh] = owner.emplace(name, id);
            EXPECT_TRUE(fresh) << name << " belongs to " << builtin_name(it->second) << " and "
                               << builtin_name(id);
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

TEST(BuiltinNames, KnownNamesFindTheirBuiltin) {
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
        {"image_pixel_a", BuiltinId::image_pixel_r},
        {"blob_i32", BuiltinId::blob_f32},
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
    EXPECT_EQ(builtin_name(BuiltinId::kCount), "");
    EXPECT_TRUE(builtin_names_of(BuiltinId::kCount).empty());
}

TEST(BuiltinNames, OtherTextsFindNothing) {
    const std::string longest = "สร้างกุญแจลายเซ็นควอนตัมจากเมล็ด";
    const std::string too_long = longest + "x";
    const std::string ascii_too_long(97, 'a');
    ASSERT_EQ(too_long.size(), 97u);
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
    constexpr std::string_view buffer = "printx";
    EXPECT_EQ(builtin_lookup(buffer.substr(0, 5)), BuiltinId::print);
    EXPECT_EQ(builtin_lookup(buffer.substr(0, 2)), std::nullopt);  // "pr"
}

}  // namespace
}  // namespace zunt
