/*
 * Runs the analysis job on small made-up songs and checks what it leaves in the shared MixJob:
 * state, error text, progress, the measures per track and of the master, and the song length.
 * Helper functions build the song documents, and JobRun owns the job, makes its input and runs it.
 * Most tests run the job on the test's own thread and read the result once it returns. The
 * progress test and the second half of the cancel test start it on another thread, poll the atomic
 * progress, and join before reading the other fields.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "mixai/mix_assist.hpp"

namespace zunt::daw {
namespace {

constexpr float kMixJobRate = 24000;

// Puts one note on each whole beat below `len`, 0.9 beats long, so a gap parts it from the next.
// Note times count from the clip's start, not the song's: notes_clip(4000, 1) holds a single note
// at 0. A length of 2 gives notes at 0 and 1.
ClipDoc notes_clip(double start, double len, float velocity = 0.8f, std::uint8_t key = 60) {
    ClipDoc clip;
    clip.name = "c";
    clip.start = start;
    clip.len = len;
    for (double at = 0; at < len; at += 1) {
        NoteDoc note;
        note.start = at;
        note.len = 0.9;
        note.key = key;
        note.vel = velocity;
        clip.midi_notes.push_back(note);
    }
    return clip;
}

TrackDoc synth_track(std::string name, std::vector<ClipDoc> clips) {
    TrackDoc track;
    track.name = std::move(name);
    track.kind = "instrument";
    track.instrument = "synth";
    track.level = 0.8f;
    track.clips = std::move(clips);
    return track;
}

// Keeps the new document's defaults and replaces just the tracks, so a test that sets no tempo
// relies on the default 120 bpm.
ProjectDoc mix_song(std::vector<TrackDoc> tracks) {
    ProjectDoc doc = project_doc_new();
    doc.tracks = std::move(tracks);
    return doc;
}

// One job and the means to run it. The input shares ownership of the job, so the results can still
// be read after mix_analyse_job has consumed the input. Progress and cancel stay in the job after
// a run, so each run takes a fresh JobRun.
struct JobRun {
    std::shared_ptr<MixJob> job = std::make_shared<MixJob>();
    MixJobInput input(ProjectDoc doc, std::size_t workers = 1) {
        MixJobInput in;
        in.snapshot = std::move(doc);
        in.job = job;
        in.rate = kMixJobRate;
        in.max_workers = workers;
        // Serials start at 500 so that none equals a track index: a result that mixed up the two
        // would show.
        for (std::size_t i = 0; i < in.snapshot.tracks.size(); ++i) in.serials.push_back(500 + i);
        return in;
    }
    // Runs the job to its end on this thread.
    JobRun& operator()(ProjectDoc doc, std::size_t workers = 1) {
        mix_analyse_job(input(std::move(doc), workers));
        return *this;
    }
};

// Keeps the order of the analysis, so comparing against an ascending list also checks that the job
// sorted its results.
std::vector<std::uint64_t> indices(const MixAnalysis& analysis) {
    std::vector<std::uint64_t> out;
    for (const auto& t : analysis.tracks) out.push_back(t.track);
    return out;
}

// A song without tracks and a track without clips both leave the job's track list empty. It then
// fails before a worker starts, which is why progress is still 0.
TEST(MixJob, NothingToAnalyseWithoutClips) {
    for (auto doc : {mix_song({}), mix_song({synth_track("Empty", {})})}) {
        JobRun run;
        run(doc);
        EXPECT_EQ(run.job->state, MixJobState::failed);
        EXPECT_EQ(run.job->error, "there is nothing to analyse: no clips");
        EXPECT_EQ(run.job->progress.load(), 0u);
    }
}

// A track is measured when it has clips, or session clips and an instrument to play them. "Silent"
// has neither and "Bare" has session clips but no instrument, which leaves indices 1 and 3.
TEST(MixJob, MeasuresTheSoundingTracksOverTheSong) {
    TrackDoc session_only = synth_track("Launcher", {});
    session_only.session.push_back(notes_clip(0, 2));
    TrackDoc no_instrument = synth_track("Bare", {});
    no_instrument.kind = "audio";
    no_instrument.instrument.clear();
    no_instrument.session.push_back(notes_clip(0, 2));
    JobRun run;
    run(mix_song({synth_track("Silent", {}), synth_track("Short", {notes_clip(0, 2)}),
              std::move(no_instrument), std::move(session_only)}));
    ASSERT_EQ(run.job->state, MixJobState::done) << run.job->error;
    const MixAnalysis& got = run.job->analysis;
    EXPECT_EQ(indices(got), (std::vector<std::uint64_t>{1, 3}));
    // The first result is song track 1, so its serial is 500 + 1: serials follow the song's index,
    // not the place in the results.
    EXPECT_EQ(got.tracks[0].serial, 501u);
    EXPECT_DOUBLE_EQ(got.seconds, 2.0);  // 4 beats at 120 bpm, though the clip ends at beat 2
    EXPECT_GT(got.tracks[0].measure.rms_db, -60);
    EXPECT_GT(got.master.loudness, -40);
    EXPECT_EQ(run.job->progress.load(), 1000u);
}

TEST(MixJob, EveryTrackIsMeasuredAloneAndMarkedForWhetherTheMixHeardIt) {
    // Three equal tracks; the mix measured as it plays with the marked mutes and solos.
    struct Case {
        const char* name;
        std::array<bool, 3> muted, solo;
        std::array<bool, 3> sounded;
        std::vector<std::string> soloed;
        int heard;  // tracks in the measured mix
    };
    const Case cases[] = {
        {"all", {}, {}, {true, true, true}, {}, 3},
        {"one muted", {false, true, false}, {}, {true, false, true}, {}, 2},
        {"one soloed", {}, {false, false, true}, {false, false, true}, {"C"}, 1},
        {"soloed and muted", {true, false, false}, {true, true, false}, {false, true, false},
         {"A", "B"}, 1},
    };
    // 0 stands for "not set yet": the first track measured becomes the reference for all tracks in
    // all cases.
    float alone = 0;
    std::map<int, std::vector<float>> master_by_heard;
    for (const Case& c : cases) {
        std::vector<TrackDoc> tracks;
        for (std::size_t i = 0; i < 3; ++i) {
            tracks.push_back(synth_track(std::string(1, static_cast<char>('A' + i)),
                                         {notes_clip(0, 8)}));
            tracks.back().muted = c.muted[i];
            tracks.back().solo = c.solo[i];
        }
        JobRun run;
        run(mix_song(std::move(tracks)));
        ASSERT_EQ(run.job->state, MixJobState::done) << run.job->error;
        const MixAnalysis& got = run.job->analysis;
        ASSERT_EQ(got.tracks.size(), 3u) << c.name;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(got.tracks[i].sounded, c.sounded[i]) << c.name << " " << i;
            // Measured alone whatever the mute or solo.
            if (alone == 0) alone = got.tracks[i].measure.rms_db;
            EXPECT_NEAR(got.tracks[i].measure.rms_db, alone, 0.01) << c.name << " " << i;
        }
        EXPECT_EQ(got.soloed, c.soloed) << c.name;
        // Two cases leave one track audible, so the entry for 1 gets two values, compared at the
        // end.
        master_by_heard[c.heard].push_back(got.master.rms_db);
    }
    // The master heard what sounded: louder with more tracks, the same for the same track count.
    EXPECT_LT(master_by_heard[1][0] + 2, master_by_heard[2][0]);
    // Equal signals adding in step gain about 6 dB from one to two and 3.5 dB from two to three;
    // the margins of 2 and 1 dB ask for less than that.
    EXPECT_LT(master_by_heard[2][0] + 1, master_by_heard[3][0]);
    EXPECT_NEAR(master_by_heard[1][0], master_by_heard[1][1], 0.01);
}

// The clip starts at beat 4000, far past the cut at beat 300. Its track is still measured, since
// tracks are chosen by having clips and not by where these lie, so the job ends as done with a
// silent mix.
TEST(MixJob, TheLengthLimitCutsALongSong) {
    ProjectDoc doc = mix_song({synth_track("Late", {notes_clip(4000, 1)})});
    doc.tempo_bpm = 120;
    JobRun run;
    run(doc);
    ASSERT_EQ(run.job->state, MixJobState::done) << run.job->error;
    EXPECT_DOUBLE_EQ(run.job->analysis.seconds, 150.0);  // 300 beats
    EXPECT_LT(run.job->analysis.master.loudness, -69);   // nothing played before the cut
}

// The song's length and the length limit go through the tempo map.
TEST(MixJob, TheSongLengthFollowsTheTempoMap) {
    // The tempo map holds pairs of beat and bpm; before the first pair the document's 120 bpm
    // holds.
    struct Case {
        std::vector<std::pair<double, double>> tempo_map;
        double clip_end;
        double limit;
        double seconds;
    };
    // At 120 bpm a beat lasts 0.5 s. In the second case 8 beats take 4 s and 4 beats at 60 bpm
    // take 4 s more. In the last, 2 beats take 1 s and the other 2 s hold 8 beats at 240 bpm,
    // hence beat 10.
    const Case cases[] = {
        {{}, 12, 150, 6},           // 12 beats at 120 bpm
        {{{8, 60}}, 12, 150, 8},    // 8 beats at 120, 4 at 60
        {{{8, 60}}, 4000, 10, 10},  // the limit reached at beat 14
        {{{2, 240}}, 4000, 3, 3},   // the limit reached at beat 10
    };
    for (const Case& c : cases) {
        ProjectDoc doc = mix_song({synth_track("Song", {notes_clip(0, c.clip_end)})});
        doc.tempo_bpm = 120;
        doc.tempo_map = c.tempo_map;
        JobRun run;
        // The input is made by hand here because the call operator has no parameter for the limit.
        MixJobInput in = run.input(doc);
        in.limit_seconds = c.limit;
        mix_analyse_job(std::move(in));
        ASSERT_EQ(run.job->state, MixJobState::done) << run.job->error;
        EXPECT_NEAR(run.job->analysis.seconds, c.seconds, 1e-9) << c.clip_end << " " << c.limit;
    }
}

// After f of n tracks the job stores 900 * f / (n + 1), so three tracks give 225, 450 and 675, and
// 1000 follows the full mix. Polling can miss a step, so the test checks that what it saw is
// allowed and rising, not that it saw every value.
TEST(MixJob, ProgressRisesPerTrackThenJumpsToTheEnd) {
    JobRun run;
    auto input = run.input(mix_song({synth_track("A", {notes_clip(0, 16)}),
                                 synth_track("B", {notes_clip(0, 16)}),
                                 synth_track("C", {notes_clip(0, 16)})}));
    std::vector<std::uint32_t> seen;
    std::jthread thread([input = std::move(input)]() mutable { mix_analyse_job(std::move(input)); });
    while (true) {
        const std::uint32_t now = run.job->progress.load();
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        if (now == 1000) break;
        std::this_thread::yield();
    }
    // The job stores 1000 before it writes the state and the analysis, so these may be read only
    // after the join.
    thread.join();
    EXPECT_EQ(run.job->state, MixJobState::done);
    for (const std::uint32_t p : seen)
        EXPECT_TRUE(p == 0 || p == 225 || p == 450 || p == 675 || p == 1000) << p;
    EXPECT_TRUE(std::ranges::is_sorted(seen));
}

TEST(MixJob, AKeyTrackDucksItsTargetWithoutBeingHeard) {
    // A plays loudly in the first half only; B plays quietly throughout.
    auto doc = mix_song({synth_track("A", {notes_clip(0, 8, 1.0f, 48)}),
                     synth_track("B", {notes_clip(0, 16, 0.3f, 72)})});
    JobRun plain;
    // The job gets a copy of the document, so the route and effect added below are absent from
    // this run.
    plain(doc);
    RouteDoc route;
    route.kind = "duck";
    route.to = 1;
    route.amount = 1;
    doc.routes.push_back(route);
    FxDoc ducker;
    ducker.name = "Ducker";
    ducker.params = {{"depth", 1.0f}};
    doc.tracks[1].effects.push_back(ducker);
    JobRun ducked;
    ducked(doc);
    ASSERT_EQ(plain.job->state, MixJobState::done) << plain.job->error;
    ASSERT_EQ(ducked.job->state, MixJobState::done) << ducked.job->error;
    const auto& a = plain.job->analysis.tracks;
    const auto& b = ducked.job->analysis.tracks;
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    // A is measured alone either way; B is quieter under A's key, and A's sound is not in it.
    EXPECT_NEAR(b[0].measure.rms_db, a[0].measure.rms_db, 0.01);
    // While B is measured, A keeps its clips to drive the duck but is muted. B's average must
    // drop, and its peak must stay well under A's, which it would not if A leaked into the sum.
    EXPECT_LT(b[1].measure.rms_db, a[1].measure.rms_db - 0.3);
    EXPECT_LT(b[1].measure.peak_db, a[0].measure.peak_db - 3);
}

TEST(MixJob, ACancelEndsTheRunAsCancelled) {
    const auto doc = mix_song({synth_track("A", {notes_clip(0, 8)})});
    JobRun before;
    // With the flag set beforehand the worker returns before it builds an engine, so there are no
    // results, and the job stops ahead of the full mix.
    before.job->cancel = true;
    before(doc);
    EXPECT_EQ(before.job->state, MixJobState::failed);
    EXPECT_EQ(before.job->error, "cancelled");
    EXPECT_TRUE(before.job->analysis.tracks.empty());

    // Cancelled while the full mix renders: the track is done, the mix is not.
    JobRun during;
    auto input = during.input(mix_song({synth_track("A", {notes_clip(0, 600)})}));
    std::jthread thread([input = std::move(input)]() mutable { mix_analyse_job(std::move(input)); });
    while (during.job->progress.load() < 450) std::this_thread::yield();
    // One track of one gives 900 * 1 / 2 = 450, stored when its render is over. The cancel
    // therefore lands just before the full mix or during it; both end as "cancelled", and 1000 is
    // not stored.
    during.job->cancel = true;
    thread.join();
    EXPECT_EQ(during.job->state, MixJobState::failed);
    EXPECT_EQ(during.job->error, "cancelled");
    EXPECT_EQ(during.job->progress.load(), 450u);
}

TEST(MixJob, WorkerCountDoesNotChangeTheResults) {
    // Each track differs in start, velocity (0.2 to 0.8) and key (40 to 68), so measures attached
    // to the wrong track would not compare equal. With four workers the tracks may finish in any
    // order.
    std::vector<TrackDoc> tracks;
    for (std::uint8_t i = 0; i < 5; ++i)
        tracks.push_back(synth_track("T", {notes_clip(i, 6, 0.2f + 0.15f * i,
                                                      static_cast<std::uint8_t>(40 + 7 * i))}));
    const auto doc = mix_song(std::move(tracks));
    JobRun one, four;
    one(doc, 1);
    four(doc, 4);
    ASSERT_EQ(one.job->state, MixJobState::done);
    ASSERT_EQ(four.job->state, MixJobState::done);
    const auto& a = one.job->analysis;
    const auto& b = four.job->analysis;
    ASSERT_EQ(indices(b), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(indices(a), indices(b));
    // The same bits in every field; the struct's trailing padding holds whatever it held.
    constexpr std::size_t kFieldBytes = offsetof(MixMeasure, correlation) + sizeof(float);
    for (std::size_t i = 0; i < a.tracks.size(); ++i)
        EXPECT_EQ(std::memcmp(&a.tracks[i].measure, &b.tracks[i].measure, kFieldBytes), 0) << i;
    EXPECT_EQ(std::memcmp(&a.master, &b.master, kFieldBytes), 0);
}

}  // namespace
}  // namespace zunt::daw
