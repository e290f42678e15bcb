// Reading a language model's answer for one parameter group. The model is asked for one JSON
// array of objects (p, pattern, rate, lo, hi), but answers come wrapped in prose, inside an
// object, as loose objects, with other key names and with numbers written as text ("1/2"). The
// reader takes all of these and never fails: whatever cannot be used is left out, and a parameter
// without an entry gets a pattern of the tool's own choosing.
#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "articulate/artic.hpp"
#include "interchange/answer_json.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {
namespace {

using P = ArticPattern;

struct PatternRow {
    std::string_view name;
    std::string_view description;
};

// In the order of ArticPattern.
constexpr std::array<PatternRow, kArticPatternCount> kPatternRows = {{
    {"wobble", "smooth LFO up and down every cycle"},
    {"pump", "ducks on every beat then recovers, sidechain style"},
    {"stutter", "hard on/off gating"},
    {"sweep", "slow rise and fall over a few bars"},
    {"riser", "builds up over each phrase then resets"},
    {"build", "one long build across the whole section"},
    {"fade", "one long fall across the whole section"},
    {"swell", "each note swells up and back"},
    {"pluck", "each note starts high and decays"},
    {"open", "each note starts closed and opens"},
    {"gate", "high while a note plays, low between notes"},
    {"steps", "a staircase climbing every cycle"},
    {"random", "sample-and-hold jumps"},
    {"breathe", "very slow gentle movement"},
    {"drift", "slow random walk"},
    {"hold", "leave it alone"},
}};

struct PatternWords {
    ArticPattern pattern;
    std::array<std::string_view, 8> words;  // unused places are empty
};

// clang-format off
constexpr std::array<PatternWords, kArticPatternCount> kPatternWords = {{
    {P::wobble, {"wobble", "lfo", "wub", "sine", "wobbles", "vibrato", "tremolo", "oscillate"}},
    {P::pump, {"pump", "duck", "ducking", "pumping", "sidechain"}},
    {P::stutter, {"stutter", "chop", "gated", "stutters", "trance gate"}},
    {P::sweep, {"sweep", "tri", "sweeps", "triangle", "filter sweep"}},
    {P::riser, {"riser", "up", "rise", "ramp", "rising", "risers", "ramp up", "crescendo"}},
    {P::build, {"build", "builds", "buildup", "long build"}},
    {P::fade, {"fade", "fall", "down", "decay", "fadeout", "fade out", "decrescendo"}},
    {P::swell, {"swell", "swells", "swell per note"}},
    {P::pluck, {"pluck", "stab", "plucks", "decays", "staccato"}},
    {P::open, {"open", "wah", "opens", "per note open"}},
    {P::gate, {"gate", "gates", "note gate"}},
    {P::steps, {"steps", "arp", "step", "stairs", "staircase"}},
    {P::random, {"random", "s&h", "noise", "randomize", "sample and hold"}},
    {P::breathe, {"breathe", "slow", "breath", "subtle", "breathing"}},
    {P::drift, {"drift", "walk", "wander", "evolve", "evolving", "random walk"}},
    {P::hold, {"hold", "off", "none", "keep", "static"}},
}};
// clang-format on

std::string answer_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The member of the first of `keys` that the object holds, or null.
const nlohmann::json* answer_member(const nlohmann::json& object,
                                    std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        const auto it = object.find(key);
        if (it != object.end()) return &*it;
    }
    return nullptr;
}

// A double narrowed to a float; beyond the float range it becomes an infinity, as IEEE rounding
// would, without the undefined conversion.
float answer_float_of(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x > kMax) return std::numeric_limits<float>::infinity();
    if (x < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

std::optional<float> answer_float(const nlohmann::json* value) {
    if (value == nullptr) return std::nullopt;
    const auto x = artic_json_number(*value);
    if (!x) return std::nullopt;
    return answer_float_of(*x);
}

// The position an entry object names: the first position key present decides.
std::optional<std::uint64_t> answer_position(const nlohmann::json& object) {
    const nlohmann::json* position = answer_member(object, {"p", "param", "index", "i", "id"});
    if (position == nullptr) return std::nullopt;
    const auto x = artic_json_number(*position);
    if (!x || !(*x >= 0 && *x < 1000)) return std::nullopt;
    return static_cast<std::uint64_t>(*x);
}

// The entry of an object at position p.
ArticEntry answer_entry(const nlohmann::json& object, std::uint64_t p) {
    ArticEntry entry;
    entry.p = p;
    const nlohmann::json* pattern =
        answer_member(object, {"pattern", "pat", "shape", "articulation", "type"});
    if (pattern != nullptr && pattern->is_string()) entry.pattern = pattern->get<std::string>();
    if (const nlohmann::json* rate = answer_member(object, {"rate", "beats", "period", "every"}))
        entry.rate = artic_json_number(*rate);
    entry.lo = answer_float(answer_member(object, {"lo", "low", "min", "from"}));
    entry.hi = answer_float(answer_member(object, {"hi", "high", "max", "to"}));
    return entry;
}

// The entries of one reading with a mark per position taken, so that an answer of a million
// objects costs one look-up each, not a walk over the entries.
struct AnswerEntries {
    std::vector<ArticEntry> list;
    std::bitset<1000> taken;

    void read(const nlohmann::json& value) {
        if (!value.is_object()) return;
        const auto p = answer_position(value);
        if (!p || taken[*p]) return;
        taken.set(*p);
        list.push_back(answer_entry(value, *p));
    }
};

// The elements of an array, or of the first array member (in key order) of an object, or the
// object itself.
AnswerEntries answer_candidate_read(std::string_view text) {
    AnswerEntries entries;
    const auto value = answer_json_parse_trimmed(text);
    if (!value) return entries;
    const nlohmann::json* list = nullptr;
    if (value->is_array()) {
        list = &*value;
    } else if (value->is_object()) {
        for (const auto& member : *value)
            if (member.is_array()) {
                list = &member;
                break;
            }
        if (list == nullptr) entries.read(*value);
    }
    if (list != nullptr)
        for (const auto& element : *list) entries.read(element);
    return entries;
}

// Objects anywhere in the text, found by counting braces; each top-level one that parses is read.
AnswerEntries answer_loose_objects_read(std::string_view text) {
    AnswerEntries entries;
    std::size_t depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            if (depth == 0) start = i;
            ++depth;
        } else if (text[i] == '}' && depth > 0) {
            if (--depth == 0) {
                if (const auto object =
                        answer_json_parse_trimmed(text.substr(start, i - start + 1)))
                    entries.read(*object);
            }
        }
    }
    return entries;
}

// Truncated toward zero into 32 bits, saturating; NaN gives 0.
std::int32_t answer_range_step(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

std::optional<std::int32_t> answer_range_key(const std::optional<float>& x) {
    if (!x) return std::nullopt;
    return answer_range_step(*x * 20.0f);
}

}  // namespace

std::string_view artic_pattern_name(ArticPattern pattern) {
    return kPatternRows[static_cast<std::size_t>(pattern)].name;
}

std::string_view artic_pattern_description(ArticPattern pattern) {
    return kPatternRows[static_cast<std::size_t>(pattern)].description;
}

std::vector<ArticEntry> artic_answer_parse(std::string_view text) {
    AnswerEntries whole = answer_candidate_read(text);
    if (!whole.list.empty()) return std::move(whole.list);
    const auto open = text.find('[');
    const auto close = text.rfind(']');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        AnswerEntries slice = answer_candidate_read(text.substr(open, close - open + 1));
        if (!slice.list.empty()) return std::move(slice.list);
    }
    return std::move(answer_loose_objects_read(text).list);
}

void artic_entry_read(const nlohmann::json& value, std::vector<ArticEntry>& entries) {
    if (!value.is_object()) return;
    const auto p = answer_position(value);
    if (!p) return;
    for (const ArticEntry& earlier : entries)
        if (earlier.p == *p) return;
    entries.push_back(answer_entry(value, *p));
}

std::optional<double> artic_json_number(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string_view text = theory_trim(value.get_ref<const std::string&>());
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return parse_decimal(text);
    const auto top = parse_decimal(theory_trim(text.substr(0, slash)));
    const auto bottom = parse_decimal(theory_trim(text.substr(slash + 1)));
    if (!top || !bottom || *bottom == 0) return std::nullopt;
    return *top / *bottom;
}

std::vector<const ArticEntry*> artic_entries_by_param(std::span<const ArticEntry> entries,
                                                      std::size_t n) {
    std::vector<const ArticEntry*> out(n, nullptr);
    for (const ArticEntry& entry : entries)
        if (entry.p < n && out[entry.p] == nullptr) out[entry.p] = &entry;
    // The same pattern and range (in steps of 0.05) may answer two positions, not a third.
    using Key = std::tuple<std::string, std::optional<std::int32_t>, std::optional<std::int32_t>>;
    std::map<Key, int> seen;
    for (const ArticEntry*& entry : out) {
        if (entry == nullptr) continue;
        const int times = ++seen[Key{answer_lower(entry->pattern), answer_range_key(entry->lo),
                                     answer_range_key(entry->hi)}];
        if (times > 2) entry = nullptr;
    }
    return out;
}

std::optional<ArticPattern> artic_pattern_word(std::string_view word) {
    const std::string lower = answer_lower(theory_trim(word));
    for (const PatternWords& row : kPatternWords)
        for (const std::string_view w : row.words)
            if (!w.empty() && w == lower) return row.pattern;
    return std::nullopt;
}

}  // namespace zunt::daw
