// The trust file: a table of file texts and what they say of a presented key, and the file itself
// as the check reads, creates and appends to it. The keys are fixtures made by ssh-keygen; the
// hashed name is ssh-keygen -H's of "[127.0.0.1]:2222".
#include "zunt/ssh/known_hosts.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "zunt/common/test_dir.hpp"

namespace zunt::ssh {
namespace {

const std::string kName = "[127.0.0.1]:2222";
const std::string kKey1 = "AAAAC3NzaC1lZDI1NTE5AAAAIPqkPahHFTK5i0S/rArTzVx9T7oBy0IRyUo2PYnQQVcF";
const std::string kKey2 = "AAAAC3NzaC1lZDI1NTE5AAAAIEyOUpoWv7ol4UkV0n2kJ4lmVHiW2fSdQ3rvIKkB+ybQ";
const std::string kRsa =
    "AAAAB3NzaC1yc2EAAAADAQABAAAAgQDAFGOu0Am6VImzKJB+6zrlrWx4L7ZNc7tep9BpOSmP/S7KT/jTuvu7K/sRy2lRU"
    "sh/GYLmx8hvWPRV07WnCu9uHduf9h6B6pllMWGaXuX57YWbjdkYT0QRWJp8xX1QxgZNc9+Lb1UNk5WXhLhp+JI7TQo8sDR"
    "Xf8mHPKGS2tSAqw==";
const std::string kHashed = "|1|FLZyIjoopQ9RtZ5l2GPkwrFgfb0=|lkVcCxDqFe6A+ZGEFlF214OrKUc=";
// kKey1 signed as a host certificate for 127.0.0.1 by kKey2's private half.
const std::string kCert =
    "AAAAIHNzaC1lZDI1NTE5LWNlcnQtdjAxQG9wZW5zc2guY29tAAAAIIALDJaq6EkGNPrzf8afS2KuqGH/HOqDMuMX2eDRwd"
    "fGAAAAIPqkPahHFTK5i0S/rArTzVx9T7oBy0IRyUo2PYnQQVcFAAAAAAAAAAAAAAACAAAAAmlkAAAADQAAAAkxMjcuMC4w"
    "LjEAAAAAAAAAAP//////////AAAAAAAAAAAAAAAAAAAAMwAAAAtzc2gtZWQyNTUxOQAAACBMjlKaFr+6JeFJFdJ9pCeJZl"
    "R4ltn0nUN67yCpAfsm0AAAAFMAAAALc3NoLWVkMjU1MTkAAABAeCbS+UQItPhaitAtKEYOEXqF2pFDm9OGbCbjWW4tDrF"
    "P1racTMpPUcr5A8oakCTVxAGSzMR5aCg3x6QG4SmJBg==";

HostKey public_key(const std::string& b64, ssh_keytypes_e type) {
    ssh_key key = nullptr;
    const int rc = type == SSH_KEYTYPE_ED25519_CERT01 ? ssh_pki_import_cert_base64(b64.c_str(), type, &key)
                                      : ssh_pki_import_pubkey_base64(b64.c_str(), type, &key);
    EXPECT_EQ(rc, SSH_OK);
    return HostKey(key);
}

std::string entry(const std::string& hosts, const std::string& key = kKey1) {
    return hosts + " ssh-ed25519 " + key;
}

// What a trust file of this text says of kKey1 presented under `name`.
HostKeyVerdict verdict(const std::string& text, const std::string& name = kName) {
    const HostKey presented = public_key(kKey1, SSH_KEYTYPE_ED25519);
    const auto recorded = known_host_keys(text, name);
    if (!recorded) return HostKeyVerdict::Refused;
    return judge_host_key(*recorded, presented.get());
}

TEST(KnownHosts, TheLinesOfAFileDecideAsTheirFormatSays) {
    using V = HostKeyVerdict;
    struct Case {
        const char* what;
        std::string text;
        V want;
    };
    const std::vector<Case> cases = {
        {"empty file", "", V::Unknown},
        {"recorded", entry(kName) + "\n", V::Trusted},
        {"last line without line feed", fmt::format("\n{}", entry(kName)), V::Trusted},
        {"a comment after the key", entry(kName) + " made by hand\n", V::Trusted},
        {"CRLF line ends", "# x\r\n" + entry(kName) + "\r\n\r\n", V::Trusted},
        {"one of a host list", entry("example.org," + kName + ",10.0.0.1") + "\n", V::Trusted},
        {"hashed name", entry(kHashed) + "\n", V::Trusted},
        {"comment", fmt::format("#{}\n", entry(kName)), V::Unknown},
        {"two fields", kName + " ssh-ed25519\n", V::Unknown},
        {"tabs do not separate", kName + "\tssh-ed25519\t" + kKey1 + "\n", V::Unknown},
        {"port 22 is written without brackets", entry("[127.0.0.1]:22"), V::Unknown},
        {"another host", entry("127.0.0.1", kKey2) + "\n" + entry(kHashed + "x"), V::Unknown},
        {"two spaces make the type the key", kName + "  ssh-ed25519 " + kKey1, V::Refused},
        {"two spaces on another host's line", "x  ssh-ed25519 " + kKey1, V::Unknown},
        {"key text not base64", kName + " ssh-ed25519 AAAA!!!!", V::Refused},
        {"key blob of no type", kName + " ssh-ed25519 AAAAB2Zvbw==", V::Refused},
        {"changed key", entry(kName, kKey2), V::Refused},
        {"changed before matching", entry(kName, kKey2) + "\n" + entry(kName), V::Refused},
        {"changed after matching", entry(kName) + "\n" + entry(kName, kKey2), V::Refused},
        {"only another type recorded", kName + " ssh-rsa " + kRsa, V::Refused},
        {"another type beside this one", kName + " ssh-rsa " + kRsa + "\n" + entry(kName),
         V::Trusted},
        {"invalid UTF-8 on another line", fmt::format("# caf\xE9\n{}", entry(kName)), V::Refused},
        {"overlong UTF-8", "# \xC0\xAF\n", V::Refused},
        {"a certificate on record is no plain key", kName + " c " + kCert, V::Refused},
    };
    for (const Case& c : cases) EXPECT_EQ(verdict(c.text), c.want) << c.what;
    EXPECT_EQ(verdict(entry("127.0.0.1"), "127.0.0.1"), V::Trusted);
    EXPECT_EQ(verdict(entry(kHashed), "127.0.0.1"), V::Unknown);
    EXPECT_EQ(verdict(std::string(kKnownHostsLineLimit + 1, '#')), V::Refused);
}

TEST(KnownHosts, NamesAndOfferedAlgorithms) {
    EXPECT_EQ(known_host_name("example.org", 22), "example.org");
    EXPECT_EQ(known_host_name("::1", 2222), "[::1]:2222");
    EXPECT_EQ(known_host_name("", 0), "[]:0");
    EXPECT_EQ(host_key_algorithms({}),
              "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,"
              "rsa-sha2-512,rsa-sha2-256");
    std::vector<HostKey> rsa;
    rsa.push_back(public_key(kRsa, SSH_KEYTYPE_RSA));
    EXPECT_EQ(host_key_algorithms(rsa),
              "rsa-sha2-512,rsa-sha2-256,ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,"
              "ecdsa-sha2-nistp521");
}

class KnownHostsFile : public TempDirTest {
  protected:
    std::string read(const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    bool check(const std::string& file, const std::string& key = kKey1) {
        const HostKey presented = public_key(key, SSH_KEYTYPE_ED25519);
        return check_host_key(path(file), kName, presented.get());
    }
};

TEST_F(KnownHostsFile, TheFirstKeyIsLearnedInNewFoldersAndThenHeldTo) {
    ASSERT_TRUE(check("a/b/known_hosts"));
    const std::string learned = fmt::format("\n{}\n", entry(kName));
    EXPECT_EQ(read("a/b/known_hosts"), learned);
    EXPECT_TRUE(check("a/b/known_hosts"));
    EXPECT_EQ(read("a/b/known_hosts"), learned);
    EXPECT_FALSE(check("a/b/known_hosts", kKey2));
    EXPECT_FALSE(check("a/b/known_hosts", kKey2));
    EXPECT_EQ(read("a/b/known_hosts"), learned);
}

TEST_F(KnownHostsFile, AnAppendStartsANewLineOnlyWhereNeeded) {
    write("open", "other ssh-ed25519 " + kKey2);
    write("closed", "other ssh-ed25519 " + kKey2 + "\n");
    ASSERT_TRUE(check("open"));
    ASSERT_TRUE(check("closed"));
    EXPECT_EQ(read("open"), "other ssh-ed25519 " + kKey2 + "\n" + entry(kName) + "\n");
    EXPECT_EQ(read("closed"), read("open"));
}

TEST_F(KnownHostsFile, AFileThatCannotBeWrittenStillLetsTheKeyIn) {
    write("plain", "");
    EXPECT_TRUE(check("plain/known_hosts"));  // its folder cannot be made
    EXPECT_EQ(read("plain"), "");
}

TEST_F(KnownHostsFile, WhatIsNoRegularFileRefusesWithoutWaiting) {
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
    EXPECT_FALSE(check("folder"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(check("fifo"));
    const HostKey presented = public_key(kKey1, SSH_KEYTYPE_ED25519);
    EXPECT_FALSE(check_host_key("/dev/zero", kName, presented.get()));
}

TEST_F(KnownHostsFile, AHostCertificateIsRefusedUnread) {
    const HostKey cert = public_key(kCert, SSH_KEYTYPE_ED25519_CERT01);
    EXPECT_FALSE(check_host_key(path("known_hosts"), kName, cert.get()));
    EXPECT_FALSE(std::ifstream(path("known_hosts")).is_open());
}

}  // namespace
}  // namespace zunt::ssh
