// The listening builtins: start a listening run on the current mesh, advance it under a time
// budget, and write what it heard.
#include "builtins/body/body_bodies.hpp"
#include "zunt/body/listen_run.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body_builtins {

Value listen_begin(body::BodyState& st, Args&) {
    return body_run_started(st, body::listen_begin(st));
}

Value listen_step(body::BodyState& st, Args& args) {
    return body_run_progress(body::listen_step(st, canvas::to_f32(body_arg_number(args, 0, 30))));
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
