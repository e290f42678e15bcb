#pragma once
// A project document becoming the live project of an engine, and an engine rendering a stretch of
// its song faster than real time.
//
// Loading never fails as a whole: what cannot be built is left out or stands in as a placeholder
// (an unknown effect is dropped, a missing audio file drops its arrangement clip and leaves a
// " (missing)" launcher clip so the grid's indices stay right), and every number is clamped into
// the range the engine works in. The new project is built whole beside the old one, without the
// engine lock, and swapped in under it, so the render thread waits only for the swap and sees one
// or the other.
//
// The offline render hands its output on in pieces of 1,024 frames, so a long render never needs
// its whole output in memory at once: as an `AudioSource` it streams straight into a file writer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/rendition_hold.hpp"
#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

namespace dsp {
struct SampleData;
}

// How a sampler track's build gets its zones' samples, by the zone's file as joined to the base
// (a `dsp::SampleLoader`); empty: each file is decoded by the build itself.
using ZoneSampleLoader =
    std::function<Result<std::shared_ptr<const dsp::SampleData>>(const std::string& path)>;

// What a load could not take as its document has it (a tempo map past `kMaxTempoPoints`, its latest
// points left out; a track whose kept configuration builds no instrument, which stays silent and
// keeps the text to save it back unchanged; a file or effect that cannot be found or placed), each problem one line naming where it sits
// (`track 2 "Keys": soundfont soundfonts/a.sf2: No such file or directory`, `master: ...`; tracks
// counted from 1). The first kMostLines are kept, the rest counted.
struct LoadProblems {
    static constexpr std::size_t kMostLines = 16;
    std::vector<std::string> lines;
    std::size_t more = 0;

    void add(std::string line);
    bool empty() const { return lines.empty(); }
    // The lines joined by "; ", and "; {} more" for those not kept.
    std::string text() const;
};

// The project a document describes, built at `rate` with every instrument and effect, touching
// no engine: a caller whose engine plays builds it before taking the engine lock. Relative paths
// are looked up below `base` (the document's folder); audio comes from `audio` or is decoded into
// it, sampler samples from `samples`, effect sources from `sources` where they were prepared. A
// SoundFont track holds the absolute path its bank was found at, as one made by a script does,
// so the project plays and saves the same wherever its document goes. What cannot be built goes
// to `problems` when given.
Project project_from_doc(const ProjectDoc& doc, const std::optional<std::string>& base, float rate,
                         AudioMap& audio, const ZoneSampleLoader& samples = {},
                         const FxSourceFetch& sources = {}, LoadProblems* problems = nullptr);

// Stops the engine and puts `project` in its place, at beat 0; gives back the project it replaced,
// to be freed once the engine lock is let go. The caller holds the lock (or owns the engine), and
// afterwards renews stretched audio for the tempo.
Project engine_swap_project(DawEngine& engine, Project project);

// Both at once, for an engine the caller owns or has locked: the project of the document at the
// engine's rate in place of the engine's.
void engine_load_project(DawEngine& engine, const ProjectDoc& doc,
                         const std::optional<std::string>& base, AudioMap& audio,
                         const ZoneSampleLoader& samples = {}, const FxSourceFetch& sources = {});

// The effect sources a document names, prepared at the rate before the engine lock is taken.
FxSourceFetch project_fx_sources(const ProjectDoc& doc, const std::optional<std::string>& base,
                                 float rate);

// A clip from its document; none for an audio clip whose audio cannot be had.
std::optional<Clip> clip_from_doc(const ClipDoc& doc, const std::optional<std::string>& base,
                                  AudioMap& audio);
// Lanes with their non-finite points dropped and the rest sorted by beat, stably.
std::vector<AutoLane> auto_lanes_from_docs(std::span<const AutoDoc> docs);

// What an offline render covers and whom it tells how far it got.
struct OfflineRender {
    double start = 0;            // beats
    double end = 0;              // beats; one below the start (or not a number) counts as the start
    double tail = 1;             // seconds after the end
    std::uint32_t scale = 1000;  // the progress when done
    std::atomic<std::uint32_t>* progress = nullptr;  // written after each piece, may be null
    const std::atomic<bool>* cancel = nullptr;       // read before each piece, may be null
    std::size_t rendition_floats = kHeldRenditionFloats;  // the renditions it may hold
};

// The frames the render makes: the seconds between the beats through the tempo map plus the
// tail, at most 4 hours, at the engine's rate.
std::uint64_t offline_frames(const DawEngine& engine, const OfflineRender& job);

// Renders the song from the start beat with the loop off and the launcher silent, handing each
// piece (interleaved stereo, at most 1,024 frames) to `sink`. False when cancelled. Afterwards the
// engine is left playing where the render ended, offline and without its loop: an engine rendered
// offline is one built for the job.
bool engine_render_offline_to(DawEngine& engine, const OfflineRender& job,
                              const std::function<void(std::span<const float>)>& sink);

// The render as a source the file writers pull from: each read renders the next pieces. A reader
// that takes a whole render at a time (as the file writers do) gets the next one rendered on a
// thread of its own while it writes this one, so writing never holds up the render. A read after
// the cancel flag was set fails with "cancelled". Starting it puts the engine into the render's
// state as `engine_render_offline_to` does, and has and holds every rendition its audio clips play
// (`hold_offline_renditions`; what cannot be had is in `problems` and written to standard error as
// "render: {}"); the engine is the render thread's until `wait` or the destructor.
class OfflineSource final : public AudioSource {
  public:
    OfflineSource(DawEngine& engine, const OfflineRender& job);
    ~OfflineSource() override;
    OfflineSource(const OfflineSource&) = delete;
    OfflineSource& operator=(const OfflineSource&) = delete;
    Result<std::size_t> read(std::span<float> out) override;
    bool cancelled() const { return cancelled_; }
    // The clips that play unprocessed, one line per rendition the render could not hold.
    const std::vector<std::string>& problems() const { return renditions_.problems(); }
    // Waits for a render ahead, if one runs; the engine is the caller's again.
    void wait();

  private:
    bool cancel_asked() const;
    // Renders the engine's next frames into `piece` (at most one engine render's worth).
    void render_piece(std::span<float> piece);

    DawEngine& engine_;
    OfflineRender job_;
    std::uint64_t frames_ = 0;
    std::uint64_t done_ = 0;  // frames rendered, those ahead included
    bool cancelled_ = false;
    std::vector<float> ahead_;     // the next read's samples, rendered ahead
    std::size_t ahead_at_ = 0;     // of which the reader has taken these
    std::size_t ahead_end_ = 0;    // and these are (or will be) rendered
    std::future<void> rendering_;  // the render ahead, while it runs
    RenditionHold renditions_;     // the stretched audio the render plays
};

// Renders an engine from beat `from` for the time up to `to` (none when `to` is not past
// it) plus `tail` seconds, handing the render to `consume` as a source; the transport (playing,
// position, launcher clock, loop switch) is put back afterwards and held notes are released
// before and after. The caller owns the engine or holds its lock for the whole call; the render
// renews the engine's instruments and effects, so the live project is rendered on an engine of its
// own (`render_engine_from`). The render's problems (`OfflineSource::problems`) go to `problems`
// when given.
Result<void> engine_render_range(DawEngine& engine, double from, double to, double tail,
                                 const std::function<Result<void>(AudioSource&)>& consume,
                                 std::vector<std::string>* problems = nullptr);

// The same into one buffer; refuses renders past 2^28 floats ("render too long: {:.0} s") and
// answers "render cancelled" when cancelled.
Result<std::vector<float>> engine_render_offline(DawEngine& engine, const OfflineRender& job);

// An engine of its own built from a document, at `rate`, for an offline job.
std::unique_ptr<DawEngine> job_engine_from_doc(const ProjectDoc& doc,
                                               const std::optional<std::string>& base, float rate,
                                               AudioMap& audio,
                                               const ZoneSampleLoader& samples = {});

// What an offline render of the live project is built from, taken under the engine lock: the
// project's document without its clips, each track's arrangement and launcher clips as they stand
// (sharing their audio), the launcher grid, and the effect sources the live effects hold. Nothing
// of it refers to the live project's instruments or effects.
struct RenderSnapshot {
    ProjectDoc doc;
    std::vector<std::pair<std::vector<Clip>, std::vector<Clip>>> clips;  // by track
    std::vector<std::vector<std::int32_t>> slots;
    FxSourceFetch sources;
    float rate = 48000;
};
RenderSnapshot render_snapshot(const DawEngine& live);

// An engine of its own for an offline render, built from a snapshot as a loaded project would be
// (relative paths below `base`, sampler samples from `samples`) and holding the snapshot's clips:
// a render on it leaves the live project as it was, and needs no engine lock.
std::unique_ptr<DawEngine> render_engine_from(const RenderSnapshot& snapshot,
                                              const std::optional<std::string>& base,
                                              const ZoneSampleLoader& samples = {});

}  // namespace zunt::daw
