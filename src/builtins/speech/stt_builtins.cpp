// Speech-to-text builtins: a test whether recognition is possible, the installed models, jobs
// started, read and cancelled, and subtitles from their results. They never fail: problems show
// as false, an empty list or text, or the job's error text. Queries copy what they report from
// the job under its lock and build their values after it, so they never wait on the recogniser.
#include <algorithm>
#include <cmath>

#include "builtins/registry.hpp"
#include "builtins/speech/stt_align.hpp"
#include "builtins/speech/stt_job.hpp"
#include "builtins/speech/stt_setup.hpp"
#include "runtime/builtins.hpp"

namespace zunt {

namespace {

using namespace stt;

// A copy of one part of the job an id names, `field(job)` read under its lock; `def` for an
// unknown id.
template <class Field, class T>
T job_field(const Args& args, Field field, T def) {
    const auto job = stt_find_job(arg_text(args, 0));
    if (!job) return def;
    std::lock_guard lock(job->mutex);
    return field(*job);
}

struct Results {
    std::vector<SttWord> words;
    std::vector<SttSegment> segments;
};

Results job_results(const Args& args) {
    return job_field(
        args,
        [](const SttJob& j) {
            return Results{j.words, j.segments};
        },
        Results{});
}

// The word-timing flag of stt_start: a Number from 0.5 (and NaN), a Bool as itself, anything
// else and a missing argument on.
bool words_flag(const Args& args) {
    if (args.size() < 4) return true;
    const Value& v = args[3];
    if (v.is_number()) return !(v.as_number() < 0.5);
    if (v.is(ValueKind::Bool)) return v.as_bool();
    return true;
}

EvalResult stt_available(Interp&, Args&) {
    return Value::boolean(stt::stt_available());
}

EvalResult stt_models(Interp&, Args&) {
    std::vector<Value> out;
    for (auto& [name, size] : stt::stt_models()) {
        out.push_back(Value::str(std::move(name)));
        out.push_back(Value::number(size));
    }
    return Value::list(std::move(out));
}

EvalResult stt_start(Interp&, Args& args) {
    std::string audio = arg_text(args, 0);
    std::replace(audio.begin(), audio.end(), '\\', '/');
    const auto script = stt_install_script();
    if (!script) return Value::str("");
    return Value::str(stt_start_job(stt_python(), script->string(), audio,
                                    arg_text(args, 1, "small"), arg_text(args, 2, "auto"),
                                    words_flag(args)));
}

EvalResult stt_poll(Interp&, Args& args) {
    return Value::number(job_field(
        args, [](const SttJob& j) { return j.progress; }, 0.0));
}

EvalResult stt_done(Interp&, Args& args) {
    return Value::boolean(job_field(
        args, [](const SttJob& j) { return j.done; }, true));
}

EvalResult stt_info(Interp&, Args& args) {
    return Value::str(job_field(
        args, [](const SttJob& j) { return j.info; }, std::string()));
}

EvalResult stt_language(Interp&, Args& args) {
    return Value::str(job_field(
        args, [](const SttJob& j) { return j.language; }, std::string()));
}

EvalResult stt_error(Interp&, Args& args) {
    return Value::str(job_field(
        args, [](const SttJob& j) { return j.error; }, std::string("no such job")));
}

EvalResult stt_segments(Interp&, Args& args) {
    const auto segments = job_field(
        args, [](const SttJob& j) { return j.segments; }, std::vector<SttSegment>{});
    std::vector<Value> out;
    out.reserve(segments.size() * 3);
    for (const SttSegment& s : segments) {
        out.push_back(Value::number(s.start));
        out.push_back(Value::number(s.end));
        out.push_back(Value::str(s.text));
    }
    return Value::list(std::move(out));
}

EvalResult stt_words(Interp&, Args& args) {
    const auto words = job_field(
        args, [](const SttJob& j) { return j.words; }, std::vector<SttWord>{});
    std::vector<Value> out;
    out.reserve(words.size() * 4);
    for (const SttWord& w : words) {
        out.push_back(Value::number(w.start));
        out.push_back(Value::number(w.end));
        out.push_back(Value::str(w.text));
        out.push_back(Value::number(w.probability));
    }
    return Value::list(std::move(out));
}

EvalResult stt_srt(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(max, args, 1, 42);
    const Results r = job_results(args);
    return Value::str(stt::stt_srt(r.words, r.segments, to_unsigned(max)));
}

EvalResult stt_align(Interp&, Args& args) {
    const Results r = job_results(args);
    std::vector<Value> out;
    for (SttCue& cue : stt::stt_align(r.words, r.segments, arg_text(args, 1))) {
        out.push_back(Value::number(cue.start));
        out.push_back(Value::number(cue.end));
        out.push_back(Value::str(std::move(cue.text)));
    }
    return Value::list(std::move(out));
}

EvalResult stt_align_srt(Interp&, Args& args) {
    const Results r = job_results(args);
    return Value::str(srt_text(stt::stt_align(r.words, r.segments, arg_text(args, 1))));
}

EvalResult stt_cancel(Interp&, Args& args) {
    stt_cancel_job(arg_text(args, 0));
    return Value::boolean(true);
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kSttBuiltins[] = {
    {B::stt_available, stt_available},
    {B::stt_models, stt_models},
    {B::stt_start, stt_start},
    {B::stt_poll, stt_poll},
    {B::stt_done, stt_done},
    {B::stt_info, stt_info},
    {B::stt_error, stt_error},
    {B::stt_language, stt_language},
    {B::stt_segments, stt_segments},
    {B::stt_words, stt_words},
    {B::stt_srt, stt_srt},
    {B::stt_align, stt_align},
    {B::stt_align_srt, stt_align_srt},
    {B::stt_cancel, stt_cancel},
};
// clang-format on

}  // namespace

void install_stt_builtins(BuiltinTable& t) {
    t.add_all(kSttBuiltins);
}

}  // namespace zunt
