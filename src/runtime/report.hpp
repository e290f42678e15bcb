#pragma once
// The look of every fatal report: the language of its words, whether it is coloured, the header
// and location lines, the translation of the few English messages that users meet most, and the
// finished parse and runtime reports. Errors travel through the interpreter as English messages;
// only here, at the top, are they put into the language chosen by ZUNT_LANG.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zunt {

// Language of report texts; chosen once per run. Keywords and builtin names of every language
// are accepted whatever it is.
enum class Lang : std::uint8_t {
    English = 0,
    Thai = 1,
    Korean = 2,
    Japanese = 3,
    Chinese = 4,
    Persian = 5,
    Arabic = 6,
    Hebrew = 7,
    Urdu = 8,
};

// A ZUNT_LANG value after trimming Unicode white space and full lower-casing; anything not in
// the table (also invalid UTF-8) is English.
Lang lang_from_text(std::string_view text);
Lang lang_from_env();

// NO_COLOR present: off; else CLICOLOR_FORCE present: on; else whether stderr is a terminal.
// Asked anew for every report.
bool colour_enabled();

struct Rgb {
    std::uint8_t r, g, b;
};

// The text in 24-bit ANSI colour (bold after the colour) and a reset; unchanged when off.
std::string paint(bool colour, Rgb rgb, bool bold, std::string_view text);

// First line of a report: error word, "[kind]", colon, space, message. `kind` is the English
// "parse", "runtime" or "error"; anything else shows as "[error]" in English.
std::string error_header(bool colour, Lang lang, std::string_view kind, std::string_view message);
// The line naming the entry script, with its leading line feed.
std::string location_line(bool colour);
// The message with a known English prefix translated (or the whole no-entry message replaced).
std::string localise_message(std::string_view message, Lang lang);

std::string parse_report(bool colour, Lang lang, std::string_view message);
// A runtime report: header, location, the traceback when `saved_stack` is not empty (bottom
// first) and a hint chosen on the English message.
std::string runtime_report(bool colour, Lang lang, std::string_view message,
                           const std::vector<std::string>& saved_stack);

}  // namespace zunt
