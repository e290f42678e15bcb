#pragma once
// A text written as a JSON string, quotes included: the quote, the backslash and the control
// characters escaped (the short forms where JSON has them, \u00XX in lower-case hex otherwise);
// every other byte, UTF-8 included, copied as it is. Shared by the document writers.

#include <string>
#include <string_view>

namespace zunt {

inline void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x20 && b != '"' && b != '\\') continue;
        out.append(s.substr(run, i - run));
        run = i + 1;
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[b >> 4];
                out += hex[b & 0xf];
            }
        }
    }
    out.append(s.substr(run));
    out += '"';
}

}  // namespace zunt
