// Fuzz target: a project document through the strict reader; whatever reads is written in both
// forms, and each text must read back to the same document.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/daw/project_doc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = project_doc_parse(text);
    if (!doc) return 0;
    for (DocForm form : {DocForm::Pretty, DocForm::Compact}) {
        auto back = project_doc_parse(project_doc_to_json(*doc, form));
        if (!back || !(*back == *doc)) std::abort();
    }
    return 0;
}
