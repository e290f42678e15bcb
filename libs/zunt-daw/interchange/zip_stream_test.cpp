// ZIP archives compressed with deflate: read back by unzip and zipinfo (contents, CRCs, dates,
// modes, the UTF-8 flag), and the classic form's limits failing instead of writing a broken file.
#include "interchange/zip_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "zunt/common/fd.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

class ZipDeflate : public TempDirTest {
  protected:
    std::string put(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    // Packs each (entry name, source file) pair into "out.zip"; the first failure's text.
    Result<void> pack(const std::vector<std::pair<std::string, std::string>>& files) {
        Fd out(::open(path("out.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ZipDeflateFile zip(out.get());
        for (const auto& [name, file] : files) {
            Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            ZUNT_CHECK(zip.add_file(name, in.get()));
        }
        return zip.finish();
    }
};

TEST_F(ZipDeflate, UnzipReadsBackEveryEntry) {
    if (!have_program("unzip") || !have_program("zipinfo")) GTEST_SKIP() << "no unzip";
    // Larger than the copy piece and the output buffer, half of it incompressible.
    std::string big;
    std::uint32_t x = 1;
    for (int i = 0; i < 300000; ++i) {
        x = x * 1103515245u + 12345u;
        big += char(i < 150000 ? 'a' + i % 7 : char(x >> 24));
    }
    ASSERT_TRUE(pack({{"a.txt", put("a", "hello\n")},
                      {"empty", put("e", "")},
                      {"sub/big.bin", put("b", big)},
                      {"lied/\xc3\xbc.txt", put("u", "umlaut")}}));
    const std::string zip = path("out.zip");
    EXPECT_EQ(run_command_output("unzip -tq " + zip + " >/dev/null 2>&1; echo $?").first, "0\n");
    EXPECT_EQ(run_command_output("unzip -p " + zip + " sub/big.bin").first, big);
    EXPECT_EQ(run_command_output("unzip -p " + zip + " a.txt").first, "hello\n");
    // -v: the method, the date, the mode, and the flag bits per entry.
    const auto info = run_command_output("zipinfo -l " + zip).first;
    EXPECT_NE(info.find("-rw-r--r--"), std::string::npos) << info;
    EXPECT_NE(info.find("80-Jan-01 00:00 a.txt"), std::string::npos) << info;
    EXPECT_NE(info.find("defN"), std::string::npos) << info;
    EXPECT_EQ(run_command_output("zipinfo -T -1 " + zip).first,
              "a.txt\nempty\nsub/big.bin\nlied/\xc3\xbc.txt\n");
    EXPECT_NE(
        run_command_output("zipinfo -v " + zip)
            .first.find("file last modified on (DOS date/time):          1980 Jan 1 00:00:00"),
        std::string::npos);
    // The UTF-8 flag on the one name with bytes above 127 only.
    if (!have_program("python3")) return;
    EXPECT_EQ(run_command_output("python3 -c 'import sys, zipfile; print([i.flag_bits & 0x800 for "
                                 "i in zipfile.ZipFile(sys.argv[1]).infolist()])' " +
                                 zip)
                  .first,
              "[0, 0, 0, 2048]\n");
}

TEST_F(ZipDeflate, FileOf4GiBFails) {
    const std::string huge = put("huge", "");
    ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 32), 0);  // sparse: nothing is written
    const auto r = pack({{"huge", huge}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "huge: a file of 4 GiB or more needs ZIP64, which is off");
}

TEST_F(ZipDeflate, ReadFailureGivesTheSystemText) {
    Fd out(::open(path("out.zip").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ZipDeflateFile zip(out.get());
    Fd folder(::open(dir_.c_str(), O_RDONLY | O_CLOEXEC));
    const auto r = zip.add_file("x", folder.get());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Is a directory", 0), 0u) << r.error();
}

}  // namespace
}  // namespace zunt::daw
