// The key-name table of the keyboard queries.
#include "builtins/graphics/key_names.hpp"

#include "platform/window/window.hpp"

namespace zunt {

namespace {

namespace key = platform::key;

struct KeyName {
    std::string_view name;
    int code;
};

constexpr KeyName kKeyNames[] = {
#include "builtins/graphics/key_names_table.inc"
};

}  // namespace

int key_code_from_name(std::string_view name) noexcept {
    for (const KeyName& k : kKeyNames)
        if (k.name == name) return k.code;
    return kUnknownKey;
}

}  // namespace zunt
