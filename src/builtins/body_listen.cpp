// The listening builtins: start a listening run on the current mesh, advance it under a time
// budget, and write what it heard.
#include <fmt/format.h>

#include "builtins/body_bodies.hpp"
#include "zunt/body/listen_run.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body_builtins {

Value listen_begin(body::BodyState& st, Args&) {
    const auto total = body::listen_begin(st);
    if (!total) {
        body_store_message(st, std::unexpected(total.error()));
        return Value::number(-1);
    }
    body_store_message(st, fmt::format("{} steps", *total));
    return Value::number(static_cast<double>(*total));
}

Value listen_step(body::BodyState& st, Args& args) {
    const auto [done, total] =
        body::listen_step(st, canvas::to_f32(body_arg_number(args, 0, 30)));
    return body_list_numbers({static_cast<double>(done), static_cast<double>(total)});
}

Value listen_done(body::BodyState& st, Args&) {
    return Value::number(body::listen_done(st) ? 1 : 0);
}

Value listen_finish(body::BodyState& st, Args& args) {
    return body_store_message(st, body::listen_finish(st, value_text_opt(args)));
}

Value listen_spectrum(body::BodyState& st, Args&) {
    return body_list_f32(st.spectrum);
}

}  // namespace zunt::body_builtins
