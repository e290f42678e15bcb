#pragma once
// Test helper: the workstation's cloud service as a small web server on loopback. It speaks
// HTTPS with a certificate of a test authority (made once per test program by the openssl
// program, valid for 127.0.0.1 and localhost) or plain HTTP, records every request it gets
// (method, path, headers, body) and answers each by the route a test set for its method and path;
// a request no route matches gets 404 with an empty body. Routes may be changed while it runs.
//
// The client trusts the test authority only after `cloud_test_authority_add(authority_pem())`.
// Tests only: it links OpenSSL and cpp-httplib, which the program never does.

// As Debian's cpp-httplib library was built.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zunt::daw::testing {

// The test authority and the server's key and certificate, as files in a private folder.
struct FakeCloudAuthority {
    std::filesystem::path folder;
    std::string pem;  // the authority's certificate
    std::filesystem::path server_cert, server_key;
};

inline const FakeCloudAuthority& fake_cloud_authority() {
    static const FakeCloudAuthority made = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zunt-fake-cloud-XXXXXX";
        if (!mkdtemp(folder.data())) throw std::runtime_error("fake cloud: no private folder");
        const std::filesystem::path dir = folder;
        {
            std::ofstream ext(dir / "ext.cnf");
            ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        }
        const std::string q = "'" + dir.string() + "'";
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string commands =
            "cd " + q + " && openssl req -x509" + ec +
            " -keyout ca.key -out ca.pem -days 3 -subj '/CN=zunt test authority'"
            " -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign"
            " && openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1"
            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
            " -out server.pem -days 3 -extfile ext.cnf) >/dev/null 2>&1";
        if (std::system(("(" + commands).c_str()) != 0)
            throw std::runtime_error("fake cloud: the openssl program failed");
        std::ifstream in(dir / "ca.pem");
        std::stringstream text;
        text << in.rdbuf();
        return FakeCloudAuthority{dir, text.str(), dir / "server.pem", dir / "server.key"};
    }();
    return made;
}

class FakeCloud {
public:
    struct Seen {
        std::string method, path, body;
        std::multimap<std::string, std::string, httplib::detail::ci> headers;
        std::string header(const std::string& name) const {
            const auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
        bool has_header(const std::string& name) const { return headers.count(name) > 0; }
    };
    using Responder = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit FakeCloud(bool https = true, std::string host = "127.0.0.1")
        : https_(https), host_(std::move(host)) {
        if (https_) {
            const FakeCloudAuthority& a = fake_cloud_authority();
            server_ = std::make_unique<httplib::SSLServer>(a.server_cert.c_str(),
                                                           a.server_key.c_str());
        } else {
            server_ = std::make_unique<httplib::Server>();
        }
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            Responder route;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                seen_.push_back({req.method, req.path, req.body, {}});
                for (const auto& [k, v] : req.headers) seen_.back().headers.emplace(k, v);
                const auto it = routes_.find(req.method + " " + req.path);
                if (it != routes_.end()) route = it->second;
            }
            if (route) {
                route(req, res);
            } else {
                res.status = 404;
            }
        };
        server_->Get(".*", handler);
        server_->Post(".*", handler);
        port_ = server_->bind_to_any_port(host_);
        if (port_ <= 0) throw std::runtime_error("fake cloud: no port");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Bound and listening already; stopping before the loop runs would be lost.
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeCloud() {
        server_->stop();
        thread_.join();
    }
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:PORT" (or http, or the host given).
    std::string base() const {
        return (https_ ? "https://" : "http://") + host_ + ":" + std::to_string(port_);
    }

    // How requests with this method and path are answered from now on.
    void route(const std::string& method, const std::string& path, Responder responder) {
        std::lock_guard<std::mutex> hold(mutex_);
        routes_[method + " " + path] = std::move(responder);
    }
    void answer(const std::string& method, const std::string& path, int status, std::string body,
                std::string type = "application/json") {
        route(method, path, [=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, type.c_str());
        });
    }
    void redirect(const std::string& method, const std::string& path, std::string location,
                  int status = 302) {
        route(method, path, [=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", location);
        });
    }

    std::vector<Seen> seen() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return seen_;
    }

private:
    bool https_;
    std::string host_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Responder> routes_;
    std::vector<Seen> seen_;
};

}  // namespace zunt::daw::testing
