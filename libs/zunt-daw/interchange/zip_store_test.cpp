// ZIP archives of stored entries: the bytes against the layout written out by hand, and the
// archive streamed from files against the one built in memory and against unzip and python's
// zipfile, in the classic form and with the 64-bit fields forced.
#include "interchange/zip_store.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

std::string zip_hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

std::vector<std::uint8_t> zip_bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void zip_put(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ZipStore, GoldenTwoEntries) {
    const ZipEntry entries[] = {{"a.txt", {'h', 'i'}}, {"e", {}}};
    EXPECT_EQ(zip_hex(zip_store(entries)),
              "504b030414000008000000002100ac2a93d8020000000200000005000000612e"
              "7478746869504b03041400000800000000210000000000000000000000000001"
              "00000065504b0102140014000008000000002100ac2a93d80200000002000000"
              "050000000000000000000000000000000000612e747874504b01021400140000"
              "0800000000210000000000000000000000000001000000000000000000000000"
              "002500000065504b0506000000000200020062000000440000000000");
}

class ZipStoreFiles : public TempDirTest {};

// The archive streamed from files equals the one built in memory; unzip and python's zipfile read
// it back byte for byte, in its classic form and with every field forced to its 64-bit form.
TEST_F(ZipStoreFiles, StreamedArchiveReadsBackWithPeers) {
    std::vector<ZipEntry> entries = {
        {"metadata.xml", {'<', '/', '>'}}, {"audio/é 1.wav", {}}, {"audio/big.wav", {}}};
    entries[2].data.resize((std::size_t{5} << 19) + 7);  // 2.5 MiB: more than one copy piece
    for (std::size_t i = 0; i < entries[2].data.size(); ++i)
        entries[2].data[i] = std::uint8_t(i * 2654435761u >> 13);
    fs::create_directories(path("audio"));
    for (std::size_t i = 1; i < 3; ++i)
        zip_put(path(entries[i].name),
                std::string_view(reinterpret_cast<const char*>(entries[i].data.data()),
                                 entries[i].data.size()));
    const bool peers = have_program("unzip") && have_program("/usr/bin/python3");
    for (const bool zip64 : {false, true}) {
        const std::string out = path(zip64 ? "forced.zip" : "plain.zip");
        {
            auto zip = ZipStoreFile::create(out, {zip64});
            ASSERT_TRUE(zip.has_value());
            ASSERT_TRUE(zip->add(entries[0].name, entries[0].data).has_value());
            for (std::size_t i = 1; i < 3; ++i) {
                FILE* f = std::fopen(path(entries[i].name).c_str(), "rb");
                ASSERT_NE(f, nullptr);
                auto added = zip->add_file(entries[i].name, fileno(f), entries[i].data.size(), "x");
                std::fclose(f);
                ASSERT_TRUE(added.has_value()) << added.error();
            }
            EXPECT_FALSE(fs::exists(out));
            ASSERT_TRUE(zip->finish().has_value());
        }
        const auto bytes = zip_bytes_of(out);
        EXPECT_EQ(bytes, zip_store(entries, {zip64})) << zip64;
        const bool has64 = zip_hex(bytes).find("504b0606") != std::string::npos;
        EXPECT_EQ(has64, zip64);
        if (!peers) continue;
        EXPECT_EQ(run_command_output(fmt::format("unzip -tq '{}' >/dev/null 2>&1", out)).second, 0);
        EXPECT_EQ(run_command_output(fmt::format("unzip -p '{}' 'audio/big.wav' | cmp -s - '{}'",
                                                 out, path("audio/big.wav")))
                      .second,
                  0);
        const auto [listing, status] = run_command_output(fmt::format(
            "/usr/bin/python3 -c \"import zipfile, sys; z = zipfile.ZipFile(sys.argv[1]); "
            "assert z.testzip() is None; "
            "print([(i.filename, i.file_size, i.compress_type) for i in z.infolist()]); "
            "print(z.read('audio/big.wav') == open(sys.argv[2], 'rb').read())\" '{}' '{}'",
            out, path("audio/big.wav")));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(listing, fmt::format("[('metadata.xml', 3, 0), ('audio/é 1.wav', 0, 0), "
                                       "('audio/big.wav', {}, 0)]\nTrue\n",
                                       entries[2].data.size()));
    }
    // A source shorter than it was said to be names the source.
    auto zip = ZipStoreFile::create(path("short.zip"));
    ASSERT_TRUE(zip.has_value());
    FILE* f = std::fopen(path("audio/big.wav").c_str(), "rb");
    EXPECT_EQ(zip->add_file("x", fileno(f), entries[2].data.size() + 1, "audio/big.wav").error(),
              "audio/big.wav: file changed while it was read");
    std::fclose(f);
}

}  // namespace
}  // namespace zunt::daw
