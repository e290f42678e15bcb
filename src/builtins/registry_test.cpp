// Every builtin of the name table has a body once the families are installed, unless its family
// (or the builtin itself, in a family that is partly built) is listed here as not built yet. The
// lists shrink as the subsystems land; the test fails both for a missing body that is not listed
// and for a listing that a body has made stale.
#include "builtins/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtins/subsystems.hpp"

#include "runtime/builtin_names.hpp"

namespace zunt {
namespace {

// Families whose subsystems have not landed: some or all of their builtins lack bodies.
const std::vector<std::string_view> kFamiliesNotBuilt = {};

// Builtins without bodies in families otherwise built.
const std::vector<BuiltinId> kBuiltinsNotBuilt = {};

template <typename T>
bool listed(const std::vector<T>& list, const T& x) {
    return std::find(list.begin(), list.end(), x) != list.end();
}

TEST(BuiltinRegistry, EveryBuiltinHasABodyOrIsListedAsNotBuilt) {
    install_builtins();
    const BuiltinTable& table = builtin_table();
    std::map<std::string_view, std::size_t> missing, size;  // per family
    for (std::size_t b = 0; b < kBuiltinCount; ++b) {
        const auto id = static_cast<BuiltinId>(b);
        const std::string_view family = builtin_family(id);
        const bool has_body = table.get(id) != nullptr;
        ++size[family];
        if (!has_body) ++missing[family];
        if (has_body) {
            EXPECT_FALSE(listed(kBuiltinsNotBuilt, id))
                << builtin_name(id) << " has a body: take it off the list";
        } else {
            EXPECT_TRUE(listed(kFamiliesNotBuilt, family) || listed(kBuiltinsNotBuilt, id))
                << builtin_name(id) << " (" << family << ") has no body and is not listed";
            EXPECT_FALSE(listed(kFamiliesNotBuilt, family) && listed(kBuiltinsNotBuilt, id))
                << builtin_name(id) << " is listed twice, by itself and by its family";
        }
    }
    std::string families;
    for (std::string_view family : kFamiliesNotBuilt) {
        EXPECT_TRUE(size.contains(family)) << family << " is no family of the name table";
        EXPECT_GT(missing[family], 0u) << family << " is built: take it off the list";
        families += families.empty() ? "" : ", ";
        families += family;
        if (missing[family] < size[family])
            families += " (" + std::to_string(missing[family]) + " of " +
                        std::to_string(size[family]) + " without bodies)";
    }
    std::string builtins;
    for (BuiltinId id : kBuiltinsNotBuilt) {
        builtins += builtins.empty() ? "" : ", ";
        builtins += builtin_name(id);
    }
    if (builtins.empty()) builtins = "none";
    std::cout << "families not built yet: " << families << "\n"
              << "builtins not built yet: " << builtins << "\n";
    RecordProperty("families_not_built", families);
    RecordProperty("builtins_not_built", builtins);
}

// Subsystems are installed one after another, so a body or bridge that two of them set would be
// the later one's, and the order of the list would decide it: each is every subsystem's own.
TEST(BuiltinRegistry, NoTwoSubsystemsSetTheSameBodyOrBridge) {
    std::vector<std::string_view> owner(kBuiltinCount);
    std::map<std::string_view, std::vector<std::string_view>> bridges;  // field, subsystems
    for (const Subsystem& s : subsystems()) {
        auto t = std::make_unique<BuiltinTable>();
        s.install(*t);
        for (std::size_t b = 0; b < kBuiltinCount; ++b) {
            const auto id = static_cast<BuiltinId>(b);
            if (t->get(id) == nullptr) continue;
            EXPECT_TRUE(owner[b].empty())
                << builtin_name(id) << " has a body from " << owner[b] << " and " << s.name;
            owner[b] = s.name;
        }
        const std::pair<const char*, bool> set[] = {{"daw_bridge", t->daw_bridge != nullptr},
                                                    {"body_bridge", t->body_bridge != nullptr},
                                                    {"game_bridge", t->game_bridge != nullptr},
                                                    {"shape_names", t->shape_names != nullptr},
                                                    {"is_shape_name", t->is_shape_name != nullptr},
                                                    {"run_start", t->run_start != nullptr}};
        for (const auto& [field, is_set] : set)
            if (is_set) bridges[field].push_back(s.name);
    }
    for (const auto& [field, by] : bridges) EXPECT_EQ(by.size(), 1u) << field;
    EXPECT_EQ(bridges.size(), 6u);
}

}  // namespace
}  // namespace zunt
