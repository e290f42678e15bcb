/*
 * Flattens each item by appending its values in a fixed order, and turns a script's list back into
 * positions. The push order is the layout scripts index by, so moving or adding a value shifts
 * everything behind it.
 */
#include "theory_values.hpp"

#include "theory/theory_text.hpp"

namespace zunt::daw {

DawList suggestion_values(std::span<const ChordSuggestion> suggestions, Key key) {
    DawList out;
    for (const ChordSuggestion& s : suggestions) {
        // The root is given for the bass as well, which keeps a slash out of the name.
        const Chord chord{0, 1, s.quality, s.root, s.root, 0};
        out.push_back(DawValue::str(s.numeral));
        out.push_back(DawValue::str(chord_name(chord, key)));
        out.push_back(DawValue::num(s.root));
        out.push_back(DawValue::num(s.quality));
        out.push_back(DawValue::num(s.score));
    }
    return out;
}

DawList phrase_values(std::span<const PhraseMark> marks) {
    DawList out;
    for (const PhraseMark& m : marks) {
        out.push_back(DawValue::num(m.start));
        out.push_back(DawValue::num(m.end));
        out.push_back(DawValue::str(std::string(m.kind)));
        out.push_back(DawValue::str(m.text));
    }
    return out;
}

std::vector<std::uint64_t> value_list_indices(const DawValue& list) {
    std::vector<std::uint64_t> out;
    const DawList* items = list.as_list();
    if (!items) return out;
    // Skipped items leave no gap, so 2, "x", 5.7 gives 2, 5.
    for (const DawValue& item : *items)
        if (const double* x = item.as_num()) out.push_back(spec_whole(*x));
    return out;
}

}  // namespace zunt::daw
