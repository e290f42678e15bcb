#pragma once
// Test helper: OpenSSH's sshd on 127.0.0.1 at a free port, run as an unprivileged process (as
// root it drops to uid 65534 with setpriv) with throwaway host keys, no PAM and password logins
// for one user, "zunt" with the password "secret". That user has sshd's own uid and exists only
// for sshd, through nss_wrapper (passwd, group and shadow files written here). sshd logs to a
// file at level INFO, so a test can read what it saw of a client.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/socket.hpp"
#include "zunt/ssh/test_client.hpp"

extern char** environ;

namespace zunt::ssh::testing {

inline constexpr const char* kSshd = "/usr/sbin/sshd";
inline constexpr const char* kNssWrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";

// Whether sshd and nss_wrapper are installed; tests skip without them.
inline bool sshd_available() { return ::access(kSshd, X_OK) == 0 && ::access(kNssWrapper, R_OK) == 0; }

// The output of a shell command.
inline std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TestSshd {
  public:
    // Host keys of these types ("ed25519", "rsa", "ecdsa") are made in `dir`.
    TestSshd(std::string dir, std::vector<std::string> key_types = {"ed25519"})
        : dir_(std::move(dir)), key_types_(std::move(key_types)) {
        uid_ = ::getuid() == 0 ? 65534 : ::getuid();
        gid_ = ::getuid() == 0 ? 65534 : ::getgid();
        ::chmod(dir_.c_str(), 0755);
        new_keys();
        const std::string hash = shell_output("openssl passwd -6 secret");
        write("passwd", "zunt:x:" + std::to_string(uid_) + ":" + std::to_string(gid_) +
                            ":zunt:" + dir_ + ":/bin/sh\n");
        write("group", "zunt:x:" + std::to_string(gid_) + ":\n");
        write("shadow", "zunt:" + hash.substr(0, hash.find('\n')) + ":19000:0:99999:7:::\n");
    }
    ~TestSshd() { stop(); }
    TestSshd(const TestSshd&) = delete;
    TestSshd& operator=(const TestSshd&) = delete;

    // Replaces the host keys with new ones (sshd reads them when it starts).
    void new_keys() {
        for (const std::string& type : key_types_) {
            const std::string path = key_path(type);
            std::filesystem::remove(path);
            std::filesystem::remove(path + ".pub");
            std::system(("ssh-keygen -q -t " + type + " -N '' -C '' -f " + path).c_str());
            if (::getuid() == 0) ::chown(path.c_str(), uid_, gid_);
        }
    }
    std::string key_path(const std::string& type) const { return dir_ + "/host_" + type; }
    // The public key of a type as "type base64", as ssh-keygen -y prints it.
    std::string public_key(const std::string& type) const {
        std::string line = shell_output("ssh-keygen -y -f " + key_path(type));
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
        return line;
    }

    // Starts sshd, on a free port the first time and on the same port after; false when it does
    // not listen within five seconds. A free port can be taken by another test's server before
    // ours binds it: the first start then tries another port, so no test talks to a stranger.
    bool start(const std::string& extra_config = "") {
        const bool fresh = port_ == 0;
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (fresh) port_ = free_port();
            switch (start_once(extra_config)) {
                case Started::Listening: return true;
                case Started::Exited:
                    if (fresh) continue;
                    return false;
                case Started::Failed: return false;
            }
        }
        return false;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::uint16_t port() const { return port_; }
    std::string log_path() const { return dir_ + "/sshd.log"; }
    std::string log() const { return file_text(log_path()); }

  private:
    enum class Started { Listening, Exited, Failed };

    // One sshd on port_: listening once its log says so; Exited when it ended first (the port
    // was taken).
    Started start_once(const std::string& extra_config) {
        stop();
        std::string config = "Port " + std::to_string(port_) +
                             "\nListenAddress 127.0.0.1\nPidFile none\nUsePAM no\n"
                             "PasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                             "PubkeyAuthentication no\nAuthorizedKeysFile none\nStrictModes no\n"
                             "LogLevel INFO\n";
        for (const std::string& type : key_types_) config += "HostKey " + key_path(type) + "\n";
        write("sshd_config", config + extra_config);
        std::vector<std::string> args;
        if (::getuid() == 0)
            args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        for (const char* a : {kSshd, "-D", "-e", "-f"}) args.emplace_back(a);
        args.push_back(dir_ + "/sshd_config");
        std::vector<std::string> env = {std::string("LD_PRELOAD=") + kNssWrapper,
                                        "NSS_WRAPPER_PASSWD=" + dir_ + "/passwd",
                                        "NSS_WRAPPER_GROUP=" + dir_ + "/group",
                                        "NSS_WRAPPER_SHADOW=" + dir_ + "/shadow", "PATH=/usr/bin:/bin"};
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = log_path();
        const std::size_t logged = this->log().size();
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            return Started::Failed;
        }
        bool exited = false;
        const bool done = wait_for([&] {
            if (this->log().find("Server listening on", logged) != std::string::npos) return true;
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                exited = true;
            }
            return exited;
        });
        if (exited) return Started::Exited;
        return done ? Started::Listening : Started::Failed;
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
        ::chmod((dir_ + "/" + name).c_str(), 0644);
    }

    std::string dir_;
    std::vector<std::string> key_types_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace zunt::ssh::testing
