// The percussion guess: one lower-cased copy of the name, then a plain substring search per word.
#include "drum_names.hpp"

#include <string>

#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {

bool name_is_drum(std::string_view name) {
    const std::string lower = unicode_lower(name);
    for (std::string_view word : drum_words())
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace zunt::daw
