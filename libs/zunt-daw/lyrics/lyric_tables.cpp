// The lyric converters' tables, one row per line, copied from their sources.

#include "lyrics/lyric_tables.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zunt::daw::lyrics {

namespace {

#include "lyrics/mandarin_readings_table.inc"

// Order matters inside the table: "tsh" stands before "ts" and "sh" before "s", so "tsha tsa"
// reads as "tʃatsa" and not as t plus "ʃ". A lone "c" or "y" has no row, because its sound depends
// on its neighbours: "cycle" is "sikle", "yes" is "jes". Both ":" and "ː" lengthen the vowel
// before them.
constexpr LatinRow kLatinRowData[] = {
    {U"tsh", "tʃ"}, {U"ch", "tʃ"}, {U"sh", "ʃ"}, {U"th", "θ"},  {U"zh", "ʒ"},  {U"dj", "dʒ"},
    {U"dz", "dz"},  {U"kh", "kʰ"}, {U"ng", "ŋ"}, {U"ts", "ts"}, {U"qu", "kw"}, {U"a", "a"},
    {U"e", "e"},    {U"i", "i"},   {U"o", "o"},  {U"u", "u"},   {U"g", "g"},   {U"w", "w"},
    {U"b", "b"},    {U"d", "d"},   {U"f", "f"},  {U"h", "h"},   {U"k", "k"},   {U"l", "l"},
    {U"m", "m"},    {U"n", "n"},   {U"p", "p"},  {U"s", "s"},   {U"t", "t"},   {U"v", "v"},
    {U"z", "z"},    {U"j", "dʒ"},  {U"q", "k"},  {U"r", "ɾ"},   {U"x", "ks"},  {U"ß", "s"},
    {U"ä", "æ"},    {U"è", "ɛ"},   {U"é", "ɛ"},  {U"ö", "ø"},   {U"ü", "y"},   {U":", "ː"},
    {U"ː", "ː"},
};

// The rows are hiragana only. There is none for っ or small ゃ, ゅ and ょ, which take their sound from
// the kana beside them. Small vowels repeat the full ones, so ふぁ can still come out as "ɸɯ-a".
constexpr KanaRow kKanaRowData[] = {
    {U'あ', "a"},   {U'ぁ', "a"},   {U'い', "i"},   {U'ぃ', "i"},   {U'う', "ɯ"},   {U'ぅ', "ɯ"},
    {U'え', "e"},   {U'ぇ', "e"},   {U'お', "o"},   {U'ぉ', "o"},   {U'か', "ka"},  {U'き', "ki"},
    {U'く', "kɯ"},  {U'け', "ke"},  {U'こ', "ko"},  {U'が', "ga"},  {U'ぎ', "gi"},  {U'ぐ', "gɯ"},
    {U'げ', "ge"},  {U'ご', "go"},  {U'さ', "sa"},  {U'し', "ɕi"},  {U'す', "sɯ"},  {U'せ', "se"},
    {U'そ', "so"},  {U'ざ', "dza"}, {U'じ', "dʑi"}, {U'ず', "dzɯ"}, {U'ぜ', "dze"}, {U'ぞ', "dzo"},
    {U'た', "ta"},  {U'ち', "tɕi"}, {U'つ', "tsɯ"}, {U'て', "te"},  {U'と', "to"},  {U'だ', "da"},
    {U'ぢ', "dʑi"}, {U'づ', "dzɯ"}, {U'で', "de"},  {U'ど', "do"},  {U'な', "na"},  {U'に', "ni"},
    {U'ぬ', "nɯ"},  {U'ね', "ne"},  {U'の', "no"},  {U'は', "ha"},  {U'ひ', "çi"},  {U'ふ', "ɸɯ"},
    {U'へ', "he"},  {U'ほ', "ho"},  {U'ば', "ba"},  {U'び', "bi"},  {U'ぶ', "bɯ"},  {U'べ', "be"},
    {U'ぼ', "bo"},  {U'ぱ', "pa"},  {U'ぴ', "pi"},  {U'ぷ', "pɯ"},  {U'ぺ', "pe"},  {U'ぽ', "po"},
    {U'ま', "ma"},  {U'み', "mi"},  {U'む', "mɯ"},  {U'め', "me"},  {U'も', "mo"},  {U'や', "ja"},
    {U'ゆ', "jɯ"},  {U'よ', "jo"},  {U'ら', "ɾa"},  {U'り', "ɾi"},  {U'る', "ɾɯ"},  {U'れ', "ɾe"},
    {U'ろ', "ɾo"},  {U'わ', "wa"},  {U'を', "o"},   {U'ん', "ɴ"},   {U'ゔ', "bɯ"},
};

// The position is the key, in Unicode's jamo order, so a row can't be moved or dropped. For 한,
// U+D55C less U+AC00 is 10588: 10588 / 588 gives initial 18 ("h"), and the remainder 4 gives vowel
// 0 ("a") and final 4 ("n"). The empty row 11 is the silent initial, as in 아.
constexpr std::string_view kHangulInitialData[] = {
    "k", "k͈", "n",  "t",  "t͈",   "ɾ",  "m",  "p",  "p͈", "s",
    "s͈", "",  "tɕ", "t͈ɕ", "tɕʰ", "kʰ", "tʰ", "pʰ", "h",
};
// Also keyed by position: "we" stands at both 11 and 15 because two different vowels share that
// sound, and merging them would shift the rows after.
constexpr std::string_view kHangulVowelData[] = {
    "a",  "ɛ",  "ja", "jɛ", "ʌ",  "e",  "jʌ", "je", "o",  "wa", "wɛ",
    "we", "jo", "u",  "wʌ", "we", "wi", "ju", "ɯ",  "ɰi", "i",
};
// Row 0 means no final consonant. Clusters are cut to the one sound that is heard, hence the many
// repeats.
constexpr std::string_view kHangulFinalData[] = {
    "",  "k̚", "k̚", "k̚", "n", "n", "n", "t̚", "l", "k̚", "m", "p̚", "t̚", "t̚",
    "p̚", "l", "m", "p̚", "p̚", "t̚", "t̚", "ŋ", "t̚", "t̚", "k̚", "t̚", "p̚", "t̚",
};

// "zh", "ch" and "sh" come before "z", "c" and "s", or "zhong" would be cut as "z" plus "hong".
// The pairs differ by breath, not voice: "b" is "p" and "p" is "pʰ".
constexpr PinyinRow kPinyinInitialData[] = {
    {"zh", "ʈʂ"}, {"ch", "ʈʂʰ"}, {"sh", "ʂ"}, {"b", "p"}, {"p", "pʰ"}, {"m", "m"},   {"f", "f"},
    {"d", "t"},   {"t", "tʰ"},   {"n", "n"},  {"l", "l"}, {"g", "k"},  {"k", "kʰ"},  {"h", "x"},
    {"j", "tɕ"},  {"q", "tɕʰ"},  {"x", "ɕ"},  {"r", "ɻ"}, {"z", "ts"}, {"c", "tsʰ"}, {"s", "s"},
};

// The right side is still pinyin and each one has a row in kPinyinFinalData, where its sound is
// found: "yuan" becomes "van", which gives "ɥɛn". A new row needs a final that exists there.
constexpr PinyinRow kPinyinYwFormData[] = {
    {"yu", "v"},      {"yi", "i"},   {"yin", "in"}, {"ying", "ing"},  {"yan", "ian"},
    {"yuan", "van"},  {"yue", "ve"}, {"yun", "vn"}, {"wu", "u"},      {"wen", "un"},
    {"weng", "ueng"}, {"wei", "ui"}, {"you", "iu"}, {"yong", "iong"},
};

// There is "ve" but no "ue", so "xue" needs its u read as ü first. Sounds that hang on the initial
// aren't here either: "shi" is expected to end in "ɨ" and "bo" to be "pwo", though the rows say
// "i" and "o".
constexpr PinyinRow kPinyinFinalData[] = {
    {"a", "a"},      {"e", "ɤ"},     {"i", "i"},      {"o", "o"},      {"u", "u"},
    {"v", "y"},      {"ai", "ai"},   {"ei", "ei"},    {"ao", "au"},    {"ou", "ou"},
    {"an", "an"},    {"en", "ən"},   {"er", "əɻ"},    {"ia", "ja"},    {"ie", "je"},
    {"iu", "jou"},   {"in", "in"},   {"ua", "wa"},    {"uo", "wo"},    {"ui", "wei"},
    {"un", "wən"},   {"ve", "ɥe"},   {"vn", "yn"},    {"ang", "aŋ"},   {"eng", "əŋ"},
    {"ong", "ʊŋ"},   {"iao", "jau"}, {"ian", "jɛn"},  {"ing", "iŋ"},   {"uai", "wai"},
    {"uan", "wan"},  {"van", "ɥɛn"}, {"iang", "jaŋ"}, {"iong", "jʊŋ"}, {"uang", "waŋ"},
    {"ueng", "wəŋ"},
};

// Finals fall together far more than initials: บ starts as "b" but closes as "p̚" (เก็บ is
// "kep̚"), and ร and ล both close as "n".
constexpr ThaiRow kThaiConsonantData[] = {
    {U'ก', "k", "k̚"},  {U'ข', "kʰ", "k̚"}, {U'ฃ', "kʰ", ""},  {U'ค', "kʰ", "k̚"},  {U'ฅ', "kʰ", ""},
    {U'ฆ', "kʰ", "k̚"}, {U'ง', "ŋ", "ŋ"},  {U'จ', "tɕ", "t̚"}, {U'ฉ', "tɕʰ", "t̚"}, {U'ช', "tɕʰ", "t̚"},
    {U'ซ', "s", "t̚"},  {U'ฌ', "tɕʰ", ""}, {U'ญ', "j", "n"},  {U'ฎ', "d", "t̚"},   {U'ฏ', "t", "t̚"},
    {U'ฐ', "tʰ", "t̚"}, {U'ฑ', "tʰ", "t̚"}, {U'ฒ', "tʰ", "t̚"}, {U'ณ', "n", "n"},   {U'ด', "d", "t̚"},
    {U'ต', "t", "t̚"},  {U'ถ', "tʰ", "t̚"}, {U'ท', "tʰ", "t̚"}, {U'ธ', "tʰ", "t̚"},  {U'น', "n", "n"},
    {U'บ', "b", "p̚"},  {U'ป', "p", "p̚"},  {U'ผ', "pʰ", "p̚"}, {U'ฝ', "f", "p̚"},   {U'พ', "pʰ", "p̚"},
    {U'ฟ', "f", "p̚"},  {U'ภ', "pʰ", "p̚"}, {U'ม', "m", "m"},  {U'ย', "j", "j"},   {U'ร', "r", "n"},
    {U'ล', "l", "n"},  {U'ว', "w", "w"},  {U'ศ', "s", "t̚"},  {U'ษ', "s", "t̚"},   {U'ส', "s", "t̚"},
    {U'ห', "h", ""},   {U'ฬ', "l", "n"},  {U'อ', "ʔ", ""},   {U'ฮ', "h", ""},
};

// The second column is a respelling in Latin letters, not finished IPA, kept in the field named
// ipa. "bove" is there as a syllable, not a word.
constexpr PinyinRow kLatinSyllableExceptionData[] = {
    {"love", "lav"}, {"give", "giv"}, {"have", "hav"}, {"live", "liv"}, {"come", "kam"},
    {"some", "sam"}, {"done", "dan"}, {"one", "wan"},  {"gone", "gon"}, {"none", "nan"},
    {"move", "muv"}, {"dove", "dav"}, {"bove", "bav"}, {"the", "da"},
};

// Each row works on the result of the rows before, so the order is part of the data. "ai" must
// precede "igh", or "igh" would turn to "ai" and on to "ei". "ou" must precede "oa", or "boat"
// would go through "bout" to "baut". "eigh" must precede "igh", which is its tail.
constexpr PinyinRow kLatinRespellingData[] = {
    {"ee", "i"},      {"ea", "i"},    {"oo", "u"},   {"ou", "au"}, {"ai", "ei"},
    {"ay", "ei"},     {"oa", "ou"},   {"oy", "oi"},  {"ie", "i"},  {"tion", "shon"},
    {"sion", "shon"}, {"eigh", "ei"}, {"igh", "ai"},
};

constexpr std::u32string_view kHoldWordData[] = {
    U"-", U"_", U"~", U"--", U"—", U"–",
};

// Entries are lower case, so a group has to be lower-cased before the comparison for "(CHORUS)" to
// match.
constexpr std::string_view kGroupDirectionWordData[] = {
    "chorus", "verse",        "intro",     "outro",      "bridge", "repeat", "refrain", "hook",
    "solo",   "instrumental", "interlude", "pre-chorus", "x2",     "x3",     "x4",
};

constexpr std::string_view kChordQualityData[] = {
    "maj", "min", "dim", "aug", "sus", "add",
};

}  // namespace

// The header's extern declarations give these constants external linkage, which a namespace-scope
// const would otherwise lack. Each span takes its length from its array, so a new row needs no
// count changed.
const std::span<const LatinRow> kLatinRows{kLatinRowData};
const std::span<const KanaRow> kKanaRows{kKanaRowData};
const std::span<const std::string_view> kHangulInitials{kHangulInitialData};
const std::span<const std::string_view> kHangulVowels{kHangulVowelData};
const std::span<const std::string_view> kHangulFinals{kHangulFinalData};
const std::span<const PinyinRow> kPinyinInitials{kPinyinInitialData};
const std::span<const PinyinRow> kPinyinYwForms{kPinyinYwFormData};
const std::span<const PinyinRow> kPinyinFinals{kPinyinFinalData};
const std::span<const ThaiRow> kThaiConsonants{kThaiConsonantData};
const std::span<const PinyinRow> kLatinSyllableExceptions{kLatinSyllableExceptionData};
const std::span<const PinyinRow> kLatinRespellings{kLatinRespellingData};
const std::span<const std::u32string_view> kHoldWords{kHoldWordData};
const std::span<const std::string_view> kGroupDirectionWords{kGroupDirectionWordData};
const std::span<const std::string_view> kChordQualities{kChordQualityData};

std::string_view mandarin_reading(char32_t c) {
    std::size_t at;
    // The index table holds the two Han blocks back to back, without the 64 code points between
    // them. The first block fills slots 0 to 6591, so U+4E00 lands on 6592 and 你 (U+4F60) on 6592
    // + 352 = 6944.
    if (c >= 0x3400 && c <= 0x4DBF)
        at = c - 0x3400;
    else if (c >= 0x4E00 && c <= 0x9FFF)
        at = (0x4DBF - 0x3400 + 1) + (c - 0x4E00);
    else
        return {};
    // Two steps, since many characters share a reading: the index gives the number of a distinct
    // reading, and that gives its text.
    return kMandarinReadings[kMandarinIndex[at]];
}

}  // namespace zunt::daw::lyrics
