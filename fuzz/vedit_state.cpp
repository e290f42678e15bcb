// Fuzz target: a vocal editor's stored state as it comes from a project document's meta list (any
// bytes): the input, cut at its first NUL, is both the settings text and the notes text. Reading
// never fails and gives only finite notes; the notes text written back reads back to as many
// notes, and the settings text written back reads back to the same settings.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "vocal/vocal_edit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = text.find('\0');
    const std::string_view settings = text.substr(0, nul);
    const std::string_view notes = nul == std::string_view::npos ? text : text.substr(nul + 1);
    const MetaList meta = {{"ved.1", std::string(settings)}, {"ved.1.blobs", std::string(notes)}};
    const auto state = vocal_edit_settings_parse(meta, "1");
    if (!state) std::abort();
    for (const VocalEditNote& n : state->notes)
        for (double x :
             {n.orig_start, n.orig_end, n.start, n.end, n.pitch, n.shift, n.drift, n.gain, n.level})
            if (!std::isfinite(x)) std::abort();
    MetaList again;
    vocal_edit_state_write(again, "1", *state);
    const auto back = vocal_edit_settings_parse(again, "1");
    if (!back || back->notes.size() != state->notes.size()) std::abort();
    if (back->vdepth != state->vdepth || back->vrate != state->vrate ||
        back->retune != state->retune || back->temp != state->temp || back->rev != state->rev ||
        back->troot != state->troot || back->bypass != state->bypass)
        std::abort();
    std::vector<VocalEditNote> repaired = state->notes;
    vocal_edit_normalise(repaired);
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        if (repaired[i].start < 0 || repaired[i].end < repaired[i].start + 0.03 - 1e-9)
            std::abort();
        if (i + 1 < repaired.size() && repaired[i].end > repaired[i + 1].start + 1e-9) std::abort();
    }
    (void)vocal_edit_selection(settings, state->notes.size());
    return 0;
}
