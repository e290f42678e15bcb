// The replay driver: feeds files through a fuzz target, one call per file, in one process. The
// first argument names the target; each further argument is a file or a folder, whose files are
// taken recursively in name order. An unknown target, a missing argument, an unreadable file or
// no file at all fails the run, so a corpus that went astray never passes unnoticed; a fault in
// the target shows as a crash or a sanitizer report.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "replay_targets.hpp"

namespace fs = std::filesystem;

namespace {

bool collect(const fs::path& arg, std::vector<fs::path>& files) {
    std::error_code ec;
    if (fs::is_regular_file(arg, ec)) {
        files.push_back(arg);
        return true;
    }
    if (!fs::is_directory(arg, ec)) return false;
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(arg, ec))
        if (entry.is_regular_file()) found.push_back(entry.path());
    if (ec) return false;
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const zunt::fuzz::ReplayTarget* target = nullptr;
    if (argc > 1) {
        const std::string_view name = argv[1];
        for (std::size_t i = 0; i < zunt::fuzz::kReplayTargetCount; ++i)
            if (name == zunt::fuzz::kReplayTargets[i].name) target = &zunt::fuzz::kReplayTargets[i];
    }
    if (target == nullptr) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET FILE_OR_FOLDER...; the targets are:\n");
        for (std::size_t i = 0; i < zunt::fuzz::kReplayTargetCount; ++i)
            std::fprintf(stderr, "  %s\n", zunt::fuzz::kReplayTargets[i].name);
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        if (!collect(argv[i], files)) {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no input to replay\n");
        return 2;
    }
    if (target->init != nullptr) target->init(&argc, &argv);
    for (const fs::path& path : files) {
        // A fresh buffer of exactly the file's length, so a read past its end is a heap overflow
        // that a sanitized build reports.
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> input;
        if (in) input.assign(std::istreambuf_iterator<char>(in), {});
        if (!in.is_open() || in.bad()) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 2;
        }
        std::fprintf(stderr, "%s\n", path.c_str());
        target->run(input.data(), input.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
