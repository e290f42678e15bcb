// Line network builtins (`net_`): host up to 64 clients or join one host over TCP, and exchange
// text lines; announce a text on the local network, list who announces, and a self-test. Every
// body works on the process-wide network states and returns at once: sending only queues,
// receiving only takes what the network threads have already read. A numeric argument that is
// not a number fails the call before anything changes; network failures are never errors, but a
// port that cannot be hosted on is told on standard error (and by the status, 0 at once).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <fmt/format.h>

#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/net/lan.hpp"
#include "zunt/net/line_network.hpp"

namespace zunt {

namespace {

// A port argument: clamped to 0..65535 and truncated toward zero; NaN gives 0.
std::uint16_t to_port(double n) {
    if (std::isnan(n)) return 0;
    return static_cast<std::uint16_t>(std::clamp(n, 0.0, 65535.0));
}

EvalResult net_host(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(port, args, 0, 7777);
    if (auto hosted = net::line_network().host(to_port(port)); !hosted)
        std::fputs(fmt::format("net_host: {}\n", hosted.error()).c_str(), stderr);
    return Value::unit();
}

EvalResult net_join(Interp&, Args& args) {
    const ArgText host(args, 0, "127.0.0.1");
    ZUNT_TRY_NUMBER(port, args, 1, 7777);
    net::line_network().join(std::string(host.view()), to_port(port));
    return Value::unit();
}

EvalResult net_send(Interp&, Args& args) {
    const ArgText text(args, 0);
    net::line_network().send(std::string(text.view()));
    return Value::unit();
}

EvalResult net_send_to(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(id, args, 0, 0);
    const ArgText text(args, 1);
    net::line_network().send_to(to_unsigned(id), std::string(text.view()));
    return Value::unit();
}

EvalResult net_recv(Interp&, Args&) { return Value::str(net::line_network().recv()); }

EvalResult net_recv_from(Interp&, Args&) { return Value::str(net::line_network().recv_from()); }

EvalResult net_events(Interp&, Args&) { return Value::str(net::line_network().events()); }

EvalResult net_clients(Interp&, Args&) { return Value::str(net::line_network().clients()); }

EvalResult net_client_count(Interp&, Args&) {
    return Value::number(static_cast<double>(net::line_network().client_count()));
}

EvalResult net_status(Interp&, Args&) {
    return Value::number(static_cast<double>(net::line_network().status()));
}

EvalResult net_close(Interp&, Args&) {
    net::line_network().close();
    return Value::unit();
}

EvalResult net_announce(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(port, args, 0, net::kAnnouncePort);
    const ArgText text(args, 1);
    net::lan_announcer().announce(to_port(port), std::string(text.view()));
    return Value::unit();
}

EvalResult net_announce_stop(Interp&, Args&) {
    net::lan_announcer().stop();
    return Value::unit();
}

EvalResult net_discover(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(port, args, 0, net::kAnnouncePort);
    return Value::str(net::lan_discovery().discover(to_port(port)));
}

EvalResult net_test(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(port, args, 0, 7777);
    return Value::str(net::net_test_report(to_port(port)));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kNetBuiltins[] = {
    {B::net_host, net_host},
    {B::net_join, net_join},
    {B::net_send, net_send},
    {B::net_send_to, net_send_to},
    {B::net_recv, net_recv},
    {B::net_recv_from, net_recv_from},
    {B::net_events, net_events},
    {B::net_clients, net_clients},
    {B::net_client_count, net_client_count},
    {B::net_status, net_status},
    {B::net_close, net_close},
    {B::net_announce, net_announce},
    {B::net_announce_stop, net_announce_stop},
    {B::net_discover, net_discover},
    {B::net_test, net_test},
};
// clang-format on

}  // namespace

void install_net_builtins(BuiltinTable& t) {
    t.add_all(kNetBuiltins);
}

}  // namespace zunt
