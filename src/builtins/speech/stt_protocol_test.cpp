/*
 * Checks three pieces of the speech code without starting a process or a thread: reading
 * recogniser lines into updates and applying them to a job, finding a free job id, and picking the
 * line to show from error output. The protocol tests send text through read_stt_line and
 * apply_stt_update by way of one helper, so they look at the state a SttJob has after a whole
 * sequence of lines. Each job is a local object that no other thread sees, which is why its fields
 * are read here without its mutex.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/speech/stt_job.hpp"

namespace zunt::stt {
namespace {

// A job after the lines, applied in order as the job thread applies them.
void apply_lines(SttJob& job, const std::vector<std::string>& lines) {
    // A line that reads as nothing is skipped and leaves the job as it was, so the lines after it
    // still count.
    for (const std::string& line : lines)
        if (auto u = read_stt_line(line)) apply_stt_update(job, std::move(*u));
}

TEST(SttProtocol, ProgressIsAFractionOnlyWhileThereIsATotal) {
    struct Case {
        const char* line;
        double want;
    };
    // 30.5 / 10 is 3.05 and is clamped to 1.0; -1 / 10 is clamped to 0.0. A missing total reads as
    // 0 and gives 0.0 without a division, and the string "5" is no number, so it counts as 0 done.
    const Case cases[] = {
        {R"({"type": "progress", "done": 5, "total": 10})", 0.5},
        {R"({"type": "progress", "done": 30.5, "total": 10})", 1.0},
        {R"({"type": "progress", "done": -1, "total": 10})", 0.0},
        {R"({"type": "progress", "done": 5, "total": 0})", 0.0},
        {R"({"type": "progress", "done": 5})", 0.0},
        {R"({"type": "progress", "done": "5", "total": 10})", 0.0},
    };
    for (const Case& c : cases) {
        SttJob job;
        job.progress = 0.75;  // an earlier, larger value never stays
        apply_lines(job, {c.line});
        EXPECT_EQ(job.progress, c.want) << c.line;
    }
}

TEST(SttProtocol, SegmentsAndTheirWords) {
    SttJob job;
    // The word list of the second line has four elements: a complete one, a bare 7, one cut off
    // after its end time, and one whose text is a number. Each still makes a word.
    apply_lines(job, {
                         R"({"type": "segment", "start": 1, "end": 2.5, "text": "no words"})",
                         R"({"type": "segment", "start": 3, "end": 4, "text": "Hi there",)"
                         R"( "avg_logprob": -0.2, "words": [[3, 3.5, "Hi", 0.9], 7,)"
                         R"( [3.6, 4.0], [3.6, 4.0, 5, 0.5]]})",
                         R"({"type": "segment", "words": "not a list"})",
                     });
    // The third line has neither times nor text, yet it still adds a segment with the defaults.
    ASSERT_EQ(job.segments.size(), 3u);
    EXPECT_EQ(job.segments[0].text, "no words");
    EXPECT_EQ(job.segments[0].start, 1.0);
    EXPECT_EQ(job.segments[0].end, 2.5);
    EXPECT_EQ(job.segments[2].text, "");
    EXPECT_EQ(job.segments[2].end, 0.0);
    // The words of all segments go into one list on the job. Only the second line has a usable
    // list, so its four words are the whole of it.
    ASSERT_EQ(job.words.size(), 4u);
    EXPECT_EQ(job.words[0].text, "Hi");
    EXPECT_EQ(job.words[0].start, 3.0);
    EXPECT_EQ(job.words[0].end, 3.5);
    EXPECT_EQ(job.words[0].probability, 0.9);
    // An element that is no array is a word of zeros; a short one keeps what it has.
    EXPECT_EQ(job.words[1].text, "");
    EXPECT_EQ(job.words[1].start + job.words[1].end + job.words[1].probability, 0.0);
    EXPECT_EQ(job.words[2].end, 4.0);
    EXPECT_EQ(job.words[2].probability, 0.0);
    // The 5 in the text's place is no string and leaves the text empty, but the probability after
    // it is still read.
    EXPECT_EQ(job.words[3].text, "");
    EXPECT_EQ(job.words[3].probability, 0.5);
}

TEST(SttProtocol, InfoDoneAndErrorLines) {
    SttJob job;
    apply_lines(job, {R"({"type": "info", "message": "loaded small on cpu", "device": "cpu"})",
                      R"({"type": "done", "language_probability": 0.9})"});
    EXPECT_EQ(job.info, "loaded small on cpu");
    // The done line names no language, which sets an empty one; progress goes to 1.0 all the same.
    EXPECT_EQ(job.language, "");
    EXPECT_EQ(job.progress, 1.0);
    EXPECT_FALSE(job.done);  // only the end of the job sets it

    apply_lines(job, {R"({"type": "done", "language": "de"})"});
    EXPECT_EQ(job.language, "de");

    // An error line replaces an earlier error, a cancel's too; without a message it is "failed".
    SttJob cancelled;
    cancelled.cancelled = true;
    cancelled.error = "cancelled";
    apply_lines(cancelled, {R"({"type": "error", "message": "audio file not found: x"})"});
    EXPECT_EQ(cancelled.error, "audio file not found: x");
    // A message that is no string counts as missing.
    apply_lines(cancelled, {R"({"type": "error", "message": 3})"});
    EXPECT_EQ(cancelled.error, "failed");
}

TEST(SttProtocol, LinesTheJobIgnores) {
    for (const char* line : {
             R"([{"type": "info", "message": "in an array"}])",
             "plain text",
             "",
             R"({"type": "info", "message": "two objects"} {})",
             R"({"type": 3, "message": "x"})",
             R"({"message": "no type"})",
             R"({"type": "models", "models": []})",
             R"({"type": "INFO", "message": "x"})",
             R"({"type": "info", "message": "cut short")",
         }) {
        // Either the line is not one single JSON object, or its "type" is missing, no string or
        // unknown. Types are compared with case, so "INFO" is unknown.
        EXPECT_FALSE(read_stt_line(line)) << line;
    }
    // Blanks around the object do no harm, and an info line without a message is still an update,
    // with empty text.
    EXPECT_TRUE(read_stt_line(" {\"type\": \"info\"} "));
}

TEST(SttJobIds, ATakenIdIsRaisedUntilFree) {
    const std::vector<std::string> taken = {"stt17", "stt18", "stt20"};
    auto is_taken = [&](const std::string& id) {
        return std::find(taken.begin(), taken.end(), id) != taken.end();
    };
    EXPECT_EQ(stt_free_id(16, is_taken), "stt16");
    // 17 and 18 are both taken, so the number is raised twice.
    EXPECT_EQ(stt_free_id(17, is_taken), "stt19");
    EXPECT_EQ(stt_free_id(20, is_taken), "stt21");
}

TEST(SttErrorOutput, TheLastLineWithContentIsTakenWhole) {
    struct Case {
        const char* text;
        const char* want;
    };
    // Lines of nothing but blanks are passed over from the end. The chosen line keeps its own
    // leading and trailing spaces and loses only its line end, "\r" included.
    const Case cases[] = {
        {"Traceback (most recent call last):\n  File \"x\"\nModuleNotFoundError: no\n  \n\n",
         "ModuleNotFoundError: no"},
        {"first\r\n  last line  \r\n\t\r\n", "  last line  "},
        {"no line end", "no line end"},
        {" \n\t\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(last_error_line(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace zunt::stt
