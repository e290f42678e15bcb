# Writes OUTPUT, a C++ source that carries the bytes of INPUT exactly, as stt_script_text().
# Run at build time (cmake -P), so an edited script is carried by the next build.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp "// Made at build time from zunt_stt.py by embed_script.cmake; not edited by hand.
#include \"builtins/speech/stt_setup.hpp\"

namespace zunt::stt {

namespace {
constexpr char kScript[${size} + 1] = {
${bytes}0};
}  // namespace

std::string_view stt_script_text() {
    return {kScript, ${size}};
}

}  // namespace zunt::stt
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
