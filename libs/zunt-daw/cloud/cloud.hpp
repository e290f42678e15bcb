#pragma once
// The workstation's cloud service: sign-in, the account, and publishing the saved project folder
// as a ZIP archive with form fields. Each request runs on a worker thread of its own while the
// script polls the one process-wide request slot; the service's replies go to the script as text.
//
// Only https addresses are used (plain http only to a loopback host, for tests); redirects are
// followed only to https, and the token goes only to the host it was given for. Token and password
// never reach the status, logs or the project.
//
// HTTP and replies: cloud_http.cpp. The request slot and its workers: cloud_slot.cpp. The upload
// (walk, ZIP archive, multipart body): cloud_upload.cpp. The builtins (`daw_cloud_`):
// src/api_cloud.cpp.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zunt::daw {

// A request's outcome for the script: the reply text, or the error message.
using CloudResult = std::expected<std::string, std::string>;

// The request's progress in percent, written by the worker, read by the poll.
using CloudProgress = std::shared_ptr<std::atomic<std::uint32_t>>;

// A request body handed to the client piece by piece, of an exact length known in advance.
struct CloudBodyStream {
    std::uint64_t length = 0;
    // Fills `into` with the next bytes and answers how many (0 only at the end); answers an error
    // text when the source fails.
    std::function<std::expected<std::size_t, std::string>(std::span<char> into)> read;
};

struct CloudHttpRequest {
    std::string method;                                        // "GET" or "POST"
    std::string url;                                           // the full request address
    std::vector<std::pair<std::string, std::string>> headers;  // in order
    std::string body;                                          // when no stream is given
    CloudBodyStream stream;                                    // used when `read` is set
};

// What came back: no reply at all, or a status and the body as read.
struct CloudReply {
    // Set when the failure is this side's own (an address that is not allowed, a body source that
    // failed): the message as it is, whatever else holds.
    std::string own_failure;
    bool reached = false;   // false: `failure` tells why
    std::string failure;    // the client's description of what failed
    long status = 0;
    bool body_read = false;  // false: `body_failure` tells why (broken transfer, over 10 MiB)
    std::string body;
    std::string body_failure;
};

// ---- HTTP (cloud_http.cpp) ----

// The base address without the "/" at its end, then `path`.
std::string cloud_address(std::string_view base, std::string_view path);
// Sends one request with a client of its own (10 s to connect, 600 s without data, redirects
// followed to https only, the built-in root certificates); refuses an address that is not https
// (http only to a loopback host) without sending anything.
CloudReply cloud_http_send(const CloudHttpRequest& request);
// The reply text, or "could not reach the site: ...", "{status}: {message}" or the body error.
CloudResult cloud_reply_text(const CloudReply& reply);
std::string cloud_form_encode(std::string_view text);
// Tests only (no builtin reaches it): trusts one more certificate authority, in PEM form, beside
// the built-in roots, for every request from then on.
void cloud_test_authority_add(std::string_view pem);

CloudResult cloud_login(std::string_view base, std::string_view login, std::string password,
                        const CloudProgress& progress);
CloudResult cloud_me(std::string_view base, std::string_view token, const CloudProgress& progress);

// Overwrites the text's whole buffer with zeros and empties it (passwords, tokens).
void cloud_secret_wipe(std::string& text);

// ---- The request slot (cloud_slot.cpp) ----

// One request to run on a worker: given the request's progress counter, its outcome.
using CloudRequestFn = std::function<CloudResult(const CloudProgress&)>;

// What a poll reports: state code (0 idle, 1 running, 2 done, -1 failed), text, progress, result.
struct CloudPoll {
    int state = 0;
    std::string text;
    std::uint32_t progress = 0;
    std::string result;
};

// Whether the slot holds a running request whose worker has not been collected by a poll.
bool cloud_request_busy();
// Starts `run` on a worker thread of its own under `label`: true when started, false when the
// slot is busy; the system's text when it refuses a thread (the slot is then left as it was).
// What the request writes into `note` before it ends follows "done" in the poll's text
// ("done; {note}") when it succeeds.
std::expected<bool, std::string> cloud_request_start(
    std::string label, CloudRequestFn run, std::shared_ptr<const std::string> note = nullptr);
// Collects a worker that has finished (never waits for one that has not) and reports the slot.
CloudPoll cloud_request_poll();

// ---- The upload (cloud_upload.cpp) ----

// Packs the folder of the saved project file into a ZIP archive and posts it with the fields
// (format=zip first, then `fields` in order) as multipart/form-data; progress 0..30 while
// packing, 30..99 while sending, 100 when accepted. The links the walk left out because they lead
// outside the folder go to `left_out` when given ("left out: a, b/c (links leading outside the
// project folder)"; empty when none).
CloudResult cloud_upload(std::string_view base, std::string_view token,
                         std::string_view project_path,
                         std::vector<std::pair<std::string, std::string>> fields,
                         const CloudProgress& progress, std::string* left_out = nullptr);

}  // namespace zunt::daw
