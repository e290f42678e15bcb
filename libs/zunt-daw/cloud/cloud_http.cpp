// The cloud service's HTTP side: request addresses, one libcurl handle per request, the sign-in
// and account requests and the reading of replies.
//
// Only https addresses are sent (plain http only to a loopback host, which tests use); curl
// follows redirects only to https and sends the Authorization header only to the host it was
// given for. Certificates are checked against the roots built into the program (Debian's bundle
// read at build time, cloud_roots.cpp), never against the system's store. The password is wiped
// from memory once its request is over; nothing here logs.
#include "cloud/cloud.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "interchange/answer_json.hpp"
#include "zunt/common/lossy_utf8.hpp"

namespace zunt::daw {

// The roots built in (cloud_roots.cpp, generated).
extern const char kCloudRootsPem[];
// The text is built from pointer and length together, so this size, not a terminating zero,
// decides where the roots end.
extern const std::size_t kCloudRootsPemSize;

namespace {

// 10 << 20 is 10,485,760 bytes; a body of exactly that size is still accepted.
constexpr std::size_t kCloudBodyLimit = std::size_t{10} << 20;
constexpr long kCloudConnectSeconds = 10;
// Limits silence, not the whole duration: a long upload may run past 600 seconds as long as data
// keeps moving.
constexpr long kCloudQuietSeconds = 600;
constexpr long kCloudMostRedirects = 10;
constexpr std::size_t kCloudMessageChars = 200;

// The roots every request trusts: the built-in ones and any a test added.
struct CloudRoots {
    // Guards `pem`, since requests on several worker threads may read it while a test appends to
    // it.
    std::mutex lock;
    std::string pem{kCloudRootsPem, kCloudRootsPemSize};
};

CloudRoots& cloud_roots() {
    // Built on first use, which the language makes thread-safe.
    static CloudRoots roots;
    return roots;
}

void cloud_curl_init() {
    // Requests may start on several threads at once, so the global setup is run exactly once
    // before the first handle is made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

// How the address may be used: https always, http only to loopback; an error text otherwise.
// A text that does not read as an address with a scheme fails as unreachable, with curl's
// description (curl itself would guess "http://" for it).
struct AddressCheck {
    // Set only when both texts are empty; at most one of the texts is filled for an address.
    bool plain_http = false;
    std::string refused;
    std::string unreadable;
};

AddressCheck check_address(const std::string& url) {
    AddressCheck out;
    CURLU* u = curl_url();
    if (!u) {
        out.unreadable = "the HTTP client could not start";
        return out;
    }
    // With no flags set, curl reports a missing scheme as an error instead of supplying one.
    if (const CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
        out.unreadable = curl_url_strerror(rc);
    } else {
        char* scheme = nullptr;
        char* host = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        // A part that could not be read stays null, and a string_view must not be made from null.
        // The view points into curl's string, so the strings are freed only after the comparisons.
        const std::string_view s = scheme ? scheme : "";
        // http to any other host falls through to the second test and is refused there, together
        // with schemes such as ftp.
        if (s == "http" && host && loopback_host(host))
            out.plain_http = true;
        else if (s != "https")
            out.refused = "the cloud address must use https";
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return out;
}

// The state the two curl callbacks share with cloud_http_send for one request. It lives on that
// function's stack, and the callbacks run only inside curl_easy_perform.
struct Transfer {
    std::string body;
    bool over_limit = false;
    const CloudBodyStream* stream = nullptr;
    std::uint64_t sent = 0;
    std::string stream_failure;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // The stored body never exceeds the limit, so the subtraction cannot wrap. With 10,485,000
    // bytes held, 760 are left and a chunk of 1,000 sets the flag.
    if (n > kCloudBodyLimit - t.body.size()) {
        t.over_limit = true;
        // Taking fewer bytes than offered makes curl abort the transfer; the flag later tells this
        // apart from a network error.
        return 0;
    }
    t.body.append(data, n);
    return n;
}

std::size_t on_read(char* into, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::uint64_t left = t.stream->length - t.sent;
    // Never offers the source more room than the declared length has left.
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, left));
    // Reached once `sent` equals the length; zero tells curl that the body is complete.
    if (room == 0) return 0;
    const auto got = t.stream->read(std::span<char>(into, room));
    if (!got) {
        t.stream_failure = got.error();
        return CURL_READFUNC_ABORT;
    }
    // A source that ends early would leave the service waiting for bytes the declared length
    // promised, and a count above the room would mean a write past the buffer, so either one
    // aborts.
    if (*got == 0 || *got > room) {
        t.stream_failure = "the request body does not match its length";
        return CURL_READFUNC_ABORT;
    }
    t.sent += *got;
    return *got;
}

// The first `n` characters of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. For "\xC3\xA9" "a"
        // and n = 1, the first byte counts, the second is skipped, and the cut falls at index 2,
        // keeping the character whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == n) return text.substr(0, i);
        ++chars;
    }
    return text;
}

}  // namespace

void cloud_secret_wipe(std::string& text) {
    // The buffer holds capacity() + 1 bytes; whatever it ever held lies within them.
    explicit_bzero(text.data(), text.capacity());
    // Clearing only resets the length and would leave the bytes in place, hence the overwrite
    // before it. explicit_bzero is used because a plain memset of a dying buffer may be optimised
    // away.
    text.clear();
}

void cloud_test_authority_add(std::string_view pem) {
    CloudRoots& roots = cloud_roots();
    std::lock_guard<std::mutex> hold(roots.lock);
    // Keeps the added BEGIN line from joining the last line of the text before it.
    roots.pem += '\n';
    roots.pem += pem;
}

std::string cloud_address(std::string_view base, std::string_view path) {
    while (base.ends_with('/')) base.remove_suffix(1);
    // No slash is put in between, so `path` has to bring its own.
    return std::string(base) + std::string(path);
}

// Sorts each outcome into one of three kinds: own_failure for a refused address or a failed body
// source, `failure` when no status arrived, and otherwise `reached` with a status and either the
// body or the reason it is incomplete.
CloudReply cloud_http_send(const CloudHttpRequest& request) {
    CloudReply reply;
    cloud_curl_init();
    const AddressCheck address = check_address(request.url);
    if (!address.refused.empty()) {
        reply.own_failure = address.refused;
        return reply;
    }
    if (!address.unreadable.empty()) {
        reply.failure = address.unreadable;
        return reply;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.failure = "the HTTP client could not start";
        return reply;
    }
    Transfer t;
    // Starts empty, because the first character later decides whether curl wrote a description
    // here.
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
    // No "Expect: 100-continue" pause before large bodies.
    headers = curl_slist_append(headers, "Expect:");

    std::string roots;
    {
        CloudRoots& r = cloud_roots();
        std::lock_guard<std::mutex> hold(r.lock);
        // Copied under the lock so that the lock is not held for the length of a transfer.
        roots = r.pem;
    }
    curl_blob blob{roots.data(), roots.size(), CURL_BLOB_COPY};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for timeouts, which would disturb the other threads of the
    // process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Covers the first address only; the next option governs redirects, so even a loopback request
    // cannot be redirected to http.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, address.plain_http ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kCloudMostRedirects);
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kCloudConnectSeconds);
    // Together with the next option this ends a transfer that stays below one byte per second for
    // the whole quiet time.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kCloudQuietSeconds);
    // Clears the default certificate paths curl may have been built with, which leaves the blob
    // below as the source of roots.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host; checking the chain alone would
    // accept a valid certificate for a different host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        if (request.stream.read) {
            t.stream = &request.stream;
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_read);
            curl_easy_setopt(curl, CURLOPT_READDATA, &t);
            // Gives curl the length up front, so it can send Content-Length; on_read holds the
            // source to the same number.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.stream.length));
        } else {
            // Not copied: the caller's text stays the only copy, which it may wipe.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            // Without an explicit size curl would measure the body up to its first zero byte.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        }
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // Stays 0 when no response arrived; it has to be read before the handle is cleaned up.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const std::string description = error[0] ? std::string(error) : curl_easy_strerror(rc);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);

    // Tested first, because curl itself would only report that a callback aborted.
    if (!t.stream_failure.empty()) {
        reply.own_failure = t.stream_failure;
        return reply;
    }
    // A transfer that broke after the status came in still counts as reached, so the status is
    // kept and only the body is reported as failed.
    if (rc != CURLE_OK && status == 0) {
        reply.failure = description;
        return reply;
    }
    reply.reached = true;
    reply.status = status;
    // Comes before the test of `rc`, which is also an error in this case but would only describe a
    // failed write.
    if (t.over_limit) {
        reply.body_failure = "the reply is larger than 10 MiB";
    } else if (rc != CURLE_OK) {
        reply.body_failure = description;
    } else {
        reply.body_read = true;
        reply.body = std::move(t.body);
    }
    return reply;
}

CloudResult cloud_reply_text(const CloudReply& reply) {
    if (!reply.own_failure.empty()) return std::unexpected(reply.own_failure);
    if (!reply.reached) return std::unexpected("could not reach the site: " + reply.failure);
    // Anything below 400 is a success, provided the body was read completely.
    if (reply.status < 400) {
        if (!reply.body_read) return std::unexpected(reply.body_failure);
        return lossy_utf8(reply.body);
    }
    // For a refusal the status matters more than the body, so a broken body counts as empty: a 404
    // then reads "404: ".
    const std::string body = reply.body_read ? lossy_utf8(reply.body) : std::string();
    std::string message;
    const auto json = answer_json_parse_trimmed(body);
    if (json && json->is_object()) {
        const auto it = json->find("error");
        // Only a string is taken as the message. {"error":5} falls back to the start of the body
        // and gives "403: {"error":5}".
        if (it != json->end() && it->is_string()) message = it->get<std::string>();
        else message = first_chars(body, kCloudMessageChars);
    } else {
        message = first_chars(body, kCloudMessageChars);
    }
    return std::unexpected(fmt::format("{}: {}", reply.status, message));
}

std::string cloud_form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Room for the longest form at once, so that no shorter copy of a password is left behind.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Unsigned, so that bytes from 0x80 up do not give a negative index into kHex.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += ch;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first, then low: '&' is 0x26 and becomes %26.
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Takes the password by value, so the copy wiped here is this function's own; a copy the caller
// keeps is the caller's to wipe.
CloudResult cloud_login(std::string_view base, std::string_view login, std::string password,
                        const CloudProgress&) {
    CloudHttpRequest request;
    request.method = "POST";
    request.url = cloud_address(base, "/api/login");
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    std::string secret = cloud_form_encode(password);
    cloud_secret_wipe(password);
    const std::string head = cloud_form_encode("login") + "=" + cloud_form_encode(login) + "&" +
                             cloud_form_encode("password") + "=";
    // Reserving the exact size first keeps the appends from moving the text and leaving part of
    // the password in a freed buffer.
    request.body.reserve(head.size() + secret.size());
    request.body += head;
    request.body += secret;
    cloud_secret_wipe(secret);
    const CloudReply reply = cloud_http_send(request);
    // Only after the send, since curl reads the body straight from this buffer.
    cloud_secret_wipe(request.body);
    return cloud_reply_text(reply);
}

CloudResult cloud_me(std::string_view base, std::string_view token, const CloudProgress&) {
    CloudHttpRequest request;
    request.method = "GET";
    request.url = cloud_address(base, "/api/me");
    // The header goes out even for an empty token, as "Bearer " with nothing after it.
    request.headers = {{"Authorization", fmt::format("Bearer {}", token)}};
    const CloudReply reply = cloud_http_send(request);
    cloud_secret_wipe(request.headers.front().second);
    return cloud_reply_text(reply);
}

}  // namespace zunt::daw
