#include "zunt/common/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// A source that does not tell its size is read in pieces of growing size and joined: every
// byte comes back in order across the pieces' edges, up to the limit and no further.
TEST_F(WholeFile, PipesComeWholeAcrossPieces) {
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto* const old_handler = std::signal(SIGPIPE, SIG_IGN);  // a writer the reader left
    for (const std::size_t size : {0u, 1u, 65536u, 65537u, 196608u, 400000u, 400001u}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
        std::thread writer([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            for (std::size_t at = 0; at < bytes.size(); at += 1000) {  // small writes
                if (::write(fd, bytes.data() + at, std::min<std::size_t>(1000, size - at)) < 0)
                    break;
            }
            ::close(fd);
        });
        const auto got = read_whole_file(fifo, 400000);
        writer.join();
        if (size <= 400000) {
            EXPECT_EQ(got, bytes) << size;
        } else {
            EXPECT_EQ(got, std::unexpected(EFBIG)) << size;
        }
    }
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

// A loader of a named file takes only a regular file, and finds out without waiting: a FIFO
// that no program writes would hold an ordinary open forever.
TEST_F(WholeFile, RegularFilesOnlyAndNeverAWait) {
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string file = write("f.txt", "bytes");
    struct Case {
        std::string path;
        int error;  // 0: read
    };
    for (const Case& c :
         {Case{file, 0}, Case{fifo, kNotRegularFile}, Case{"/dev/zero", kNotRegularFile},
          Case{dir_.string(), EISDIR}, Case{(dir_ / "none").string(), ENOENT}}) {
        const auto got = read_regular_file(c.path);
        if (c.error == 0) {
            EXPECT_EQ(got, "bytes");
        } else {
            EXPECT_EQ(got, std::unexpected(c.error)) << c.path;
        }
        const auto fd = open_regular_file(c.path);
        EXPECT_EQ(fd.has_value(), c.error == 0) << c.path;
        if (fd) {
            EXPECT_EQ(::fcntl(*fd, F_GETFL) & O_NONBLOCK, 0);  // reads block again as usual
            ::close(*fd);
        }
    }
    EXPECT_EQ(read_regular_file(file, 4), std::unexpected(EFBIG));
    EXPECT_EQ(os_error_text(kNotRegularFile), "not a regular file");
}

}  // namespace
}  // namespace zunt
