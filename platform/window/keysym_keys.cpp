// The keysym table of the windows, looked up through a hash map built on first use.
#include "platform/window/keysym_keys.hpp"

#include <unordered_map>

#include "platform/window/window.hpp"

namespace zunt::platform {

namespace {

struct KeyRow {
    std::uint32_t sym;
    int code;
};
constexpr KeyRow kKeyRows[] = {
#include "platform/window/x11_keys_table.inc"
};

}  // namespace

int key_code_of_keysym(std::uint32_t keysym) {
    static const std::unordered_map<std::uint32_t, int> table = [] {
        std::unordered_map<std::uint32_t, int> m;
        for (const KeyRow& r : kKeyRows) m.emplace(r.sym, r.code);
        return m;
    }();
    auto it = table.find(keysym);
    return it == table.end() ? -1 : it->second;
}

}  // namespace zunt::platform
