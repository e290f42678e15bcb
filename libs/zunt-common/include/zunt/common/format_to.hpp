#pragma once
// fmt for code that formats into a buffer or an iterator (fmt::format_to, fmt::memory_buffer,
// fmt::join): include this in place of <fmt/format.h>.
//
// Those calls reach fmt's formatting loop, a template that fmt 9 leaves to be instantiated in every
// unit that uses it: about sixty functions and 80 KB of code (float and integer writers, the
// replacement-field parser), compiled again in each such unit. Declaring the instance here and
// defining it once (format_to.cpp) compiles it once for the whole program. fmt::format itself
// calls into the fmt library and needs none of this.

#include <fmt/format.h>

#if FMT_VERSION >= 90000 && FMT_VERSION < 100000
namespace fmt::inline v9 {
namespace detail {
extern template void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                                      basic_format_args<FMT_BUFFER_CONTEXT(char)>, locale_ref);
}  // namespace detail
}  // namespace fmt::inline v9
#endif
