#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "articulate/artic.hpp"

namespace zunt::daw {
namespace {

using P = ArticPattern;
using Patterns = std::vector<ArticPattern>;

ArticRun read(std::string request) {
    ArticRun run;
    run.request = std::move(request);
    artic_request_read(run);
    return run;
}

TEST(ArticRequest, WordsSetDepthSpeedAndPatterns) {
    struct Case {
        std::string request;  // as the run stores it: lower case
        float amount;
        double rate_factor;
        Patterns extra;
        bool fills = true;
    };
    const std::vector<Case> cases = {
        {"", 0, 1.0, {}},
        {"slow and subtle build", 0.3f, 2.0, {P::riser, P::build}},
        {"soft but heavy", 1.0f, 1.0, {}},
        {"slow then fast", 0, 0.5, {}},
        // Substrings count: "legend" holds "end", "evolving" both "evolv" and the rate word.
        {"a legend", 0, 1.0, {P::fade}},
        {"evolving", 0, 2.0, {P::breathe, P::drift, P::sweep, P::swell}},
        // Rows add in table order without repeats: the build row, then the swell row's build.
        {"epic drop, cinematic build",
         0,
         1.0,
         {P::riser, P::build, P::wobble, P::pump, P::stutter, P::breathe, P::drift, P::sweep,
          P::swell}},
        {"glitch chaos", 0, 1.0, {P::stutter, P::steps, P::random, P::drift}},
        {"steady pluck", 0, 1.0, {P::pluck, P::gate, P::open}, false},
        {"Slow", 0, 1.0, {}},  // not lower-cased here: the run stores the lower-case text
    };
    for (const Case& c : cases) {
        const ArticRun run = read(c.request);
        EXPECT_EQ(run.amount, c.amount) << c.request;
        EXPECT_EQ(run.rate_factor, c.rate_factor) << c.request;
        EXPECT_EQ(run.extra, c.extra) << c.request;
        EXPECT_EQ(run.fills, c.fills) << c.request;
    }
}

TEST(ArticRequest, ReadingAgainStartsOver) {
    ArticRun run = read("wild fast glitch steady");
    run.request = "calm";
    artic_request_read(run);
    EXPECT_EQ(run.amount, 0.3f);
    EXPECT_EQ(run.rate_factor, 1.0);
    EXPECT_TRUE(run.extra.empty());
    EXPECT_TRUE(run.fills);
}

}  // namespace
}  // namespace zunt::daw
