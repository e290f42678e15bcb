/*
 * Cuts a received byte stream into UTF-8 lines, whatever chunk sizes it arrives in. Bytes gather
 * in pending_ until feed meets a line feed or finish ends the stream; take_line then trims, checks
 * and hands over the line. An overlong or invalid line sets failed_, after which both calls return
 * false, though lines already given stay with the caller.
 */
#include "zunt/net/line_splitter.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace zunt::net {
namespace {

bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {  // the common case, without ICU's call
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

bool LineSplitter::take_line(std::vector<std::string>& lines) {
    std::size_t end = pending_.size();
    while (end > 0 && (pending_[end - 1] == '\r' || pending_[end - 1] == '\n')) --end;
    pending_.resize(end);
    if (!valid_utf8(pending_)) {
        failed_ = true;
        return false;
    }
    lines.push_back(std::move(pending_));
    // The move leaves pending_ with an unspecified value, so it is emptied before the next line
    // gathers.
    pending_.clear();
    return true;
}

bool LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
    if (failed_) return false;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::size_t take = lf == std::string_view::npos ? bytes.size() : lf;
        // Carriage returns count here because trimming comes later: kMaxLineBytes letters followed
        // by "\r\n" fail.
        if (pending_.size() + take > kMaxLineBytes) {
            failed_ = true;
            pending_.clear();
            return false;
        }
        pending_.append(bytes.substr(0, take));
        if (lf == std::string_view::npos) break;
        if (!take_line(lines)) return false;
        bytes.remove_prefix(lf + 1);
    }
    return true;
}

bool LineSplitter::finish(std::vector<std::string>& lines) {
    if (failed_) return false;
    if (pending_.empty()) return true;
    return take_line(lines);
}

}  // namespace zunt::net
