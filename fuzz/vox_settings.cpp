// Fuzz target: a vocal-tune settings text as it comes from a project document's meta list (any
// bytes). Reading never fails and keeps every setting in its range; setting a key puts its piece
// last and reads back; a free-text value written encoded reads back whole and adds no setting.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "vocal/tune_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const VocalTuneSettings s = vocal_tune_settings_parse(text);
    const auto within = [](double x, double lo, double hi) { return x >= lo && x <= hi; };
    if (!within(s.strength, 0, 1) || !within(s.retune, 0, 400) || !within(s.maxshift, 0.01, 0.4) ||
        !within(s.vdepth, 0, 100) || !within(s.vrate, 2, 9) || !within(s.tdepth, 0, 1) ||
        !within(s.trate, 0.5, 12) || !within(s.fin, 0, 2) || !within(s.fout, 0, 2))
        std::abort();
    const std::string set = settings_set(text, "strength", "0.5");
    if (settings_number(set, "strength", 7) != 0.5 || !set.ends_with("strength=0.5")) std::abort();
    const std::string linked = "tname=" + settings_text_encode(text) + ";strength=0.25";
    if (settings_text_decode(*settings_get(linked, "tname")) != text) std::abort();
    if (settings_number(linked, "strength", 1) != 0.25) std::abort();
    return 0;
}
