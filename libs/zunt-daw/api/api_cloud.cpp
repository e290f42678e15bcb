// The "daw_cloud_" builtins: each request checks its preconditions and starts a worker on the
// process's one request slot (cloud/cloud_slot.cpp), then returns at once; the script polls. The
// request builtins never take the engine lock; the lyric sheet reads the project under it.
#include "api_cloud.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <unordered_set>

#include "cloud/cloud.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// Starts `run` under `label` (with the `note` it writes for the poll): 1, or 0 when the slot is
// busy or the system refuses a thread (its text is then the status).
DawResult cloud_start(DawState& state, std::string label, CloudRequestFn run,
                      std::shared_ptr<const std::string> note = nullptr) {
    const auto started = cloud_request_start(std::move(label), std::move(run), std::move(note));
    // An error carries the system's text, which becomes the status. A busy slot is a plain false:
    // it also returns 0 but leaves the status untouched.
    if (!started) state.status = started.error();
    return DawResult::of(DawValue::num(started.value_or(false) ? 1 : 0));
}

DawResult cloud_login_builtin(DawState& state, std::span<const DawValue> args) {
    // The arguments are copied into the closure because the worker may run after this call has
    // returned and `args` is gone. It is mutable so that the password copy can be wiped.
    auto run = [base = arg_str(args, 0), login = arg_str(args, 1),
                password = arg_str(args, 2)](const CloudProgress& progress) mutable {
        // The result is held in `r` so that the wipe happens after the request has used the
        // password and before the worker hands the result on.
        CloudResult r = cloud_login(base, login, password, progress);
        cloud_secret_wipe(password);
        return r;
    };
    return cloud_start(state, "Signing in", std::move(run));
}

DawResult cloud_me_builtin(DawState& state, std::span<const DawValue> args) {
    auto run = [base = arg_str(args, 0), token = arg_str(args, 1)](
                   const CloudProgress& progress) mutable {
        CloudResult r = cloud_me(base, token, progress);
        cloud_secret_wipe(token);
        return r;
    };
    return cloud_start(state, "Checking the account", std::move(run));
}

DawResult cloud_upload_builtin(DawState& state, std::span<const DawValue> args) {
    std::string path = arg_str(args, 2);
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        state.status = "Save to Cloud: save the project first";
        return DawResult::of(DawValue::num(0));
    }
    // Shared between the worker, which writes it through a raw pointer, and the request slot. The
    // closure holds its own reference, so the string outlives the upload.
    auto note = std::make_shared<std::string>();
    auto run = [base = arg_str(args, 0), token = arg_str(args, 1), path = std::move(path),
                fields = cloud_upload_fields(args), note](const CloudProgress& progress) mutable {
        CloudResult r = cloud_upload(base, token, path, std::move(fields), progress, note.get());
        cloud_secret_wipe(token);
        return r;
    };
    return cloud_start(state, "Uploading", std::move(run), std::move(note));
}

DawResult cloud_poll_builtin() {
    const CloudPoll p = cloud_request_poll();
    // Scripts read this list by position: state, text, progress, result.
    return DawResult::of(DawValue::list({DawValue::num(p.state), DawValue::str(p.text),
                                         DawValue::num(p.progress), DawValue::str(p.result)}));
}

DawResult cloud_lyrics_builtin(DawState& state) {
    // Declared before the lock, so the mutex is released first on return and the engine it belongs
    // to is still alive then.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    std::lock_guard<std::mutex> hold(engine->lock);
    auto items = clip_lyric_items(engine->project);
    lyric_items_sort(items);
    // The views point into `items`, which must not be changed or sorted again from here on.
    std::unordered_set<std::string_view> kept;
    std::string sheet;
    for (const auto& [start, text] : items) {
        // Repeated text is kept where it first starts: "A" at 0, "B" at 4 and "A" at 8 give "A", a
        // blank line, "B".
        if (!kept.insert(text).second) continue;
        if (kept.size() > 1) sheet += "\n\n";
        sheet += text;
    }
    return DawResult::of(DawValue::str(std::move(sheet)));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> cloud_upload_fields(
    std::span<const DawValue> args) {
    std::vector<std::pair<std::string, std::string>> fields;
    const DawList* list = args.size() > 3 ? args[3].as_list() : nullptr;
    if (!list) return fields;
    // The list runs name, value, name, value. A last name without a value is dropped, and a name
    // that is not a string skips its whole pair.
    for (std::size_t i = 0; i + 1 < list->size(); i += 2) {
        const std::string* name = (*list)[i].as_str();
        if (!name) continue;
        // A span of one element lets arg_str convert the value just as it does a direct argument.
        fields.emplace_back(*name, arg_str(std::span<const DawValue>(*list).subspan(i + 1, 1), 0));
    }
    return fields;
}

std::vector<std::pair<double, std::string>> clip_lyric_items(const Project& project) {
    std::vector<std::pair<double, std::string>> items;
    for (const Track& track : project.tracks)
        for (const Clip& clip : track.clips) {
            // Trimming yields a view into the clip, so the text is copied: the items may be used
            // after the project changes. Clips with only blank text add nothing.
            const std::string_view text = theory_trim(clip.lyric_text);
            if (!text.empty()) items.emplace_back(clip.start, std::string(text));
        }
    return items;
}

void lyric_items_sort(std::vector<std::pair<double, std::string>>& items) {
    // Stable, so clips with the same start keep their track order. strong_order ranks every
    // double, NaN included, where a plain `<` would break the ordering the sort requires.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return std::strong_order(a.first, b.first) < 0;
    });
}

// Names are matched whole, so a new builtin needs its own line here or it ends in unknown_builtin.
DawResult daw_cloud_dispatch(DawState& state, std::string_view name,
                             std::span<const DawValue> args) {
    if (name == "daw_cloud_login") return cloud_login_builtin(state, args);
    if (name == "daw_cloud_me") return cloud_me_builtin(state, args);
    if (name == "daw_cloud_upload") return cloud_upload_builtin(state, args);
    if (name == "daw_cloud_poll") return cloud_poll_builtin();
    if (name == "daw_cloud_lyrics") return cloud_lyrics_builtin(state);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
