#pragma once
// The stretched and pitch-shifted audio an offline render plays, made before it starts and held
// until it ends. Live playback plays a clip's unprocessed audio until its rendition is ready; a
// render to a file must not, or the same project would bounce differently a second later. So
// before the first piece, every rendition the render's clips look for is had: one already stored
// is taken, one a worker (or another render) is computing is waited for, and any other is
// computed on the render's own thread, pending request or not. A held rendition is kept beyond
// the cache's cap until the render lets it go, so a tempo or pitch edit during a long background
// render cannot push it out halfway.
//
// Waiting needs only the audio's rendition mutex, which workers take for moments, never the
// engine lock; a worker that stops before storing hands its key back and the render computes it.
// The renditions a render holds together are kept within a budget: a rendition beyond it is not
// made, its clip plays unprocessed from the render's start to its end (the render plays only what
// it holds, never what the cache gains meanwhile), and the hold says so. A raised cancel flag ends the wait and
// the computing at once; the render then reads as cancelled.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zunt/daw/project.hpp"
#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

// The samples (32-bit floats) of all renditions one offline render may hold: 1 GiB.
inline constexpr std::size_t kHeldRenditionFloats = std::size_t{1} << 28;

class RenditionHold {
  public:
    RenditionHold() = default;
    RenditionHold(RenditionHold&& other) noexcept;
    RenditionHold& operator=(RenditionHold&& other) noexcept;
    RenditionHold(const RenditionHold&) = delete;
    RenditionHold& operator=(const RenditionHold&) = delete;
    ~RenditionHold() { release(); }

    // Lets every held rendition go; the caches shrink back to their cap.
    void release();

    // What could not be had, one line per rendition ("take: pitch 300 cents, time 833 per mille
    // plays unprocessed: ...").
    const std::vector<std::string>& problems() const { return problems_; }
    std::size_t held() const { return held_.size(); }
    // The held renditions by audio and key, for the render to play without any lock.
    const HeldRenditions& table() const { return table_; }

  private:
    friend RenditionHold hold_offline_renditions(const Project&, double, double,
                                                 const std::atomic<bool>*, std::size_t);
    struct Held {
        std::shared_ptr<SharedAudio> audio;
        RenditionKey key;
    };
    std::vector<Held> held_;
    HeldRenditions table_;
    std::vector<std::string> problems_;
};

// Has and holds the renditions that the arrangement clips of `project` sounding between beats
// `from` and `to` (ending after the one, starting before the other) play at the project's tempo,
// as the block render looks them up; clips outside the range cost nothing. Returns early, holding
// what it has, when `cancel` (may be null) is raised.
RenditionHold hold_offline_renditions(const Project& project, double from, double to,
                                      const std::atomic<bool>* cancel,
                                      std::size_t budget_floats = kHeldRenditionFloats);

}  // namespace zunt::daw
