// The host key file: what we write is a key OpenSSH and libssh read back, made only where no
// file is, and anything already at the path is read, never replaced.
#include "zunt/ssh/host_key_file.hpp"

#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "zunt/common/test_dir.hpp"

namespace zunt::ssh {
namespace {

using HostKeyFile = TempDirTest;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fingerprint(const HostKey& key) {
    ssh_key pub = nullptr;
    EXPECT_EQ(ssh_pki_export_privkey_to_pubkey(key.get(), &pub), SSH_OK);
    unsigned char* hash = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(ssh_get_publickey_hash(pub, SSH_PUBLICKEY_HASH_SHA256, &hash, &len), 0);
    std::string out(reinterpret_cast<char*>(hash), len);
    ssh_clean_pubkey_hash(&hash);
    ssh_key_free(pub);
    return out;
}

unsigned mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(HostKeyText, TheWrittenTextHasTheContainersShape) {
    std::array<std::uint8_t, 32> seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i);
    const std::string text = ed25519_key_file_text(seed, 0x01020304);
    EXPECT_EQ(text, ed25519_key_file_text(seed, 0x01020304));
    EXPECT_TRUE(text.starts_with("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
    EXPECT_TRUE(text.ends_with("-----END OPENSSH PRIVATE KEY-----\n"));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::istringstream lines(text);
    std::vector<std::string> body;
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("-----")) body.push_back(line);
    ASSERT_GT(body.size(), 2u);
    for (std::size_t i = 0; i + 1 < body.size(); ++i) EXPECT_EQ(body[i].size(), 70u) << i;
    EXPECT_LE(body.back().size(), 70u);
    EXPECT_TRUE(host_key_from_text(text));
}

TEST_F(HostKeyFile, AMissingFileIsMadeAndThenReadBack) {
    const std::string key_path = path("a/b/host_ed25519");
    auto made = load_or_create_host_key(key_path);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(mode_of(key_path), 0600u);
    EXPECT_EQ(mode_of(path("a/b")), 0700u);
    EXPECT_EQ(ssh_key_type(made->get()), SSH_KEYTYPE_ED25519);
    auto again = load_or_create_host_key(key_path);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(fingerprint(*made), fingerprint(*again));

    // OpenSSH's own tool reads the file.
    if (std::system("command -v ssh-keygen >/dev/null 2>&1") == 0) {
        const std::string cmd = "ssh-keygen -y -f '" + key_path + "' > '" + path("pub") + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read_text(path("pub"));
        EXPECT_TRUE(read_text(path("pub")).starts_with("ssh-ed25519 "));
    }
}

TEST_F(HostKeyFile, WhatIsAtThePathIsNeverReplaced) {
    const std::string damaged = path("damaged");
    {
        std::ofstream(damaged) << "not a key\n";
    }
    ::mkdir(path("folder").c_str(), 0700);
    {
        std::ofstream(path("file")) << "x";
    }
    const std::string cases[] = {damaged, path("folder"), "/dev/zero", "/dev/null",
                                 path("file") + "/below", "", path("nul") + std::string(1, '\0')};
    for (const std::string& p : cases) EXPECT_FALSE(load_or_create_host_key(p)) << p;
    EXPECT_EQ(read_text(damaged), "not a key\n");

    // A valid key cut short is damaged too.
    const std::string good = path("good");
    ASSERT_TRUE(load_or_create_host_key(good));
    const std::string whole = read_text(good);
    {
        std::ofstream(good, std::ios::trunc) << whole.substr(0, whole.size() / 2);
    }
    EXPECT_FALSE(load_or_create_host_key(good));
    EXPECT_EQ(read_text(good), whole.substr(0, whole.size() / 2));
}

}  // namespace
}  // namespace zunt::ssh
