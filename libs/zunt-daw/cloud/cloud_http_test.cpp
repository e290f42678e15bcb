#include "cloud/cloud.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "zunt/daw/testing/fake_cloud.hpp"

namespace zunt::daw {
namespace {

using zunt::daw::testing::FakeCloud;

// Every test here trusts the test authority; once is enough for the whole program.
void trust_test_authority() {
    // Each add appends to the root text for good, so repeated calls would make every later request
    // carry more copies.
    static const bool once = [] {
        cloud_test_authority_add(zunt::daw::testing::fake_cloud_authority().pem);
        return true;
    }();
    (void)once;
}

// The prefix keeps an unexpected success from being mistaken for an error text in a comparison.
std::string cloud_error_of(const CloudResult& r) { return r ? "(done) " + *r : r.error(); }

// One counter serves all tests, since sign-in and account requests leave it untouched.
const CloudProgress kIdleProgress = std::make_shared<std::atomic<std::uint32_t>>(0);

TEST(CloudForm, EncodesByteByByte) {
    // '*' has to be escaped although some form encoders leave it alone, and the two bytes of one
    // UTF-8 character are escaped separately.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"ann smith", "ann+smith"},
        {"p&ss=1", "p%26ss%3D1"},
        {"-._~*", "-._~%2A"},
        {"Zo\xC3\xAB", "Zo%C3%AB"},
        {"", ""},
    };
    for (const auto& [text, form] : cases) EXPECT_EQ(cloud_form_encode(text), form) << text;
}

TEST(CloudAddress, TrailingSlashesGo) {
    for (const char* base : {"https://a.example", "https://a.example/", "https://a.example//"})
        EXPECT_EQ(cloud_address(base, "/api/me"), "https://a.example/api/me");
}

TEST(CloudReplyText, StatusesAndBodies) {
    // 306 characters, so the message has to be cut at 200.
    const std::string page = "<html>" + std::string(300, 'x');
    std::string wide;
    // The cut counts characters: 200 of these make the 400 bytes expected below, where a cut by
    // bytes would give only 100 characters.
    for (int i = 0; i < 250; ++i) wide += "\xC3\xA9";  // 250 characters, 500 bytes
    struct Case {
        long status;
        std::string body;
        std::string want;  // "= text" for a success
    };
    // Covers white space around the JSON, an "error" that is not a string, an empty body, long
    // pages, and text after the JSON, which makes it unparsable so that the body is shown as it
    // is.
    const Case cases[] = {
        {200, "{\"token\":\"t\"}", "= {\"token\":\"t\"}"},
        {401, "{\"error\":\"bad password\"}", "401: bad password"},
        {401, " \n{\"error\":\"x\"}\n", "401: x"},
        {403, "{\"error\":5}", "403: {\"error\":5}"},
        {500, "", "500: "},
        {502, page, "502: " + page.substr(0, 200)},
        {502, wide, "502: " + wide.substr(0, 400)},
        {400, "{\"error\":\"a\"} and more", "400: {\"error\":\"a\"} and more"},
    };
    for (const auto& c : cases) {
        CloudReply reply;
        reply.reached = true;
        reply.status = c.status;
        reply.body_read = true;
        reply.body = c.body;
        const CloudResult r = cloud_reply_text(reply);
        EXPECT_EQ(r ? "= " + *r : r.error(), c.want) << c.status << " " << c.body;
    }
    // `reached` stays false by default, which selects the "could not reach" wording.
    CloudReply lost;
    lost.failure = "Connection refused";
    EXPECT_EQ(cloud_error_of(cloud_reply_text(lost)), "could not reach the site: Connection refused");
    CloudReply broken;
    broken.reached = true;
    broken.status = 200;
    broken.body_failure = "transfer closed";
    EXPECT_EQ(cloud_error_of(cloud_reply_text(broken)), "transfer closed");
    broken.status = 404;  // a refusal whose body broke off reads as empty
    EXPECT_EQ(cloud_error_of(cloud_reply_text(broken)), "404: ");
}

TEST(CloudRequests, SignInSendsTheFormAndGivesTheReply) {
    trust_test_authority();
    FakeCloud cloud;
    cloud.answer("POST", "/api/login", 200, "{\"token\":\"abc\"}");
    // The extra slashes must not show up in the path the service sees.
    const CloudResult r = cloud_login(cloud.base() + "//", "ann smith", "p&ss", kIdleProgress);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "{\"token\":\"abc\"}");
    const auto seen = cloud.seen();
    // Stops the test before seen[0] is read from an empty list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/login");
    EXPECT_EQ(seen[0].body, "login=ann+smith&password=p%26ss");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(kIdleProgress->load(), 0u);
}

TEST(CloudRequests, RefusedSignInGivesTheServiceMessage) {
    trust_test_authority();
    FakeCloud cloud;
    cloud.answer("POST", "/api/login", 401, "{\"error\":\"bad password\"}");
    EXPECT_EQ(cloud_error_of(cloud_login(cloud.base(), "ann", "pw", kIdleProgress)), "401: bad password");
}

// A one-request listener on loopback that keeps the request's head byte for byte (a web server
// would trim the white space at the end of a header value).
struct RawListener {
    // The thread writes `head` without a lock, so it may be read only after the thread has been
    // joined.
    int fd = -1;
    int port = 0;
    std::string head;
    std::thread thread;
    RawListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at zero, so the system picks a free one and getsockname reads it back
        // below.
        socklen_t n = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), n);
        ::listen(fd, 1);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            const int c = ::accept(fd, nullptr, nullptr);
            char buf[4096];
            // A GET has no body, so the blank line ends the request; it may arrive over several
            // reads, hence the search in everything gathered so far.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(c, buf, sizeof buf);
                if (got <= 0) break;
                head.append(buf, static_cast<std::size_t>(got));
            }
            const std::string_view ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            (void)!::write(c, ok.data(), ok.size());
            ::close(c);
        });
    }
    ~RawListener() {
        // Needs a joinable thread, and waits until a request has been served or the accept has
        // failed.
        thread.join();
        ::close(fd);
    }
};

TEST(CloudRequests, AccountSendsTheTokenEvenWhenEmpty) {
    for (const std::string token : {"", "tok"}) {
        RawListener raw;
        const std::string base = "http://127.0.0.1:" + std::to_string(raw.port) + "/";
        EXPECT_EQ(cloud_me(base, token, kIdleProgress).value_or("failed"), "ok");
        // Joining makes `head` complete and readable. The empty thread put in its place gives the
        // destructor something to join, since joining the same thread twice throws.
        raw.thread.join();
        raw.thread = std::thread([] {});
        EXPECT_TRUE(raw.head.starts_with("GET /api/me HTTP/1.1\r\n")) << raw.head;
        // The line breaks on both sides pin the whole header line, including the space left at its
        // end when the token is empty.
        EXPECT_NE(raw.head.find("\r\nAuthorization: Bearer " + token + "\r\n"), std::string::npos)
            << raw.head;
    }
}

TEST(CloudRequests, TheTokenNeverFollowsARedirectToAnotherHost) {
    trust_test_authority();
    FakeCloud first;
    // Uses the name localhost so that the redirect leads to a different host name.
    FakeCloud other(true, "localhost");
    first.redirect("GET", "/api/me", other.base() + "/api/me");
    other.answer("GET", "/api/me", 200, "elsewhere");
    const CloudResult r = cloud_me(first.base(), "secret", kIdleProgress);
    ASSERT_TRUE(r) << r.error();
    // Shows that the redirect really was followed; otherwise the missing header below would prove
    // nothing.
    EXPECT_EQ(*r, "elsewhere");
    ASSERT_EQ(other.seen().size(), 1u);
    EXPECT_FALSE(other.seen()[0].has_header("Authorization"));
}

TEST(CloudRequests, RedirectsOnlyToHttps) {
    trust_test_authority();
    FakeCloud first;
    // A loopback http address would be accepted if it were asked for directly, so the failure
    // comes from the redirect rule alone.
    FakeCloud plain(false);
    first.redirect("GET", "/api/me", plain.base() + "/api/me");
    plain.answer("GET", "/api/me", 200, "plain");
    EXPECT_FALSE(cloud_me(first.base(), "secret", kIdleProgress));
    // Nothing arrived at the target, so the redirect was stopped before a request was sent, not
    // after.
    EXPECT_TRUE(plain.seen().empty());
}

TEST(CloudRequests, PlainHttpOnlyToLoopback) {
    FakeCloud plain(false);
    plain.answer("GET", "/api/me", 200, "ok");
    EXPECT_EQ(cloud_me(plain.base(), "t", kIdleProgress).value_or("failed"), "ok");
    // A foreign host, a scheme other than http on a loopback address, and a name that merely
    // begins like a loopback address.
    for (const char* base : {"http://example.invalid", "ftp://127.0.0.1", "http://127.0.0.1.nip.io"})
        EXPECT_EQ(cloud_error_of(cloud_me(base, "t", kIdleProgress)), "the cloud address must use https")
            << base;
}

TEST(CloudRequests, UnreachableServiceAndUnreadableAddress) {
    // A port where no service is expected, an address without a host, and a text without a scheme.
    // Since trailing slashes are removed before the path is added, the second one is sent as
    // "https:/api/me".
    for (const char* base : {"http://127.0.0.1:9", "https://", "not an address"}) {
        const std::string e = cloud_error_of(cloud_me(base, "t", kIdleProgress));
        EXPECT_TRUE(e.starts_with("could not reach the site: ")) << base << ": " << e;
        // The prefix is 26 characters long, so a description has to follow it.
        EXPECT_GT(e.size(), 26u) << base;
    }
}

TEST(CloudRequests, ACertificateForAnotherHostIsRefused) {
    trust_test_authority();
    FakeCloud elsewhere(true, "127.0.0.2");  // the test certificate names 127.0.0.1 and localhost
    elsewhere.answer("GET", "/api/me", 200, "{}");
    // The handshake fails before any status arrives, so this reads as unreachable, not as a
    // refusal by the service.
    const std::string e = cloud_error_of(cloud_me(elsewhere.base(), "t", kIdleProgress));
    EXPECT_TRUE(e.starts_with("could not reach the site: ")) << e;
}

TEST(CloudRequests, BodiesPast10MiBAreCut) {
    trust_test_authority();
    FakeCloud cloud;
    // One byte past the limit fails, and exactly the limit passes further down, which fixes the
    // boundary on both sides.
    cloud.answer("GET", "/api/me", 200, std::string((10u << 20) + 1, 'a'), "text/plain");
    EXPECT_EQ(cloud_error_of(cloud_me(cloud.base(), "t", kIdleProgress)), "the reply is larger than 10 MiB");
    cloud.answer("GET", "/api/me", 200, std::string(10u << 20, 'a'), "text/plain");
    EXPECT_EQ(cloud_me(cloud.base(), "t", kIdleProgress).value_or("").size(), 10u << 20);
}

TEST(CloudRequests, StreamedBodyWithItsExactLength) {
    trust_test_authority();
    FakeCloud cloud;
    cloud.answer("POST", "/api/upload", 200, "stored");
    std::string data;
    for (int i = 0; i < 100000; ++i) data += static_cast<char>('a' + i % 26);
    std::size_t at = 0;
    CloudHttpRequest request;
    request.method = "POST";
    request.url = cloud.base() + "/api/upload";
    // (The stand-in refuses form-encoded bodies over 8 KiB, curl's default type.)
    request.headers = {{"Content-Type", "application/octet-stream"}};
    request.stream.length = data.size();
    request.stream.read = [&](std::span<char> into) -> std::expected<std::size_t, std::string> {
        // Hands out at most 7000 bytes per call, so the 100000 bytes take at least 15 reads and
        // short reads are tested too.
        const std::size_t n = std::min<std::size_t>({into.size(), data.size() - at, 7000});
        std::copy_n(data.data() + at, n, into.data());
        at += n;
        return n;
    };
    const CloudResult r = cloud_reply_text(cloud_http_send(request));
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(cloud.seen().size(), 1u);
    // The length given in advance has to reach the service as Content-Length.
    EXPECT_EQ(cloud.seen()[0].header("Content-Length"), std::to_string(data.size()));
    EXPECT_EQ(cloud.seen()[0].body, data);

    // A source that fails ends the request with its own message.
    request.stream.read = [](std::span<char>) -> std::expected<std::size_t, std::string> {
        return std::unexpected("Input/output error");
    };
    // The source's message arrives bare, without the "could not reach the site" prefix, because it
    // is reported as this side's own failure.
    EXPECT_EQ(cloud_error_of(cloud_reply_text(cloud_http_send(request))), "Input/output error");
}

}  // namespace
}  // namespace zunt::daw
