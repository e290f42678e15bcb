/*
 * Prunes retired functions by searching the call stack.
 */
#include "runtime/function_table.hpp"

#include <algorithm>

namespace zunt {

void FunctionTable::collect(const std::vector<Sym>& call_stack) {
    std::erase_if(retired_, [&](const auto& r) {
        // Matches by name, so one frame keeps every retired version of it.
        return std::find(call_stack.begin(), call_stack.end(), r.first) == call_stack.end();
    });
}

}  // namespace zunt
