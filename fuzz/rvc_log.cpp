// Fuzz target: a voice converter's log (any bytes) through the readers a poll uses: decoded with
// U+FFFD for invalid bytes, its last progress line split into percent and message, and its last
// explaining lines joined. The message is a piece of the decoded text; the summary is one line
// no longer than three of the text's lines with their separators.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "vocal/rvc_log.hpp"
#include "zunt/common/lossy_utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string text =
        zunt::lossy_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const RvcProgress p = rvc_last_progress(text);
    if (!p.message.empty() && text.find(p.message) == std::string::npos && p.message != "starting")
        std::abort();
    const std::string summary = rvc_log_summary_text(text);
    if (summary.size() > text.size() + 6 || summary.find('\n') != std::string::npos) std::abort();
    return 0;
}
