// Fuzz target: any bytes as a language model's answer naming the roles of an imported song's
// parts. Every role read is turned into a role word or none; a role word is one of the list.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "songgen/import_answer.hpp"
#include "songgen/part_roles.hpp"
#include "songgen/request_words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const AiImportAnswer answer = ai_import_answer(text);
    if (answer.style.size() > size) std::abort();
    for (const auto& [part, role] : answer.roles) {
        if (role.size() > size) std::abort();
        if (const auto word = ai_role_from_text(role))
            if (std::ranges::find(ai_role_names(), *word) == ai_role_names().end()) std::abort();
    }
    if (answer.samples.size() > size) std::abort();
    return 0;
}
