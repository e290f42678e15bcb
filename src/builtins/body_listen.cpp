// The listening builtins that read what a finished listening run left in the state.
#include "builtins/body_bodies.hpp"

namespace zunt::body_builtins {

Value listen_spectrum(body::BodyState& st, Args&) {
    return body_list_f32(st.spectrum);
}

}  // namespace zunt::body_builtins
