// Fuzz target: script source text through the lexer and the parser, as a module file's text
// reaches them. Parse errors are expected answers; only crashes and sanitizer reports count.
#include <string_view>

#include "fuzz_target.hpp"
#include "parser/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    (void)zunt::parse_program(source);
    return 0;
}
