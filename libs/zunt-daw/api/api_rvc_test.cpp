/*
 * Runs the voice skin builtins end to end on a temporary project, with shell scripts standing in
 * for the Python converter. The fixture builds the project, a fake installation and two models; a
 * test then starts a job, lets the script finish by creating the file "go", and polls until the
 * state changes. Script and test share the installation folder, through which arguments,
 * environment and process ids come back. A second conversion in one test needs "go" removed first,
 * or it would not wait. The last test skips the converter and hands rvc_import_result a job
 * directly.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "api_rvc.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/audio_file.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Fake converters: sh scripts run by the installation's "python", a link to the shell. Each
// prints what a converter prints and exits as one does; they run in the installation folder.
constexpr const char* kConvertScript =
    "printf '%s\\n' \"$0\" \"$@\" > args.txt\n"
    "echo \"$PYTHONUNBUFFERED $(pwd) $(readlink /proc/$$/fd/0)\" > env.txt\n"
    "echo 'PROGRESS 40 converting'\n"
    "while [ ! -e go ]; do sleep 0.01; done\n"
    "cp \"$1\" \"$2\"\n";
// Writes to both output streams and ends with status 1. Only its last three lines are expected in
// the message, so "error one" and what precedes it must not appear there.
constexpr const char* kFailScript =
    "echo '2024 | INFO | loading'\n"
    "echo 'warnings.warn(FutureWarning)'\n"
    "echo 'error one'\n"
    "echo '  error two' >&2\n"
    "echo 'error three'\n"
    "echo 'error four'\n"
    "exit 1\n";
// Exits with status 0 but leaves no output file, which has to count as a failure too.
constexpr const char* kSilentScript = "echo 'nothing written'\n";
// The shell stays in "wait" while its background sleep runs, so a cancel has two processes to end.
// The pid is written before the progress line, so whoever has seen the progress can read the file.
constexpr const char* kGrandchildScript =
    "sleep 60 &\n"
    "echo $! > grandchild.pid\n"
    "echo 'PROGRESS 5 waiting'\n"
    "wait\n";
// The octal escape is byte 0xFF, which no valid UTF-8 text contains.
constexpr const char* kStrayByteScript =
    "printf 'PROGRESS 40 conv\\377erting\\n'\n"
    "while [ ! -e go ]; do sleep 0.01; done\n";

// A project "song.zunt" in the test's folder: track 0 "Lead" (a note clip at beats 4..8, colour
// 0x123456, level 0.5) and track 1 "Take" (the audio clip take.wav); the installation "rvc" with
// the model "Alto Voice.pth".
class RvcBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        state->project_path = path("song.zunt");
        fs::create_directories(path("rvc/venv/bin"));
        // The scripts run because the installation's Python is really the system shell, found
        // under the usual name of a virtual environment.
        fs::create_symlink("/bin/sh", path("rvc/venv/bin/python"));
        // An empty file is enough, as rvc_info looks only for its existence.
        std::ofstream(path("rvc/vc_infer_pipeline.py")) << "";
        fs::create_directories(path("models"));
        std::ofstream(path("models/Alto Voice.pth")) << "w";
        std::ofstream(path("models/Tenor.pth")) << "w";
        AudioFileSettings s;
        s.sample_rate = 44100;
        // Two channels, so 8820 values are 4410 frames or 0.1 s. The ramp repeats every 50 values
        // and peaks at 0.49, which lets a later check tell it from silence.
        std::vector<float> take(8820);
        for (std::size_t i = 0; i < take.size(); ++i) take[i] = (i % 50) / 100.0f;
        ASSERT_TRUE(write_audio_file(s, take, path("take.wav")));
        // Loaded through the audio map so that the clip's audio carries the path a restore is
        // later compared with.
        auto audio = audio_map_get(path("take.wav"), state->audio_map);
        ASSERT_TRUE(audio);
        Project& p = engine_of(*state).project;
        Track lead = track_new("Lead", TrackKind::Instrument, 0x123456, nullptr);
        lead.level = 0.5f;
        lead.clips.push_back(clip_new("line", 4, 4));
        p.tracks.push_back(std::move(lead));
        Track take_track = track_new("Take", TrackKind::Audio, 0x654321, nullptr);
        Clip clip = clip_new("verse", 0, 4);
        clip.content = AudioContent{.audio = *audio};
        take_track.clips.push_back(std::move(clip));
        p.tracks.push_back(std::move(take_track));
    }
    // A test may end with its script still waiting for "go"; the cancel ends it before the base
    // class tears down. Without a job it does no harm.
    void TearDown() override {
        call(*state, "daw_rvc_cancel");
        TempDirTest::TearDown();
    }
    std::string script(const char* text) {
        const std::string p = path("convert.sh");
        std::ofstream(p) << text;
        return p;
    }
    // The empty texts leave the index and the pitch method to their defaults, and 0.75 and 2 are
    // chosen to lie beyond what the converter is given.
    DawResult start(double track, double clip, const char* text, double pitch = 0,
                    const std::string& model = "models/Alto Voice.pth") {
        return call(*state, "daw_rvc_start",
                    {N(track), N(clip), S(path("rvc")), S(script(text)), S(path(model)), S(""),
                     N(pitch), S(""), N(0.5), N(0.75), N(2), N(1)});
    }
    // Polls until the state is not `while_state` (or 10 s pass).
    DawList poll_past(double while_state) {
        const auto t0 = Clock::now();
        for (;;) {
            DawResult r = call(*state, "daw_rvc_poll");
            // Item 0 is the state (0 no job, 1 running, 2 done, -1 failed), item 1 the text and
            // item 3 the progress in percent.
            const DawList& l = *r.value.as_list();
            // After the time limit the last answer is returned as it is, so a hanging job fails
            // the caller's expectation instead of blocking the run.
            if (*l[0].as_num() != while_state || Clock::now() - t0 > std::chrono::seconds(10))
                return l;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Polls until the converter printed its progress line.
    DawList poll_progress() {
        const auto t0 = Clock::now();
        for (;;) {
            DawList l = *call(*state, "daw_rvc_poll").value.as_list();
            // A failed job reports progress 0, so it uses up the whole ten seconds here.
            if (*l[3].as_num() != 0 || Clock::now() - t0 > std::chrono::seconds(10)) return l;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void go() { std::ofstream(path("rvc/go")) << ""; }
    std::vector<std::string> args_seen() {
        const auto t0 = Clock::now();
        while (!fs::exists(path("rvc/args.txt")) && Clock::now() - t0 < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The shell creates the file before printf fills it, so its existence alone does not mean
        // the lines are there.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(path("rvc/args.txt"));
        std::vector<std::string> out;
        // One argument a line, beginning with $0, so index 0 is the script's path and index 1 the
        // input file.
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // With the error_code a missing folder reads as empty. Sorting is needed because directory
    // order is unspecified.
    std::vector<std::string> work_files() {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(path("audio/rvc"), ec))
            out.push_back(e.path().filename().string());
        std::ranges::sort(out);
        return out;
    }
    Project& project() { return engine_of(*state).project; }
    std::string status() { return str_of(call(*state, "daw_status")); }
    std::unique_ptr<DawState> state;
};

// A missing or wrongly typed item gives a text no test expects, so the comparison fails with a
// readable value instead of dereferencing null.
std::string text_at(const DawList& l, std::size_t i) {
    return l.size() > i && l[i].as_str() ? *l[i].as_str() : "(no text)";
}
// A message without its closing seconds, " (N s)", which a loaded machine may make more than 0.
std::string untimed(const std::string& text) {
    // Anchored at the end, so "(the part is muted) (0 s)" loses only its last bracket.
    return std::regex_replace(text, std::regex(" \\([0-9]+ s\\)$"), "");
}
double num_at(const DawList& l, std::size_t i) {
    return l.size() > i && l[i].as_num() ? *l[i].as_num() : -12345;
}

TEST_F(RvcBuiltins, InfoAndModelsDescribeAnInstallation) {
    DawResult info = call(*state, "daw_rvc_info", {S(path("rvc"))});
    ASSERT_EQ(info.value.as_list()->size(), 4u);
    EXPECT_EQ(text_at(*info.value.as_list(), 0), path("rvc") + "/venv/bin/python");
    std::ofstream(path("rvc/hubert_base.pt")) << "";
    // The folder has no "infer" directory either, so it stops being an installation and the first
    // item empties, although the Python link is still there.
    fs::remove(path("rvc/vc_infer_pipeline.py"));
    EXPECT_EQ(call(*state, "daw_rvc_info", {S(path("rvc"))}).value,
              DawValue::list({S(""), N(1), N(0), N(0)}));
    EXPECT_EQ(call(*state, "daw_rvc_models", {S(path("models"))}).value,
              DawValue::list({S("Alto Voice"), S(path("models") + "/Alto Voice.pth"), S(""),
                              S("Tenor"), S(path("models") + "/Tenor.pth"), S("")}));
    EXPECT_EQ(call(*state, "daw_rvc_poll").value, DawValue::list({N(0), S(""), N(0), N(0)}));
    EXPECT_EQ(error_of(call(*state, "daw_rvc_stop")), "unknown builtin daw_rvc_stop");
}

TEST_F(RvcBuiltins, ANoteClipComesBackOnANewTrackWithTheSourceMutedInOneUndoStep) {
    // The shift of 2.5 semitones reaches the script as "3".
    ASSERT_EQ(num_of(start(0, 0, kConvertScript, 2.5)), 1);
    EXPECT_EQ(status(), "Voice skin: converting with Alto Voice ...");
    const std::vector<std::string> argv = args_seen();
    ASSERT_EQ(argv.size(), 11u);
    const std::string work = path("audio/rvc") + "/";
    EXPECT_EQ(argv[0], path("convert.sh"));
    EXPECT_TRUE(argv[1].starts_with(work + "rvc_") && argv[1].ends_with("_in.wav")) << argv[1];
    // The space in the model's name becomes an underscore in the file name.
    EXPECT_TRUE(argv[2].ends_with("_Alto_Voice.wav")) << argv[2];
    EXPECT_EQ(argv[3], path("models/Alto Voice.pth"));
    // The empty index arrives as "-", the empty method as "rmvpe", 0.75 as 0.5 and 2 as 1.
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 4, argv.end()),
              (std::vector<std::string>{"-", "3", "rmvpe", "0.5", "0.5", "1", "1"}));
    DawList running = poll_progress();
    // Unbuffered Python, the installation as working folder, no input.
    std::string env;
    std::getline(std::ifstream(path("rvc/env.txt")), env);
    EXPECT_EQ(env, "1 " + path("rvc") + " /dev/null");
    EXPECT_EQ(num_at(running, 0), 1);
    EXPECT_EQ(text_at(running, 1), "converting");
    EXPECT_EQ(num_at(running, 3), 40);

    // The refused start must leave the running job alone, which the rest of the test shows by
    // finishing it.
    EXPECT_EQ(num_of(start(1, 0, kConvertScript)), 0);
    EXPECT_EQ(status(), "Voice skin: a conversion is already running");

    go();
    DawList done = poll_past(1);
    EXPECT_EQ(num_at(done, 0), 2);
    EXPECT_EQ(untimed(text_at(done, 1)),
              "Voice skin: Lead sung by Alto Voice on a new track (the part is muted)");
    EXPECT_TRUE(text_at(done, 1).ends_with(" s)"));
    EXPECT_EQ(num_at(done, 3), 100);
    EXPECT_EQ(status(), text_at(done, 1));
    ASSERT_EQ(project().tracks.size(), 3u);
    const Track& made = project().tracks[2];
    EXPECT_EQ(made.name, "Lead (Alto Voice)");
    EXPECT_EQ(made.color, 0x123456u);
    EXPECT_EQ(made.level, 0.5f);
    ASSERT_EQ(made.clips.size(), 1u);
    EXPECT_EQ(made.clips[0].start, 4);
    EXPECT_TRUE(project().tracks[0].muted);
    // Only the result stays in the work folder.
    ASSERT_EQ(work_files().size(), 1u);
    EXPECT_EQ(work + work_files()[0], argv[2]);
    EXPECT_EQ(num_of(call(*state, "daw_rvc_poll")), -12345);  // a list: no job any more
    // The undo step is pushed once, before the track is added and the source muted, so a single
    // undo takes both back.
    call(*state, "daw_undo");
    EXPECT_EQ(project().tracks.size(), 2u);
    EXPECT_FALSE(project().tracks[0].muted);
}

TEST_F(RvcBuiltins, PitchShiftsAreRoundedHalvesAwayFromZeroKeepingMinusZero) {
    // Minus zero appears because rounding -0.3 keeps the sign of the double.
    for (auto [pitch, text] : {std::pair{-2.5, "-3"}, {-0.3, "-0"}, {0.49, "0"}, {7.0, "7"}}) {
        // Otherwise args_seen would find the previous round's file and return at once with the old
        // pitch.
        fs::remove(path("rvc/args.txt"));
        ASSERT_EQ(num_of(start(0, 0, kConvertScript, pitch)), 1);
        const auto argv = args_seen();
        ASSERT_EQ(argv.size(), 11u);
        EXPECT_EQ(argv[5], text) << pitch;
        // This script never gets its "go", and the next start would be refused while it runs.
        EXPECT_EQ(num_of(call(*state, "daw_rvc_cancel")), 1);
    }
}

TEST_F(RvcBuiltins, AnAudioClipGetsTheResultAndItsRecordingCanBePutBack) {
    ASSERT_EQ(num_of(start(1, 0, kConvertScript)), 1);
    go();
    DawList done = poll_past(1);
    EXPECT_EQ(untimed(text_at(done, 1)), "Voice skin: the clip now sings with Alto Voice");
    // Looks the audio up on each call, since conversion and restore put another object into the
    // clip.
    auto clip_audio = [&] {
        return std::get<AudioContent>(project().tracks[1].clips[0].content).audio;
    };
    EXPECT_EQ(clip_audio()->name, "take (Alto Voice)");
    const std::string first = clip_audio()->path;
    EXPECT_TRUE(first.ends_with("_Alto_Voice.wav"));
    EXPECT_EQ(str_of(call(*state, "daw_rvc_original", {N(1), N(0)})), path("take.wav"));
    EXPECT_EQ(str_of(call(*state, "daw_rvc_original", {N(0), N(0)})), "");

    // A second conversion starts from the recording, not from the first result (whose samples
    // are made silent here so that the difference shows).
    std::ranges::fill(clip_audio()->samples, 0.0f);
    fs::remove(path("rvc/go"));
    ASSERT_EQ(num_of(start(1, 0, kConvertScript, 0, "models/Tenor.pth")), 1);
    go();
    done = poll_past(1);
    EXPECT_EQ(num_at(done, 0), 2) << text_at(done, 1);
    EXPECT_EQ(clip_audio()->name, "take (Tenor)");
    // The recording peaks at 0.49 and the silenced first result at 0, so this passes only if the
    // recording was converted.
    EXPECT_GT(*std::ranges::max_element(clip_audio()->samples), 0.4f);
    // The second result has its own record, and it names the recording rather than the first
    // result.
    EXPECT_EQ(str_of(call(*state, "daw_rvc_original", {N(1), N(0)})), path("take.wav"));

    EXPECT_EQ(num_of(call(*state, "daw_rvc_restore", {N(1), N(0)})), 1);
    EXPECT_EQ(clip_audio()->path, path("take.wav"));
    // The clip now plays take.wav, for which no record exists, so there is nothing to put back.
    EXPECT_EQ(num_of(call(*state, "daw_rvc_restore", {N(1), N(0)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_rvc_restore", {N(0), N(0)})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_rvc_original", {N(1), N(0)})), "");
}

TEST_F(RvcBuiltins, RefusalsSetTheirMessages) {
    struct Case {
        std::vector<DawValue> args;
        std::string status;
    };
    const std::string rvc = path("rvc"), model = path("models/Tenor.pth");
    // The script x.py does not exist, yet the folder, model and clip cases are each refused for
    // their own reason. A track or clip that is not there is refused without a message.
    const Case cases[] = {
        {{N(0), N(0), S(rvc), S("native"), S(model)},
         "Voice skin: this zunt.exe has no native engine (no build option adds one yet: give the "
         "folder of an RVC install and its conversion script)"},
        {{N(0), N(0), S(path("models")), S("x.py"), S(model)},
         "Voice skin: no RVC install (with its Python) in " + path("models")},
        {{N(0), N(0), S(rvc), S("x.py"), S("models/None.pth")},
         "Voice skin: model not found (models/None.pth)"},
        {{N(7), N(0), S(rvc), S("x.py"), S(model)}, ""},
        {{N(0), N(3), S(rvc), S("x.py"), S(model)}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(num_of(call(*state, "daw_rvc_start", c.args)), 0) << c.status;
        EXPECT_EQ(status(), c.status);
    }
    EXPECT_EQ(num_of(call(*state, "daw_rvc_poll")), -12345);
}

TEST_F(RvcBuiltins, CancelEndsTheConverterAndWhatItStartedAndRemovesTheFiles) {
    // Cancelling with no job succeeds and leaves the status empty.
    EXPECT_EQ(num_of(call(*state, "daw_rvc_cancel")), 1);
    EXPECT_EQ(status(), "");
    ASSERT_EQ(num_of(start(0, 0, kGrandchildScript)), 1);
    status();
    // Item 3 is the progress. Waiting for it also makes sure the pid file has been written.
    EXPECT_EQ(num_at(poll_progress(), 1 + 2), 5);
    pid_t grandchild = 0;
    std::ifstream(path("rvc/grandchild.pid")) >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(num_of(call(*state, "daw_rvc_cancel")), 1);
    EXPECT_EQ(status(), "Voice skin: cancelled");
    EXPECT_TRUE(work_files().empty());
    // Gone, or a zombie waiting for its new parent.
    const auto t0 = Clock::now();
    // The third field of the stat line is the process state; a file that cannot be read means the
    // process is gone. Reading by words works because the name "(sleep)" has no space.
    auto alive = [&] {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name, state_letter;
        return stat >> pid >> name >> state_letter && state_letter != "Z";
    };
    while (alive() && Clock::now() - t0 < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(alive());
    EXPECT_EQ(call(*state, "daw_rvc_poll").value, DawValue::list({N(0), S(""), N(0), N(0)}));
}

TEST_F(RvcBuiltins, AFailedConverterReportsItsLastLinesAndKeepsItsLog) {
    ASSERT_EQ(num_of(start(0, 0, kFailScript)), 1);
    DawList failed = poll_past(1);
    EXPECT_EQ(num_at(failed, 0), -1);
    // One space follows the colon and two belong to the script's own indented line, so leading
    // blanks are kept.
    EXPECT_EQ(text_at(failed, 1), "Voice skin failed:   error two / error three / error four");
    EXPECT_EQ(num_at(failed, 3), 0);
    EXPECT_EQ(status(), text_at(failed, 1));
    const auto files = work_files();
    // The log is kept for a look at the failure, while the converter's input file is removed.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with(".log"));

    ASSERT_EQ(num_of(start(0, 0, kSilentScript)), 1);
    EXPECT_EQ(text_at(poll_past(1), 1), "Voice skin failed: nothing written");
    EXPECT_EQ(project().tracks.size(), 2u);
}

TEST_F(RvcBuiltins, AStrayByteInTheLogKeepsTheProgress) {
    ASSERT_EQ(num_of(start(0, 0, kStrayByteScript)), 1);
    DawList running = poll_progress();
    EXPECT_EQ(num_at(running, 3), 40);
    // The bad byte becomes U+FFFD, bytes EF BF BD. The literal is split because the "e" after it
    // would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(text_at(running, 1),
              "conv\xEF\xBF\xBD"
              "erting");
}

TEST_F(RvcBuiltins, AResultForAChangedProjectArrivesOnANewTrackAndMutesNothing) {
    // Lead is removed meanwhile and Take moves into its index; then the clip converted from Take
    // no longer sits where it was.
    ASSERT_EQ(num_of(start(0, 0, kConvertScript)), 1);
    // Index 0 is still in range but now holds Take, so only the comparison of names keeps Take
    // from being muted.
    project().tracks.erase(project().tracks.begin());
    go();
    DawList done = poll_past(1);
    EXPECT_EQ(untimed(text_at(done, 1)),
              "Voice skin: Lead sung by Alto Voice on a new track (the project changed meanwhile, "
              "so nothing is muted or replaced)");
    ASSERT_EQ(project().tracks.size(), 2u);
    EXPECT_FALSE(project().tracks[0].muted);
    // The colour and level for a track without a source: 154 * 65536 + 83 * 256 + 214 = 10114006,
    // and 0.9.
    EXPECT_EQ(project().tracks[1].color, 10114006u);
    EXPECT_EQ(project().tracks[1].level, 0.9f);

    fs::remove(path("rvc/go"));
    ASSERT_EQ(num_of(start(0, 0, kConvertScript)), 1);
    // The clip still exists but no longer holds audio, so the result must not overwrite the notes.
    project().tracks[0].clips[0].content = NoteContent{};
    go();
    done = poll_past(1);
    EXPECT_EQ(project().tracks.size(), 3u);
    // The name comes from the clip's audio, "take", not from the track "Take".
    EXPECT_EQ(project().tracks[2].name, "take (Alto Voice)");
    EXPECT_TRUE(std::holds_alternative<NoteContent>(project().tracks[0].clips[0].content));
}

// The result covers its file through the tempo map from where it is placed.
TEST_F(RvcBuiltins, AResultsLengthFollowsTheProjectTempoFromTwentyBeatsPerMinute) {
    struct Case {
        double bpm;
        std::size_t frames;
        double beats;
        std::vector<TempoPoint> tempo_map;
    };
    // Ten seconds at 120 are 20 beats; at 10 the floor of 20 beats per minute gives 10 / 3. Three
    // frames come out as a quarter beat. In the last case the clip starts at beat 2, so 2 beats
    // pass before the tempo change and 9 after it.
    const Case cases[] = {{120, 441000, 20, {}},
                          {10, 441000, 10.0 / 3, {}},
                          {120, 3, 0.25, {}},
                          {120, 441000, 11, {{4, 60}}}};  // 1 s to beat 4, then 9 s at 60
    AudioFileSettings s;
    s.sample_rate = 44100;
    for (const Case& c : cases) {
        // Tempo and map are set anew in each round, so no case inherits the previous one's.
        project().bpm = c.bpm;
        project().tempo_map = c.tempo_map;
        const std::string out = path("result.wav");
        // Two values a frame, since the file is stereo.
        ASSERT_TRUE(write_audio_file(s, std::vector<float>(c.frames * 2, 0.1f), out));
        RvcJob job;
        job.track = 0;
        job.place = 2;
        job.source_text = "Lead";
        job.track_name = "Lead";
        job.project_path = state->project_path;
        job.output_path = out;
        job.model_name = "Alto";
        job.started = Clock::now();
        ASSERT_TRUE(rvc_import_result(*state, std::move(job)));
        // Each round appends one more track, so the newest result is the last.
        const Clip& clip = project().tracks.back().clips.at(0);
        EXPECT_DOUBLE_EQ(clip.length, c.beats) << c.bpm;
        EXPECT_EQ(clip.start, 2);
    }
}

}  // namespace
}  // namespace zunt::daw
