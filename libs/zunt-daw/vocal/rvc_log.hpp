#pragma once
// Reading a voice converter's log: the converter's standard output and error go to one file,
// which the workstation reads whole at every poll. Its "PROGRESS <percent> <message>" lines say
// how far it is; what else it prints only explains a failure, less the chatter of its libraries
// ("| INFO |" lines and FutureWarnings). Bytes that are not UTF-8 become U+FFFD, so one stray
// byte never hides the rest of the log.

#include <string>
#include <string_view>

namespace zunt::daw {

struct RvcProgress {
    double percent = 0;
    std::string message;
};

// The log file's text, invalid UTF-8 replaced; empty when it cannot be read.
std::string rvc_read_log(const std::string& path);

// The last progress line's percent and message; "0 starting" without one. The log may be raw
// bytes: lines and their prefix are found the same before and after decoding (an ASCII byte is
// never part of an invalid sequence), so only the message is decoded, and a poll of a long log
// never decodes all of it.
RvcProgress rvc_last_progress(std::string_view log);

// The last three lines that explain a failure, joined with " / ".
std::string rvc_log_summary_text(std::string_view log);
std::string rvc_log_summary(const std::string& path);

}  // namespace zunt::daw
