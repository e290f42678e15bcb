#pragma once
// Test helpers of speech to text: a fresh folder as HOME (the data folder goes below it), the
// fake recogniser and the stub modules of testdata/, and waiting for a job's end.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "builtins/speech/stt_job.hpp"
#include "platform/window/scoped_env.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::stt {

inline std::string stt_testdata(const std::string& name) {
    return std::string(ZUNT_STT_SOURCE_DIR) + "/testdata/" + name;
}

class SttHomeTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories(dir_ / "home");
        home_ = std::make_unique<platform::ScopedEnv>("HOME", path("home").c_str());
        python_ = std::make_unique<platform::ScopedEnv>("ZUNT_STT_PYTHON", nullptr);
    }
    void TearDown() override {
        python_.reset();
        home_.reset();
        TempDirTest::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((dir_ / name).parent_path());
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Waits up to 20 s for the job to be done; false when it is not.
    static bool wait_done(const std::shared_ptr<SttJob>& job) {
        return wait_for(job, [](const SttJob& j) { return j.done; });
    }
    template <class Pred>
    static bool wait_for(const std::shared_ptr<SttJob>& job, Pred pred) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(job->mutex);
                if (pred(*job)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<platform::ScopedEnv> home_, python_;
};

}  // namespace zunt::stt
