// SSH builtins (`ssh_`): the server a script runs (settings, start and stop, the queues of what
// clients sent, replies to a session) and the client (connect, run commands, close). Every body
// works on the process-wide SSH state of zunt-ssh; `ssh_serve`, `ssh_serve_send` and
// `ssh_serve_exit` wait only until their work is handed to the server's threads, while
// `ssh_connect` and `ssh_exec` wait for the server, without a time limit. A numeric argument
// that is not a number fails the call before anything changes; no SSH failure is a script error.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/ssh/server_state.hpp"
#include "zunt/ssh/ssh_client.hpp"
#include "zunt/ssh/ssh_server.hpp"

namespace zunt {

namespace {

// Clamped to 0..max and truncated toward zero; NaN gives 0.
double clamp_count(double n, double max) { return std::isnan(n) ? 0.0 : std::clamp(n, 0.0, max); }

EvalResult ssh_config(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(port, args, 0, 22);
    const ArgText user(args, 1);
    const ArgText password(args, 2);
    const ArgText key_path(args, 3);
    ssh::ssh_config_store(ssh::SshConfig{static_cast<std::uint16_t>(clamp_count(port, 65535)),
                                         std::string(user.view()), std::string(password.view()),
                                         std::string(key_path.view())});
    return Value::unit();
}

EvalResult ssh_serve(Interp&, Args&) { return Value::boolean(ssh::ssh_serve()); }

EvalResult ssh_stop(Interp&, Args&) {
    ssh::ssh_stop();
    return Value::unit();
}

EvalResult ssh_serve_status(Interp&, Args&) {
    return Value::number(static_cast<double>(ssh::ssh_serve_status()));
}

EvalResult ssh_serve_client_count(Interp&, Args&) {
    return Value::number(static_cast<double>(ssh::ssh_serve_client_count()));
}

EvalResult ssh_serve_clients(Interp&, Args&) { return Value::str(ssh::ssh_serve_clients()); }

EvalResult ssh_serve_recv(Interp&, Args&) { return Value::str(ssh::ssh_serve_recv()); }

EvalResult ssh_serve_events(Interp&, Args&) { return Value::str(ssh::ssh_serve_events()); }

EvalResult ssh_serve_send(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(id, args, 0, 0);
    const ArgText text(args, 1);
    ssh::ssh_serve_send(to_unsigned(id), std::string(text.view()));
    return Value::unit();
}

EvalResult ssh_serve_exit(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(id, args, 0, 0);
    ZUNT_TRY_NUMBER(code, args, 1, 0);
    ssh::ssh_serve_exit(to_unsigned(id),
                        static_cast<std::uint32_t>(clamp_count(code, 4294967295.0)));
    return Value::unit();
}

EvalResult ssh_connect(Interp&, Args& args) {
    const ArgText host(args, 0);
    ZUNT_TRY_NUMBER(port, args, 1, 22);
    const ArgText user(args, 2);
    const ArgText password(args, 3);
    return Value::number(ssh::ssh_client_connect(
        std::string(host.view()), static_cast<std::uint16_t>(clamp_count(port, 65535)),
        std::string(user.view()), std::string(password.view())));
}

EvalResult ssh_exec(Interp&, Args& args) {
    const ArgText command(args, 0);
    return Value::str(ssh::ssh_client_exec(std::string(command.view())));
}

EvalResult ssh_client_status(Interp&, Args&) {
    return Value::number(ssh::ssh_client_status());
}

EvalResult ssh_exit_code(Interp&, Args&) {
    return Value::number(static_cast<double>(ssh::ssh_client_exit_code()));
}

EvalResult ssh_close(Interp&, Args&) {
    ssh::ssh_client_close();
    return Value::unit();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kSshBuiltins[] = {
    {B::ssh_config, ssh_config},
    {B::ssh_serve, ssh_serve},
    {B::ssh_stop, ssh_stop},
    {B::ssh_serve_status, ssh_serve_status},
    {B::ssh_serve_client_count, ssh_serve_client_count},
    {B::ssh_serve_clients, ssh_serve_clients},
    {B::ssh_serve_recv, ssh_serve_recv},
    {B::ssh_serve_events, ssh_serve_events},
    {B::ssh_serve_send, ssh_serve_send},
    {B::ssh_serve_exit, ssh_serve_exit},
    {B::ssh_connect, ssh_connect},
    {B::ssh_exec, ssh_exec},
    {B::ssh_client_status, ssh_client_status},
    {B::ssh_exit_code, ssh_exit_code},
    {B::ssh_close, ssh_close},
};
// clang-format on

}  // namespace

void install_ssh_builtins(BuiltinTable& t) {
    t.add_all(kSshBuiltins);
}

}  // namespace zunt
