#pragma once
// Test helper: a shell command's standard output and exit status, for tests that check our output
// with programs that are not ours (validators, peer libraries through node or python3).

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

namespace zunt {

// The command's standard output and exit status (-1 when it could not start or did not exit).
inline std::pair<std::string, int> run_command_output(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {"", -1};
    std::string out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Whether `program` is found on PATH.
inline bool have_program(const char* program) {
    return run_command_output(std::string("command -v ") + program + " >/dev/null 2>&1").second ==
           0;
}

}  // namespace zunt
