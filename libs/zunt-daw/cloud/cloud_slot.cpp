// The one request slot of the process and its workers. The slot has a mutex of its own, never
// held together with the engine lock; a worker never touches the slot: it shares only its progress
// counter and its result, which a poll collects once the worker has delivered it.
#include "cloud/cloud.hpp"

#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace zunt::daw {
namespace {

struct CloudWorker {
    std::future<CloudResult> result;  // ready once the request is over, or holds its exception
    std::thread thread;
};

struct CloudJob {
    enum class State { Idle, Running, Done, Failed };
    std::mutex lock;
    State state = State::Idle;
    std::string result;  // done: the reply text; failed: the message
    std::string label;   // the last request's; kept after it ends
    std::shared_ptr<const std::string> note;  // the last request's, written by its worker
    CloudProgress progress;
    std::unique_ptr<CloudWorker> worker;  // until a poll collects it
};

// Made on first use and never destroyed: a worker may still run when the process ends.
CloudJob& cloud_job() {
    static CloudJob& job = *new CloudJob;
    return job;
}

}  // namespace

bool cloud_request_busy() {
    CloudJob& job = cloud_job();
    std::lock_guard<std::mutex> hold(job.lock);
    return job.state == CloudJob::State::Running && job.worker;
}

std::expected<bool, std::string> cloud_request_start(std::string label, CloudRequestFn run,
                                                     std::shared_ptr<const std::string> note) {
    if (cloud_request_busy()) return false;
    auto progress = std::make_shared<std::atomic<std::uint32_t>>(0);
    auto worker = std::make_unique<CloudWorker>();
    std::packaged_task<CloudResult()> task(
        [run = std::move(run), progress]() mutable { return run(progress); });
    worker->result = task.get_future();
    try {
        worker->thread = std::thread(std::move(task));
    } catch (const std::system_error& e) {
        return std::unexpected(e.code().message());
    }
    CloudJob& job = cloud_job();
    std::lock_guard<std::mutex> hold(job.lock);
    job.state = CloudJob::State::Running;
    job.result.clear();
    job.label = std::move(label);
    job.note = std::move(note);
    job.progress = std::move(progress);
    job.worker = std::move(worker);
    return true;
}

CloudPoll cloud_request_poll() {
    CloudJob& job = cloud_job();
    std::lock_guard<std::mutex> hold(job.lock);
    if (job.state == CloudJob::State::Running && job.worker &&
        job.worker->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        // The result is delivered: the thread is past its last step, so the join is immediate.
        const std::unique_ptr<CloudWorker> worker = std::move(job.worker);
        worker->thread.join();
        try {
            CloudResult r = worker->result.get();
            job.state = r ? CloudJob::State::Done : CloudJob::State::Failed;
            job.result = r ? std::move(*r) : std::move(r.error());
        } catch (...) {
            job.state = CloudJob::State::Failed;
            job.result = "the request crashed";
        }
    }
    const std::uint32_t progress = job.progress ? job.progress->load() : 0;
    switch (job.state) {
        case CloudJob::State::Idle: return {};
        case CloudJob::State::Running: return {1, job.label + " ...", progress, ""};
        case CloudJob::State::Done:
            // The worker wrote its note before delivering its result.
            return {2, job.note && !job.note->empty() ? "done; " + *job.note : "done", 100,
                    job.result};
        case CloudJob::State::Failed: return {-1, job.result, progress, ""};
    }
    return {};
}

}  // namespace zunt::daw
