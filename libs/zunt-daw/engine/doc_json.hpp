#pragma once
// The JSON reader and writer of the project document. The reader pulls tokens one at a time from
// the whole text, strictly: no comments, no trailing commas, no byte-order mark, UTF-8 checked
// inside strings, nesting at most 128 levels. Record readers ask it for exactly the kind they
// want, so a failure stops where the offending value begins and says what was found and what was
// wanted; every message ends in " at line L column C", both counted from 1 (the column in bytes).
//
// The writer appends to one text. The compact form has no whitespace at all; the pretty form puts
// each member and element on a line of its own, indented two spaces per level, with ": " after
// keys and empty containers as "[]" and "{}". Floats take the shortest text that reads back to the
// same value at their own width, with ".0" on whole numbers; a non-finite float is written null.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw::json {

inline constexpr int kMaxDepth = 128;

// A number as written: its text, and whether it is an integer (no fraction, no exponent).
struct NumberToken {
    std::string_view text;
    bool integer = false;
};

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The failure `message` at the current position.
    std::string error(std::string_view message) const { return error_at(message, pos_); }
    std::string error_at(std::string_view message, std::size_t pos) const;

    // The next byte after whitespace, or -1 at the end; nothing is consumed.
    int peek();
    std::size_t pos() const { return pos_; }

    // Opening and closing containers. `next_element` is called before each element or member:
    // false when the container closes (consumed), true when a value follows (after its comma).
    Result<void> enter(char open);
    Result<bool> next_element(char close, bool first);
    Result<std::string> key();  // a member's key and its colon

    Result<std::string> string(std::string_view wanted);
    Result<double> f64(std::string_view wanted = "f64");
    Result<float> f32();
    Result<bool> boolean();
    // An integer within lo..hi; `wanted` names the kind ("u8", "i32", ...).
    Result<std::int64_t> integer(std::int64_t lo, std::int64_t hi, std::string_view wanted);
    Result<std::uint64_t> u64();
    // Skips any well-formed value.
    Result<void> skip();
    // "invalid type: {found}, expected {wanted}" for the value that begins here.
    std::string invalid_type(std::string_view wanted);
    // Only whitespace may follow the top-level value.
    Result<void> finish();

  private:
    Result<std::string> read_string();
    Result<NumberToken> read_number();
    Result<void> literal(std::string_view word);

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

enum class Form : std::uint8_t { Pretty, Compact };

class Writer {
  public:
    explicit Writer(Form form) : pretty_(form == Form::Pretty) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view k);  // a member's key; its value follows

    void string(std::string_view s);
    void f64(double x);
    void f32(float x);
    void boolean(bool b);
    void integer(std::int64_t x);
    void u64(std::uint64_t x);
    void null();

    std::string take() { return std::move(out_); }

  private:
    void open(char c);
    void close(char c);
    void element();  // separator and line before a value that stands in a container
    void newline(std::size_t depth);
    // Makes room for `n` more characters: a large text grows into fresh blocks that ask for huge
    // pages before they are first written.
    void room(std::size_t n) {
        if (out_.capacity() - out_.size() < n) grow(n);
    }
    void grow(std::size_t n);

    std::string out_;
    std::vector<bool> has_items_;  // per open container
    bool pretty_;
    bool after_key_ = false;
};

}  // namespace zunt::daw::json
