/*
 * Checks the choice of data folder, the conditions under which a temporary one is accepted, the
 * installation of the script, the choice of interpreter and the reading of the models line, all
 * without running Python. Functions that only turn text into a result are tested with tables of
 * cases. The tests that need real folders use SttHomeTest and work on files below its test folder,
 * changing environment variables through guards that last for a scope.
 */
#include "builtins/speech/stt_setup.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "builtins/speech/stt_test_support.hpp"

namespace zunt::stt {
namespace {

namespace fs = std::filesystem;
using platform::ScopedEnv;

TEST(SttDataDir, UnderTheHomeFolderElseInTheTemporaryDirectory) {
    struct Case {
        const char* home;
        const char* tmpdir;
        const char* want;
        bool shared;
    };
    // The home folder wins even when TMPDIR is set, and only the temporary choices are marked as
    // shared.
    const Case cases[] = {
        {"/h", "/t", "/h/.local/share/zididuroded/stt", false},
        {"", "/t", "/t/zididuroded-stt", true},
        {"", "", "/tmp/zididuroded-stt", true},
    };
    for (const Case& c : cases) {
        const DataDir d = stt_data_dir_for(c.home, c.tmpdir);
        EXPECT_EQ(d.path.string(), c.want) << c.home;
        EXPECT_EQ(d.shared_temp, c.shared) << c.home;
    }
}

TEST(SttDataDir, WithoutHomeThePasswordDatabaseNamesTheHomeFolder) {
    ScopedEnv no_home("HOME", nullptr);
    // The expected folder is taken from the same database, so the test does not depend on which
    // user runs it.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const DataDir d = stt_data_dir();
    EXPECT_EQ(d.path, fs::path(pw->pw_dir) / ".local/share/zididuroded/stt");
    EXPECT_FALSE(d.shared_temp);
}

class SttFolders : public SttHomeTest {};

TEST_F(SttFolders, ATemporaryFolderIsUsedOnlyWhenPrivate) {
    const DataDir made = stt_data_dir_for("", path("t1"));
    // With a umask of 0 nothing is taken away from the mode, so the 0700 seen below must come from
    // the code itself.
    const mode_t old_mask = ::umask(0);
    EXPECT_TRUE(stt_prepare_data_dir(made));
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::lstat(made.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Someone else's making: too open, a symbolic link to a private folder, a file.
    fs::create_directories(path("t2/zididuroded-stt"));
    // The mode is set explicitly because the one create_directories leaves depends on the umask.
    fs::permissions(path("t2/zididuroded-stt"), fs::perms(0755));
    fs::create_directories(path("t3"));
    // The target is the folder accepted above, so it is the link alone that causes the refusal.
    fs::create_symlink(made.path, path("t3/zididuroded-stt"));
    // mkdir reports EEXIST for a plain file too and that is let through; the directory check
    // afterwards refuses it.
    write("t4/zididuroded-stt", "x");
    for (const char* tmp : {"t2", "t3", "t4"}) {
        const DataDir d = stt_data_dir_for("", path(tmp));
        EXPECT_FALSE(stt_prepare_data_dir(d)) << tmp;
        // Installation goes through the same check and must write nothing into such a folder.
        EXPECT_FALSE(stt_install_script(d)) << tmp;
    }
}

TEST_F(SttFolders, TheScriptIsWrittenOnlyWhenItDiffers) {
    const DataDir d = stt_data_dir();
    auto file = stt_install_script();
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, d.path / "zunt_stt.py");
    EXPECT_EQ(read("home/.local/share/zididuroded/stt/zunt_stt.py"), stt_script_text());

    // Unchanged: the modification time stays.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // A time one day back makes a rewrite visible even where the file system keeps coarse times.
    fs::last_write_time(*file, old_time);
    ASSERT_TRUE(stt_install_script());
    EXPECT_EQ(fs::last_write_time(*file), old_time);

    // Same length, other bytes; longer: both rewritten, and no temporary file stays behind.
    std::string changed(stt_script_text());
    // Flipping one bit keeps the length, so only the comparison of contents can notice it; the
    // text with an added line end is already caught by its size.
    changed[changed.size() / 2] ^= 1;
    for (const std::string& text : {changed, std::string(stt_script_text()) + "\n"}) {
        write("home/.local/share/zididuroded/stt/zunt_stt.py", text);
        ASSERT_TRUE(stt_install_script());
        EXPECT_EQ(read("home/.local/share/zididuroded/stt/zunt_stt.py"), stt_script_text());
    }
    // The script must be the only entry; a temporary file left behind would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);

    // A home folder where no folder can be made.
    write("file-home", "x");
    // The home "folder" is a regular file, so nothing can be created below it.
    ScopedEnv home("HOME", path("file-home").c_str());
    EXPECT_FALSE(stt_install_script());
}

TEST_F(SttFolders, TheProgramCarriesTheScriptByteForByte) {
    std::ifstream in(std::string(ZUNT_STT_SOURCE_DIR) + "/zunt_stt.py", std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A source file that could not be opened would read as empty; this stops the test before the
    // comparison.
    ASSERT_GT(source.size(), 1000u);
    EXPECT_EQ(stt_script_text(), source);
}

TEST_F(SttFolders, ThePythonChoice) {
    EXPECT_EQ(stt_python(), "python3");
    const std::string venv = "home/.local/share/zididuroded/stt/venv/";
    fs::create_directories(path(venv + "Scripts/python.exe"));  // a folder is no interpreter
    EXPECT_EQ(stt_python(), "python3");
    write(venv + "bin/real-python", "");
    fs::create_symlink(path(venv + "bin/real-python"), path(venv + "bin/python"));
    // Scripts/python.exe is tried first but is still a folder, so the search goes on to
    // bin/python. That is a link to a regular file, which is accepted, and the path returned is
    // the link's own, not its target's.
    EXPECT_EQ(stt_python(), path(venv + "bin/python"));
    {
        ScopedEnv chosen("ZUNT_STT_PYTHON", "");
        EXPECT_EQ(stt_python(), "");
    }
    ScopedEnv chosen("ZUNT_STT_PYTHON", "/opt/py");
    EXPECT_EQ(stt_python(), "/opt/py");
}

TEST(SttModelsOutput, TheFirstModelsLineDecides) {
    struct Case {
        const char* out;
        std::vector<std::pair<std::string, double>> want;
    };
    // In the second case the noise, the array and the info line are passed over, and the "\r"
    // before each line end is dropped. Wrong types become an empty name and a size of 0, and the
    // second "models" line is not reached. In the third case an object in place of the list ends
    // the search, so "x" is not found.
    const Case cases[] = {
        {"", {}},
        {"noise\n[1]\n{\"type\": \"info\"}\r\n"
         "{\"type\": \"models\", \"models\": [{\"name\": \"small\", \"path\": \"/p\", \"size_mb\": "
         "464}, {\"name\": 3, \"size_mb\": \"x\"}, 7]}\r\n"
         "{\"type\": \"models\", \"models\": [{\"name\": \"later\"}]}\n",
         {{"small", 464}, {"", 0}, {"", 0}}},
        {"{\"type\": \"models\", \"models\": {}}\n{\"type\": \"models\", \"models\": "
         "[{\"name\": \"x\"}]}",
         {}},
        {"{\"type\": \"models\", \"models\": [{\"name\": \"b\\u00e9\", \"size_mb\": 1.5}]}",
         {{"bé", 1.5}}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_models_output(c.out), c.want) << c.out;
}

}  // namespace
}  // namespace zunt::stt
