/*
 * Drives the process's one request slot through start, busy and poll. The first test holds a
 * worker at a gate, so it can look at the slot while the request runs, after it has finished and
 * after a poll has collected it. The second checks that an error and an exception both come back
 * as state -1. The slot outlives a test, so each test first calls slot_settled to collect what was
 * left there.
 */
#include "cloud/cloud.hpp"

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace zunt::daw {
namespace {

// Polls until the slot leaves the running state (or ten seconds pass).
CloudPoll slot_settled() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    CloudPoll p = cloud_request_poll();
    while (p.state == 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        p = cloud_request_poll();
    }
    return p;
}

std::string poll_text(const CloudPoll& p) {
    return std::to_string(p.state) + "|" + p.text + "|" + std::to_string(p.progress) + "|" +
           p.result;
}

TEST(CloudSlot, OneRequestAtATimeUntilAPollCollectsIt) {
    slot_settled();  // whatever an earlier test left running
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    std::atomic<bool> finished = false;
    // The worker uses gate and finished by reference, so the test must open the gate and collect
    // the worker before these locals go. The checks in between are EXPECT, which do not return
    // early.
    auto started = cloud_request_start("Signing in", [&](const CloudProgress& progress) {
        progress->store(42);
        gate.wait();
        finished = true;
        return CloudResult("token-1");
    });
    ASSERT_EQ(started.value_or(false), true);
    EXPECT_TRUE(cloud_request_busy());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    CloudPoll p = cloud_request_poll();
    while (p.progress != 42 && std::chrono::steady_clock::now() < until) p = cloud_request_poll();
    EXPECT_EQ(poll_text(p), "1|Signing in ...|42|");
    // An error from the start would become true here, so only a real refusal passes.
    EXPECT_EQ(cloud_request_start("Uploading", [](const CloudProgress&) {
                  return CloudResult("never");
              }).value_or(true),
              false);
    go.set_value();
    while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Finished, but not collected: still busy.
    EXPECT_TRUE(cloud_request_busy());
    EXPECT_EQ(cloud_request_start("Uploading", [](const CloudProgress&) {
                  return CloudResult("never");
              }).value_or(true),
              false);
    EXPECT_EQ(poll_text(slot_settled()), "2|done|100|token-1");
    EXPECT_EQ(poll_text(cloud_request_poll()), "2|done|100|token-1");
    EXPECT_FALSE(cloud_request_busy());
}

TEST(CloudSlot, FailuresAndCrashesAreReportedOnEveryPoll) {
    slot_settled();
    ASSERT_TRUE(cloud_request_start("Uploading", [](const CloudProgress& progress) {
                    progress->store(15);
                    return CloudResult(std::unexpected("401: bad password"));
                }).value_or(false));
    // A failed request keeps its last progress, here 15, where a finished one reports 100.
    EXPECT_EQ(poll_text(slot_settled()), "-1|401: bad password|15|");
    EXPECT_EQ(poll_text(cloud_request_poll()), "-1|401: bad password|15|");

    ASSERT_TRUE(cloud_request_start("Checking the account", [](const CloudProgress& progress) {
                    progress->store(7);
                    throw std::runtime_error("broken");
                    // Not reached, but without it the lambda would return void and not fit the
                    // request's type.
                    return CloudResult("never");
                }).value_or(false));
    EXPECT_EQ(poll_text(slot_settled()), "-1|the request crashed|7|");
    EXPECT_EQ(poll_text(cloud_request_poll()), "-1|the request crashed|7|");
}

}  // namespace
}  // namespace zunt::daw
