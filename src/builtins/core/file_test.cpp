/*
 * Runs short scripts against real files and compares each displayed result or error text with the
 * expected one. The fixture gives every test that touches files its own temporary working
 * directory, and files are prepared and inspected with plain C++ streams so that the builtins are
 * not checked by themselves. Within a test the order of evaluations matters, because later ones
 * use the files that earlier ones left. The path helpers and the number decoders need no folder
 * and are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "builtins/core/path_pieces.hpp"
#include "builtins/family_test.hpp"
#include "runtime/builtins.hpp"
#include "runtime/core_bodies.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt {
namespace {
using namespace family_test;
namespace fs = std::filesystem;

// Works inside a fresh temporary folder made the working directory, so relative paths land there.
class FileBuiltins : public ::testing::Test {
  protected:
    // The working directory belongs to the whole process, so these tests cannot share a process
    // with threads that depend on it.
    void SetUp() override {
        saved_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "zunt-file-XXXXXX").string();
        // mkdtemp writes the chosen name over the X letters, so it needs the string's own writable
        // buffer, and `root_` is set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::current_path(root_);
    }
    void TearDown() override {
        // The process leaves the folder before it is deleted, so the next test starts from a
        // directory that exists.
        fs::current_path(saved_);
        fs::remove_all(root_);
    }
    // A missing file also reads as empty, so tests for absence ask fs::exists instead.
    static std::string bytes_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Replaces old content but makes no folders. The temporary stream closes at the end of the
    // statement, so the bytes are in place before the next script runs.
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path saved_, root_;
};

TEST_F(FileBuiltins, WriteAndRead) {
    // Four backslashes in this source are two in the script and one in the path. The write also
    // has to create out/a, and the read mixes the separators the other way round.
    EXPECT_EQ(eval("write_file(\"out\\\\a/b.txt\", \"hi\")\nread_file(\"out/a\\\\b.txt\")"),
              ok("hi"));
    EXPECT_EQ(eval("read_file(\"nope.txt\")"),
              err("read_file 'nope.txt': No such file or directory (os error 2)"));
    // The parent named here, out/a/b.txt, is a regular file from the first step, so no folder can
    // be made there.
    EXPECT_EQ(eval("write_file(\"out/a/b.txt/c\", \"x\")"),
              err("write_file 'out/a/b.txt/c': Not a directory (os error 20)"));
    // The byte FF occurs nowhere in valid UTF-8, so the file can be opened but not returned as
    // text.
    put("bad.txt", "\xff");
    EXPECT_TRUE(eval("read_file(\"bad.txt\")").error);
    // Only some builtins convert backslashes: file_size looks for the name as written.
    EXPECT_EQ(eval("[file_size(\"out\\\\a/b.txt\"), file_size(\"out/a/b.txt\"), "
                   "file_exists(\"out\\\\a\")]"),
              ok("[0, 2, true]"));
}

TEST_F(FileBuiltins, Bytes) {
    // 256 is held to 255, -3 to 0, 65.9 loses its fraction and becomes 0x41, and the text "x"
    // counts as 0.
    EXPECT_EQ(eval("file_write_bytes(\"d/b.bin\", [256, -3, 65.9, \"x\"])"), ok("true"));
    // The explicit length keeps the zero bytes, which would otherwise end the literal early.
    EXPECT_EQ(bytes_of("d/b.bin"), std::string("\xff\x00\x41\x00", 4));
    // The boolean true and the number 0.6 both ask for appending, so the bytes 1 and 2 follow the
    // first four.
    EXPECT_EQ(
        eval("[file_write_bytes(\"d/b.bin\", [1], true), file_write_bytes(\"d/b.bin\", [2], 0.6)]"),
        ok("[true, true]"));
    EXPECT_EQ(bytes_of("d/b.bin"), std::string("\xff\x00\x41\x00\x01\x02", 6));
    // A text is no append flag, so the six bytes are replaced by one.
    EXPECT_EQ(eval("file_write_bytes(\"d/b.bin\", [3], \"yes\")"), ok("true"));
    EXPECT_EQ(bytes_of("d/b.bin"), "\x03");
    put("empty", "");
    put("src", "abc");
    // An empty source gives 0 and still creates t1, while a missing source gives -1 and must not
    // create t2.
    EXPECT_EQ(eval("[file_append_file(\"t1\", \"empty\"), file_append_file(\"t2\", \"missing\"), "
                   "file_append_file(\"t1\", \"src\"), file_append_file(\"t1\", \"src\")]"),
              ok("[0, -1, 3, 3]"));
    EXPECT_EQ(bytes_of("t1"), "abcabc");
    EXPECT_FALSE(fs::exists("t2"));
}

TEST_F(FileBuiltins, AppendingAFileToItselfCopiesItOnce) {
    // Larger than one copy block, so a copy that chased its own end would go on for ever.
    const std::string big(150000, 'q');
    put("self", big);
    fs::create_hard_link("self", "hard");
    fs::create_symlink("self", "soft");
    put("none", "");
    // All three names lead to one file, which doubles on each call from 150000 to 300000, 600000
    // and 1200000 bytes. Each answer is the size before that call.
    EXPECT_EQ(eval("[file_append_file(\"self\", \"self\"), file_append_file(\"hard\", \"self\"), "
                   "file_append_file(\"self\", \"soft\"), file_append_file(\"none\", \"none\")]"),
              ok("[150000, 300000, 600000, 0]"));
    EXPECT_EQ(bytes_of("self"), std::string(1200000, 'q'));
    EXPECT_EQ(bytes_of("none"), "");
}

TEST_F(FileBuiltins, ReadingStopsAtTheSizeLimit) {
    // Sparse, so the test writes nothing: the size alone is past the limit.
    put("huge", "");
    // One byte past the limit is the smallest size that must be refused.
    fs::resize_file("huge", std::uintmax_t{kWholeFileLimit} + 1);
    EXPECT_EQ(eval("read_file(\"huge\")"), err("read_file 'huge': File too large (os error 27)"));
    EXPECT_EQ(eval("read_file(\".\")"), err("read_file '.': Is a directory (os error 21)"));
}

TEST_F(FileBuiltins, Metadata) {
    put("gz", "\x1f\x8b");
    put("pk3", "PK\x03");
    put("pk4", "PK\x03\x04");
    // The signature is given with its length of 8, since file_magic needs all eight bytes to
    // answer "png".
    put("png", std::string("\x89PNG\r\n\x1a\n", 8));
    put("empty", "");
    EXPECT_EQ(
        eval("[file_magic(\"gz\"), file_magic(\"pk3\"), file_magic(\"pk4\"), file_magic(\"png\"), "
             "file_magic(\"empty\"), file_magic(\"none\")]"),
        ok("[gzip, other, zip, png, other, missing]"));
    EXPECT_EQ(
        eval("[is_dir(\".\"), is_file(\".\"), is_file(\"gz\"), file_modified(\"gz\") > 1000000000, "
             "file_modified(\"none\"), file_created(\"none\")]"),
        ok("[true, false, true, true, 0, 0]"));
}

TEST_F(FileBuiltins, CopyRenameRemove) {
    put("a", "1");
    // The first rename moves "a" away, so the second finds no source and answers false.
    EXPECT_EQ(
        eval("[copy_file(\"a\", \"x/y/b\"), rename_file(\"a\", \"c\"), rename_file(\"a\", \"d\")]"),
        ok("[true, true, false]"));
    EXPECT_EQ(bytes_of("x/y/b"), "1");
    EXPECT_EQ(bytes_of("c"), "1");
    // The last two fail for different reasons: "c" is already gone, and "x" is a folder.
    EXPECT_EQ(eval("[remove_file(\"c\"), remove_file(\"c\"), remove_file(\"x\")]"),
              ok("[true, false, false]"));
    // An existing folder is a success, but x/y/b is a regular file and cannot become one.
    EXPECT_EQ(eval("[make_dir(\"m/n\"), make_dir(\"m/n\"), make_dir(\"x/y/b\")]"),
              ok("[true, true, false]"));
    // The plain file is refused and stays, then "x" goes with everything in it, and the repeat
    // succeeds because nothing is left to remove.
    EXPECT_EQ(eval("[remove_dir_all(\"x/y/b\"), remove_dir_all(\"x\"), remove_dir_all(\"x\")]"),
              ok("[false, true, true]"));
    EXPECT_FALSE(fs::exists("x"));
}

// /proc files copy to another file system but cannot be removed: the copy is taken back and the
// rename fails rather than leave the file in two places.
TEST_F(FileBuiltins, RenameThatCannotRemoveTheOldFileFails) {
    // Shows that the copy alone works, so the failure in the next step comes from the removal.
    EXPECT_EQ(eval("copy_file(\"/proc/self/status\", \"copied\")"), ok("true"));
    EXPECT_EQ(eval("rename_file(\"/proc/self/status\", \"moved\")"), ok("false"));
    EXPECT_FALSE(fs::exists("moved"));
}

TEST_F(FileBuiltins, PathsEnvironmentAndClocks) {
    const Case cases[] = {
        {"[path_ext(\"a.tar.gz\"), path_ext(\"archive\"), path_ext(\".bashrc\"), "
         "path_ext(\"d.x\\\\f\")]",
         ok("[gz, , , ]")},
        {"[path_name(\"/\"), path_name(\"a/..\"), path_name(\"a\\\\b.txt\"), path_name(\"a/b/.\")]",
         ok("[, , b.txt, b]")},
        {"absolute_path(\"/x\\\\y\")", ok("/x/y")},
        {"absolute_path(\"q\")", ok(root_.string() + "/q")},
        {"[env_get(\"ZUNT_TEST_UNSET_VAR\", \"dflt\"), env_get(\"ZUNT_TEST_SET_VAR\")]",
         ok("[dflt, v]")},
        {"[datetime() > 1600000000, now_unix() - datetime() < 1, time_now() < 1, join(get_args()) "
         "!= \"\"]",
         ok("[true, true, true, true]")},
    };
    // The scripts run only in the loop below, so setting the variable after the table is built is
    // early enough.
    setenv("ZUNT_TEST_SET_VAR", "v", 1);
    for (const Case& c : cases) {
        Interp st;
        // time_now counts from this moment, which lets the case expect less than one second.
        st.start_time = epoch_now();
        EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
    }
}

// nullptr in a row means the helper returns no value, while "" means an empty one: "a." has an
// empty extension and "a/b/" has none. A leading dot starts a name, not an extension.
TEST(PathPieces, Components) {
    const struct {
        const char* path;
        const char* name;
        const char* stem;
        const char* ext;
    } cases[] = {
        {"dir/Enemy AI.zunt", "Enemy AI.zunt", "Enemy AI", "zunt"},
        {"a/b/", "b", "b", nullptr},
        {"a.", "a.", "a", ""},
        {".hidden", ".hidden", ".hidden", nullptr},
        {"..", nullptr, nullptr, nullptr},
        {".", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},
    };
    // Gives a missing value its own text, so that it cannot pass for an empty one.
    auto text = [](std::optional<std::string_view> v) {
        return v ? std::string(*v) : std::string("<none>");
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(path_file_name(c.path)), c.name ? c.name : "<none>") << c.path;
        EXPECT_EQ(text(path_file_stem(c.path)), c.stem ? c.stem : "<none>") << c.path;
        EXPECT_EQ(text(path_extension(c.path)), c.ext ? c.ext : "<none>") << c.path;
    }
}

// Each name reaches its own element type, through the dispatcher as a script calls it.
TEST(BlobBuiltins, DecodesPackedNumbers) {
    // The last two rows decode the same text, so they differ only in how the words are read: 1.5
    // and 1069547520 share the bits 0x3FC00000.
    const Case cases[] = {
        {"blob_i32(\"eJz7////fwAJ+gP9\")", ok("[-1]")},               // FF FF FF FF
        {"blob_i32(\" eJxjZGBg+Pf//392AA4GBAQ= \")", ok("[1, -2]")},  // and one byte left over
        {"blob_f32(\"eJxjYDhgz8AgcAAABqMB0A==\")", ok("[1.5, -2.25]")},
        {"blob_i32(\"eJxjYDhgz8AgcAAABqMB0A==\")", ok("[1069547520, -1072693248]")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
    Interp st;
    // The body is called directly here, with its arguments built by hand, and both the empty list
    // and the message on stderr are checked.
    Args bad{Value::str("%%")};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(display_string(body_of(BuiltinId::blob_f32)(st, bad).value), "[]");
    EXPECT_TRUE(
        ::testing::internal::GetCapturedStderr().starts_with("blob decode failed: base64: "));
}

}  // namespace
}  // namespace zunt
