// Fuzz target: a voice converter's log (any bytes) through the readers a poll uses: decoded with
// U+FFFD for invalid bytes, its last progress line split into percent and message (the same from
// the raw bytes as from the decoded text), and its last explaining lines joined. The message is a
// piece of the decoded text; the summary is one line no longer than three of the text's lines
// with their separators.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "vocal/rvc_log.hpp"
#include "zunt/common/lossy_utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string text = zunt::lossy_utf8(raw);
    const RvcProgress p = rvc_last_progress(text);
    // The poll reads raw bytes: the same progress as from the decoded log.
    const RvcProgress q = rvc_last_progress(raw);
    if (!(p.percent == q.percent || (p.percent != p.percent && q.percent != q.percent)) ||
        p.message != q.message)
        std::abort();
    if (!p.message.empty() && text.find(p.message) == std::string::npos && p.message != "starting")
        std::abort();
    const std::string summary = rvc_log_summary_text(text);
    if (summary.size() > text.size() + 6 || summary.find('\n') != std::string::npos) std::abort();
    return 0;
}
