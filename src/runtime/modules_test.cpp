/*
 * Exercises module lookup and item registration against real script files in a temporary folder.
 * Each test writes small scripts, loads them through `load_module` or parses items and hands them
 * to `register_item`, then inspects the tables of the interpreter state. The fixture gives each
 * test its own folder and its own state, so what one test loads is not seen by another. No script
 * code is run: a binding is checked as a stored expression, not as a value.
 */
#include "runtime/modules.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "parser/parser.hpp"

namespace zunt {
namespace {
namespace fs = std::filesystem;

// A temporary script folder "zunt" below a fresh temporary root, used as the module folder.
class ModulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zunt-modules-XXXXXX").string();
        // mkdtemp creates the folder and overwrites the trailing X characters in place, so
        // `pattern` holds the real path only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "zunt");
        st_.module_folder = (root_ / "zunt").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    // `rel` may name subfolders, which are created as needed. The stream is a temporary, so the
    // file is flushed and closed before the function returns and a load can follow at once.
    void write(const std::string& rel, const std::string& text) {
        fs::path p = root_ / "zunt" / fs::path(rel);
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    bool has_fn(std::string_view name) const { return st_.functions.contains(intern(name)); }
    Result<void> use(std::string_view path, std::optional<std::string_view> alias = {},
                     std::string_view prefix = "") {
        // Without an alias `a` stays empty, which keeps "no alias" distinct from any name.
        std::optional<Sym> a;
        if (alias) a = intern(*alias);
        return load_module(st_, path, a, prefix);
    }

    fs::path root_;
    Interp st_;
};

TEST_F(ModulesTest, ExtensionsAreTriedInOrder) {
    // Each candidate file defines its own function; removing the winner reveals the next one.
    const char* files[] = {"util.zunt", "util.夔", "util.줜", "util.鑢", "util.ฟุด", "util"};
    for (int i = 0; i < 6; ++i) write(files[i], "fn from_" + std::to_string(i) + "() { 1 }");
    for (int i = 0; i < 6; ++i) {
        // A new state for each round, since functions and loaded modules left from the round
        // before would spoil the count of one below.
        Interp fresh;
        fresh.module_folder = st_.module_folder;
        ASSERT_TRUE(load_module(fresh, "util", std::nullopt, "")) << files[i];
        EXPECT_EQ(fresh.functions.size(), 1u) << files[i];
        EXPECT_TRUE(fresh.functions.contains(intern("from_" + std::to_string(i)))) << files[i];
        // After round i only files i+1 to 5 remain, so the last round can find nothing but the
        // bare `util`.
        fs::remove(root_ / "zunt" / files[i]);
    }
}

TEST_F(ModulesTest, PathWithExtensionIsFoundAsWritten) {
    write("util.zunt", "fn f() { 1 }");
    ASSERT_TRUE(use("util.zunt"));
    EXPECT_TRUE(has_fn("f"));
}

TEST_F(ModulesTest, NestedUseLooksInTheModulesFolderAndRestoresIt) {
    // Two files answer to "b", one beside this module and one at the top. The function that gets
    // registered tells which was taken.
    write("lib/a.zunt", "use \"b\"\nfn a_fn() { 1 }");
    write("lib/b.zunt", "fn from_lib() { 1 }");
    write("b.zunt", "fn from_top() { 1 }");
    ASSERT_TRUE(use("lib/a"));
    EXPECT_TRUE(has_fn("a_fn"));
    EXPECT_TRUE(has_fn("from_lib"));
    EXPECT_FALSE(has_fn("from_top"));
    EXPECT_EQ(st_.module_folder, (root_ / "zunt").string());
}

// Loading a reaches b, whose `use` names a again while a is still being loaded. That inner load
// must succeed without registering anything.
TEST_F(ModulesTest, CycleLoadsEachFileOnce) {
    write("a.zunt", "use \"b\"\nfn in_a() { 1 }");
    write("b.zunt", "use \"a\"\nfn in_b() { 1 }");
    ASSERT_TRUE(use("a"));
    EXPECT_TRUE(has_fn("in_a"));
    EXPECT_TRUE(has_fn("in_b"));
    EXPECT_EQ(st_.loaded_modules.size(), 2u);
}

TEST_F(ModulesTest, SameFileThroughTwoPathsLoadsOnce) {
    write("util.zunt", "bind x = 1\nfn f() { 1 }");
    // This empty file is here only to make the folder `lib` exist, so that `lib/..` can be
    // resolved on disk.
    write("lib/keep", "");
    ASSERT_TRUE(use("util"));
    // Another spelling of the same file, with an alias: silently skipped.
    ASSERT_TRUE(use("lib/../util", "m"));
    EXPECT_TRUE(has_fn("f"));
    EXPECT_FALSE(has_fn("m::f"));
    // A second registration under the alias would add `m::x` and make this two.
    EXPECT_EQ(st_.pending_bindings.entries().size(), 1u);
    EXPECT_EQ(st_.loaded_modules.size(), 1u);
}

TEST_F(ModulesTest, AliasPrefixesFunctionsBindingsAndMods) {
    write("util.zunt", "fn f() { 1 }\nbind x = 2\nmod inner { fn g() { 1 } }");
    ASSERT_TRUE(use("util", "m", "outer"));
    // The name is built from the caller's prefix, then the alias, then the item: `outer`, `m`,
    // `f`.
    EXPECT_TRUE(has_fn("outer::m::f"));
    EXPECT_TRUE(has_fn("outer::m::inner::g"));
    EXPECT_FALSE(has_fn("f"));
    ASSERT_NE(st_.pending_bindings.find(intern("outer::m::x")), nullptr);
    EXPECT_EQ(st_.pending_bindings.find(intern("x")), nullptr);
    // A function keeps its own short name inside its declaration.
    EXPECT_EQ(sym_name(st_.functions.get(intern("outer::m::f"))->name), "f");
}

TEST_F(ModulesTest, FormsAndVariantsKeepTheirPlainNames) {
    write("ui.zunt", "form Point { x, y }\nchoose Color { Red, Green(v, w) }");
    ASSERT_TRUE(use("ui", "ui"));
    for (const char* name : {"Point", "ui::Point"}) {
        ASSERT_TRUE(st_.forms.contains(intern(name))) << name;
        EXPECT_EQ(st_.forms.at(intern(name)).size(), 2u);
    }
    // One variant is entered under three keys: bare, qualified by its enum, and that with the
    // module prefix in front.
    for (const char* name : {"Red", "Color::Red", "ui::Color::Red"}) {
        ASSERT_TRUE(st_.variants.contains(intern(name))) << name;
        EXPECT_EQ(st_.variants.at(intern(name)).enum_name, intern("Color"));
        EXPECT_EQ(st_.variants.at(intern(name)).payload_count, 0u);
    }
    EXPECT_EQ(st_.variants.at(intern("ui::Color::Green")).payload_count, 2u);
    // The alias equals the module's path here, so a doubled prefix would show if both were added.
    EXPECT_FALSE(st_.forms.contains(intern("ui::ui::Point")));
}

TEST_F(ModulesTest, ChooseWithoutPrefixRegistersTwoNames) {
    Result<std::vector<Item>> items = parse_program("choose Shade { Dark }");
    ASSERT_TRUE(items);
    ASSERT_TRUE(register_item(st_, "", std::move(items->front())));
    // With an empty prefix the prefixed key is the same as `Shade::Dark`, leaving that and `Dark`.
    EXPECT_EQ(st_.variants.size(), 2u);
    EXPECT_TRUE(st_.variants.contains(intern("Shade::Dark")));
}

TEST_F(ModulesTest, LaterBindingAndFunctionReplaceEarlierOnes) {
    Result<std::vector<Item>> items = parse_program("bind a = 1\nbind a = do { }\nfn f() { 1 }");
    ASSERT_TRUE(items);
    for (Item& item : *items) ASSERT_TRUE(register_item(st_, "", std::move(item)));
    ASSERT_EQ(st_.pending_bindings.entries().size(), 1u);
    // The two values differ in expression kind, so the kind shows that the second binding was
    // kept.
    EXPECT_EQ(st_.pending_bindings.find(intern("a"))->kind, ExprKind::Do);
}

TEST_F(ModulesTest, FailureMessagesQuoteThePathAsWritten) {
    fs::create_directories(root_ / "zunt" / "folder");
    write("lib/bad.zunt", "bind = 1");
    // Byte E9 opens a three-byte UTF-8 sequence, but a quote follows it, so the file is not valid
    // UTF-8.
    write("lib/latin1.zunt", "fn f() { \"\xe9\" }");
    auto message = [&](std::string_view path) { return use(path).error(); };
    EXPECT_EQ(message("nothere"), "use: cannot find module 'nothere'");
    EXPECT_EQ(message("folder"), "use: failed to read 'folder': Is a directory (os error 21)");
    EXPECT_EQ(message("lib/latin1"),
              "use: failed to read 'lib/latin1': stream did not contain valid UTF-8");
    EXPECT_EQ(message("lib/bad"), "use: parse error in 'lib/bad': expected identifier, got Eq");
}

TEST_F(ModulesTest, UseItemLoadsUnderTheCurrentPrefix) {
    write("util.zunt", "fn f() { 1 }");
    Result<std::vector<Item>> items = parse_program("mod outer { use \"util\" as m }");
    ASSERT_TRUE(items);
    // Registering the `mod` also registers the `use` inside it, so the file is loaded during this
    // call with `outer` as its prefix.
    ASSERT_TRUE(register_item(st_, "", std::move(items->front())));
    EXPECT_TRUE(has_fn("outer::m::f"));
}

}  // namespace
}  // namespace zunt
