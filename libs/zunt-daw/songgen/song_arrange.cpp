/*
 * Turns a plan into a table of which part plays in which section, and cuts lyric text into one
 * text per section. The table starts from fixed energy thresholds; one walk over the sections then
 * thins intros and breaks and brings parts into returning sections, after which choruses are
 * contrasted and silent sections filled. Each step reads the table as the steps before left it, so
 * their order shapes the result. The lyric half first normalises line breaks and gathers header
 * blocks, then hands over to one of two cutters.
 */
#include "songgen/song_arrange.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>

#include "theory/seeded_rng.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

bool word_in(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

bool break_like(std::string_view section) {
    return word_in(section, {"break", "breakdown", "bridge", "development"});
}

// "sit" for "strings", "drums" and "keys": a name ending in "s" reads as plural, except one
// ending in "ss" ("sits" for "sub bass").
std::string_view verb(std::string_view part, std::string_view singular, std::string_view plural) {
    return part.ends_with('s') && !part.ends_with("ss") ? plural : singular;
}

// Lower numbers open an intro first.
int intro_priority(PartRole role) {
    switch (role) {
        case PartRole::Pad: return 0;
        case PartRole::Chords: return 1;
        case PartRole::Arp: return 2;
        case PartRole::Melody: return 3;
        case PartRole::Bass: return 4;
        case PartRole::Drums: return 5;
    }
    return 5;
}

struct PartInfo {
    std::string lower;  // the name lower-cased, as the rules read it
    PartRole role;
};

// Decides from the section's own energy and name, without looking at other sections or parts.
// Thresholds are inclusive. With a voice a melody part needs 0.8 even in a verse, so in a verse at
// 0.55 the lead plays only when nobody sings.
bool plain_rule(const PartInfo& part, const SongSection& section, FormKind form, bool voice) {
    const double e = section.energy;
    const std::string_view name = section.name;
    switch (part.role) {
        case PartRole::Melody: return voice ? e >= 0.8 : e >= 0.62 || name == "verse";
        case PartRole::Chords: return e >= 0.3;
        case PartRole::Bass: return e >= 0.4;
        case PartRole::Arp: return e >= 0.5 || (name == "intro" && form == FormKind::Score);
        case PartRole::Pad:
            // A riser has the pad role but its own rule, so this test must stand ahead of the
            // general pad rule.
            if (part.lower == "riser")
                return name == "build" || (name == "intro" && form == FormKind::Club);
            return !(name == "drop" && form == FormKind::Club) || part.lower == "strings";
        case PartRole::Drums: return e >= 0.45 || (form == FormKind::Song && name == "verse");
    }
    return false;
}

// Indices come out rising; the intro's ties and the choice of the first arp or second pad rely on
// that part order.
std::vector<std::size_t> active_parts(const SongArrangement& a, std::size_t section) {
    std::vector<std::size_t> active;
    for (std::size_t p = 0; p < a.plays.size(); ++p)
        if (a.plays[p][section]) active.push_back(p);
    return active;
}

bool plays_anywhere(const std::vector<bool>& row) {
    return std::ranges::find(row, true) != row.end();
}

}  // namespace

SongArrangement song_plan_arrange(const SongPlan& plan) {
    const std::vector<SongSection>& sections = plan.sections;
    const std::size_t n = sections.size();
    const FormKind form = genre_lookup(plan.genre).form;
    const bool voice = !plan.voice.empty();
    std::vector<PartInfo> parts;
    for (const std::string& name : plan.parts)
        parts.push_back({theory_lower(name), part_role_of(name)});
    // Drawn from only when a break has a drum or bass part to silence, so one break's choice
    // depends on how many earlier breaks drew.
    SeededRng rng = seeded_rng_new(plan.seed ^ 0xA77Aull);

    SongArrangement a;
    for (const PartInfo& part : parts) {
        std::vector<bool> row(n);
        for (std::size_t j = 0; j < n; ++j) row[j] = plain_rule(part, sections[j], form, voice);
        a.plays.push_back(std::move(row));
    }
    const auto name_of = [&](std::size_t p) -> std::string_view { return plan.parts[p]; };

    struct Named {
        std::size_t count, first;
    };
    std::map<std::string_view, Named> named;
    for (std::size_t j = 0; j < n; ++j) {
        const std::string& section = sections[j].name;
        std::vector<std::size_t> active = active_parts(a, j);
        if (j == 0 && section == "intro" && active.size() >= 3) {
            // The stable sort keeps part order among equal priorities: drums, piano, warm pad and
            // keys become warm pad, piano, keys, drums, and the last two fall silent.
            std::ranges::stable_sort(active, {},
                                     [&](std::size_t p) { return intro_priority(parts[p].role); });
            for (std::size_t i = 2; i < active.size(); ++i) a.plays[active[i]][j] = false;
            a.sentences.push_back(fmt::format("the intro starts with the {} and the {}",
                                              name_of(active[0]), name_of(active[1])));
            active = active_parts(a, j);
        }
        // Two sounding parts are required so that silencing one cannot leave the break empty.
        if (break_like(section) && form != FormKind::Club && active.size() >= 2) {
            std::vector<std::size_t> low;
            for (std::size_t p : active)
                if (parts[p].role == PartRole::Drums || parts[p].role == PartRole::Bass)
                    low.push_back(p);
            if (!low.empty()) {
                const std::size_t p = low[rng_pick(rng, low.size())];
                a.plays[p][j] = false;
                a.sentences.push_back(fmt::format("the {} {} out the {}", name_of(p),
                                                  verb(name_of(p), "sits", "sit"), section));
            }
        }
        // How many sections of this name came before, and where the first of them stands.
        const auto seen = named.try_emplace(section, Named{0, j}).first;
        // The count is read before it is raised: the second verse sees 1, and the sentence below
        // reports it as verse 2.
        const std::size_t earlier = seen->second.count++, first = seen->second.first;
        if (earlier > 0 && !chorus_like_section(section) && section != "outro") {
            std::vector<std::size_t> candidates;
            for (std::size_t p = 0; p < parts.size(); ++p) {
                // A part may join only if it is silent both here and in the first section of this
                // name, as this walk has left them. A part that joined verse 2 can therefore join
                // verse 3 as well.
                if (a.plays[p][j] || a.plays[p][first] || parts[p].lower == "riser") continue;
                if (voice && parts[p].role == PartRole::Melody) continue;
                if (plays_anywhere(a.plays[p])) candidates.push_back(p);
            }
            if (!candidates.empty()) {
                // Chords, arp and pad parts are preferred wherever they stand in the part order;
                // another role joins only when none of them can.
                const auto filler = std::ranges::find_if(candidates, [&](std::size_t p) {
                    const PartRole r = parts[p].role;
                    return r == PartRole::Chords || r == PartRole::Arp || r == PartRole::Pad;
                });
                const std::size_t p = filler != candidates.end() ? *filler : candidates.front();
                a.plays[p][j] = true;
                a.sentences.push_back(fmt::format("the {} {} in {} {}", name_of(p),
                                                  verb(name_of(p), "joins", "join"), section,
                                                  earlier + 1));
            }
        }
    }

    std::vector<std::size_t> choruses;
    for (std::size_t j = 0; j < n; ++j)
        if (chorus_like_section(sections[j].name)) choruses.push_back(j);
    if (choruses.size() >= 2) {
        const std::size_t last = choruses.back(), first = choruses.front();
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (parts[p].lower == "riser") continue;
            // The last chorus gathers the parts heard in any chorus-like section. Doing this
            // before one is held back below means the part that waits is already set to play at
            // the end.
            if (std::ranges::any_of(choruses, [&](std::size_t j) { return a.plays[p][j]; }))
                a.plays[p][last] = true;
        }
        const std::vector<std::size_t> active = active_parts(a, first);
        // With four sounding parts, three remain after one is held back. The first arp waits, else
        // the second pad; a lone pad stays.
        if (active.size() >= 4) {
            std::optional<std::size_t> waits;
            std::size_t pads = 0;
            for (std::size_t p : active)
                if (parts[p].role == PartRole::Arp) {
                    waits = p;
                    break;
                }
            if (!waits)
                for (std::size_t p : active)
                    if (parts[p].role == PartRole::Pad && ++pads == 2) {
                        waits = p;
                        break;
                    }
            if (waits) {
                a.plays[*waits][first] = false;
                a.sentences.push_back(fmt::format("the {} {} for the last {}", name_of(*waits),
                                                  verb(name_of(*waits), "waits", "wait"),
                                                  sections[last].name));
            }
        }
    }

    // Runs last so that it sees the silences the other steps leave. The guard is needed because
    // index 0 is the fallback and must name a real row. No sentence is recorded for a filled
    // section.
    if (!parts.empty()) {
        const auto filler = std::ranges::find_if(parts, [](const PartInfo& p) {
            return p.role == PartRole::Pad || p.role == PartRole::Chords;
        });
        const std::size_t fill =
            filler != parts.end() ? static_cast<std::size_t>(filler - parts.begin()) : 0;
        for (std::size_t j = 0; j < n; ++j)
            if (active_parts(a, j).empty()) a.plays[fill][j] = true;
    }
    return a;
}

namespace {

std::string trimmed(std::string_view text) {
    return std::string(theory_trim(text));
}

// Text with n line breaks gives n + 1 lines, so empty text gives one empty line. The views last
// only as long as the text behind them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (true) {
        const std::size_t nl = text.find('\n', from);
        lines.push_back(text.substr(from, nl == std::string_view::npos ? nl : nl - from));
        if (nl == std::string_view::npos) break;
        from = nl + 1;
    }
    return lines;
}

std::string joined_lines(std::span<const std::string_view> lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

bool sings_nothing(std::string_view section) {
    return word_in(section, {"intro", "outro", "break", "build"});
}

// The section word a "[Header]" line names: brackets stripped, lower-cased, its leading run of
// letters and hyphens.
std::string_view header_word(std::string_view line) {
    const std::string inner = theory_lower(strip_chars(line, "[]"));
    std::size_t end = 0;
    // The run stops at a space or digit, so "[Chorus 2]" gives "chorus". The cast is needed
    // because isalpha is undefined for most negative values, which a plain char can hold.
    while (end < inner.size() &&
           (std::isalpha(static_cast<unsigned char>(inner[end])) != 0 || inner[end] == '-'))
        ++end;
    return canonical_section_word(std::string_view(inner).substr(0, end));
}

struct Block {
    std::string_view name;
    std::string text;
};

// Each section takes the first unused block of its name, or the first block again once they are
// used up: with two verse blocks A and D, three verses sing A, D and A. With no matching block the
// text stays empty.
std::vector<std::string> chunks_by_headers(const std::vector<Block>& blocks,
                                           std::span<const SongSection> sections) {
    std::vector<std::string> out(sections.size());
    std::vector<bool> taken(blocks.size());
    for (std::size_t j = 0; j < sections.size(); ++j) {
        const std::string_view name = sections[j].name;
        if (sings_nothing(name)) continue;
        const std::string_view wanted = name == "drop" ? std::string_view("chorus") : name;
        std::optional<std::size_t> first, fresh;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (blocks[b].name != wanted) continue;
            if (!first) first = b;
            if (!taken[b]) {
                fresh = b;
                break;
            }
        }
        const std::optional<std::size_t> pick = fresh ? fresh : first;
        if (!pick) continue;
        // Chorus blocks are never marked, so each chorus or drop sings the first one.
        if (wanted != "chorus") taken[*pick] = true;
        out[j] = blocks[*pick].text;
    }
    return out;
}

std::vector<std::string> chunks_by_paragraphs(std::string_view text,
                                              std::span<const SongSection> sections) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= text.size()) {
        // Clamping npos to the size lets the last piece run to the end, after which the loop
        // stops. Longer gaps yield blank pieces, which are dropped.
        const std::size_t gap = std::min(text.find("\n\n", from), text.size());
        std::string piece = trimmed(text.substr(from, gap - from));
        if (!piece.empty()) pieces.push_back(std::move(piece));
        from = gap + 2;
    }
    if (pieces.size() == 1) {
        const std::vector<std::string_view> lines = lines_of(pieces[0]);
        const std::size_t half = (lines.size() + 1) / 2;
        // Both halves are copied into strings before pieces is replaced, because the line views
        // point into pieces[0]. An odd line goes to the first half: 5 lines give 3 and 2.
        const std::string first = joined_lines(std::span(lines).first(half));
        const std::string rest = joined_lines(std::span(lines).subspan(half));
        pieces = {first, rest};
    }
    std::vector<std::string> out(sections.size());
    if (pieces.empty()) return out;
    std::size_t counter = 0;
    std::optional<std::string> chorus;
    for (std::size_t j = 0; j < sections.size(); ++j) {
        const std::string_view name = sections[j].name;
        if (sings_nothing(name)) continue;
        if (word_in(name, {"drop", "chorus", "climax"})) {
            // The first chorus-like section claims the next unread piece, if one is left, and
            // later ones repeat it. Raising the counter keeps the following section from taking
            // the same piece.
            if (!chorus && counter < pieces.size()) chorus = pieces[counter++];
            if (chorus) out[j] = *chorus;
            continue;
        }
        // The remainder wraps round: with three pieces, counter 3 gives piece 0 again.
        out[j] = pieces[counter % pieces.size()];
        ++counter;
    }
    return out;
}

}  // namespace

std::vector<std::string> lyric_chunks_for_sections(std::string_view lyrics,
                                                   std::span<const SongSection> sections) {
    std::string text;
    for (std::size_t i = 0; i < lyrics.size(); ++i) {
        // A slash with a space on each side becomes a line break, and i skips its other two
        // characters. Carriage returns are dropped so that a blank line between CRLF lines still
        // reads as two adjacent breaks.
        if (lyrics.substr(i, 3) == " / ") {
            text += '\n';
            i += 2;
        } else if (lyrics[i] != '\r') {
            text += lyrics[i];
        }
    }
    std::vector<Block> blocks;
    bool headers = false;
    Block current;
    // A blank body is not stored, so a bare repeated "[Chorus]" header leaves the chorus to a
    // block that has words.
    const auto close = [&] {
        std::string body = trimmed(current.text);
        if (!body.empty()) blocks.push_back({current.name, std::move(body)});
    };
    for (std::string_view raw : lines_of(text)) {
        const std::string_view line = theory_trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Must run before current is replaced, or the text under the previous header would be
            // lost.
            close();
            headers = true;
            current = {header_word(line), {}};
        } else {
            current.text += line;
            current.text += '\n';
        }
    }
    // The last block has no header after it to close it.
    close();
    return headers ? chunks_by_headers(blocks, sections) : chunks_by_paragraphs(text, sections);
}

}  // namespace zunt::daw
