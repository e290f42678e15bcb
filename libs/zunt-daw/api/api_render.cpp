// The bodies of the render builtins: a bounce of the live project on the calling thread, and the
// background jobs that render a snapshot into a mixdown or one file per track (stems).
//
// Every render runs on an engine of its own built from a snapshot of the project taken under the
// engine lock, and never takes the lock again: the live project keeps playing and is left as it
// was. The bounce renders on the calling thread, streaming into the file writer; a job renders on
// the thread "zunt-render", stems on workers beside it, each streaming its render into its file.
#include <pthread.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "api_arms.hpp"
#include "api_script.hpp"
#include "interchange/stems_bundle.hpp"
#include "render_jobs.hpp"
#include "sample_cache.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/project_save.hpp"

namespace zunt::daw {

std::optional<std::string> project_base(const DawState& state) {
    if (state.project_path.empty()) return std::nullopt;
    std::string parent = std::filesystem::path(state.project_path).parent_path().string();
    if (parent.empty()) return std::nullopt;
    return parent;
}

std::unique_ptr<DawEngine> render_engine_of(const DawState& state, const RenderSnapshot& snapshot) {
    return render_engine_from(snapshot, project_base(state), sample_cache_loader(state.sample_cache));
}

std::optional<std::size_t> index_list_next(std::string_view& rest) {
    while (rest.data() != nullptr) {
        const std::size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front())))
            piece.remove_prefix(1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back())))
            piece.remove_suffix(1);
        if (piece.starts_with('+')) piece.remove_prefix(1);
        if (piece.empty() || !std::isdigit(static_cast<unsigned char>(piece.front()))) continue;
        std::size_t index = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), index);
        if (ec == std::errc() && end == piece.data() + piece.size()) return index;
    }
    return std::nullopt;
}

std::string stem_name_part(std::string_view track_name, std::size_t most) {
    // Letters and digits beyond ASCII are kept whole: every byte of a UTF-8 sequence stays.
    std::string out;
    for (unsigned char ch : track_name)
        out += (ch >= 0x80 || std::isalnum(ch) || ch == '-' || ch == ' ') ? static_cast<char>(ch) : '_';
    constexpr std::string_view white = " \t\r\n\v\f";
    const auto first = out.find_first_not_of(white);
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(white) - first + 1);
    cut_at_character(out, most);
    const auto last = out.find_last_not_of(white);
    out.resize(last == std::string::npos ? 0 : last + 1);
    return out;
}

void RenderJobs::reap() {
    std::erase_if(threads, [](auto& t) {
        if (t.first->running()) return false;
        t.second.join();
        return true;
    });
}

RenderJobs::~RenderJobs() {
    for (auto& t : threads) t.first->cancel.store(true);
    for (auto& t : threads) t.second.join();
}

namespace {

using Outcome = RenderCells::Outcome;
namespace fs = std::filesystem;

// What a job owns, fixed when it starts.
struct RenderRequest {
    ProjectDoc doc;
    std::optional<std::string> base;  // the project's folder, for relative audio paths
    AudioMap audio;
    dsp::SampleLoader samples;  // through the workstation's sample cache, shared with it
    AudioFileSettings file;
    std::string path;
    double start = 0, end = 0, tail = 0;
    bool stems = false, bundle = false;
};

// The arguments the bounce and the jobs share.
struct RenderArgs {
    std::string path;
    double start = 0, end = 0, tail = 0;
    AudioFileSettings file;
};

RenderArgs render_args(std::span<const DawValue> args, float rate) {
    RenderArgs r;
    r.path = arg_str(args, 0);
    const double start = arg_num(args, 1);
    r.start = start > 0 ? start : 0;
    r.end = arg_num(args, 2);
    const double tail = arg_num(args, 3);
    r.tail = tail > 0 ? std::min(tail, 4 * 3600.0) : 0;
    const double bits = arg_num(args, 4);
    r.file.bit_depth = bits > 0.5 ? static_cast<std::uint16_t>(std::min(bits, 65535.0)) : 16;
    std::string format = arg_str(args, 5);
    if (format.empty()) {
        switch (audio_format_for("", r.path)) {
            case AudioFormat::Flac: format = "flac"; break;
            case AudioFormat::Ogg: format = "ogg"; break;
            case AudioFormat::Wav: format = "wav"; break;
        }
    }
    r.file.format = std::move(format);
    r.file.quality = args.size() > 6 ? static_cast<float>(arg_num(args, 6)) : 0.5f;
    r.file.sample_rate = rate;
    return r;
}

// The end of the range: the given end when it lies past the start, else the end of the content.
double range_end(const RenderArgs& a, const Project& project) {
    return a.end > a.start ? a.end : content_end_beat(project.tracks);
}

OfflineRender offline_job(const RenderRequest& r, double end, RenderCells& cells,
                          std::atomic<std::uint32_t>* progress, std::uint32_t scale) {
    OfflineRender job;
    job.start = r.start;
    job.end = end;
    job.tail = r.tail;
    job.scale = scale;
    job.progress = progress;
    job.cancel = &cells.cancel;
    return job;
}

// What a finished render's message adds for the clips it played unprocessed (" (take: pitch 300
// cents, ... plays unprocessed: ...)"), so the result says what the file holds; empty for none.
std::string unprocessed_note(std::span<const std::string> problems) {
    return problems.empty() ? std::string() : fmt::format(" ({})", fmt::join(problems, "; "));
}

void name_this_thread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

void run_mixdown(RenderRequest& r, RenderCells& cells) {
    auto engine = job_engine_from_doc(r.doc, r.base, r.file.sample_rate, r.audio, r.samples);
    const double end = r.end > r.start ? r.end : content_end_beat(engine->project.tracks);
    OfflineSource source(*engine, offline_job(r, end, cells, &cells.progress, 980));
    auto written = write_audio_file(r.file, source, r.path);
    if (source.cancelled()) return cells.finish(Outcome::Failed, "cancelled");
    if (!written) return cells.finish(Outcome::Failed, written.error());
    cells.progress.store(1000);
    cells.finish(Outcome::Done,
                 *written + unprocessed_note(source.problems()) + silent_scripts_note(engine->project));
}

// The longest file name (one path component) the file systems take, and the ".part" a file is
// written under before its rename.
constexpr std::size_t kLongestFileName = 255;
constexpr std::size_t kPartFileSuffix = 5;

// Where the stem files of a job go and what they are called.
struct StemLayout {
    std::string stem;     // the destination's name without its extension
    fs::path bundle;      // "<stem> bundle" beside the destination
    fs::path folder;      // where the stem files are written
    std::string extension;
};

StemLayout stem_layout(const RenderRequest& r) {
    const fs::path dest(r.path);
    const std::string name = dest.filename().string();
    StemLayout l;
    const std::size_t dot = name.rfind('.');
    const bool has_ext = dot != std::string::npos && dot > 0;
    l.stem = has_ext ? name.substr(0, dot) : name;
    if (name.empty() || name == "." || name == "..") l.stem = "stem";
    l.extension = has_ext && name != ".." ? name.substr(dot + 1) : r.file.format;
    l.bundle = dest.parent_path() / (l.stem + " bundle");
    l.folder = r.bundle ? l.bundle / "audio" : dest.parent_path();
    return l;
}

// Makes `engine` sound only track `t`: the others are muted and lose their clips unless they key
// `t` (sidechain, duck or modulation routes into it); the master chain and limiter are bypassed.
void isolate_stem(DawEngine& engine, std::size_t t) {
    Project& p = engine.project;
    std::vector<bool> keys(p.tracks.size(), false);
    for (const Route& route : p.routes)
        if (route.to == t && route.kind != RouteKind::Send && route.from < keys.size())
            keys[route.from] = true;
    for (std::size_t i = 0; i < p.tracks.size(); ++i) {
        Track& track = p.tracks[i];
        track.muted = i != t;
        track.solo = false;
        if (i != t && !keys[i]) {
            track.clips.clear();
            track.session_clips.clear();
        }
    }
    p.master_effects.clear();
    p.limiter = false;
}

struct StemWork {
    const RenderRequest& request;
    const StemLayout& layout;
    std::vector<std::size_t> items;  // track indices
    std::vector<std::string> names;  // every track's name, by index
    double end = 0;
    RenderCells& cells;
    std::vector<std::atomic<std::uint32_t>> progress;
    std::atomic<std::size_t> next{0};
    std::mutex error_lock;
    std::optional<std::string> error;
    std::vector<std::string> problems;  // of every stem, each line once (under error_lock)

    bool failed() {
        std::lock_guard<std::mutex> hold(error_lock);
        return error.has_value();
    }
    // "<stem>_NN_<name part>.<extension>": the track's number keeps the names of two tracks
    // apart however their names are cut, and the name part gives way to a long destination name.
    std::string file_name(std::size_t t) const {
        const std::string number = fmt::format("{}_{:02}_", layout.stem, t + 1);
        const std::size_t fixed = number.size() + 1 + layout.extension.size() + kPartFileSuffix;
        const std::size_t room = kLongestFileName - std::min(fixed, kLongestFileName);
        return fmt::format("{}{}.{}", number,
                           stem_name_part(names[t], std::min(room, kTrackFileNameBytes)),
                           layout.extension);
    }
};

void stem_worker(StemWork& w) {
    AudioMap audio = w.request.audio;
    for (;;) {
        const std::size_t item = w.next.fetch_add(1);
        if (item >= w.items.size() || w.cells.cancel.load() || w.failed()) return;
        const std::size_t t = w.items[item];
        auto engine = job_engine_from_doc(w.request.doc, w.request.base, w.request.file.sample_rate,
                                          audio, w.request.samples);
        isolate_stem(*engine, t);
        OfflineSource source(*engine, offline_job(w.request, w.end, w.cells, &w.progress[item], 1000));
        auto written = write_audio_file(w.request.file, source, (w.layout.folder / w.file_name(t)).string());
        if (source.cancelled()) return;
        {
            std::lock_guard<std::mutex> hold(w.error_lock);
            for (const std::string& problem : source.problems())
                if (std::ranges::find(w.problems, problem) == w.problems.end())
                    w.problems.push_back(problem);
        }
        if (!written) {
            std::lock_guard<std::mutex> hold(w.error_lock);
            w.error = written.error();
            return;
        }
        w.progress[item].store(1000);
    }
}

void run_stems(RenderRequest& r, RenderCells& cells) {
    std::vector<std::size_t> items;
    std::vector<std::string> names;
    double end = 0;
    std::unique_ptr<DawEngine> kept;  // the bundle's engine, read after the stems
    std::string silent;  // every stem's engine is built alike, with the same scripts left out
    {
        auto engine = job_engine_from_doc(r.doc, r.base, r.file.sample_rate, r.audio, r.samples);
        silent = silent_scripts_note(engine->project);
        for (std::size_t i = 0; i < engine->project.tracks.size(); ++i) {
            names.push_back(engine->project.tracks[i].name);
            if (!engine->project.tracks[i].clips.empty()) items.push_back(i);
        }
        end = r.end > r.start ? r.end : content_end_beat(engine->project.tracks);
        if (r.bundle) kept = std::move(engine);
    }
    if (items.empty()) return cells.finish(Outcome::Failed, "no tracks with clips to render");
    const StemLayout layout = stem_layout(r);
    StemWork work{r, layout, items, names, end, cells,
                  std::vector<std::atomic<std::uint32_t>>(items.size()), {}, {}, {}, {}};
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    try {
        for (std::size_t i = 0; i < std::min(hardware, items.size()); ++i)
            workers.emplace_back([&work] {
                name_this_thread("zunt-stem");
                stem_worker(work);
            });
    } catch (const std::system_error&) {
        if (workers.empty()) stem_worker(work);  // no thread to be had: the job renders them
    }
    for (;;) {
        std::uint64_t sum = 0;
        bool all = true;
        for (const auto& p : work.progress) {
            const std::uint32_t v = p.load();
            sum += v;
            all = all && v >= 1000;
        }
        if (all || cells.cancel.load() || work.failed()) break;
        cells.progress.store(static_cast<std::uint32_t>(sum * 980 / (items.size() * 1000)));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    for (std::thread& t : workers) t.join();
    if (cells.cancel.load()) return cells.finish(Outcome::Failed, "cancelled");
    if (work.error) return cells.finish(Outcome::Failed, *work.error);
    if (r.bundle) {
        std::vector<BundleStem> stems;
        for (const std::size_t t : items) stems.push_back({"audio/" + work.file_name(t), t});
        const float rate = r.file.sample_rate;
        const std::uint32_t whole_rate = !(rate > 0)             ? 0
                                         : rate >= 4294967295.0f ? 0xFFFFFFFFu
                                                                 : std::uint32_t(rate);
        auto summary = export_stems_bundle(layout.bundle, kept->project, stems, r.start, end,
                                           r.tail, whole_rate);
        if (!summary) return cells.finish(Outcome::Failed, summary.error());
        cells.progress.store(1000);
        return cells.finish(Outcome::Done,
                            fmt::format("{} stems in {} ({}){}{}", items.size(),
                                        layout.bundle.string(), *summary,
                                        unprocessed_note(work.problems), silent));
    }
    cells.progress.store(1000);
    cells.finish(Outcome::Done, fmt::format("{} stems in {}{}{}", items.size(),
                                            layout.folder.string(),
                                            unprocessed_note(work.problems), silent));
}

RenderJobs& jobs_of(DawState& state) {
    if (!state.render_jobs) state.render_jobs = std::make_shared<RenderJobs>();
    return *state.render_jobs;
}

RenderCells* current_cells(DawState& state) {
    if (!state.render_jobs || !state.render_jobs->current) return nullptr;
    return state.render_jobs->current->cells.get();
}

DawResult render_start(DawCall& c) {
    RenderJobs& jobs = jobs_of(c.state);
    if (jobs.current && jobs.current->cells->running()) return num(0);
    jobs.reap();
    auto request = std::make_unique<RenderRequest>();
    float rate = 0;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        request->doc = project_to_doc(c.engine.project);
        rate = c.engine.sample_rate;
    }
    // A view of the argument itself: `cond ? *text : ""` would copy it into a temporary string.
    const std::string* muted_text = c.args.size() > 9 ? c.args[9].as_str() : nullptr;
    std::string_view muted = muted_text ? std::string_view(*muted_text) : std::string_view();
    while (auto i = index_list_next(muted)) {
        if (*i >= request->doc.tracks.size()) continue;
        request->doc.tracks[*i].muted = true;
        request->doc.tracks[*i].solo = false;
    }
    request->base = project_base(c.state);
    RenderArgs a = render_args(c.args, rate);
    request->audio = c.state.audio_map;
    request->samples = sample_cache_loader(c.state.sample_cache);
    request->file = std::move(a.file);
    request->path = std::move(a.path);
    request->start = a.start;
    request->end = a.end;
    request->tail = a.tail;
    request->bundle = arg_num(c.args, 8) > 0.5;
    request->stems = request->bundle || arg_num(c.args, 7) > 0.5;
    auto cells = std::make_shared<RenderCells>();
    std::thread thread;
    try {
        thread = std::thread([cells, r = std::move(request)] {
            name_this_thread("zunt-render");
            if (r->stems) run_stems(*r, *cells);
            else run_mixdown(*r, *cells);
        });
    } catch (const std::system_error& e) {
        return DawResult::fail(e.what());
    }
    jobs.threads.emplace_back(cells, std::move(thread));
    jobs.current = RenderJobs::Job{cells, std::chrono::steady_clock::now()};
    return num(1);
}

// 0 no job, 1 running, 2 done, 3 failed, 4 cancelled.
DawResult render_state(DawCall& c) {
    RenderCells* cells = current_cells(c.state);
    if (!cells) return num(0);
    std::lock_guard<std::mutex> hold(cells->lock);
    switch (cells->outcome) {
        case Outcome::Running: return num(1);
        case Outcome::Done: return num(2);
        case Outcome::Failed: return num(cells->text == "cancelled" ? 4 : 3);
    }
    return num(0);
}

DawResult render_progress(DawCall& c) {
    RenderCells* cells = current_cells(c.state);
    return num(cells ? cells->progress.load() / 1000.0 : 0.0);
}

DawResult render_elapsed(DawCall& c) {
    if (!current_cells(c.state)) return num(0);
    const auto since = std::chrono::steady_clock::now() - c.state.render_jobs->current->started;
    return num(std::chrono::duration<double>(since).count());
}

DawResult render_message(DawCall& c) {
    RenderCells* cells = current_cells(c.state);
    if (!cells) return DawResult::of(DawValue::str(""));
    std::lock_guard<std::mutex> hold(cells->lock);
    switch (cells->outcome) {
        case Outcome::Running: return DawResult::of(DawValue::str(""));
        case Outcome::Done: return DawResult::of(DawValue::str(fmt::format("Rendered {}", cells->text)));
        case Outcome::Failed:
            return DawResult::of(DawValue::str(fmt::format("Render failed: {}", cells->text)));
    }
    return DawResult::of(DawValue::str(""));
}

DawResult render_cancel(DawCall& c) {
    if (RenderCells* cells = current_cells(c.state)) cells->cancel.store(true);
    return DawResult::unit();
}

// Forgets the current job; one still running is cancelled, since nothing could observe it.
DawResult render_ack(DawCall& c) {
    if (RenderCells* cells = current_cells(c.state)) {
        if (cells->running()) cells->cancel.store(true);
        c.state.render_jobs->current.reset();
    }
    return DawResult::unit();
}

DawResult bounce(DawCall& c) {
    RenderArgs a;
    RenderSnapshot snapshot;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        a = render_args(c.args, c.engine.sample_rate);
        snapshot = render_snapshot(c.engine);
    }
    // The render runs on an engine of its own, without the engine lock: live playback goes on,
    // and nothing of the live project changes.
    const auto engine = render_engine_of(c.state, snapshot);
    const std::string silent = silent_scripts_note(engine->project);
    std::vector<std::string> problems;
    const Result<void> written =
        engine_render_range(*engine, a.start, range_end(a, engine->project), a.tail,
                            [&](AudioSource& source) -> Result<void> {
                                auto done = write_audio_file(a.file, source, a.path);
                                if (!done) return fail(done.error());
                                return {};
                            },
                            &problems);
    if (!written) {
        c.state.status = fmt::format("Render failed: {}", written.error());
        return num(0);
    }
    c.state.status = fmt::format("Rendered {}{}{}", a.path, unprocessed_note(problems), silent);
    return num(1);
}

constexpr DawArmEntry kRenderArms[] = {
    {"daw_render_start", render_start},     {"daw_render_state", render_state},
    {"daw_render_progress", render_progress}, {"daw_render_elapsed", render_elapsed},
    {"daw_render_message", render_message}, {"daw_render_cancel", render_cancel},
    {"daw_render_ack", render_ack},         {"daw_bounce", bounce},
};

}  // namespace

std::span<const DawArmEntry> render_arms() {
    return kRenderArms;
}

}  // namespace zunt::daw
