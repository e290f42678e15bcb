// The job table and the job thread: starting the recogniser, reading its output line by line
// into the job, and the rules by which a job ends.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <unordered_map>

#include "builtins/speech/stt_job.hpp"
#include "platform/process/child_process.hpp"
#include "runtime/text_file.hpp"

namespace zunt::stt {

namespace {

// Jobs are held by shared pointer so that a query or a job thread can keep using one after the
// table lock is released.
struct JobTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<SttJob>> jobs;
};

JobTable& job_table() {
    static JobTable* table = new JobTable;  // never destroyed: job threads may outlive main
    return *table;
}

// A clock set before 1970 gives 0 rather than a huge wrapped number. The clock may also step back
// or repeat a value, so uniqueness comes from the table lookup in stt_start_job, not from here.
unsigned long long micros_since_epoch() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    return us > 0 ? static_cast<unsigned long long>(us) : 0;
}

// Reads `fd` through an 8 KiB buffer and hands each line, without "\n" and a "\r" before it, to
// `line`. Stops at the end, at the first read error and at the first line that is not UTF-8.
template <class OnLine>
void read_lines(int fd, OnLine line) {
    char buf[8192];
    // The start of a line whose end has not been read yet; it never holds a "\n". Reading "ab" and
    // then "c\nd" gives "abc" and leaves "d" here.
    std::string pending;
    // Works on whole lines only, so a "\r" or a multi-byte character split between two reads is
    // still handled correctly. False tells the caller to stop reading.
    auto give = [&](std::string_view text) {
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (!is_valid_utf8(text)) return false;
        line(text);
        return true;
    };
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A read error drops the unfinished line, while the end of the output breaks out of the
        // loop so that a last line without "\n" is still given.
        if (n < 0) return;
        if (n == 0) break;
        std::string_view chunk(buf, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = chunk.find('\n')) != std::string_view::npos;) {
            bool ok;
            if (pending.empty()) {
                ok = give(chunk.substr(0, nl));
            } else {
                pending.append(chunk.substr(0, nl));
                ok = give(pending);
                pending.clear();
            }
            if (!ok) return;
            chunk.remove_prefix(nl + 1);
        }
        pending.append(chunk);
    }
    if (!pending.empty()) give(pending);
}

// The whole error output; empty when it is not UTF-8. A read error keeps what came before it.
std::string read_error_output(int fd) {
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return is_valid_utf8(text) ? text : std::string();
}

// Tests ASCII white space only; a no-break space counts as text.
bool only_white_space(std::string_view line) {
    return line.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

// Body of the job thread. Its shared pointer keeps the job alive, and the job's lock is taken only
// for short steps, never while starting, reading or waiting, so queries and cancels get through.
void run_job(std::shared_ptr<SttJob> job, std::vector<std::string> argv) {
    {
        std::lock_guard lock(job->mutex);
        if (job->cancelled) {  // cancelled before the recogniser started: it never does
            job->done = true;
            return;
        }
    }
    using platform::ChildOutput;
    auto started = platform::ChildProcess::start(argv, ChildOutput::Pipe, ChildOutput::Pipe);
    if (!started) {
        std::lock_guard lock(job->mutex);
        job->error = fmt::format(
            "could not start Python ({}); set ZUNT_STT_PYTHON or create the faster-whisper venv",
            started.error());
        job->done = true;
        return;
    }
    std::shared_ptr<platform::ChildProcess> child = std::move(*started);
    {
        // A cancel that came after the first check found no child to signal and left only its
        // flag. Storing the child and testing the flag under one lock closes that gap: either the
        // cancel sees the child or this thread sees the flag.
        std::lock_guard lock(job->mutex);
        job->child = child;
        if (job->cancelled) child->signal(SIGTERM);  // a cancel came while it started
    }
    std::string error_output;
    // Both pipes must be drained at once. Were the error output read after the standard output, a
    // child that filled the error pipe would block, and this thread would wait for it forever.
    std::thread error_reader([&] { error_output = read_error_output(child->stderr_fd()); });
    read_lines(child->stdout_fd(), [&](std::string_view line) {
        auto update = read_stt_line(line);
        if (!update) return;
        std::lock_guard lock(job->mutex);
        apply_stt_update(*job, std::move(*update));
    });
    // Reading may have stopped early at a bad line. Closing the pipe before the wait makes further
    // writes of the child fail instead of blocking it on a full pipe.
    child->close_stdout();
    const auto exit = child->wait();
    // Only after the join is error_output complete and free to read, and its descriptor no longer
    // in use by the reader.
    error_reader.join();
    child->close_stderr();

    std::lock_guard lock(job->mutex);
    // An error already recorded wins over the exit status, and a missing exit status counts as a
    // failure. With status 0 the error output is ignored.
    if (job->error.empty() && !job->cancelled && !(exit && exit->success())) {
        job->error = last_error_line(error_output);
        if (job->error.empty()) job->error = "the speech recognizer stopped unexpectedly";
    }
    // Set under the same lock as the final error, so whoever sees done also sees how the job
    // ended.
    job->done = true;
}

}  // namespace

std::string last_error_line(std::string_view text) {
    std::string_view last;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!only_white_space(line)) last = line;
        // May step one past the end of the text, which ends the loop.
        pos = end + 1;
    }
    return std::string(last);
}

std::string stt_start_job(const std::string& python, const std::string& script,
                          const std::string& audio, std::string model, std::string language,
                          bool words) {
    auto job = std::make_shared<SttJob>();
    std::string id;
    {
        JobTable& table = job_table();
        // Choosing the id and entering it form one step under the lock. Two starts in the same
        // microsecond thus get neighbouring numbers instead of one id.
        std::lock_guard lock(table.mutex);
        id = stt_free_id(micros_since_epoch(),
                         [&](const std::string& s) { return table.jobs.contains(s); });
        table.jobs.emplace(id, job);
    }
    if (model.empty()) model = "small";
    if (language.empty()) language = "auto";
    std::vector<std::string> argv = {
        python,    script,           "transcribe", audio.starts_with('-') ? "./" + audio : audio,
        "--model", std::move(model), "--lang",     std::move(language),
        "--words", words ? "1" : "0"};
    // Detached, as nothing joins it; the end shows only in the job's done flag. The job is in the
    // table by now, so the returned id can be looked up at once.
    std::thread(run_job, std::move(job), std::move(argv)).detach();
    return id;
}

std::shared_ptr<SttJob> stt_find_job(const std::string& id) {
    JobTable& table = job_table();
    std::lock_guard lock(table.mutex);
    auto it = table.jobs.find(id);
    return it == table.jobs.end() ? nullptr : it->second;
}

void stt_cancel_job(const std::string& id) {
    const auto job = stt_find_job(id);
    if (!job) return;
    std::lock_guard lock(job->mutex);
    // Set whether or not a child exists yet, because run_job tests it before and after the start.
    // The cancel does not wait: a running job becomes done later, when its thread has reaped the
    // child.
    job->cancelled = true;
    if (job->child) job->child->signal(SIGTERM);  // refused once the recogniser is reaped
    if (job->error.empty()) job->error = "cancelled";
}

}  // namespace zunt::stt
