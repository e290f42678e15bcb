/*
 * Builds the text of parse and runtime error reports in a chosen language, with optional terminal
 * colour. The language and colour choices are read from the environment by separate functions and
 * passed in, so the report builders depend only on their arguments. Both reports join a header and
 * a location line; the runtime one also translates the message, lists the saved stack and may end
 * with a hint. The results are returned without a final line feed, and printing is left to the
 * caller.
 */
#include "runtime/report.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "runtime/core_bodies.hpp"
#include "runtime/text_file.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt {
namespace {

// The spellings that select one language. Only the user's text is lower-cased before comparing, so
// the values must be stored in lower case.
struct LangAliases {
    Lang lang;
    std::array<std::string_view, 4> values;  // unused slots are empty
};
struct ReportWords {
    std::string_view error, parse, runtime;
};
// Most of these replace just the English start of a message, so each must carry its own spacing
// before the name that follows; no_entry replaces the whole message.
struct MessageTexts {
    std::string_view unknown_function, undefined, cannot_call, division_by_zero, index_out_of,
        no_entry;
};
struct TracebackTexts {
    std::string_view title, hint_word, hint_undefined, hint_no_entry;
};

#include "runtime/report_table.inc"

constexpr Rgb kErrorRed{232, 74, 111};
constexpr Rgb kGrey{141, 153, 174};
constexpr Rgb kMessageWhite{230, 230, 235};
constexpr Rgb kTeal{42, 157, 143};
constexpr Rgb kHintGreen{127, 176, 105};

// The tables are indexed by the enum's numeric value, so their rows must keep the order of Lang.
std::size_t index_of(Lang lang) {
    return static_cast<std::size_t>(lang);
}

}  // namespace

Lang lang_from_text(std::string_view text) {
    if (!is_valid_utf8(text)) return Lang::English;
    // Unicode white space counts: a value pasted with a no-break space still selects.
    std::string key = unicode_lower(trim_unicode_space(text));
    for (const LangAliases& row : kLangAliases) {
        for (std::string_view v : row.values) {
            // Without the empty check, a blank setting would match the first row that has an
            // unused slot.
            if (!v.empty() && v == key) return row.lang;
        }
    }
    return Lang::English;
}

Lang lang_from_env() {
    const char* v = std::getenv("ZUNT_LANG");
    return v ? lang_from_text(v) : Lang::English;
}

bool colour_enabled() {
    // Only the presence of these two variables counts, not their value, and NO_COLOR wins when
    // both are set.
    if (std::getenv("NO_COLOR")) return false;
    if (std::getenv("CLICOLOR_FORCE")) return true;
    // Redirecting standard error to a file or pipe turns colour off.
    return isatty(STDERR_FILENO) == 1;
}

std::string paint(bool colour, Rgb rgb, bool bold, std::string_view text) {
    if (!colour) return std::string(text);
    // The closing reset clears colour and bold together, so painted pieces must be joined side by
    // side; nesting one in another would end the outer colour early.
    return fmt::format("\x1b[38;2;{};{};{}m{}{}\x1b[0m", rgb.r, rgb.g, rgb.b, bold ? "\x1b[1m" : "",
                       text);
}

std::string error_header(bool colour, Lang lang, std::string_view kind, std::string_view message) {
    const ReportWords& words = kReportWords[index_of(lang)];
    // An unrecognised kind keeps the first row's word in the brackets, while the leading word is
    // still translated.
    std::string_view kind_word = kReportWords[0].error;
    if (kind == "parse") {
        kind_word = words.parse;
    } else if (kind == "runtime") {
        kind_word = words.runtime;
    } else if (kind == "error") {
        kind_word = words.error;
    }
    std::string out = paint(colour, kErrorRed, true, words.error);
    out += paint(colour, kGrey, false, fmt::format("[{}]", kind_word));
    out += paint(colour, kErrorRed, true, ":");
    out += ' ';
    out += paint(colour, kMessageWhite, true, message);
    return out;
}

std::string location_line(bool colour) {
    return "\n " + paint(colour, kGrey, false, "--> zunt/main.zunt");
}

std::string localise_message(std::string_view message, Lang lang) {
    if (lang == Lang::English) return std::string(message);
    // English returned above and has no row here, so the index is shifted by one: the language
    // with value 1 uses row 0.
    const MessageTexts& t = kMessageTexts[index_of(lang) - 1];
    const std::pair<std::string_view, std::string_view> prefixes[] = {
        {"unknown function ", t.unknown_function}, {"undefined: ", t.undefined},
        {"cannot call ", t.cannot_call},           {"division by zero", t.division_by_zero},
        {"index out of", t.index_out_of},
    };
    // The first matching start is swapped and the rest kept, so "undefined: foo" becomes the
    // translated start followed by "foo".
    for (const auto& [english, translated] : prefixes) {
        if (message.starts_with(english)) {
            return std::string(translated) + std::string(message.substr(english.size()));
        }
    }
    // Anything after these words is dropped, unlike the cases above.
    if (message.starts_with("no entry point")) return std::string(t.no_entry);
    return std::string(message);
}

// Only the header's words are translated; the message is shown as given.
std::string parse_report(bool colour, Lang lang, std::string_view message) {
    return error_header(colour, lang, "parse", message) + location_line(colour);
}

std::string runtime_report(bool colour, Lang lang, std::string_view message,
                           const std::vector<std::string>& saved_stack) {
    const TracebackTexts& t = kTracebackTexts[index_of(lang)];
    std::string out = error_header(colour, lang, "runtime", localise_message(message, lang));
    out += location_line(colour);
    if (!saved_stack.empty()) {
        out += "\n  " + paint(colour, kTeal, true, t.title) + ":";
        // Entries are numbered from 0 in the order the caller saved them.
        for (std::size_t i = 0; i < saved_stack.size(); ++i) {
            out += "\n    " + paint(colour, kGrey, false, fmt::format("{}:", i)) + " " +
                   paint(colour, kTeal, false, saved_stack[i]);
        }
    }
    // The hint is chosen on the English text, so it does not depend on the translation tables.
    std::string_view hint;
    // Looks anywhere in the message, while localise_message matches only its start, so a wrapped
    // error can stay in English and still get a hint.
    if (message.find("unknown function") != std::string_view::npos ||
        message.find("undefined") != std::string_view::npos) {
        hint = t.hint_undefined;
    } else if (message.find("no entry point") != std::string_view::npos) {
        hint = t.hint_no_entry;
    }
    // Empty when no case matched or the language has no text for it; then the whole hint line is
    // left out.
    if (!hint.empty()) {
        out += "\n  " + paint(colour, kHintGreen, true, t.hint_word) +
               paint(colour, kHintGreen, true, ":") + " " + paint(colour, kGrey, false, hint);
    }
    return out;
}

}  // namespace zunt
