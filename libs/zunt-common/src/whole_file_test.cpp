#include "zunt/common/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace zunt {
namespace {

namespace fs = std::filesystem;

class WholeFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zunt-whole-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path dir_;
};

TEST_F(WholeFile, ReadsUpToTheLimitAndNoFurther) {
    struct Case {
        std::size_t size, limit;
        bool fits;
    };
    for (const Case& c : {Case{0, 4, true}, Case{4, 4, true}, Case{5, 4, false},
                          Case{200000, 200000, true}, Case{200001, 200000, false}}) {
        const std::string bytes(c.size, 'z');
        const auto got = read_whole_file(write("f.bin", bytes), c.limit);
        if (c.fits) {
            EXPECT_EQ(got, bytes) << c.size;
        } else {
            EXPECT_EQ(got, std::unexpected(EFBIG)) << c.size;
        }
    }
}

TEST_F(WholeFile, EndlessSourcesStopAtTheLimit) {
    EXPECT_EQ(read_whole_file("/dev/zero", 300000), std::unexpected(EFBIG));
    // A pipe whose writer keeps going: the reader stops, then closes it, which ends the writer.
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto* const old_handler = std::signal(SIGPIPE, SIG_IGN);  // the writer's last write fails
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string block(4096, 'p');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    });
    EXPECT_EQ(read_whole_file(fifo, 100000), std::unexpected(EFBIG));
    writer.join();
    std::signal(SIGPIPE, old_handler);
}

TEST_F(WholeFile, AHugeFileFailsWithoutBeingRead) {
    // Sparse: the size says more than the limit at once, so nothing is read or allocated.
    const std::string path = write("huge.bin", "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kWholeFileLimit) + 1), 0);
    EXPECT_EQ(read_whole_file(path), std::unexpected(EFBIG));
}

TEST_F(WholeFile, FoldersAndMissingFilesGiveTheSystemError) {
    EXPECT_EQ(read_whole_file(dir_.string()), std::unexpected(EISDIR));
    EXPECT_EQ(read_whole_file((dir_ / "none").string()), std::unexpected(ENOENT));
}

}  // namespace
}  // namespace zunt
