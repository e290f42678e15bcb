#pragma once
// Line splitting of received bytes for the line network. The wire carries one UTF-8 text per
// line, ended by a line feed; reads arrive in pieces of any size, so the splitter keeps the bytes
// of an unfinished line between reads. A finished line loses every carriage return and line feed
// at its end (so "a\r\r\n" is "a"); a carriage return inside a line stays.
//
// A line that is not valid UTF-8, or whose bytes before the line feed pass `kMaxLineBytes`, ends
// the connection: the splitter reports it and takes no more bytes. The length limit is checked
// while the line is still arriving, so a peer that never sends a line feed holds at most that
// much memory.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::net {

// The longest line a peer may send, in bytes, not counting its line feed.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

class LineSplitter {
  public:
    // Adds received bytes and appends each line they finish to `lines`. False when a line is
    // invalid or too long; the lines before it are still appended, and the splitter stays failed.
    bool feed(std::string_view bytes, std::vector<std::string>& lines);
    // The end of the stream: an unfinished line that holds any bytes becomes a last line. False
    // when that line is invalid (or the splitter had already failed).
    bool finish(std::vector<std::string>& lines);

  private:
    bool take_line(std::vector<std::string>& lines);

    std::string pending_;  // bytes of the unfinished line, line feed excluded
    bool failed_ = false;  // a bad line was seen: the connection is over
};

}  // namespace zunt::net
