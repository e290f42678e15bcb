// The bodies of the save builtins: `daw_project_save` (a full save, to the given path or the
// project's own) and `daw_project_save_copy` (the document alone, elsewhere). The engine lock is
// held only while the project is copied out; the files are written after, so playback never
// waits for a copy. Before the copy the project's style description is brought up to date.
#include <fmt/format.h>

#include <mutex>

#include "api_arms.hpp"
#include "dsp/sf2_bank.hpp"
#include "sample_cache.hpp"
#include "style_refresh.hpp"
#include "zunt/daw/project_save.hpp"

namespace zunt::daw {
namespace {

Result<SaveReport> save(DawCall& c, const std::string& path, bool full) {
    project_style_refresh(c.state, c.engine);
    SaveSnapshot snapshot;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        snapshot = project_save_snapshot(c.engine.project, full);
    }
    const SaveKnownFiles known{
        [&](const std::string& p) { return audio_map_decoded(c.state.audio_map, p); },
        [](const std::string& p) { return dsp::sf2_cached(p); },
        [&](const std::string& p) { return sample_cache_plays(*c.state.sample_cache, p); },
    };
    return project_save_write(std::move(snapshot), path, full, known);
}

DawResult daw_project_save(DawCall& c) {
    std::string path = arg_str(c.args, 0);
    if (path.empty()) path = c.state.project_path;
    if (path.empty()) return num(0);
    auto saved = save(c, path, true);
    if (!saved) {
        c.state.status = fmt::format("Save failed: {}", saved.error());
        return num(0);
    }
    c.state.project_path = path;
    c.state.dirty = false;
    c.state.status = fmt::format("Saved {}", path);
    for (const std::string& line : saved->left) c.state.status += fmt::format("; {}", line);
    return num(1);
}

DawResult daw_project_save_copy(DawCall& c) {
    return flag(save(c, arg_str(c.args, 0), false).has_value());
}

constexpr DawArmEntry kSaveArms[] = {
    {"daw_project_save", daw_project_save},
    {"daw_project_save_copy", daw_project_save_copy},
};

}  // namespace

std::span<const DawArmEntry> save_arms() {
    return kSaveArms;
}

}  // namespace zunt::daw
