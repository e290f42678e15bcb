// The rest-body cache; its builder is not in this build yet.
#include "zunt/body/rest_body.hpp"

namespace zunt::body {

Result<void> rest_body_ensure(BodyState& st) {
    if (st.rest) return {};
    return std::unexpected("rest body missing");
}

std::optional<std::pair<std::vector<float>, std::vector<BodyJoint>>> rest_body_soup(
    const BodyState&) {
    return std::nullopt;
}

}  // namespace zunt::body
