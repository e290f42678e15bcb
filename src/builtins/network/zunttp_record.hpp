#pragma once
// What a run keeps for zunttp: the routes registered for the next `zunttp_serve` and the status
// of the last client exchange. The server itself is process-wide (zunt-zunttp); the routes are
// the run's, since their handlers are the run's values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/interp.hpp"
#include "runtime/value.hpp"

namespace zunt {

// A path prefix and the value called with the request text of the requests it wins.
struct ZunttpRoute {
    std::string prefix;
    Value handler;
};

struct ZunttpRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Zunttp;
    std::vector<ZunttpRoute> routes;  // in registration order; moved out by zunttp_serve
    std::int32_t last_status = 0;     // of the last zunttp_get or zunttp_post
};

// The route with the longest prefix of the text (bytes); of equal lengths the later one; none
// when no prefix is a prefix of the text.
const ZunttpRoute* zunttp_route_match(const std::vector<ZunttpRoute>& routes,
                                      std::string_view text);

}  // namespace zunt
