// From a lyric to segments: syllable parsing, consonant segments, the syllable's build with the
// consonant squeeze, and the split of a lyric into syllables or an untimed note's kept coda.
#include "voice_lyrics.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::daw::dsp {

namespace {

using enum PhonemeClass;

// The next well-formed UTF-8 code point at `pos`, moving `pos` past it; bytes that do not form
// one are skipped one at a time. Returns -1 at the end.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    while (pos < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[pos]);
        if (b0 < 0x80) {
            ++pos;
            return b0;
        }
        // n is the number of continuation bytes the lead byte announces, and least the smallest
        // value that needs that many. A stray continuation byte leaves n at 0 and is rejected.
        std::size_t n = 0;
        char32_t cp = 0, least = 0;
        if ((b0 & 0xE0) == 0xC0)
            n = 1, cp = b0 & 0x1F, least = 0x80;
        else if ((b0 & 0xF0) == 0xE0)
            n = 2, cp = b0 & 0x0F, least = 0x800;
        else if ((b0 & 0xF8) == 0xF0)
            n = 3, cp = b0 & 0x07, least = 0x10000;
        // The whole sequence must lie inside the text, so one cut off at the end is not read past
        // it.
        bool ok = n > 0 && pos + n < s.size();
        for (std::size_t i = 1; ok && i <= n; ++i) {
            const auto b = static_cast<unsigned char>(s[pos + i]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects overlong forms, surrogates and values above the Unicode range. The bytes C0 80,
        // for instance, decode to 0, which is below the least value of 0x80.
        if (ok && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
            pos += n + 1;
            return cp;
        }
        // Moving on by one byte finds the next good character quickly: in C9 61 the lone C9 is
        // dropped and the 'a' after it is still read.
        ++pos;
    }
    return static_cast<char32_t>(-1);
}

// This value lies above 0x10FFFF, so no decoded character can be mistaken for the end.
constexpr char32_t kEnd = static_cast<char32_t>(-1);

// Syllable dots, stress marks and tie bars have no effect.
bool dropped_mark(char32_t c) {
    return c == U'.' || c == 0x02C8 || c == 0x02CC || c == 0x035C || c == 0x0361;
}

// Since marks vanish here, a 't' and an 's' joined by a tie bar, or parted by a syllable dot,
// reach the parser as neighbours and match the affricate table.
char32_t next_kept(std::string_view s, std::size_t& pos) {
    for (;;) {
        const char32_t c = next_code_point(s, pos);
        if (c == kEnd || !dropped_mark(c)) return c;
    }
}

// Turns the code point back into UTF-8, the form phoneme_lookup takes: 0x0283 becomes the bytes CA
// 83.
std::optional<VoicePhoneme> lookup_code_point(char32_t c) {
    char text[2];
    if (c < 0x80) {
        text[0] = static_cast<char>(c);
        return phoneme_lookup(std::string_view(text, 1));
    }
    if (c < 0x800) {
        text[0] = static_cast<char>(0xC0 | (c >> 6));
        text[1] = static_cast<char>(0x80 | (c & 0x3F));
        return phoneme_lookup(std::string_view(text, 2));
    }
    return std::nullopt;  // the inventory holds no symbol of three or more bytes
}

// Two symbols that are read as one affricate. The phoneme entry of `fricative` supplies its
// formants and noise; it need not equal `second`, as the last two rows of the table show.
struct AffricatePair {
    char32_t first, second, fricative;
    bool voiced;
};
// Each `fricative` must be known to phoneme_lookup, because the parser uses the result without
// testing it.
constexpr AffricatePair kAffricates[] = {
    {U't', U's', U's', false},     {U'd', U'z', U'z', true},        {U'p', U'f', U'f', false},
    {U't', 0x0283, 0x0283, false}, {U'd', 0x0292, 0x0292, true},    {U't', 0x0255, 0x0255, false},
    {U'd', 0x0291, 0x0291, true},  {0x0288, 0x0282, 0x0283, false}, {0x0256, 0x0290, 0x0292, true},
};

}  // namespace

std::uint32_t seconds_to_samples(float seconds, float rate) {
    const float x = seconds * rate;
    // Written as a negation so that NaN gives 0 along with zero and negative times.
    if (!(x > 0.0f)) return 0;
    // Converting a float of 2^32 or more to a 32-bit integer is undefined, so such lengths stop at
    // the largest value.
    if (x >= 4294967296.0f) return 4294967295u;
    return static_cast<std::uint32_t>(x);
}

// Reads one symbol ahead to spot affricates, collects the phonemes in a flat list, then divides
// that list around its nucleus. The vectors in `out` are cleared and refilled, so a caller that
// reuses one object also reuses its memory.
void parse_syllable_into(std::string_view text, VoiceSyllable& out) {
    // The phonemes in text order go into the onset first and are divided at the end.
    std::vector<VoicePhoneme>& all = out.onset;
    out.onset.clear();
    out.nucleus.clear();
    out.coda.clear();
    std::size_t pos = 0;
    char32_t c = next_kept(text, pos);
    while (c != kEnd) {
        std::size_t after = pos;
        const char32_t next = next_kept(text, after);
        switch (c) {
            case 0x02B0:
            case 0x02B1:
                // Modifiers change the phoneme before them, and one at the very start of the text
                // is ignored.
                if (!all.empty()) all.back().aspirated = true;
                break;
            case 0x02B2:
            case 0x02B7:
                // A palatal or labial modifier becomes a separate 30 ms glide after its consonant,
                // sung like a written j or w but with this fixed duration.
                if (auto p = lookup_code_point(c == 0x02B2 ? U'j' : U'w')) {
                    p->duration = 0.03f;
                    all.push_back(*p);
                }
                break;
            case 0x02D0:
            // Length marks are accepted and ignored; vowel lengths come from the note in
            // build_segments_into.
            case 0x02D1: break;
            case 0x0303:
                if (!all.empty()) all.back().nasalized = true;
                break;
            case 0x031A:
                if (!all.empty()) all.back().unreleased = true;
                break;
            case 0x0348:
                if (!all.empty()) all.back().tense = true;
                break;
            default: {
                const AffricatePair* match = nullptr;
                if (next != kEnd)
                    for (const AffricatePair& a : kAffricates)
                        if (a.first == c && a.second == next) match = &a;
                if (match) {
                    // Starts from the fricative's entry and overrides what makes it an affricate.
                    // The duration of 0.1 is what consonant_segments_into works from for its noisy
                    // part.
                    VoicePhoneme p = *lookup_code_point(match->fricative);
                    p.cls = Affricate;
                    p.voicing = match->voiced ? 0.3f : 0.0f;
                    p.duration = 0.1f;
                    p.voiced = match->voiced;
                    all.push_back(p);
                    // Both symbols are used up, so the next one is read afresh and `continue`
                    // skips the normal advance, which would process the second symbol again.
                    pos = after;
                    c = next_kept(text, pos);
                    continue;
                }
                // A symbol the inventory lacks is dropped and the rest of the syllable is still
                // sung.
                if (auto p = lookup_code_point(c)) all.push_back(*p);
            }
        }
        pos = after;
        c = next;
    }

    // Division: onset, nucleus (a vowel run, or else the first nasal or liquid), coda.
    const auto first_vowel =
        std::find_if(all.begin(), all.end(), [](const VoicePhoneme& p) { return p.cls == Vowel; });
    // The nucleus will be the range from start to end. A vowel separated from the first run by a
    // consonant falls into the coda.
    std::size_t start = 0, end = 0;
    if (first_vowel != all.end()) {
        start = static_cast<std::size_t>(first_vowel - all.begin());
        end = start;
        while (end < all.size() && all[end].cls == Vowel) ++end;
        // Off-glides join the nucleus as vowels while no vowel follows them.
        while (end < all.size() && all[end].cls == Glide &&
               !(end + 1 < all.size() && all[end + 1].cls == Vowel)) {
            // Relabelling the glide makes build_segments_into give it a share of the vowel time
            // instead of a short consonant length. A glide with a vowel right after it stays a
            // glide and begins the coda.
            all[end].cls = Vowel;
            ++end;
        }
    } else {
        const auto syllabic = std::find_if(all.begin(), all.end(), [](const VoicePhoneme& p) {
            return p.cls == Nasal || p.cls == Liquid;
        });
        start = static_cast<std::size_t>(syllabic - all.begin());
        // With no vowel, nasal or liquid the range is empty at the end of the list, so the whole
        // syllable stays in the onset.
        end = syllabic == all.end() ? start : start + 1;
    }
    // `all` is the onset itself, so nucleus and coda must be copied out before the resize cuts
    // them off.
    out.nucleus.assign(all.begin() + static_cast<std::ptrdiff_t>(start),
                       all.begin() + static_cast<std::ptrdiff_t>(end));
    out.coda.assign(all.begin() + static_cast<std::ptrdiff_t>(end), all.end());
    all.resize(start);
}

VoiceSyllable parse_syllable(std::string_view text) {
    VoiceSyllable s;
    parse_syllable_into(text, s);
    return s;
}

// Appends the segments of one consonant to `out`. The context is the formants of the neighbouring
// vowel: closures, bursts and noise keep them, so the mouth is already shaped for that vowel,
// while glides, liquids and nasals move to their own.
void consonant_segments_into(const VoicePhoneme& p, const Formants& context, bool in_coda,
                             float rate, float scale, std::vector<VoiceSegment>& out) {
    const float c = std::max(scale, 0.3f);
    // The floor of 8 samples keeps a segment from vanishing at low rates or short durations.
    const auto samples = [&](float seconds) {
        return std::max(seconds_to_samples(c * seconds, rate), std::uint32_t{8});
    };
    const auto segment = [&](float seconds, float voicing, float transition) {
        VoiceSegment s;
        s.duration = samples(seconds);
        s.f1 = context[0];
        s.f2 = context[1];
        s.f3 = context[2];
        s.voicing = voicing;
        s.transition = transition;
        return s;
    };
    const auto own_formants = [&](VoiceSegment s) {
        s.f1 = p.f1;
        s.f2 = p.f2;
        s.f3 = p.f3;
        return s;
    };
    const auto with_noise = [&](VoiceSegment s) {
        s.noise_freq = p.noise_freq;
        s.noise_bw = p.noise_bw;
        s.noise_amp = p.noise_amp;
        return s;
    };
    // The burst has its own band and level, and the segment also carries steady noise in the same
    // band. The factor amp applies to the burst alone.
    const auto burst = [&](VoiceSegment s, float amp) {
        s.kind = kBurstSegment;
        s.burst_freq = p.noise_freq;
        s.burst_bw = p.noise_bw;
        s.burst_amp = amp * p.noise_amp;
        return with_noise(s);
    };
    switch (p.cls) {
        // Nucleus vowels are timed by build_segments_into and do not come here. A vowel that ended
        // up in the coda does, and adds no sound.
        case Vowel: return;
        case Glide:
        case Liquid: {
            // A long liquid with a high first formant is sung as two halves: 0.08 s becomes two
            // segments of 0.04 s, each starting its own 10 ms transition.
            const int n = p.cls == Liquid && p.f1 > 390.0f && p.duration > 0.06f ? 2 : 1;
            for (int i = 0; i < n; ++i)
                out.push_back(
                    own_formants(segment(p.duration / static_cast<float>(n), p.voicing, 0.01f)));
            return;
        }
        case Nasal: {
            VoiceSegment s = own_formants(segment(p.duration, p.voicing, 0.012f));
            s.nasal = 1.0f;
            out.push_back(s);
            return;
        }
        case Stop: {
            // The closure comes first: silent for voiceless stops, weakly voiced for voiced ones,
            // and longer for tense ones.
            out.push_back(segment(p.tense ? 0.07f : 0.04f, p.voiced ? 0.2f : 0.0f, 0.008f));
            // An unreleased mark suppresses the burst in the coda alone; in the onset the stop is
            // still released.
            if (p.noise_freq > 0.0f && p.noise_amp > 0.0f && !(in_coda && p.unreleased)) {
                out.push_back(burst(segment(0.012f, 0.0f, 0.002f), 1.4f));
                // Voiceless stops that are not tense get a breathy gap before the voice returns,
                // 55 ms when aspirated and 22 ms otherwise. Voiced and tense stops go straight on.
                if (!p.voiced && !p.tense) {
                    VoiceSegment a = segment(p.aspirated ? 0.055f : 0.022f, 0.0f, 0.004f);
                    a.aspiration = 0.55f;
                    out.push_back(a);
                }
            }
            return;
        }
        case Fricative:
            out.push_back(with_noise(segment(p.duration, p.voicing, 0.01f)));
            if (p.aspirated) {
                VoiceSegment a = segment(0.03f, 0.0f, 0.004f);
                a.aspiration = 0.4f;
                out.push_back(a);
            }
            return;
        case Affricate:
            out.push_back(segment(0.04f, p.voiced ? 0.2f : 0.0f, 0.008f));
            // The parser's duration of 0.1 gives a noisy part of 0.09 s, which follows the 0.04 s
            // closure. Both are still multiplied by the scale.
            out.push_back(burst(segment(p.duration - 0.04f + 0.03f, p.voicing, 0.004f), 0.8f));
            if (p.aspirated) {
                VoiceSegment a = segment(0.04f, 0.0f, 0.004f);
                a.aspiration = 0.45f;
                out.push_back(a);
            }
            return;
        case Aspirate: {
            VoiceSegment a = segment(p.duration, p.voiced ? 0.5f : 0.0f, 0.006f);
            a.aspiration = 0.6f;
            out.push_back(a);
            return;
        }
    }
}

std::vector<VoiceSegment> consonant_segments(const VoicePhoneme& p, const Formants& context,
                                             bool in_coda, float rate, float scale) {
    std::vector<VoiceSegment> out;
    consonant_segments_into(p, context, in_coda, rate, scale, out);
    return out;
}

namespace {

// Stands in for the vowel's formants when a syllable has no nucleus, both as consonant context and
// as the vowel that is then sung.
constexpr Formants kNeutral = {600, 1300, 2500};

Formants formants_of(const VoicePhoneme& p) {
    return {p.f1, p.f2, p.f3};
}

// The onset consonants that a legato syllable keeps. The others would interrupt the voice with
// closure, noise or breath; codas are not filtered.
bool sung_in_legato(const VoicePhoneme& p) {
    return p.cls == Glide || p.cls == Nasal || p.cls == Liquid;
}

}  // namespace

// Appends one syllable of about `length` samples to `out` in the order onset, vowels, coda, and
// returns the number of onset segments so that the caller can find where the vowels start.
// Consonants are measured first, and the vowels get the time that is left.
std::size_t build_segments_into(const VoiceSyllable& s, std::uint32_t length, bool legato,
                                float rate, float scale, std::vector<VoiceSegment>& out) {
    const bool has_nucleus = !s.nucleus.empty();
    const Formants onset_ctx = has_nucleus ? formants_of(s.nucleus.front()) : kNeutral;
    const Formants coda_ctx = has_nucleus ? formants_of(s.nucleus.back()) : kNeutral;
    // The nasal mark of the first nucleus phoneme decides for the whole vowel run; marks on later
    // vowels have no effect.
    const float vowel_nasal = has_nucleus && s.nucleus.front().nasalized ? 0.45f : 0.0f;

    // `out` may already hold earlier syllables, so the sums and the squeeze below start here and
    // leave those untouched.
    const std::size_t first = out.size();
    for (const VoicePhoneme& p : s.onset)
        if (!legato || sung_in_legato(p))
            consonant_segments_into(p, onset_ctx, false, rate, scale, out);
    const std::size_t onset_end = out.size();
    const std::size_t onset_count = onset_end - first;
    // The coda is built after the vowels; its segments are made first to fit the consonants.
    const std::size_t coda_at = out.size();
    for (const VoicePhoneme& p : s.coda)
        consonant_segments_into(p, coda_ctx, true, rate, scale, out);

    std::uint64_t consonants = 0;
    for (std::size_t i = first; i < out.size(); ++i) consonants += out[i].duration;
    // Consonants may take 45 % of the syllable. For 10000 samples the limit is 4500, so consonants
    // of 4000 and 2000 shrink by 0.75 to 3000 and 1500, and the vowels get 5500.
    const float half = std::trunc(0.45f * static_cast<float>(length));
    if (half < static_cast<float>(consonants)) {
        const float ratio = half / static_cast<float>(consonants);
        consonants = 0;
        for (std::size_t i = first; i < out.size(); ++i) {
            const float squeezed = std::trunc(static_cast<float>(out[i].duration) * ratio);
            out[i].duration = std::max(static_cast<std::uint32_t>(squeezed), std::uint32_t{4});
            // Summed again because truncation and the floor of 4 samples shift the total away from
            // the limit.
            consonants += out[i].duration;
        }
    }
    const std::uint32_t least = seconds_to_samples(0.03f, rate);
    // The comparison comes before the subtraction because the values are unsigned and would wrap.
    // The 30 ms floor keeps a vowel audible in very short notes, so such a syllable can run longer
    // than its length.
    const std::uint32_t vowel_time = std::max(
        length > consonants ? static_cast<std::uint32_t>(length - consonants) : std::uint32_t{0},
        least);

    const auto vowel = [&](const Formants& f, std::uint32_t duration, float voicing, float nasal) {
        VoiceSegment v;
        v.duration = duration;
        v.f1 = f[0];
        v.f2 = f[1];
        v.f3 = f[2];
        v.voicing = voicing;
        v.nasal = nasal;
        v.transition = 0.018f;
        return v;
    };
    // The vowels go between onset and coda.
    const std::size_t coda_count = out.size() - coda_at;
    const std::size_t vowels = has_nucleus ? s.nucleus.size() : 1;
    out.resize(out.size() + vowels);
    // The resize put the blank vowel segments behind the coda; the rotation swaps the two blocks
    // and keeps the coda's order.
    std::rotate(out.begin() + static_cast<std::ptrdiff_t>(coda_at),
                out.begin() + static_cast<std::ptrdiff_t>(coda_at + coda_count), out.end());
    // Taken after the resize, which may have moved the storage.
    VoiceSegment* v = out.data() + onset_end;
    if (!has_nucleus) {
        v[0] = vowel(kNeutral, vowel_time, 1.0f, 0.0f);
    } else {
        const std::size_t n = s.nucleus.size();
        const auto v_f = static_cast<float>(vowel_time);
        // The first vowel takes 62 % of the time, each middle one up to 20 %, and the last what
        // remains. Three vowels over 10000 samples get 6200, 2000 and 1800.
        std::uint32_t head =
            n == 1 ? vowel_time
                   : std::min(vowel_time, static_cast<std::uint32_t>(std::trunc(0.62f * v_f)));
        head = std::max(head, std::uint32_t{4});
        std::uint32_t rest = vowel_time > head ? vowel_time - head : 0;
        const auto share = static_cast<std::uint32_t>(std::trunc(0.2f * v_f));
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t d = head;
            if (i > 0) {
                // The floor of 4 also applies once the rest is used up, so very short runs can
                // exceed the vowel time slightly.
                d = std::max(i + 1 == n ? rest : std::min(rest, share), std::uint32_t{4});
                rest = rest > d ? rest - d : 0;
            }
            const VoicePhoneme& p = s.nucleus[i];
            // A nasal serving as the nucleus is fully nasal and keeps its own voicing. Everything
            // else, including a liquid nucleus, is sung at full voicing.
            v[i] = p.cls == Nasal ? vowel(formants_of(p), d, p.voicing, 1.0f)
                                  : vowel(formants_of(p), d, 1.0f, vowel_nasal);
        }
    }
    return onset_count;
}

std::vector<VoiceSegment> build_segments(const VoiceSyllable& s, std::uint32_t length, bool legato,
                                         float rate, float scale) {
    std::vector<VoiceSegment> out;
    build_segments_into(s, length, legato, rate, scale, out);
    return out;
}

// Picks the nearest of five vowels without blending: 0.5 gives 2 and so the third row. Values
// outside 0 to 1 land on the end rows, and NaN on the first.
Formants vowel_formants(float v) {
    static constexpr Formants kVowels[] = {{730, 1090, 2440},
                                           {390, 2090, 2800},
                                           {270, 2290, 3010},
                                           {400, 800, 2400},
                                           {300, 870, 2240}};
    const float r = std::round(v * 4.0f);
    const std::size_t i = r >= 4.0f ? 4 : r > 0.0f ? static_cast<std::size_t>(r) : 0;
    return kVowels[i];
}

// Fills out.active with what is sung from the start of the note, and out.pending with the coda an
// untimed note keeps for its release. A timed note shares its duration among all syllables; an
// untimed one sings the first syllable that is not empty and ignores the rest.
void lyric_segments_into(std::string_view lyric, float duration, bool legato, float rate,
                         float cons, float vowel, const Formants& current, VoiceSyllable& work,
                         LyricSegments& out) {
    out.active.clear();
    out.pending.clear();
    // Durations are in frames, and the negation makes NaN count as untimed too.
    const bool untimed = !(duration > 1.0f);
    // An untimed note gets ten minutes of vowel, which Singer::release normally cuts short. For a
    // timed note the rate of 1 merely converts the frame count to an integer with the same limits.
    const std::uint32_t held =
        untimed ? seconds_to_samples(600.0f, rate) : seconds_to_samples(duration, 1.0f);
    // The consonant setting stretches consonants from 0.6 to 1.5 times their nominal length.
    const float scale = 0.6f + 0.9f * cons;

    // Counts the syllables between dashes, skipping empty ones, so "a--b" has two. The loop
    // further down must split in the same way or the shares would not match.
    std::size_t pieces = 0;
    for (std::size_t i = 0; i < lyric.size();) {
        const std::size_t dash = std::min(lyric.find('-', i), lyric.size());
        if (dash > i) ++pieces;
        i = dash + 1;
    }
    if (pieces == 0) {
        // Without text a legato note holds the formants the singer has now, and other notes use
        // the vowel setting.
        const Formants f = legato ? current : vowel_formants(vowel);
        VoiceSegment s;
        s.duration = held;
        s.f1 = f[0];
        s.f2 = f[1];
        s.f3 = f[2];
        s.voicing = 1.0f;
        s.transition = 0.018f;
        out.active.push_back(s);
        return;
    }
    // 48000 frames over three syllables give 16000 each. A remainder of the division is dropped.
    const std::uint32_t each =
        std::max(held / static_cast<std::uint32_t>(pieces), std::uint32_t{1});
    bool first = true;
    for (std::size_t i = 0; i < lyric.size();) {
        const std::size_t dash = std::min(lyric.find('-', i), lyric.size());
        const std::string_view piece = lyric.substr(i, dash - i);
        i = dash + 1;
        if (piece.empty()) continue;
        parse_syllable_into(piece, work);
        if (untimed) {
            // The true length is unknown, so the consonants are fitted as if the syllable lasted
            // half a second. Fitting them to ten minutes would leave them without any squeeze.
            const std::size_t onset = build_segments_into(work, seconds_to_samples(0.5f, rate),
                                                          legato, rate, scale, out.active);
            // A syllable without a nucleus still has one neutral vowel, hence the minimum of 1.
            // The index counts from 0 because active was cleared above.
            const std::size_t split = onset + std::max<std::size_t>(work.nucleus.size(), 1);
            out.pending.assign(out.active.begin() + static_cast<std::ptrdiff_t>(split),
                               out.active.end());
            out.active.resize(split);
            // The last vowel is the one sustained, so in a diphthong the earlier part keeps its
            // short length and the final sound is held.
            out.active.back().duration = held;
            return;
        }
        // Legato applies to the first syllable, which joins the previous note. Later ones keep all
        // their onset consonants, since these mark the syllable breaks.
        build_segments_into(work, each, first && legato, rate, scale, out.active);
        first = false;
    }
}

LyricSegments lyric_segments(std::string_view lyric, float duration, bool legato, float rate,
                             float cons, float vowel, const Formants& current) {
    LyricSegments out;
    VoiceSyllable work;
    lyric_segments_into(lyric, duration, legato, rate, cons, vowel, current, work, out);
    return out;
}

}  // namespace zunt::daw::dsp
