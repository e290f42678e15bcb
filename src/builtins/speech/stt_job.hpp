#pragma once
// Speech-to-text jobs. Recognition runs outside the interpreter: the recognition script, under a
// Python with faster-whisper, prints what it finds as one JSON object per line. A job is one
// such run: a job thread starts the recogniser and applies each line it prints to the job's
// record while the script keeps polling the record from its own frame loop. Jobs are
// process-wide, kept for the whole process in one table under their ids ("stt" and digits).
//
// Locks: the table lock is held only to insert or look up an id; each job has its own lock,
// taken by the job thread once per output line, after the start and at the end, and by each
// query for one read. No code holds both. A child handle's own lock is taken under a job's lock
// (a cancel signals the recogniser) and never the other way round.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::platform {
class ChildProcess;
}

namespace zunt::stt {

struct SttSegment {
    double start = 0, end = 0;  // seconds
    std::string text;
};

struct SttWord {
    std::string text;
    double start = 0, end = 0;  // seconds
    double probability = 0;
};

struct SttJob {
    std::mutex mutex;
    std::string error;     // empty while all is well; else what ended or spoiled the job
    std::string info;      // the latest "info" message
    std::string language;  // from the "done" line
    std::vector<SttSegment> segments;
    std::vector<SttWord> words;  // of all segments, flat, in arrival order
    // The recogniser once started: a cancel signals it through the handle, which refuses once
    // the child has been reaped and its id may be another process's.
    std::shared_ptr<platform::ChildProcess> child;
    double progress = 0;     // 0..1 from "progress" lines, 1 after "done"
    bool done = false;       // set once, when the job thread has finished with the recogniser
    bool cancelled = false;  // set by a cancel
};

// ---- the line protocol ----

// What one line of the recogniser changes, read before the job is locked.
struct SttUpdate {
    enum class Kind { Info, Progress, Segment, Done, Error } kind = Kind::Info;
    std::string text;  // info or error message, done language
    double progress = 0;
    SttSegment segment;
    std::vector<SttWord> words;
};

// The update of one output line (without its line end), or nothing for a line the job ignores:
// text that is not one JSON value, a value that is no object, an object without a known string
// "type".
std::optional<SttUpdate> read_stt_line(std::string_view line);

// Applies an update; the caller holds the job's lock.
void apply_stt_update(SttJob& job, SttUpdate&& update);

// ---- jobs ----

// Starts a job on `audio` with the recognition script installed at `script`, run by `python`:
// enters a new job in the table and starts its thread. An audio path that begins with "-" gets "./"
// in front so that the script reads it as the file. Gives the id. Empty model and language become
// "small" and "auto".
std::string stt_start_job(const std::string& python, const std::string& script,
                          const std::string& audio, std::string model, std::string language,
                          bool words);

// The job of an id, or null.
std::shared_ptr<SttJob> stt_find_job(const std::string& id);

// Marks the job cancelled and stops its recogniser while it runs; an empty error becomes
// "cancelled". Nothing for an unknown id.
void stt_cancel_job(const std::string& id);

// The id a start at `micros` microseconds since the epoch takes when the ids `taken` answers
// true for are in use: "stt" and the first free number from there up.
template <class Taken>
std::string stt_free_id(unsigned long long micros, Taken taken) {
    for (;; ++micros) {
        std::string id = "stt" + std::to_string(micros);
        if (!taken(id)) return id;
    }
}

// The last line of error output that is not only white space, whole, without its line end;
// empty when there is none.
std::string last_error_line(std::string_view text);

}  // namespace zunt::stt
