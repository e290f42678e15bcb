// Fuzz target: a project's "sections" text (any bytes) through the scene builder's section mode,
// on an arrangement of notes and audio across 40 beats, so that whatever cuts come out reach the
// slicing of clips.
#include <memory>
#include <string>

#include "fuzz_target.hpp"
#include "zunt/daw/launcher.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    static DawEngine engine(48000.0f, 1);
    Project& p = engine.project;
    p.tracks.clear();
    p.meta = {{"sections", std::string(reinterpret_cast<const char*>(data), size)}};
    Track notes;
    Clip clip = clip_new("verse", 1, 39);
    for (int k = 0; k < 40; ++k) {
        Note n;
        n.start = k * 0.9;
        n.length = 3;
        std::get<NoteContent>(clip.content).notes.push_back(n);
    }
    notes.clips.push_back(std::move(clip));
    p.tracks.push_back(std::move(notes));
    Track audio;
    audio.kind = TrackKind::Audio;
    Clip take;
    take.content = AudioContent{};
    take.start = 2;
    take.length = 30;
    audio.clips.push_back(std::move(take));
    p.tracks.push_back(std::move(audio));
    engine_sync_track_state(engine);
    perf_auto_scenes(engine, 3);
    return 0;
}
