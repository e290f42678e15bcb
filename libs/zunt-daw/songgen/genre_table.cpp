// The genre table of the song generator, one row per line.

#include <array>

#include "songgen/song_plan.hpp"

namespace zunt::daw {
namespace {

using W = std::string_view;
// The size is written out for each list. Too small a number does not compile, but too large a one
// does and leaves empty words at the end, so change it together with the words.
template <std::size_t N>
using Words = std::array<W, N>;

// clang-format off
constexpr Words<7> kTranceParts = {"drums", "rolling bass", "supersaw lead", "warm pad", "pluck", "arp", "riser"};
// Each of these second lists begins with the genre's own name and adds other words for it, all in
// lower case. No word stands in two lists, so an exact match leads to one genre at most; keep that
// when adding words.
constexpr Words<3> kTranceAka = {"trance", "uplifting", "psytrance"};
// Part names are plain text repeated from list to list, so a misspelt one still compiles. Copy the
// spelling from a list that already has the part.
constexpr Words<6> kHouseParts = {"drums", "rolling bass", "stab chord", "piano", "warm pad", "synth lead"};
constexpr Words<4> kHouseAka = {"house", "edm", "club", "dance"};
constexpr Words<5> kDeepHouseParts = {"drums", "sub bass", "stab chord", "keys", "ambient pad"};
// "deep house" contains "house", which belongs to another row, so these words tell the two apart
// only when compared whole or with the longer one tried first.
constexpr Words<2> kDeepHouseAka = {"deep house", "deep"};
constexpr Words<6> kTechnoParts = {"drums", "rolling bass", "stab chord", "texture", "arp", "riser"};
constexpr Words<3> kTechnoAka = {"techno", "industrial techno", "rave"};
constexpr Words<5> kDiscoParts = {"drums", "pluck bass", "strings", "keys", "brass"};
constexpr Words<4> kDiscoAka = {"disco", "funk", "nu disco", "boogie"};
constexpr Words<5> kHyperpopParts = {"drums", "sub bass", "hyper lead", "pluck", "warm pad"};
constexpr Words<3> kHyperpopAka = {"hyperpop", "glitch", "pc music"};
constexpr Words<5> kTrapParts = {"drums", "sub bass", "bell", "dark pad", "synth lead"};
constexpr Words<3> kTrapAka = {"trap", "drill", "808"};
constexpr Words<5> kHipHopParts = {"drums", "sub bass", "keys", "warm pad", "bell"};
// Spellings with a space, with a hyphen and run together are separate entries, since each is a
// different string. "rap" is also the tail of "trap", a word of another genre.
constexpr Words<5> kHipHopAka = {"hip hop", "hiphop", "hip-hop", "boom bap", "rap"};
constexpr Words<5> kWitchParts = {"drums", "sub bass", "dark pad", "choir", "bell"};
constexpr Words<3> kWitchAka = {"witch house", "dark", "occult"};
constexpr Words<5> kLofiParts = {"drums", "sub bass", "keys", "warm pad", "guitar"};
constexpr Words<5> kLofiAka = {"lofi", "lo-fi", "chill", "study", "chillhop"};
// This list and the orchestral one have no drums. Cinematic and folk name them last, and the other
// 22 lists name them first.
constexpr Words<5> kAmbientParts = {"ambient pad", "warm pad", "bell", "texture", "sub bass"};
constexpr Words<5> kAmbientAka = {"ambient", "drone", "meditation", "atmospheric", "new age"};
constexpr Words<6> kPopParts = {"drums", "sub bass", "piano", "warm pad", "synth lead", "pluck"};
constexpr Words<7> kPopAka = {"pop", "k-pop", "j-pop", "kpop", "jpop", "radio", "anthem"};
constexpr Words<5> kRockParts = {"drums", "pluck bass", "guitar", "organ", "strings"};
constexpr Words<5> kRockAka = {"rock", "punk", "indie", "grunge", "metal"};
constexpr Words<5> kJazzParts = {"drums", "rolling bass", "piano", "keys", "brass"};
constexpr Words<4> kJazzAka = {"jazz", "swing", "bebop", "bossa"};
constexpr Words<6> kCinematicParts = {"strings", "brass", "choir", "dark pad", "sub bass", "drums"};
constexpr Words<6> kCinematicAka = {"cinematic", "epic", "trailer", "film", "soundtrack", "score"};
constexpr Words<5> kOrchestralParts = {"strings", "brass", "woodwind", "choir", "piano"};
constexpr Words<4> kOrchestralAka = {"orchestral", "orchestra", "classical", "symphonic"};
constexpr Words<5> kSynthwaveParts = {"drums", "rolling bass", "synth lead", "warm pad", "arp"};
constexpr Words<5> kSynthwaveAka = {"synthwave", "retrowave", "outrun", "80s", "vaporwave"};
constexpr Words<6> kDnbParts = {"drums", "growl bass", "warm pad", "pluck", "synth lead", "riser"};
constexpr Words<6> kDnbAka = {"drum and bass", "dnb", "d&b", "jungle", "liquid", "neurofunk"};
constexpr Words<6> kDubstepParts = {"drums", "wobble bass", "growl bass", "laser lead", "dark pad", "riser"};
// `ai_guess_genre` also takes "dubstep" and "wobble" in a track name as a sign of this genre, but
// from a word list of its own, so a change here does not reach it.
constexpr Words<4> kDubstepAka = {"dubstep", "riddim", "brostep", "wobble"};
constexpr Words<5> kHardstyleParts = {"drums", "rolling bass", "supersaw lead", "warm pad", "riser"};
constexpr Words<4> kHardstyleAka = {"hardstyle", "hardcore", "gabber", "rawstyle"};
constexpr Words<5> kDubParts = {"drums", "sub bass", "stab chord", "organ", "texture"};
// "dub" is the start of "dubstep" and "reggae" the start of "reggaeton", both words of other rows,
// so a prefix or substring search would confuse them.
constexpr Words<4> kDubAka = {"dub", "reggae", "roots", "ska"};
constexpr Words<5> kGarageParts = {"drums", "sub bass", "stab chord", "vocal lead", "warm pad"};
constexpr Words<5> kGarageAka = {"garage", "uk garage", "2-step", "2step", "speed garage"};
constexpr Words<5> kReggaetonParts = {"drums", "sub bass", "pluck", "warm pad", "synth lead"};
constexpr Words<4> kReggaetonAka = {"reggaeton", "dembow", "latin", "urbano"};
constexpr Words<5> kAfrobeatParts = {"drums", "pluck bass", "guitar", "keys", "brass"};
constexpr Words<4> kAfrobeatAka = {"afrobeat", "afrobeats", "amapiano", "highlife"};
constexpr Words<4> kChiptuneParts = {"drums", "pluck bass", "synth lead", "arp"};
// "8-bit", "8bit" and "nes" are repeated in `ai_guess_genre`, which looks for them anywhere inside
// the joined track names.
constexpr Words<5> kChiptuneAka = {"chiptune", "8-bit", "8bit", "game", "nes"};
constexpr Words<5> kFolkParts = {"guitar", "piano", "strings", "woodwind", "drums"};
constexpr Words<5> kFolkAka = {"folk", "acoustic", "country", "ballad", "singer-songwriter"};

// Short names that keep each row of the table on one line. Eight rows use `kClub`, three use
// `kScore` (ambient, cinematic and orchestral) and the other 15 use `kSong`.
constexpr FormKind kClub = FormKind::Club, kSong = FormKind::Song, kScore = FormKind::Score;

// The fields are filled by position, so the columns must follow the order in which `GenreProfile`
// declares them. The first four are all strings, and two of them swapped would still compile. The
// first string is unique to its row and covers every name `ai_guess_genre` can return, so renaming
// a row means changing that function too. The second is shared: "pop" also serves reggaeton,
// chiptune and folk. The size must match the rows: one row too many does not compile, while one
// too few leaves a blank profile at the end.
const std::array<GenreProfile, 26> kGenres = {{
    {"trance", "trance", "Kit House 909", "trance", kTranceParts, kTranceAka, 138, -9, kClub},
    {"house", "house", "Kit House 909", "house", kHouseParts, kHouseAka, 124, -9, kClub},
    {"deep house", "deep house", "Kit House 909", "house", kDeepHouseParts, kDeepHouseAka, 122, -10, kClub},
    {"techno", "techno", "Kit Techno Hard", "techno", kTechnoParts, kTechnoAka, 132, -8.5, kClub},
    {"disco", "disco", "Kit Funk", "disco", kDiscoParts, kDiscoAka, 118, -10, kSong},
    {"hyperpop", "hyperpop", "Kit Hyperpop", "trap", kHyperpopParts, kHyperpopAka, 150, -8, kSong},
    {"trap", "hyperpop", "Kit Trap", "trap", kTrapParts, kTrapAka, 140, -8.5, kSong},
    {"hip hop", "lofi", "Kit Boom Bap", "boombap", kHipHopParts, kHipHopAka, 90, -10, kSong},
    {"witch house", "witch house", "Kit Trap", "halftime", kWitchParts, kWitchAka, 70, -11, kSong},
    {"lofi", "lofi", "Kit Lo-Fi Hip-Hop", "boombap", kLofiParts, kLofiAka, 82, -12, kSong},
    {"ambient", "ambient", "Kit Brushes", "halftime", kAmbientParts, kAmbientAka, 72, -16, kScore},
    {"pop", "pop", "Kit Electro 808", "boombap", kPopParts, kPopAka, 112, -9, kSong},
    {"rock", "rock", "Kit Stadium Rock", "boombap", kRockParts, kRockAka, 120, -9.5, kSong},
    {"jazz", "jazz", "Kit Brushes", "halftime", kJazzParts, kJazzAka, 110, -14, kSong},
    {"cinematic", "cinematic", "Kit Stadium Rock", "halftime", kCinematicParts, kCinematicAka, 90, -14, kScore},
    {"orchestral", "cinematic", "Kit Stadium Rock", "halftime", kOrchestralParts, kOrchestralAka, 84, -15, kScore},
    {"synthwave", "synthwave", "Kit New Wave", "trance", kSynthwaveParts, kSynthwaveAka, 104, -10, kSong},
    {"drum and bass", "dnb", "Kit Drum and Bass", "dnb", kDnbParts, kDnbAka, 174, -8.5, kClub},
    {"dubstep", "dnb", "Kit Industrial", "halftime", kDubstepParts, kDubstepAka, 140, -8, kClub},
    {"hardstyle", "techno", "Kit Techno Hard", "techno", kHardstyleParts, kHardstyleAka, 150, -7.5, kClub},
    {"dub", "dub", "Kit Dub", "onedrop", kDubParts, kDubAka, 75, -11, kSong},
    {"garage", "house", "Kit UK Garage", "breakbeat", kGarageParts, kGarageAka, 132, -9, kClub},
    {"reggaeton", "pop", "Kit Dembow", "trap", kReggaetonParts, kReggaetonAka, 95, -8.5, kSong},
    {"afrobeat", "disco", "Kit Afro Percussion", "breakbeat", kAfrobeatParts, kAfrobeatAka, 108, -10, kSong},
    {"chiptune", "pop", "Kit Electro 808", "breakbeat", kChiptuneParts, kChiptuneAka, 140, -10, kSong},
    {"folk", "pop", "Kit Brushes", "halftime", kFolkParts, kFolkAka, 96, -13, kSong},
}};
// clang-format on

}  // namespace

// Hands out a view of the table without copying it. The table has static storage, so the span and
// references to its rows stay valid while the program runs, and the rows come in the order written
// above. `kGenres` is local to this file, which makes this function the way in for other code.
std::span<const GenreProfile> genre_table() {
    return kGenres;
}

}  // namespace zunt::daw
