/*
 * Calls the clip builtins by name on a small three-track project and checks both what they return
 * and what they leave behind. The fixture builds new state for each test; clips are mostly pushed
 * straight into the project, then changed through a builtin and read back through daw_clip_get or
 * the Clip itself. The project's revision counter shows whether a call marked the project as
 * changed. For cuts the stored fields are not enough, so bounce_audio renders samples and
 * clips_heard_notes works out the sounding notes, and the uncut clip is compared with the cut one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "engine/render_parts.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// Track 0 an instrument track, track 1 an audio track, track 2 another instrument track.
class ClipBuiltins : public TempDirTest {
protected:
    // The override replaces the base fixture's SetUp, so it has to be called by hand; the
    // temporary directory used by the MIDI test comes from there.
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        project().tracks.push_back(track_new("I", TrackKind::Instrument, 0, nullptr));
        project().tracks.push_back(track_new("A", TrackKind::Audio, 0, nullptr));
        project().tracks.push_back(track_new("J", TrackKind::Instrument, 0, nullptr));
    }
    Project& project() { return engine_of(*state).project; }
    // The reference points into a vector: adding or removing clips on that track can invalidate
    // it, so fetch it again after a builtin that does so.
    Clip& clip(std::size_t track, std::size_t index) { return project().tracks[track].clips[index]; }
    // An audio clip on track 1 of `frames` silent frames at `rate`.
    std::size_t add_audio(std::size_t frames, std::uint32_t rate, double start, double length) {
        // Samples are interleaved stereo, hence two floats a frame. The index is returned rather
        // than a reference, since a later push_back may move the clips.
        Clip c = clip_new("wave", start, length);
        c.content = AudioContent{.audio = audio_of(std::vector<float>(frames * 2, 0.0f), rate)};
        project().tracks[1].clips.push_back(std::move(c));
        return project().tracks[1].clips.size() - 1;
    }
    // Reads through the builtin, so a test sees the value a script would see. A clip that does not
    // exist reads as 0, the same as a real zero.
    double get(double track, double index, const char* key) {
        return num_of(call(*state, "daw_clip_get", {N(track), N(index), S(key)}));
    }
    std::unique_ptr<DawState> state;
};

using NotePairs = std::vector<std::pair<double, double>>;

// Notes come out in stored order, not sorted, so expected lists must follow the order the notes
// were added in. An audio clip makes std::get throw.
NotePairs starts_and_lengths(const Clip& clip) {
    NotePairs out;
    for (const Note& n : std::get<NoteContent>(clip.content).notes) out.emplace_back(n.start, n.length);
    return out;
}

TEST_F(ClipBuiltins, AnEmptyPatternStartsAtZeroAndLastsAQuarterAtLeast) {
    // Both arguments are out of range: start -3 becomes 0 and length 0.1 is raised to 0.25.
    EXPECT_EQ(num_of(call(*state, "daw_clip_add_midi", {N(0), N(-3), N(0.1)})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_clip_name", {N(0), N(0)})), "Pattern");
    EXPECT_EQ(get(0, 0, "start"), 0);
    EXPECT_EQ(get(0, 0, "len"), 0.25);
    EXPECT_EQ(get(0, 0, "audio"), 0);
    EXPECT_EQ(num_of(call(*state, "daw_clip_add_midi", {N(9), N(0), N(4)})), -1);
    EXPECT_EQ(num_of(call(*state, "daw_clip_count", {N(0)})), 1);
    EXPECT_EQ(num_of(call(*state, "daw_clip_count", {N(9)})), 0);
    // Only the first add counts: the one on missing track 9 returned -1 and left the revision
    // alone.
    EXPECT_EQ(state->revision, 1u);
}

TEST_F(ClipBuiltins, SetClampsPerKeyAndAudioKeysSkipNoteClips) {
    project().tracks[0].clips.push_back(clip_new("n", 0, 4));
    const std::size_t a = add_audio(88200, 44100, 0, 4);
    struct Case {
        std::size_t track;
        const char* key;
        double value, want;
    };
    // The rows run in order on the same two clips, so earlier values persist: the note clip is
    // already 0.25 long when its loop is set to 2, and that loop is still accepted. Too small a
    // loop or warp (0.2, 19.9) turns into 0, while too large a warp or gain stops at its upper
    // limit. Pitch on a note clip reads back as 0.
    for (const Case& c : std::vector<Case>{
             {0, "len", 0, 0.25},      {0, "loop", 0.2, 0},     {0, "loop", 2, 2},
             {0, "start", -1, 0},      {0, "pitch", 5, 0},      {1, "warp", 19.9, 0},
             {1, "warp", 500, 400},    {1, "warp", 90, 90},     {1, "gain", 9, 4},
             {1, "pitch", -30, -24},   {1, "offset", -2, 0},    {1, "start", std::numeric_limits<double>::infinity(), 0},
         }) {
        const auto before = state->revision;
        call(*state, "daw_clip_set", {N(c.track), N(c.track == 1 ? a : 0), S(c.key), N(c.value)});
        EXPECT_EQ(get(c.track, c.track == 1 ? a : 0, c.key), c.want) << c.key << " " << c.value;
        // Each set adds exactly one revision, even when the value was clamped or the key does not
        // apply to the clip.
        EXPECT_EQ(state->revision - before, 1u);
    }
    // 88200 frames at 44100 are 2 seconds: the file's own length, whatever the clip's length of 4
    // beats or its warp.
    EXPECT_EQ(get(1, a, "seconds"), 2);
    EXPECT_EQ(get(1, a, "audio"), 1);
    EXPECT_EQ(get(0, 0, "seconds"), 0);
    EXPECT_EQ(get(0, 0, "end"), 0.25);
    EXPECT_EQ(get(0, 7, "len"), 0);
    // A missing clip still marks the project.
    const auto before = state->revision;
    call(*state, "daw_clip_set", {N(5), N(5), S("len"), N(1)});
    call(*state, "daw_clip_set_name", {N(5), N(5), S("x")});
    EXPECT_EQ(state->revision - before, 2u);
}

TEST_F(ClipBuiltins, SplitsInsideTheClipOnly) {
    project().tracks[0].clips.push_back(note_clip(4, 4, {note(60, 1, 3), note(61, 2, 1), note(62, 0, 2)}));
    project().tracks[0].clips[0].name = "Verse";
    // The clip covers beats 4 to 8. The first two cuts lie inside it but only 0.005 from an edge,
    // and are refused like the two outside.
    for (double at : {4.005, 7.995, 3.0, 9.0})
        EXPECT_EQ(num_of(call(*state, "daw_clip_split", {N(0), N(0), N(at)})), -1) << at;
    EXPECT_EQ(state->revision, 0u);
    // Success returns the index of the right part; the left part keeps the original index.
    EXPECT_EQ(num_of(call(*state, "daw_clip_split", {N(0), N(0), N(6)})), 1);
    EXPECT_EQ(clip(0, 0).start, 4);
    EXPECT_EQ(clip(0, 0).length, 2);
    EXPECT_EQ(clip(0, 0).name, "Verse");
    EXPECT_EQ(clip(0, 1).start, 6);
    EXPECT_EQ(clip(0, 1).length, 2);
    EXPECT_EQ(clip(0, 1).name, "Verse b");
    // (1, 3) crosses the cut; (2, 1) starts at it; (0, 2) ends at it.
    EXPECT_EQ(starts_and_lengths(clip(0, 0)), (NotePairs{{1, 1}, {0, 2}}));
    // Song beat 6 is beat 2 within the clip, and the right part counts from there: (1, 3) leaves
    // its last 2 beats at 0, and (2, 1) moves to 0 whole.
    EXPECT_EQ(starts_and_lengths(clip(0, 1)), (NotePairs{{0, 2}, {0, 1}}));
}

TEST_F(ClipBuiltins, AudioSplitsMoveTheRightOffsetBySecondsOfTheFile) {
    struct Case {
        double bpm, warp, offset;
    };
    // Warped clips count beats at their own tempo, whatever the project's.
    for (const Case& c : {Case{120, 0, 1}, Case{60, 0, 2}, Case{90, 120, 1}, Case{200, 120, 1}}) {
        project().bpm = c.bpm;
        // Clips from earlier rounds stay on the track, so both parts must be found through the
        // returned indices.
        const std::size_t a = add_audio(48000 * 8, 48000, 0, 8);
        std::get<AudioContent>(clip(1, a).content).warp = static_cast<float>(c.warp);
        const double right = num_of(call(*state, "daw_clip_split", {N(1), N(a), N(2)}));
        // Stops the test before a -1 would be cast to a huge index below.
        ASSERT_GE(right, 0);
        EXPECT_EQ(std::get<AudioContent>(clip(1, static_cast<std::size_t>(right)).content).offset, c.offset);
        EXPECT_EQ(std::get<AudioContent>(clip(1, a).content).offset, 0);
    }
}

// The first `seconds` of a 48 kHz bounce of `clips` on an audio track, at 120 bpm with `tempo_map`.
std::vector<float> bounce_audio(const std::vector<Clip>& clips,
                                const std::vector<TempoPoint>& tempo_map, double seconds) {
    auto engine = plain_engine(48000.0f);
    engine->project.tempo_map = tempo_map;
    add_track(*engine, nullptr);
    // Unit level keeps the samples on the ramp's scale, which the caller relies on when it turns a
    // difference back into seconds.
    engine->project.tracks[0].level = 1.0f;
    engine->project.tracks[0].clips = clips;
    engine->offline = true;
    engine->playing = true;
    return render_frames(*engine, static_cast<std::size_t>(seconds * 48000));
}

// Splitting or trimming an audio clip keeps its audio where it sounded, before, across and after
// a tempo point: a ramp file (its value tells the second it was read at) bounced whole and cut
// agrees frame by frame after the new edge.
TEST_F(ClipBuiltins, CutAudioSoundsWhereItDidThroughTheTempoMap) {
    struct Case {
        const char* name;
        std::vector<TempoPoint> tempo_map;
        double start, length, offset;
        bool split;  // else a left trim
        // The song beat of the cut or of the wanted left edge; a beat before `start` asks the clip
        // to grow.
        double at;
    };
    const std::vector<TempoPoint> to_sixty{{8, 60}};
    const std::vector<TempoPoint> twice{{6, 60}, {9, 240}};
    const std::vector<Case> cases{
        {"split, no points", {}, 2, 10, 0.5, true, 7},
        {"split before the point", to_sixty, 2, 12, 0.5, true, 5},
        {"split on the point", to_sixty, 2, 12, 0, true, 8},
        {"split after the point", to_sixty, 2, 12, 0.5, true, 11},
        {"split, clip after the point", to_sixty, 9, 6, 1, true, 12.5},
        {"split across two points", twice, 3, 12, 0.25, true, 10},
        {"trim, no points", {}, 2, 10, 1, false, 5},
        {"trim before the point", to_sixty, 2, 12, 0.5, false, 6},
        {"trim across the point", to_sixty, 2, 12, 0.5, false, 10},
        {"trim after the point", to_sixty, 9, 6, 1, false, 11},
        {"grow back across the point", to_sixty, 10, 4, 3, false, 7.5},
        {"grow back to the file's start", to_sixty, 10, 4, 2.5, false, 5},
        {"grow back across two points", twice, 10, 4, 4, false, 4},
    };
    constexpr std::uint32_t kRate = 48000;
    // Fourteen stereo seconds. At 0.05 a second the ramp ends just under 0.7, so the samples stay
    // within full scale.
    std::vector<float> ramp(2 * kRate * 14);
    for (std::size_t i = 0; 2 * i < ramp.size(); ++i)
        ramp[2 * i] = ramp[2 * i + 1] = 0.05f * static_cast<float>(i) / kRate;
    const auto audio = audio_of(ramp, kRate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project().tempo_map = c.tempo_map;
        project().tracks[1].clips.clear();
        // Made with no frames, since its audio is replaced by the shared ramp two lines down. The
        // track was cleared first so that the bounce holds this clip alone.
        const std::size_t a = add_audio(0, kRate, c.start, c.length);
        auto& content = std::get<AudioContent>(clip(1, a).content);
        content.audio = audio;
        content.offset = c.offset;
        // A copy, because the builtin changes the project's clips in place. `content` must not be
        // used after that call either, as a split can move the clips.
        const std::vector<Clip> whole = project().tracks[1].clips;
        const double cut = num_of(
            call(*state, c.split ? "daw_clip_split" : "daw_clip_trim_left", {N(1), N(a), N(c.at)}));
        // The builtins report success differently: a split returns the new clip's index, a trim
        // returns 1.
        ASSERT_GE(cut, c.split ? 0 : 1);
        // Heard from the later of the two left edges (the old one, or the trimmed one) to the end.
        const double from = std::max(c.start, get(1, a, "start"));
        // A millisecond is left out at each end, so the frames right at the edges are not
        // compared. When a clip grew to the left, the comparison starts at the old edge, because
        // the reference is silent before it.
        const double first = seconds_between(project(), 0, from) + 0.001;
        const double last = seconds_between(project(), 0, c.start + c.length) - 0.001;
        // Rendering 0.1 seconds more than is compared keeps the indices below inside both buffers.
        const auto reference = bounce_audio(whole, c.tempo_map, last + 0.1);
        const auto heard = bounce_audio(project().tracks[1].clips, c.tempo_map, last + 0.1);
        double worst = 0;
        for (auto j = static_cast<std::size_t>(first * kRate);
             j < static_cast<std::size_t>(last * kRate); ++j)
            worst =
                std::max(worst, static_cast<double>(std::fabs(heard[2 * j] - reference[2 * j])));
        // Dividing by the ramp's slope gives the error as time in the file. The limit of 0.0005
        // seconds is 24 frames at 48 kHz.
        EXPECT_LT(worst / 0.05, 0.0005) << "seconds of the file apart";
    }
}

TEST_F(ClipBuiltins, TrimmingTheLeftEdge) {
    const std::size_t a = add_audio(48000 * 8, 48000, 2, 4);
    // The clip's offset is 0, so there is no earlier audio to uncover and nothing is trimmed.
    EXPECT_EQ(num_of(call(*state, "daw_clip_trim_left", {N(1), N(a), N(1)})), 0) << "before the file";
    EXPECT_EQ(num_of(call(*state, "daw_clip_trim_left", {N(1), N(a), N(3)})), 1);
    // One beat at 120 bpm is 0.5 seconds, so the offset grows by that while the right edge stays
    // at beat 6.
    EXPECT_EQ(get(1, a, "offset"), 0.5);
    EXPECT_EQ(get(1, a, "start"), 3);
    EXPECT_EQ(get(1, a, "len"), 3);
    // Back to the left, but no further than the file's start.
    EXPECT_EQ(num_of(call(*state, "daw_clip_trim_left", {N(1), N(a), N(0)})), 1);
    EXPECT_EQ(get(1, a, "start"), 2);
    EXPECT_EQ(get(1, a, "offset"), 0);

    project().tracks[0].clips.push_back(note_clip(0, 8, {note(60, 0, 0.5), note(61, 0.5, 1), note(62, 2, 1)}));
    EXPECT_EQ(num_of(call(*state, "daw_clip_trim_left", {N(0), N(0), N(1)})), 1);
    // Cutting one beat off drops (0, 0.5), which has ended by then, shortens (0.5, 1) to its last
    // half beat and moves (2, 1) to 1.
    EXPECT_EQ(starts_and_lengths(clip(0, 0)), (NotePairs{{0, 0.5}, {1, 1}}));
    EXPECT_EQ(get(0, 0, "start"), 1);
    EXPECT_EQ(get(0, 0, "len"), 7);
    // Growing to the left keeps every note where it sounds; the edge stops 0.25 before the end.
    EXPECT_EQ(num_of(call(*state, "daw_clip_trim_left", {N(0), N(0), N(0)})), 1);
    // The starts shift by the beat gained, but what the first trim cut away does not come back:
    // the shortened note stays 0.5 long.
    EXPECT_EQ(starts_and_lengths(clip(0, 0)), (NotePairs{{1, 0.5}, {2, 1}}));
    EXPECT_EQ(num_of(call(*state, "daw_clip_trim_left", {N(0), N(0), N(100)})), 1);
    // The clip ends at beat 8, and 8 - 0.25 is 7.75.
    EXPECT_EQ(get(0, 0, "start"), 7.75);
    EXPECT_EQ(num_of(call(*state, "daw_clip_trim_left", {N(0), N(9), N(1)})), 0);
}

// A note as it sounds: song beats on and off, and its key.
struct ClipsHeardNote {
    double on, off;
    int key;
    // Compares `on`, then `off`, then `key`. Both the sorting and the equality check between two
    // lists rest on this order.
    auto operator<=>(const ClipsHeardNote&) const = default;
};

// What note clips sound between `from` and `to`, pass by pass as the engine plays them; a note
// cut in two at a clip's edge sounds as one.
std::vector<ClipsHeardNote> clips_heard_notes(const std::vector<Clip>& clips, double from, double to) {
    std::vector<ClipsHeardNote> out;
    for (const Clip& clip : clips) {
        const NoteList& notes = std::get<NoteContent>(clip.content).notes;
        // `base` is the song beat where a pass begins; `limit` is how far into the clip's notes
        // that pass reads.
        detail::for_each_clip_pass(clip, clip.start, clip.start + clip.length, [&](double base, double limit) {
            for (const Note& n : notes) {
                // A note that starts at or after the limit is not heard in this pass, though it is
                // still stored in the clip.
                if (!(n.start < limit)) continue;
                const double on = std::max(base + n.start, from);
                // The note ends at its own length, the end of the pass or `to`, whichever comes
                // first. With a limit of 3, a note (2.5, 9) sounds for 0.5.
                const double off = std::min(base + n.start + std::min(n.length, limit - n.start), to);
                // Drops notes that the window leaves empty. Rounding to 1e-9 removes the small
                // differences that adding beats in another order brings, so that the exact
                // comparisons below can match.
                if (off > on + 1e-9)
                    out.push_back({std::round(on * 1e9) / 1e9, std::round(off * 1e9) / 1e9, n.key});
            }
        });
    }
    // Sorting by `on` first puts the left piece of a cut note before the piece that continues it,
    // which the joining loop needs.
    std::ranges::sort(out);
    std::vector<ClipsHeardNote> joined;
    for (const ClipsHeardNote& h : out) {
        // Two separate notes of one key that touch are joined as well; that does no harm to the
        // comparison, as both sides go through the same joining.
        auto same = std::ranges::find_if(joined, [&](const ClipsHeardNote& j) { return j.key == h.key && j.off == h.on; });
        if (same != joined.end()) same->off = h.off;
        else joined.push_back(h);
    }
    // A longer `off` can change the order among notes that share an `on`, so the list is sorted
    // again.
    std::ranges::sort(joined);
    return joined;
}

// Splitting or trimming a looped clip keeps what it plays, pass for pass.
TEST_F(ClipBuiltins, SplitAndTrimOfALoopedClipKeepWhatPlays) {
    struct Case {
        const char* name;
        double loop;
        std::vector<Note> notes;
        bool split;
        double at;
        double loop_after;  // of the right part or the trimmed clip: 0 when written out
    };
    // The cut's place within the loop decides the result. A split at 4 with loop 3 falls at 1: the
    // short notes all avoid that point and the loop stays, but (0, 2) sounds across it, so the
    // passes are written out and the loop becomes 0. A cut at 6 falls on a pass boundary and keeps
    // the loop. In the last row the cut falls at 0.5, after the first note has ended, and the note
    // at 3 lies beyond the loop of 2.5.
    const std::vector<Case> cases = {
        {"short notes, split", 3, {note(60, 0, 0.5), note(61, 1, 0.5), note(62, 2, 0.5)}, true, 4, 3},
        {"short notes, trim", 3, {note(60, 0, 0.5), note(61, 1, 0.5), note(62, 2, 0.5)}, false, 1, 3},
        {"on a pass", 3, {note(60, 0, 2.5), note(61, 2.5, 2)}, true, 6, 3},
        {"across the phase, split", 3, {note(60, 0, 2), note(61, 2.5, 9)}, true, 4, 0},
        {"across the phase, trim", 3, {note(60, 0.5, 1), note(61, 2, 0.5)}, false, 1, 0},
        {"past the loop", 2.5, {note(60, 0.25, 0.2), note(64, 3, 1)}, true, 5.5, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& clips = project().tracks[0].clips;
        clips.clear();
        clips.push_back(note_clip(0, 8, c.notes));
        clips[0].loop_length = c.loop;
        // Taken before the builtin changes the clips. A trim removes what sounded before its new
        // edge, so only the notes from `at` on are expected.
        const auto before = clips_heard_notes(clips, c.split ? 0 : c.at, 8);
        const char* builtin = c.split ? "daw_clip_split" : "daw_clip_trim_left";
        // 1 means success in both cases: the right part's index for a split, the plain yes of a
        // trim.
        EXPECT_EQ(num_of(call(*state, builtin, {N(0), N(0), N(c.at)})), 1);
        EXPECT_EQ(clips_heard_notes(clips, 0, 8), before);
        // The last clip is the right part after a split, and the only clip after a trim.
        EXPECT_EQ(clips.back().loop_length, c.loop_after);
    }
}

// A split that would write out more notes than a clip can sensibly hold is refused and told.
TEST_F(ClipBuiltins, AHugeLoopWrittenOutIsRefused) {
    auto& clips = project().tracks[0].clips;
    // A loop of 0.25 over 1e7 beats makes 4e7 passes of two notes. Both notes sound across 0.15,
    // so the loop cannot be kept and about 8e7 notes would have to be written out.
    clips.push_back(note_clip(0, 1e7, {note(60, 0, 0.2), note(61, 0.1, 0.1)}));
    clips[0].loop_length = 0.25;
    EXPECT_EQ(num_of(call(*state, "daw_clip_split", {N(0), N(0), N(0.15)})), -1);
    EXPECT_NE(state->status.find("Split refused"), std::string::npos) << state->status;
    // The refusal leaves the clip as it was: no second clip, the same length and, after the
    // refused trim, still two notes.
    EXPECT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].length, 1e7);
    EXPECT_EQ(num_of(call(*state, "daw_clip_trim_left", {N(0), N(0), N(0.15)})), 0);
    EXPECT_EQ(std::get<NoteContent>(clips[0].content).notes.size(), 2u);
}

TEST_F(ClipBuiltins, MovingBetweenTracksFollowsTheTrackKind) {
    project().tracks[0].clips.push_back(clip_new("n0", 0, 4));
    project().tracks[0].clips.push_back(clip_new("n1", 0, 4));
    const std::size_t a = add_audio(100, 48000, 0, 1);
    // Audio clips do not go to an instrument track, nor note clips to an audio track.
    EXPECT_EQ(num_of(call(*state, "daw_clip_to_track", {N(1), N(a), N(0)})), -1);
    EXPECT_EQ(num_of(call(*state, "daw_clip_to_track", {N(0), N(0), N(1)})), -1);
    // Moving to the same track returns the index as given, even though clip 7 does not exist; with
    // another target track the same index gives -1.
    EXPECT_EQ(num_of(call(*state, "daw_clip_to_track", {N(0), N(7), N(0)})), 7) << "same track";
    EXPECT_EQ(num_of(call(*state, "daw_clip_to_track", {N(0), N(7), N(2)})), -1);
    EXPECT_EQ(num_of(call(*state, "daw_clip_to_track", {N(0), N(0), N(9)})), -1);
    EXPECT_EQ(state->revision, 0u);
    // The result is the clip's index on its new track. The clip leaves its old track, so "n1"
    // moves down to index 0 there.
    EXPECT_EQ(num_of(call(*state, "daw_clip_to_track", {N(0), N(0), N(2)})), 0);
    EXPECT_EQ(clip(2, 0).name, "n0");
    EXPECT_EQ(clip(0, 0).name, "n1");
    EXPECT_EQ(state->revision, 1u);
}

TEST_F(ClipBuiltins, CopiesAndRemovals) {
    project().tracks[0].clips.push_back(note_clip(2, 4, {note(60, 1, 1)}));
    EXPECT_EQ(num_of(call(*state, "daw_clip_dup", {N(0), N(0), N(-8)})), 1);
    // The copy does not start before the song. Its note stays at 1, because note starts count from
    // the clip's own start.
    EXPECT_EQ(clip(0, 1).start, 0);
    EXPECT_EQ(starts_and_lengths(clip(0, 1)), (NotePairs{{1, 1}}));
    EXPECT_EQ(num_of(call(*state, "daw_clip_dup", {N(0), N(5), N(0)})), -1);
    // A recording into the track ends when one of its clips goes.
    engine_of(*state).record_target = {{0, 0}};
    call(*state, "daw_clip_remove", {N(0), N(0)});
    EXPECT_EQ(engine_of(*state).record_target, std::nullopt);
    EXPECT_EQ(project().tracks[0].clips.size(), 1u);
    const auto before = state->revision;
    call(*state, "daw_clip_remove", {N(0), N(3)});
    // Removing a clip that does not exist still adds a revision, unlike a refused split or move.
    EXPECT_EQ(state->revision - before, 1u);
    EXPECT_EQ(project().tracks[0].clips.size(), 1u);
}

// The byte counts must be kept in step with the data: 0x01E0 is 480 ticks a beat, 0x83 0x60 is a
// delta of 3 * 128 + 96 = 480, and the track's length of 21 counts every byte after it.
TEST_F(ClipBuiltins, MidiFilesBecomeNoteClipsAtTheProjectTempo) {
    // One track at 480 ticks a beat: key 60 for 480 ticks, then key 62 for a single tick.
    const unsigned char smf[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                 'M', 'T', 'r', 'k', 0, 0, 0, 21,
                                 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0,
                                 0x00, 0x90, 62, 127, 0x01, 0x80, 62, 0, 0x00, 0xFF, 0x2F, 0x00};
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the import reads them.
    std::ofstream(path("riff.mid"), std::ios::binary).write(reinterpret_cast<const char*>(smf), sizeof smf);
    EXPECT_EQ(num_of(call(*state, "daw_clip_import_midi", {N(0), S(path("riff.mid")), N(-2)})), 0);
    const Clip& c = clip(0, 0);
    EXPECT_EQ(c.name, "riff");
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.length, 2);
    const auto& notes = std::get<NoteContent>(c.content).notes;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].key, 60);
    EXPECT_NEAR(notes[0].length, 1, 1e-6);
    EXPECT_FLOAT_EQ(notes[0].velocity, 100.0f / 127.0f);
    EXPECT_NEAR(notes[1].start, 1, 1e-6);
    // A single tick is 1/480, about 0.002 of a beat, and is raised to the shortest length of 0.05.
    EXPECT_EQ(notes[1].length, 0.05);
    // A missing file, a directory and a device that never reaches an end must each fail with a
    // message rather than throw or hang.
    for (const std::string& bad : {path("gone.mid"), dir_.string(), std::string("/dev/zero")}) {
        state->status.clear();
        EXPECT_EQ(num_of(call(*state, "daw_clip_import_midi", {N(0), S(bad)})), -1) << bad;
        EXPECT_TRUE(state->status.starts_with("MIDI import failed: ")) << state->status;
    }
    // The file is good here, but there is no track 9, so no clip is added.
    EXPECT_EQ(num_of(call(*state, "daw_clip_import_midi", {N(9), S(path("riff.mid"))})), -1);
    EXPECT_EQ(project().tracks[0].clips.size(), 1u);
}

TEST_F(ClipBuiltins, WarpAndPitchAskTheWorkersForRenditions) {
    // One second of stereo: `i / 2` gives both samples of a frame the same value.
    std::vector<float> tone(48000 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i / 2));
    Clip c = clip_new("tone", 0, 2);
    // This handle is kept so that the renditions can be looked up after the clip has been moved
    // into the project.
    auto audio = audio_of(tone, 48000);
    c.content = AudioContent{.audio = audio};
    project().tracks[1].clips.push_back(std::move(c));
    auto stored = [&] {
        // Waiting comes before locking: a worker that needs this mutex to store its result could
        // not finish while the test held it.
        state->stretch_workers->wait();
        std::lock_guard hold(audio->rendition_mutex);
        std::vector<RenditionKey> keys;
        for (const auto& [key, rendition] : audio->renditions.renditions) keys.push_back(key);
        return keys;
    };
    call(*state, "daw_clip_set", {N(1), N(0), S("warp"), N(100)});
    // The second number is the clip's warp over the project tempo in thousandths: 100 / 120 gives
    // 833.
    EXPECT_EQ(stored(), (std::vector<RenditionKey>{{0, 833}}));
    {
        // The braces release the mutex before stored() locks it again on this same thread.
        std::lock_guard hold(audio->rendition_mutex);
        const double ratio = static_cast<double>(audio->renditions.renditions.at({0, 833})->frames()) / 48000;
        EXPECT_NEAR(ratio, 0.833, 0.02);
    }
    call(*state, "daw_set_bpm", {N(200)});  // 100 / 200
    // The new tempo adds a rendition and the old one stays. The keys come in the container's
    // order, not in the order they were made.
    EXPECT_EQ(stored(), (std::vector<RenditionKey>{{0, 500}, {0, 833}}));
}

}  // namespace
}  // namespace zunt::daw
