// The one instance of fmt's formatting loop that format_to.hpp declares.
#include "zunt/common/format_to.hpp"

#if FMT_VERSION >= 90000 && FMT_VERSION < 100000
namespace fmt::inline v9 {
namespace detail {
template void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                               basic_format_args<FMT_BUFFER_CONTEXT(char)>, locale_ref);
}  // namespace detail
}  // namespace fmt::inline v9
#endif
