// zunttp builtins (`zunttp_`): the client's one-shot GET and POST with the status of the last
// exchange, and the server a script runs: configuration, routes by path prefix, and
// `zunttp_serve`, which starts the server of zunt-zunttp and then runs the dispatch loop on the
// script thread until a handler stops it. A port that is not a number fails the call before
// anything changes; no network failure is a script error.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "builtins/network/zunttp_record.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "runtime/eval.hpp"
#include "zunt/zunttp/client.hpp"
#include "zunt/zunttp/server.hpp"

namespace zunt {

const ZunttpRoute* zunttp_route_match(const std::vector<ZunttpRoute>& routes,
                                      std::string_view text) {
    const ZunttpRoute* best = nullptr;
    for (const ZunttpRoute& route : routes)
        if (text.starts_with(route.prefix) &&
            (!best || route.prefix.size() >= best->prefix.size()))
            best = &route;
    return best;
}

namespace {

// How long the dispatch loop sleeps when the inbox is empty.
constexpr auto kIdlePoll = std::chrono::milliseconds(10);

// A port argument: clamped to 0..65535 and truncated toward zero; NaN gives 0.
std::uint16_t zunttp_to_port(double n) {
    if (std::isnan(n)) return 0;
    return static_cast<std::uint16_t>(std::clamp(n, 0.0, 65535.0));
}

EvalResult zunttp_config(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(port, args, 0, zunttp::kDefaultPort);
    const ArgText path(args, 1);
    zunttp::zunttp_config_store({zunttp_to_port(port), std::string(path.view())});
    return Value::unit();
}

EvalResult zunttp_route(Interp& st, Args& args) {
    const ArgText prefix(args, 0, "/");
    Value handler = args.size() > 1 ? args[1] : Value::unit();
    record_of<ZunttpRecord>(st).routes.push_back({std::string(prefix.view()), std::move(handler)});
    return Value::unit();
}

// The reply to one request: the winning handler's result as display text, its signal's debug
// text after "handler error: ", or the empty text without a route. The text moves into the
// handler's argument: a large request is not copied.
std::string answer(Interp& st, const std::vector<ZunttpRoute>& routes, std::string text) {
    const ZunttpRoute* route = zunttp_route_match(routes, text);
    if (!route) return {};
    const Value handler = route->handler;
    EvalResult r = call_value(st, handler, {Value::str(std::move(text))});
    if (r.ok()) return display_string(r.value);
    st.absorb_error();
    return fmt::format("handler error: {}", signal_debug(r));
}

EvalResult zunttp_serve(Interp& st, Args&) {
    if (!zunttp::zunttp_server_start()) return Value::boolean(false);
    const std::shared_ptr<zunttp::ZunttpServer> server = zunttp::zunttp_current_server();
    ZunttpRecord& record = record_of<ZunttpRecord>(st);
    const std::vector<ZunttpRoute> routes = std::move(record.routes);
    record.routes.clear();
    for (;;) {
        std::optional<zunttp::ZunttpRequest> request = zunttp::zunttp_inbox_pop();
        if (!request) {
            if (zunttp::zunttp_status() == 0) break;
            std::this_thread::sleep_for(kIdlePoll);
            continue;
        }
        request->reply.send(answer(st, routes, std::move(request->text)));
    }
    // The stopping reply goes out and the server's threads end before the script goes on, so a
    // script that ends here exits under none of them.
    if (server) zunttp::zunttp_server_finish(*server);
    return Value::boolean(true);
}

EvalResult zunttp_stop(Interp&, Args&) {
    zunttp::zunttp_stop();
    return Value::unit();
}

EvalResult zunttp_status(Interp&, Args&) {
    return Value::number(static_cast<double>(zunttp::zunttp_status()));
}

EvalResult zunttp_client_count(Interp&, Args&) {
    return Value::number(static_cast<double>(zunttp::zunttp_client_count()));
}

EvalResult zunttp_events(Interp&, Args&) { return Value::str(zunttp::zunttp_events()); }

// One client exchange; the status goes to the run's record, the text is the result.
EvalResult exchange(Interp& st, const std::string& host, double port, std::string_view request) {
    zunttp::ClientResult r = zunttp::zunttp_client_request(host, zunttp_to_port(port), request);
    record_of<ZunttpRecord>(st).last_status = r.status;
    return Value::str(std::move(r.text));
}

EvalResult zunttp_get(Interp& st, Args& args) {
    const ArgText host(args, 0);
    ZUNT_TRY_NUMBER(port, args, 1, zunttp::kDefaultPort);
    const ArgText path(args, 2, "/");
    return exchange(st, std::string(host.view()), port, path.view());
}

EvalResult zunttp_post(Interp& st, Args& args) {
    const ArgText host(args, 0);
    ZUNT_TRY_NUMBER(port, args, 1, zunttp::kDefaultPort);
    const ArgText path(args, 2, "/");
    const ArgText body(args, 3);
    return exchange(st, std::string(host.view()), port,
                    fmt::format("{}\n{}", path.view(), body.view()));
}

EvalResult zunttp_get_status(Interp& st, Args&) {
    return Value::number(static_cast<double>(record_of<ZunttpRecord>(st).last_status));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kZunttpBuiltins[] = {
    {B::zunttp_config, zunttp_config},
    {B::zunttp_route, zunttp_route},
    {B::zunttp_serve, zunttp_serve},
    {B::zunttp_stop, zunttp_stop},
    {B::zunttp_status, zunttp_status},
    {B::zunttp_client_count, zunttp_client_count},
    {B::zunttp_events, zunttp_events},
    {B::zunttp_get, zunttp_get},
    {B::zunttp_post, zunttp_post},
    {B::zunttp_get_status, zunttp_get_status},
};
// clang-format on

}  // namespace

void install_zunttp_builtins(BuiltinTable& t) {
    t.add_all(kZunttpBuiltins);
}

}  // namespace zunt
