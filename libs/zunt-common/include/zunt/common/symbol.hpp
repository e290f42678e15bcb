#pragma once
// Interned names. Every identifier, parameter, field and method name of a script is turned into a
// small integer once, at parse time, so that scopes compare and hash names as integers on the hot
// path. The table is process-wide and only grows: a `Sym` stays valid for the life of the process,
// and its text can always be recovered for messages and debug output.

#include <cstdint>
#include <string>
#include <string_view>

namespace zunt {

using Sym = std::uint32_t;

// Returns the symbol of `text`, adding it on first sight. Thread-safe.
Sym intern(std::string_view text);

// The text of a symbol. The view stays valid for the life of the process. Thread-safe.
std::string_view sym_name(Sym s);

inline std::string sym_string(Sym s) {
    return std::string(sym_name(s));
}

}  // namespace zunt
