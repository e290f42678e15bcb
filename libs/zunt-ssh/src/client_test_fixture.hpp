#pragma once
// Test fixture of the SSH client tests: a temporary folder, an sshd started on request in it
// (tests skip where sshd or nss_wrapper is not installed), and a trust file of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zunt/common/test_dir.hpp"
#include "zunt/ssh/ssh_client.hpp"
#include "zunt/ssh/test_sshd.hpp"

namespace zunt::ssh {

class SshClientTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (!testing::sshd_available()) GTEST_SKIP() << "sshd or nss_wrapper not installed";
        known_hosts_ = path("trust/known_hosts");
    }
    void TearDown() override {
        ssh_client_close();
        sshd_.reset();
        TempDirTest::TearDown();
    }
    testing::TestSshd& sshd(std::vector<std::string> types = {"ed25519"}) {
        sshd_ = std::make_unique<testing::TestSshd>(dir_.string(), std::move(types));
        EXPECT_TRUE(sshd_->start());
        return *sshd_;
    }
    int connect(const std::string& password = "secret") {
        return ssh_client_connect("127.0.0.1", sshd_->port(), "zunt", password, known_hosts_);
    }
    std::string name() const { return "[127.0.0.1]:" + std::to_string(sshd_->port()); }
    void trust(const std::string& text) {
        std::filesystem::create_directories(path("trust"));
        std::ofstream(known_hosts_, std::ios::binary) << text;
    }

    std::string known_hosts_;
    std::unique_ptr<testing::TestSshd> sshd_;
};

}  // namespace zunt::ssh
