/*
 * Runs the "daw_cloud_" builtins the way a script calls them, and calls the upload field reader
 * directly. Sign-in is checked against a fake cloud that is told its answers and keeps the
 * requests it saw. A request is started by one call and followed by polling, so the tests wait for
 * the slot to settle before they start a request or compare the poll text. The lyric test writes
 * clips into the engine under its lock and reads the sheet back through the builtin.
 */
#include "api_cloud.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "cloud/cloud.hpp"
#include "zunt/daw/testing/fake_cloud.hpp"

namespace zunt::daw {
namespace {

using namespace zunt::daw::testing;

// Polls through the builtin until the request leaves the running state (or ten seconds pass).
std::string cloud_poll_settled(DawState& state) {
    // The deadline uses the steady clock, so a wall clock change cannot stretch or cut the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text = values_text(call(state, "daw_cloud_poll"));
    // The bar is part of the prefix, and a failure's "-1|" does not match it, so both "2|" and
    // "-1|" end the loop. After ten seconds the text still starts with "1|" and the caller's
    // comparison fails instead of the test hanging.
    while (text.starts_with("1|") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        text = values_text(call(state, "daw_cloud_poll"));
    }
    return text;
}

TEST(CloudBuiltins, SignInThenPollUntilDone) {
    // A static initialiser runs once per process, so a repeated run of this test does not add the
    // authority again.
    static const bool trusted = [] {
        cloud_test_authority_add(fake_cloud_authority().pem);
        return true;
    }();
    (void)trusted;
    auto state = quiet_state();
    cloud_poll_settled(*state);
    FakeCloud cloud;
    cloud.answer("POST", "/api/login", 200, "{\"token\":\"t1\"}");
    EXPECT_EQ(num_of(call(*state, "daw_cloud_login", {S(cloud.base()), S("ann"), S("pw")})), 1);
    // The second start comes with no poll in between and is refused with 0; the single request
    // seen below shows that it sent nothing.
    EXPECT_EQ(num_of(call(*state, "daw_cloud_login", {S(cloud.base()), S("ann"), S("pw")})), 0);
    EXPECT_EQ(cloud_poll_settled(*state), "2|done|100|{\"token\":\"t1\"}|");
    // Reading a finished result does not consume it: the second poll gives the same text.
    EXPECT_EQ(values_text(call(*state, "daw_cloud_poll")), "2|done|100|{\"token\":\"t1\"}|");
    ASSERT_EQ(cloud.seen().size(), 1u);
    EXPECT_EQ(cloud.seen()[0].body, "login=ann&password=pw");

    cloud.answer("POST", "/api/login", 401, "{\"error\":\"bad password\"}");
    EXPECT_EQ(num_of(call(*state, "daw_cloud_login", {S(cloud.base()), S("ann"), S("no")})), 1);
    EXPECT_EQ(cloud_poll_settled(*state), "-1|401: bad password|0||");
    EXPECT_EQ(values_text(call(*state, "daw_cloud_poll")), "-1|401: bad password|0||");
    // Neither the password nor the token reach the status.
    EXPECT_EQ(state->status, "");
}

TEST(CloudBuiltins, UploadNeedsASavedProjectFile) {
    auto state = quiet_state();
    // The slot's text is taken as a baseline rather than assumed idle, so a result already in it
    // does not matter.
    const std::string before = cloud_poll_settled(*state);
    const std::string folder = ::testing::TempDir();
    // A folder, a missing file and an empty path are each refused before the slot is touched.
    for (const std::string& path : {folder, folder + "/no-such-project.zdp", std::string()}) {
        EXPECT_EQ(num_of(call(*state, "daw_cloud_upload", {S("https://127.0.0.1:9"), S("t"), S(path)})),
                  0);
        EXPECT_EQ(str_of(call(*state, "daw_status")), "Save to Cloud: save the project first");
        EXPECT_EQ(values_text(call(*state, "daw_cloud_poll")), before);
    }
}

TEST(CloudBuiltins, UploadFieldsArePairsWithATextName) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const auto fields = [](DawValue fourth) {
        const std::vector<DawValue> args = {S("b"), S("t"), S("p"), std::move(fourth)};
        return cloud_upload_fields(args);
    };
    EXPECT_EQ(fields(DawValue::list({S("title"), N(5), N(7)})), (Fields{{"title", "5"}}));
    // The pair (1, "x") is skipped as a whole, so "bpm" still meets 120.5; a list as value reads
    // as an empty text.
    EXPECT_EQ(fields(DawValue::list({N(1), S("x"), S("bpm"), N(120.5), S("tags"), L({1})})),
              (Fields{{"bpm", "120.5"}, {"tags", ""}}));
    EXPECT_EQ(fields(S("title")), Fields{});
    EXPECT_EQ(cloud_upload_fields(std::vector<DawValue>{S("b")}), Fields{});
}

TEST(CloudBuiltins, LyricSheetInStartOrderWithoutRepeats) {
    auto state = quiet_state();
    EXPECT_EQ(str_of(call(*state, "daw_cloud_lyrics")), "");
    {
        DawEngine& engine = engine_of(*state);
        // The block ends before the next builtin call, since std::mutex cannot be locked twice by
        // one thread.
        std::lock_guard<std::mutex> hold(engine.lock);
        const auto clip = [](double start, std::string text) {
            Clip c;
            c.start = start;
            c.lyric_text = std::move(text);
            return c;
        };
        engine.project.tracks.push_back(track_new("A", TrackKind::Instrument, 0, nullptr));
        engine.project.tracks.push_back(track_new("B", TrackKind::Instrument, 0, nullptr));
        // The bytes E3 80 80 are the ideographic space, so the clip at 2 trims to nothing and is
        // left out. The "b" at 8 repeats the one at 4 and appears once.
        engine.project.tracks[0].clips = {clip(8, "  b\n"), clip(0, "a"), clip(2, " \xE3\x80\x80 ")};
        engine.project.tracks[1].clips = {clip(4, "b"), clip(0, "c"), clip(-1, "\xC2\xA0z")};
    }
    // Equal starts keep the track order: a (track A) before c (track B).
    EXPECT_EQ(str_of(call(*state, "daw_cloud_lyrics")), "z\n\na\n\nc\n\nb");
}

TEST(CloudBuiltins, OtherNamesOfTheFamilyAreUnknown) {
    auto state = quiet_state();
    EXPECT_EQ(error_of(call(*state, "daw_cloud_x")), "unknown builtin daw_cloud_x");
    // A real name with one letter added must fail too, which a prefix match would let through.
    EXPECT_EQ(error_of(call(*state, "daw_cloud_polls")), "unknown builtin daw_cloud_polls");
}

}  // namespace
}  // namespace zunt::daw
