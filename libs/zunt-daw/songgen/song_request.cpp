/*
 * Builds a song plan from a request by settling one field after another, each from a chain of
 * sources that ends in the genre's own value. The order matters: the genre row supplies defaults
 * for tempo, form and parts, the key is needed to check chord progressions, and the tempo converts
 * seconds and syllables into bars. Section lengths are settled in two steps, first fitted to a
 * requested duration and then widened for the lyrics. Choices push sentences into the plan's notes
 * along the way, and the arranger runs last because it takes the finished plan.
 */
#include "songgen/song_request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "songgen/request_words.hpp"
#include "songgen/section_notes.hpp"
#include "songgen/song_arrange.hpp"
#include "songgen/sung_fit.hpp"
#include "theory/keys.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// The longest section a plan's text carries and the part generator writes.
constexpr double kMostSectionBars = 64;

// Numbers in notes in their shortest decimal form (120, 97.5).
std::string number_text(double x) {
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and its error code needs no test.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
    return std::string(buffer.data(), result.ptr);
}

// Parses the entire text or gives nothing: the end pointer must reach the last character, so "85x"
// fails. Despite the name, fractions such as 97.5 pass. So do "inf" and "nan", which the 40 to 220
// range tests in both callers then reject.
std::optional<double> whole_number_text(std::string_view text) {
    double x = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return x;
}

// Matches substrings, not words, and expects text already in lower case. "male vocal" is therefore
// also found inside "female vocal", which the voice choice has to allow for.
bool says(std::string_view lower, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words,
                               [&](std::string_view w) { return lower.find(w) != lower.npos; });
}

// Searches from the back, so the last of several equal keys wins. The pointer refers into `pairs`
// and holds only while that list is unchanged.
const std::string* last_value(const SpecPairs& pairs, std::string_view key) {
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

// "3:05" of a number of seconds.
std::string clock_text(double seconds) {
    // Clamped before the cast, because converting a negative or too large double to an unsigned
    // integer is undefined. 154.3 seconds become 154 and print as "2:34".
    const auto whole = static_cast<std::uint64_t>(std::clamp(std::round(seconds), 0.0, 1e15));
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

std::uint64_t total_bars(const std::vector<SongSection>& sections) {
    std::uint64_t bars = 0;
    for (const SongSection& s : sections) bars += s.bars;
    return bars;
}

// The first word that says a tempo: a number followed by "bpm", in the word or as the next word.
std::optional<double> prompt_tempo(std::string_view lower) {
    const std::vector<std::string_view> words = split_words(lower, "", false);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // "85bpm" leaves "85", while a bare "bpm" leaves an empty text that does not parse as a
        // number.
        std::string_view rest = words[i];
        while (rest.ends_with("bpm")) rest.remove_suffix(3);
        const std::optional<double> x = whole_number_text(rest);
        // The marker may end the word itself or begin the next one, so "85 bpms" counts. In "bpm
        // 90" the marker stands before the number and does not.
        const bool marked =
            words[i].ends_with("bpm") || (i + 1 < words.size() && words[i + 1].starts_with("bpm"));
        // A number outside 40 to 220 does not end the search; a later word can still give the
        // tempo.
        if (x && marked && *x >= 40 && *x <= 220) return x;
    }
    return std::nullopt;
}

std::string checked_ending(const ProgressionCheck& check) {
    if (check.reports.empty()) return ", checked: they fit the key";
    std::string out = ", checked: ";
    for (std::size_t i = 0; i < check.reports.size(); ++i) {
        if (i) out += ", ";
        out += check.reports[i];
    }
    return out;
}

// Section lengths fitted to `target` bars, in steps of four bars.
void fit_to_bars(std::vector<SongSection>& sections, double target) {
    // Taken once before scaling, since the loop below overwrites the bars it was summed from. Zero
    // covers an empty list as well and would otherwise be a divisor.
    const std::uint64_t sum = total_bars(sections);
    if (sum == 0) return;
    // Each section keeps its share of the song, rounded to a multiple of four and never below 4.
    // With 72 bars and a target of 15, an 8-bar section scales to 1.67, rounds to 0 and is raised
    // to 4.
    for (SongSection& s : sections)
        s.bars = static_cast<std::uint32_t>(std::clamp(
            4 * std::round(s.bars * target / static_cast<double>(sum) / 4), 4.0, kMostSectionBars));
    // Rounding and the limits leave the total off target, so it is corrected four bars at a time.
    // A step down from target + 3 or more lands no lower than target - 1, so the growing loop
    // further down never undoes this one.
    while (static_cast<double>(total_bars(sections)) >= target + 3) {
        std::optional<std::size_t> most;
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (sections[i].bars >= 5 && (!most || sections[i].bars > sections[*most].bars))
                most = i;
        // The longest section gives up bars first, the earliest one on a tie. Only when all are
        // down to 4 bars is a whole section removed.
        if (most) {
            sections[*most].bars -= 4;
            continue;
        }
        // Three sections are kept even if they exceed the target: a target of 4 bars can end as
        // three sections of 4, 12 bars in total.
        if (sections.size() <= 3) break;
        std::size_t drop = sections.size() / 2;
        // Walks from the last but one section down to the second, so the first and last are never
        // dropped, and takes the first one met whose name occurs more than once. In intro, verse,
        // chorus, verse, chorus, outro the second chorus goes. Without a repeated name the middle
        // section goes. At least four sections remain here, so the unsigned start index cannot
        // wrap.
        for (std::size_t i = sections.size() - 2; i >= 1; --i) {
            const auto named = std::ranges::count(sections, sections[i].name, &SongSection::name);
            if (named >= 2) {
                drop = i;
                break;
            }
        }
        sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    while (static_cast<double>(total_bars(sections)) + 3 <= target) {
        std::optional<std::size_t> pick;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const SongSection& s = sections[i];
            // Growth stops at 32 bars for a section, though the scaling above may already have set
            // up to 64.
            if (s.bars > 31) continue;
            if (!pick) {
                pick = i;
                continue;
            }
            const SongSection& p = sections[*pick];
            // The most energetic section grows first. Among equals the shorter one is chosen, and
            // the later one if the bars are equal too, which spreads the growth over sections of
            // the same energy.
            if (s.energy > p.energy || (s.energy == p.energy && s.bars <= p.bars)) pick = i;
        }
        // With every section at 32 bars or more the total stays short of the target.
        if (!pick) break;
        sections[*pick].bars += 4;
    }
}

}  // namespace

SongPlan song_plan_from_text(const SongRequest& request) {
    const std::string lower = theory_lower(request.prompt);
    const bool lyrics = !theory_trim(request.lyrics).empty();
    // NaN is turned into 0 first, because std::clamp would hand it through unchanged.
    const double strength =
        std::clamp(std::isnan(request.guide_strength) ? 0.0 : request.guide_strength, 0.0, 1.0);
    // Null at strength 0, so any later test of `guide` also means the guide has influence. Tempo
    // and key need only that; chords need 0.2, structure 0.3 and parts 0.4. `fit_guide` looks at
    // the request instead, so the Midi fit takes the guide's form even at strength 0.
    const GuideAnalysis* guide = strength > 0 && request.guide ? request.guide.get() : nullptr;
    const bool fit_guide = request.fit == SongFitMode::Midi && request.guide;
    const ReferenceProfile* reference = request.reference;
    const SpecPairs& answer = request.answer;
    SongPlan plan;
    std::vector<std::string>& notes = plan.notes;

    // Genre.
    const GenreProfile* row = genre_named_in_text(request.prompt);
    // A genre in the answer counts only if it names a known row; otherwise the reference is asked
    // next, then pop.
    if (row) {
        notes.push_back(fmt::format("genre {} (from the prompt)", row->name));
    } else if (const std::string* g = last_value(answer, "genre"); g && genre_named_in_text(*g)) {
        row = genre_named_in_text(*g);
        notes.push_back(fmt::format("genre {} (from the model)", row->name));
    } else if (reference && !reference->genre.empty()) {
        row = &genre_lookup(reference->genre);
        notes.push_back(fmt::format("genre {} (sounds like the reference)", reference->genre));
    } else {
        row = &genre_lookup("pop");
        notes.push_back("genre pop (nothing named one)");
    }
    const GenreProfile& genre = *row;
    plan.genre = std::string(genre.name);

    // Tempo.
    double bpm = genre.bpm;
    if (const std::optional<double> said = prompt_tempo(lower)) {
        bpm = *said;
    } else if (guide) {
        bpm = guide->bpm;
        notes.push_back(fmt::format("{} bpm from the guide MIDI", number_text(guide->bpm)));
    } else if (const std::string* b = last_value(answer, "bpm")) {
        // An unreadable or out-of-range tempo from the model falls back to the reference, and
        // without a usable one the genre's tempo stays.
        const std::optional<double> x = whole_number_text(theory_trim(*b));
        if (x && *x >= 40 && *x <= 220)
            bpm = *x;
        else if (reference && reference->bpm > 40) {
            bpm = reference->bpm;
            notes.push_back(fmt::format("{} bpm from the reference", number_text(bpm)));
        }
    } else if (reference && reference->bpm > 40) {
        bpm = reference->bpm;
        notes.push_back(fmt::format("{} bpm from the reference", number_text(bpm)));
    }
    plan.bpm = std::round(bpm);
    // Divisor for the length sums below. A guide's tempo arrives without a range test, so the
    // floor keeps the division away from zero.
    const double tempo = std::max(plan.bpm, 40.0);

    // Key.
    const SpecPairs prompt_pairs = spec_pairs_from_description(request.prompt);
    SpecPairs model_pairs;
    for (const SpecPair& p : answer) {
        // Keeps only the pairs about harmony and renames the two progression keys. Their order is
        // preserved, so the last of several still wins in last_value.
        if (p.first == "key" || p.first == "prog")
            model_pairs.push_back(p);
        else if (p.first == "progression")
            model_pairs.emplace_back("prog", p.second);
        else if (p.first == "chorus_progression")
            model_pairs.emplace_back("chorus", p.second);
    }
    // The key to start from, the guide's before the reference's. A reference whose `minor` is 2
    // has no key and is passed over.
    std::optional<Key> base;
    if (guide)
        base = Key{static_cast<std::uint8_t>(guide->tonic % 12), guide->minor};
    else if (reference && reference->minor != 2)
        base = Key{static_cast<std::uint8_t>(reference->tonic % 12), reference->minor == 1};
    // Without either, the tonic is 9, which is A when counting from C as 0, and the genre's style
    // decides between major and minor.
    Key key = base.value_or(
        Key{9, style_part_spec(genre.style, PartRole::Chords, 4, true, 9, 1).key.minor});
    // A key named by the prompt or the model is read on top of the starting key, and then no note
    // credits the guide or the reference.
    if (last_value(prompt_pairs, "key") || last_value(model_pairs, "key")) {
        const std::array<SpecPairs, 2> layers = {model_pairs, prompt_pairs};
        key = part_spec_from_pairs(layers, key, PartRole::Chords).key;
    } else if (guide) {
        notes.push_back(fmt::format("key {} from the guide MIDI", key_text(key)));
    } else if (base) {
        notes.push_back(fmt::format("key {} from the reference", key_text(key)));
    }
    plan.minor = key.minor;
    plan.tonic = key.tonic;

    // The verse progression.
    const std::string* prompt_prog = last_value(prompt_pairs, "prog");
    if (prompt_prog) {
        plan.prog = *prompt_prog;
    } else if (guide && strength >= 0.2 && !guide->chords.empty()) {
        plan.prog = guide->chords;
        notes.push_back(fmt::format("chords {} from the guide MIDI", guide->chords));
    } else {
        bool taken = false;
        if (const std::string* m = last_value(model_pairs, "prog")) {
            // Checked against the key settled above, so this has to follow the key step. If
            // nothing usable comes back, `taken` stays false and the reference may still supply
            // chords.
            const ProgressionCheck check = progression_check(*m, key.minor, key.tonic);
            if (!check.numerals.empty()) {
                plan.prog = check.numerals;
                notes.push_back(fmt::format("chords {} from the model{}", check.numerals,
                                            checked_ending(check)));
                taken = true;
            } else {
                notes.push_back(fmt::format(
                    "the model's chords \"{}\" are not a progression in {}: the genre's are used",
                    *m, key_text(key)));
            }
        }
        // Reference chords are used only if its mode equals the plan's. The value 2, no key found,
        // equals neither 0 nor 1 and so never passes.
        if (!taken && reference && !reference->progression.empty() &&
            reference->minor == (key.minor ? 1 : 0)) {
            plan.prog = reference->progression;
            notes.push_back(fmt::format("chords {} from the reference", reference->progression));
        }
    }

    // The form.
    std::vector<SongSection>& sections = plan.sections;
    if (fit_guide) {
        // A copy, so the length steps below leave the shared guide untouched.
        sections = request.guide->sections;
        notes.push_back(
            fmt::format("the form and length of the guide MIDI ({} bars)", total_bars(sections)));
    } else if (auto said = form_sections_from_text(lower, genre.form)) {
        sections = std::move(*said);
        notes.push_back("structure from the prompt");
    } else if (guide && strength >= 0.3 && guide->sections.size() > 1) {
        sections = guide->sections;
        notes.push_back(fmt::format("structure of the guide MIDI ({} sections)", sections.size()));
    } else if (const std::string* s = last_value(answer, "structure");
               s && form_sections_from_text("\nstructure " + theory_lower(*s), genre.form)) {
        // The prefix lets the parser used on the prompt read the model's list too. The condition
        // already parsed the same text, so the optional holds a value here.
        sections = *form_sections_from_text("\nstructure " + theory_lower(*s), genre.form);
    } else if (reference && reference->sections.size() > 2) {
        sections = reference->sections;
        notes.push_back(fmt::format("structure of the reference ({} sections)", sections.size()));
    } else {
        // Words in the prompt override the requested factor, with "short" tested first. The factor
        // acts only on this default form, not on one taken from the prompt, the guide, the model
        // or the reference.
        const double factor = says(lower, {"short"})      ? 0.5
                              : says(lower, {"long"})     ? 1.5
                              : says(lower, {"extended"}) ? 1.5
                              : std::isnan(request.length_factor)
                                  ? 1.0
                                  : std::clamp(request.length_factor, 0.25, 2.0);
        sections = default_form_sections(genre.form, factor);
    }

    // Fitting to a length.
    const bool duration = request.fit == SongFitMode::Duration;
    const double seconds = std::isfinite(request.target_seconds) ? request.target_seconds : 0;
    // A bar of four beats lasts 240 / tempo seconds, so 30 seconds at 120 bpm make 15 bars.
    // Infinite or NaN seconds count as 0 and end at the minimum of 4.
    const double target = std::clamp(std::round(tempo * seconds / 240), 4.0, 1e6);
    if (request.fit == SongFitMode::Midi && !request.guide)
        notes.push_back("no guide MIDI to fit to: the form's length is used");
    if (duration) fit_to_bars(sections, target);

    // Lyrics.
    std::uint64_t added = 0;
    if (request.fit != SongFitMode::Midi && lyrics) {
        // Chunk i belongs to section i, so from here on only bar counts may change; adding or
        // erasing a section would break the pairing.
        const std::vector<std::string> chunks = lyric_chunks_for_sections(request.lyrics, sections);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (chunks[i].empty()) continue;
            const LyricLoad load = lyric_load(chunks[i]);
            if (load.syllables == 0) continue;
            // One beat for each line plus the singing time at 2.2 syllables a second. At 120 bpm,
            // 22 syllables on 2 lines take 20 + 2 = 22 beats, which the next step rounds up to 8
            // bars.
            const double beats = static_cast<double>(load.lines) +
                                 static_cast<double>(load.syllables) / 2.2 * tempo / 60;
            const auto bars = static_cast<std::uint32_t>(
                std::clamp(4 * std::ceil(beats / 16), 4.0, kMostSectionBars));
            SongSection& s = sections[i];
            // Counted before the section is overwritten, and only for widening.
            if (bars > s.bars) added += bars - s.bars;
            // The Lyrics fit may also shorten a section; the other fits only lengthen it.
            if (request.fit == SongFitMode::Lyrics || bars > s.bars) s.bars = bars;
        }
        if (duration)
            while (static_cast<double>(total_bars(sections)) >= target + 3) {
                // Takes the extra bars back from sections without words, the longest first and the
                // last one on a tie. Sung sections keep theirs, so the total can stay above the
                // target.
                std::optional<std::size_t> most;
                for (std::size_t i = 0; i < sections.size(); ++i)
                    if (theory_trim(chunks[i]).empty() && sections[i].bars > 4 &&
                        (!most || sections[i].bars >= sections[*most].bars))
                        most = i;
                if (!most) break;
                sections[*most].bars -= 4;
            }
    }

    // The length.
    const double bars = static_cast<double>(total_bars(sections));
    const double length = bars * 240 / tempo;
    std::string length_note =
        fmt::format("{} long ({} bars)", clock_text(length), total_bars(sections));
    if (duration) {
        length_note += ", asked " + clock_text(seconds);
        // Lyrics are named as the cause only if the song runs more than four bars over, which is 8
        // seconds at 120 bpm.
        if (added > 0 && length > seconds + 960 / tempo)
            length_note += ": the lyrics need the extra time";
    } else if (request.fit == SongFitMode::Lyrics) {
        length_note += ", sung sections sized to their lyrics (about 2.2 syllables a second)";
    } else if (request.fit == SongFitMode::Auto && added > 0) {
        length_note += fmt::format(", {} bars added so the lyrics are not rushed", added);
    }
    notes.push_back(std::move(length_note));

    // Parts.
    for (std::string_view part : genre.instruments) plan.parts.emplace_back(part);
    // The prompt's instruments stand before the model's, so the limit of nine parts cuts the
    // model's first.
    std::vector<std::string> named = instruments_named_in_text(request.prompt);
    if (const std::string* i = last_value(answer, "instruments"))
        for (std::string& word : instruments_named_in_text(*i)) named.push_back(std::move(word));
    if (says(lower, {"no drums", "without drums"})) {
        // Removed from both lists, so neither the genre, the prompt nor the model brings drums
        // back. The guide's drum parts are skipped below in any case.
        std::erase(plan.parts, "drums");
        std::erase(named, "drums");
    }
    for (const std::string& word : named)
        if (std::ranges::find(plan.parts, word) == plan.parts.end()) plan.parts.push_back(word);
    if (guide && strength >= 0.4)
        for (const GuidePart& g : guide->parts) {
            if (g.role == PartRole::Drums || plan.parts.size() > 8) continue;
            // Compared by role, not by name, and against the list as it grows, including parts
            // added on earlier turns.
            const bool covered = std::ranges::any_of(
                plan.parts, [&](const std::string& p) { return part_role_of(p) == g.role; });
            if (covered) continue;
            plan.parts.push_back(g.instrument);
            notes.push_back(
                fmt::format("added a {} part like the guide's \"{}\"", g.instrument, g.name));
        }
    // Named instruments may have pushed the list past nine. The genre's own parts stand in front,
    // so the cut falls on the end.
    if (plan.parts.size() > 9) plan.parts.resize(9);

    // The voice.
    if (says(lower, {"instrumental", "no vocal"})) {
        // Tested first, so it wins over vocal words and even over given lyrics.
        plan.voice.clear();
    } else if (!lyrics && says(lower, {"choir"})) {
        plan.voice = "choir";
    } else {
        // The second test is needed because "female vocal" contains "male vocal".
        const bool male = says(lower, {"male vocal", "male voice", "male singer", "man singing",
                                       "baritone", "tenor", "boy"}) &&
                          !says(lower, {"female"});
        const bool female = says(lower, {"female", "woman", "girl", "soprano", "diva"});
        // The words above only pick which voice sings; lyrics or one of these words decide whether
        // there is one at all.
        if (lyrics || says(lower, {"vocal", "singer", "sung", "sings"}))
            plan.voice = male ? "kai" : female ? "aria" : "mei";
    }
    if (!plan.voice.empty())
        notes.push_back(
            fmt::format("Zunt Voice '{}' sings{}", plan.voice, lyrics ? " the lyrics" : ""));

    // The chorus progression.
    if (!prompt_prog) {
        const std::string* chorus = nullptr;
        for (auto it = model_pairs.rbegin(); it != model_pairs.rend() && !chorus; ++it)
            if (it->first == "chorus" && !theory_trim(it->second).empty()) chorus = &it->second;
        if (chorus) {
            const ProgressionCheck check = progression_check(*chorus, key.minor, key.tonic);
            // The checked numerals are compared, not the model's raw text, and a chorus equal to
            // the verse is left empty.
            if (!check.numerals.empty() && check.numerals != plan.prog) {
                plan.chorus = check.numerals;
                notes.push_back(fmt::format("chorus chords {} from the model{}", check.numerals,
                                            checked_ending(check)));
            }
        }
    }

    // Humanisation.
    if (says(lower, {"quantized", "quantised", "robotic", "on the grid", "tight"}))
        plan.human = 0;
    else if (says(lower, {"live", "loose", "human", "band", "organic"}))
        plan.human = 0.85;
    else
        plan.human = genre_default_human(genre.name);

    plan.seed = request.seed;
    // Null at strength 0, even if the guide's form was used above.
    plan.guide = guide ? request.guide : nullptr;
    plan.guide_strength = strength;
    // Must stay last, since the arranger takes the plan with all its fields set. It has returned
    // before the first sentence is appended to that plan's notes.
    for (std::string& sentence : song_plan_arrange(plan).sentences)
        notes.push_back(std::move(sentence));
    return plan;
}

}  // namespace zunt::daw
