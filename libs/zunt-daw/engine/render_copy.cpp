// The engine an offline render of the live project runs on: built from the project's document,
// as a loaded project would be, so that the render neither changes nor frees anything the live
// project still uses, and starts from rest whatever live playback or an earlier render left.
#include <map>
#include <tuple>
#include <utility>

#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/project_load.hpp"

namespace zunt::daw {
namespace {

// The sources the live effects hold, by effect name and the path the document names them by. A
// path no live effect holds gives no source, so the render's effect keeps its first one, as the
// live effect did: the render reads no file of an effect.
FxSourceFetch live_fx_sources(const Project& project) {
    using Key = std::pair<std::string, std::string>;
    auto held = std::make_shared<std::map<Key, std::shared_ptr<const FxSource>>>();
    const auto add = [&](const FxChain& chain) {
        for (const FxSlot& slot : chain) {
            if (!slot.effect) continue;
            std::string path = slot.effect->status_text();
            if (path.empty()) continue;
            auto& entry = (*held)[Key{slot.name, std::move(path)}];
            if (!entry) entry = slot.effect->installed_source();
        }
    };
    add(project.master_effects);
    for (const Track& t : project.tracks) add(t.effects);
    return [held](std::string_view effect,
                  const std::string& path) -> std::optional<std::shared_ptr<const FxSource>> {
        auto it = held->find(Key{std::string(effect), path});
        return it != held->end() ? it->second : nullptr;
    };
}

}  // namespace

RenderSnapshot render_snapshot(const DawEngine& live) {
    RenderSnapshot s;
    s.doc = project_to_doc(live.project);
    // The clips go as they stand, sharing their audio: the render decodes nothing again and
    // plays what the live project plays even where a file has changed or gone since.
    for (TrackDoc& t : s.doc.tracks) {
        t.clips.clear();
        t.session.clear();
    }
    s.clips.reserve(live.project.tracks.size());
    for (const Track& t : live.project.tracks) s.clips.emplace_back(t.clips, t.session_clips);
    s.slots = live.project.slots;
    s.sources = live_fx_sources(live.project);
    s.rate = live.sample_rate;
    return s;
}

std::unique_ptr<DawEngine> render_engine_from(const RenderSnapshot& snapshot,
                                              const std::optional<std::string>& base,
                                              const ZoneSampleLoader& samples) {
    auto engine = std::make_unique<DawEngine>(snapshot.rate);
    AudioMap no_clips;
    engine_load_project(*engine, snapshot.doc, base, no_clips, samples, snapshot.sources);
    Project& p = engine->project;
    for (std::size_t i = 0; i < p.tracks.size() && i < snapshot.clips.size(); ++i)
        std::tie(p.tracks[i].clips, p.tracks[i].session_clips) = snapshot.clips[i];
    p.slots = snapshot.slots;
    return engine;
}

}  // namespace zunt::daw
