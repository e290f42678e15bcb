// zunttp builtins reached by name: route choice, a script serving a client thread through every
// kind of handler result and a large reply of the handler that stops it, the client builtins
// against a server of the component, and hostile arguments. The server and its configuration are process-wide: each test leaves neither behind,
// so the cases pass in one process as well as each in its own. Each works in its own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "builtins/family_test.hpp"
#include "builtins/network/zunttp_record.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/zunttp/client.hpp"
#include "zunt/zunttp/server.hpp"

namespace zunt {
namespace {

using namespace family_test;
using namespace std::chrono_literals;

class ZunttpBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(::chdir(dir_.c_str()), 0);  // the trust file and default key land here
    }
    void TearDown() override {
        zunttp::zunttp_stop();
        zunttp::zunttp_config_clear();
        TempDirTest::TearDown();
    }
};

TEST_F(ZunttpBuiltins, RouteChoiceIsTheLongestPrefixAndTheLaterOfEqualOnes) {
    std::vector<ZunttpRoute> routes = {{"/", Value::number(1)},     {"/api", Value::number(2)},
                                       {"/x", Value::number(3)},    {"/x", Value::number(4)},
                                       {"/api\nbe", Value::number(5)}};
    const struct {
        const char* text;
        double want;  // 0: no route
    } cases[] = {{"/api/users", 2}, {"/about", 1}, {"/apix", 2}, {"/x", 4},  {"/xy", 4},
                 {"/api\nbeta", 5}, {"/api\nx", 2}, {"", 0},     {"zzz", 0}, {"/", 1}};
    for (const auto& c : cases) {
        const ZunttpRoute* r = zunttp_route_match(routes, c.text);
        EXPECT_EQ(r ? r->handler.as_number() : 0, c.want) << c.text;
    }
    routes.erase(routes.begin());  // without "/", "/about" has no route
    EXPECT_EQ(zunttp_route_match(routes, "/about"), nullptr);
    routes.push_back({"", Value::number(6)});  // the empty prefix takes everything left
    EXPECT_EQ(zunttp_route_match(routes, "/about")->handler.as_number(), 6);
}

TEST_F(ZunttpBuiltins, ScriptServesEveryKindOfHandlerResult) {
    const std::vector<std::pair<std::string, std::string>> asks = {
        {"/x", "hi /x"},
        {"/five", "5"},
        {"/list", "[1, 2]"},
        {"/bad", "handler error: Runtime(\"cannot convert 'abc' to number\")"},
        {"/unit", "handler error: Runtime(\"cannot call Unit\")"},
        {"zzz", ""},
        {"/stat", "2 1"},
        {"/stop", "bye 0"},
    };
    std::vector<zunttp::ClientResult> got;
    std::thread client([&] {
        // A loaded machine may take long to make the server's key: a minute at most.
        std::shared_ptr<zunttp::ZunttpServer> server;
        for (int i = 0; i < 30000 && !server; ++i) {
            std::this_thread::sleep_for(2ms);
            server = zunttp::zunttp_current_server();
        }
        if (server) {
            for (const auto& [text, want] : asks)
                got.push_back(zunttp::zunttp_client_request("127.0.0.1", server->port, text,
                                                            path("kh")));
        }
        // Whatever went wrong, the script's serving loop ends: the test fails, it never hangs.
        zunttp::zunttp_stop();
    });
    Interp st;
    const Outcome served = eval_in(st, "zunttp_config(0, \"" + path("key") + "\")\n" + R"(
zunttp_route("/", |t| "hi " + t)
zunttp_route("/five", |t| 5)
zunttp_route("/list", |t| [1, 2])
zunttp_route("/bad", |t| zunttp_config("abc"))
zunttp_route("/unit")
zunttp_route("/stat", |t| "" + zunttp_status() + " " + zunttp_client_count())
zunttp_route("/stop", |t| stop_now())
bind served = zunttp_serve()
"" + served + " " + zunttp_status() + " " + zunttp_events())",
                                   "fn stop_now() {\n zunttp_stop()\n \"bye \" + zunttp_status()\n}");
    client.join();
    EXPECT_EQ(served, ok("true 0 "));  // the server has left the slot: no events to read
    ASSERT_EQ(got.size(), asks.size());
    for (std::size_t i = 0; i < asks.size(); ++i) {
        EXPECT_EQ(got[i].status, 1) << asks[i].first;
        EXPECT_EQ(got[i].text, asks[i].second) << asks[i].first;
    }
    // The routes went with the loop.
    EXPECT_TRUE(record_of<ZunttpRecord>(st).routes.empty());
}

// The reply of the handler that stops the server goes out whole, however large, before
// zunttp_serve returns.
TEST_F(ZunttpBuiltins, TheStoppingHandlersLargeReplyArrivesWhole) {
    constexpr std::size_t kSize = 8'000'000;
    zunttp::ClientResult got;
    std::thread client([&] {
        std::shared_ptr<zunttp::ZunttpServer> server;
        for (int i = 0; i < 30000 && !server; ++i) {
            std::this_thread::sleep_for(2ms);
            server = zunttp::zunttp_current_server();
        }
        if (server)
            got = zunttp::zunttp_client_request("127.0.0.1", server->port, "/stop", path("kh"));
        zunttp::zunttp_stop();
    });
    Interp st;
    const Outcome served = eval_in(st, "zunttp_config(0, \"" + path("key") + "\")\n" +
                                           "zunttp_route(\"/stop\", |t| stop_now())\nzunttp_serve()",
                                   "fn stop_now() {\n zunttp_stop()\n str_repeat(\"y\", " +
                                       std::to_string(kSize) + ")\n}");
    client.join();
    EXPECT_EQ(served, ok("true"));
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.text.size(), kSize);
    EXPECT_EQ(got.text.find_first_not_of('y'), std::string::npos);
}

TEST_F(ZunttpBuiltins, ServeWithoutAConfigurationKeepsTheRoutes) {
    Interp st;
    EXPECT_EQ(eval_in(st, "zunttp_route(\"/\", |t| 1)\nzunttp_route()\nzunttp_serve()"),
              ok("false"));
    EXPECT_EQ(record_of<ZunttpRecord>(st).routes.size(), 2u);
    EXPECT_EQ(eval_in(st, "\"\" + zunttp_status() + zunttp_client_count() + zunttp_events()"),
              ok("00"));
}

TEST_F(ZunttpBuiltins, ClientBuiltinsSetTheLastStatus) {
    zunttp::zunttp_config_store({0, path("key")});
    ASSERT_TRUE(zunttp::zunttp_server_start());
    const std::string port = std::to_string(zunttp::zunttp_current_server()->port);
    std::atomic<bool> quit{false};
    std::thread script_side([&] {
        while (!quit)
            if (auto r = zunttp::zunttp_inbox_pop())
                r->reply.send("got " + r->text);
            else
                std::this_thread::sleep_for(1ms);
    });
    Interp st;
    EXPECT_EQ(eval_in(st, "zunttp_get_status()"), ok("0"));
    EXPECT_EQ(eval_in(st, "zunttp_post(\"127.0.0.1\", " + port + ", \"/api\", \"x\")"),
              ok("got /api\nx"));
    EXPECT_EQ(eval_in(st, "zunttp_get_status()"), ok("1"));
    EXPECT_EQ(eval_in(st, "zunttp_get(\"127.0.0.1\", \"" + port + "\")"), ok("got /"));
    EXPECT_EQ(eval_in(st, "zunttp_post(\"127.0.0.1\", " + port + ")"), ok("got /\n"));
    // The trust file of the working folder holds one line for the host id.
    EXPECT_EQ(zunttp::known_hosts_check(".zunttp/known_hosts", "127.0.0.1:" + port, "?"), 2);
    quit = true;
    script_side.join();
    zunttp::zunttp_stop();
    EXPECT_EQ(eval_in(st, "zunttp_get(\"127.0.0.1\", " + port + ")\n"), ok(""));
    EXPECT_EQ(eval_in(st, "zunttp_get_status()"), ok("0"));
}

TEST_F(ZunttpBuiltins, HostileArgumentsFailClearly) {
    const Case cases[] = {
        {"zunttp_config(\"abc\")", err("cannot convert 'abc' to number")},
        {"zunttp_get(\"127.0.0.1\", \"abc\")", err("cannot convert 'abc' to number")},
        {"zunttp_post(\"127.0.0.1\", [1])", err("expected number, got List([Number(1.0)])")},
        {"zunttp_get(\"\", 70000)\nzunttp_get_status()", ok("0")},
        {"zunttp_get(\"127.0.0.1\", -5)", ok("")},
        {"zunttp_get(\"127.0.0.1\", 0 / 0)\nzunttp_get_status()", ok("0")},
        {"zunttp_get(\"127.0.0.1\", 4294967296, \"/\")\nzunttp_get_status()", ok("0")},
        {"zunttp_config(0 / 0, \"/dev/zero\")\nzunttp_serve()", ok("false")},
        {"zunttp_config(1 / 0, \"/\")\nzunttp_serve()", ok("false")},
        {"zunttp_stop()\nzunttp_stop()", ok("()")},
        {"zunttp_route(\"/\", [[[[[[]]]]]])", ok("()")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
    // A path far past the system's limit.
    EXPECT_EQ(eval("zunttp_config(-1 / 0, \"" + std::string(5000, 'a') + "\")\nzunttp_serve()"),
              ok("false"));
}

}  // namespace
}  // namespace zunt
