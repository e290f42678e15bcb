// The candidate lists of the sound choice: 24 genre lists and 30 default lists, one row per line.
#include <array>

#include "songgen/sound_choice.hpp"

namespace zunt::daw {
namespace {

using Sc = SoundChoice;

// Candidates per list, in order.
const std::array kChipLead = {Sc{"synth", "Electronic: Square Lead"}, Sc{"prism", "Chipmunk Arp"}};
// The same two sounds as the chip lead list, in reverse order, so a lead and an arp with the same
// part index get different sounds while both candidates fit.
const std::array kChipArp = {Sc{"prism", "Chipmunk Arp"}, Sc{"synth", "Electronic: Square Lead"}};
const std::array kChipBass = {Sc{"synth", "Electronic: Techno Pluck Bass"}, Sc{"prism", "Octave Bass"}};
const std::array kLofiKeys = {Sc{"prism", "Moonlight EP"}, Sc{"prism", "Rhodes Dream"}};
// With one candidate, part_index % 1 is 0 for each part, so several parts share this sound. If its
// patch fails the fit test, the choice moves on to the role's default list.
const std::array kLofiBass = {Sc{"prism", "Warm Sub"}};
const std::array kLofiPad = {Sc{"prism", "Tape Dream"}, Sc{"prism", "Soft Pad"}};
// The name stays empty because the fit filter passes "auto" through without looking for a patch.
// That candidate cannot drop out, so a style and role that reach this list do not fall back to the
// defaults.
const std::array kAcousticAuto = {Sc{"auto", ""}};
const std::array kHouseBass = {Sc{"prism", "Offbeat Bass"}, Sc{"prism", "Offbeat Bass Two"}};
const std::array kHouseKeys = {Sc{"prism", "Deep Stab"}, Sc{"prism", "Dub Chord"}, Sc{"synth", "Electronic: House Piano"}};
const std::array kDiscoStrings = {Sc{"prism", "Disco Strings"}};
const std::array kDiscoBass = {Sc{"prism", "Octave Bass"}, Sc{"prism", "Funk Pluck"}};
const std::array kTranceLead = {Sc{"prism", "Supersaw Lead"}, Sc{"prism", "Simple Trance Lead"}};
const std::array kTrancePad = {Sc{"prism", "Classic Trance Pad"}, Sc{"prism", "Uplift Pad"}};
const std::array kTranceBass = {Sc{"prism", "Rolling Bass"}, Sc{"prism", "Bajo Trance"}};
const std::array kAmbientPad = {Sc{"prism", "Ether Pad"}, Sc{"prism", "Tranquility Pad"}, Sc{"prism", "Atlantis Pad"}};
const std::array kAmbientLead = {Sc{"prism", "Glass Lead With Bell"}, Sc{"prism", "Spacer Lead"}};
const std::array kBassMusicBass = {Sc{"growl", "wobble"}, Sc{"growl", "neuro"}, Sc{"growl", "reese"}};
const std::array kDubstepLead = {Sc{"growl", "laser"}, Sc{"prism", "Dubstep Lead"}};
const std::array kHyperLead = {Sc{"prism", "Hyper Lead"}, Sc{"prism", "Sugar Stack"}};
const std::array kHardLead = {Sc{"prism", "Hardstyle Lead"}, Sc{"prism", "Hoover Dark"}};
const std::array kHardBass = {Sc{"prism", "Bass Donk"}, Sc{"prism", "Mega Bass"}};
const std::array kWaveLead = {Sc{"prism", "Perfecto Synth"}, Sc{"prism", "Panama Synth"}};
const std::array kWavePad = {Sc{"prism", "Phaser Pad"}, Sc{"prism", "Dreamer Pad"}};
const std::array kWitchPad = {Sc{"prism", "Witch Drag"}, Sc{"prism", "Black Mass"}};

// A row covers each pairing of its styles with its roles, so two styles and three roles in one row
// stand for six combinations. The spans own nothing: they view the arrays above and below, which
// last as long as the program.
struct GenreRow {
    std::span<const std::string_view> styles;
    std::span<const std::string_view> roles;
    // Handed out as it is by genre_sound_list, so callers hold a view of the table and must copy
    // what they want to change.
    std::span<const Sc> list;
};

// "vocal lead" is left out here and in the other role sets, so it takes its default list in every
// style.
constexpr std::string_view kLeadRoles[] = {"supersaw lead", "synth lead", "hyper lead", "laser lead"};
constexpr std::string_view kStChip[] = {"chiptune"};
constexpr std::string_view kStLofi[] = {"lofi"};
constexpr std::string_view kStAcoustic[] = {"folk", "jazz", "rock", "cinematic", "orchestral"};
constexpr std::string_view kStHouse[] = {"house", "deep house"};
constexpr std::string_view kStDisco[] = {"disco"};
constexpr std::string_view kStTrance[] = {"trance"};
constexpr std::string_view kStAmbient[] = {"ambient"};
// Dubstep is named here and again on its own below: both styles share the bass list, but the lead
// row is for dubstep alone. A "laser lead" in drum and bass therefore comes from the defaults.
constexpr std::string_view kStBassMusic[] = {"dubstep", "drum and bass"};
constexpr std::string_view kStDubstep[] = {"dubstep"};
constexpr std::string_view kStHyper[] = {"hyperpop"};
constexpr std::string_view kStHard[] = {"hardstyle"};
constexpr std::string_view kStWave[] = {"synthwave"};
constexpr std::string_view kStWitch[] = {"witch house"};

constexpr std::string_view kRoArp[] = {"arp"};
// Used by the disco row as well as the chiptune row, so a role added here changes both styles.
constexpr std::string_view kRoChipBass[] = {"sub bass", "pluck bass", "rolling bass"};
constexpr std::string_view kRoKeysPiano[] = {"keys", "piano"};
// Shared by the lofi, house and trance bass rows. In those styles "pluck bass" is not covered and
// goes to its default list.
constexpr std::string_view kRoSubRolling[] = {"sub bass", "rolling bass"};
constexpr std::string_view kRoWarmAmbient[] = {"warm pad", "ambient pad"};
// Roles that go to "auto" in the acoustic styles. A role outside this set, such as "warm pad" in
// jazz, still gets its default list.
constexpr std::string_view kRoAcoustic[] = {"keys", "bell", "brass", "piano", "organ", "choir", "guitar", "strings", "woodwind"};
constexpr std::string_view kRoHouseKeys[] = {"keys", "piano", "stab chord"};
// Shared by the disco and synthwave rows.
constexpr std::string_view kRoStringsWarm[] = {"strings", "warm pad"};
constexpr std::string_view kRoTrancePad[] = {"strings", "warm pad", "ambient pad"};
constexpr std::string_view kRoAmbientPad[] = {"warm pad", "dark pad", "ambient pad"};
constexpr std::string_view kRoBassMusic[] = {"sub bass", "growl bass", "wobble bass", "rolling bass"};
constexpr std::string_view kRoHardBass[] = {"sub bass", "pluck bass", "growl bass", "rolling bass"};
constexpr std::string_view kRoWitch[] = {"strings", "warm pad", "dark pad", "ambient pad"};

// The first row holding both words wins. No style and role pair occurs in two rows now, so the
// order has no effect until someone adds an overlap. The size is fixed at 24: an extra row does
// not compile until the number is raised, and a missing one would leave an empty row that matches
// nothing.
const std::array<GenreRow, 24> kGenreRows = {{
    {kStChip, kLeadRoles, kChipLead},
    {kStChip, kRoArp, kChipArp},
    {kStChip, kRoChipBass, kChipBass},
    {kStLofi, kRoKeysPiano, kLofiKeys},
    {kStLofi, kRoSubRolling, kLofiBass},
    {kStLofi, kRoWarmAmbient, kLofiPad},
    {kStAcoustic, kRoAcoustic, kAcousticAuto},
    {kStHouse, kRoSubRolling, kHouseBass},
    {kStHouse, kRoHouseKeys, kHouseKeys},
    {kStDisco, kRoStringsWarm, kDiscoStrings},
    {kStDisco, kRoChipBass, kDiscoBass},
    {kStTrance, kLeadRoles, kTranceLead},
    {kStTrance, kRoTrancePad, kTrancePad},
    {kStTrance, kRoSubRolling, kTranceBass},
    {kStAmbient, kRoAmbientPad, kAmbientPad},
    {kStAmbient, kLeadRoles, kAmbientLead},
    {kStBassMusic, kRoBassMusic, kBassMusicBass},
    {kStDubstep, kLeadRoles, kDubstepLead},
    {kStHyper, kLeadRoles, kHyperLead},
    {kStHard, kLeadRoles, kHardLead},
    {kStHard, kRoHardBass, kHardBass},
    {kStWave, kLeadRoles, kWaveLead},
    {kStWave, kRoStringsWarm, kWavePad},
    {kStWitch, kRoWitch, kWitchPad},
}};

// Keyed by one role word, unlike a genre row, so roles that should sound alike each need a row of
// their own.
struct DefaultRow {
    std::string_view role;
    std::span<const Sc> list;
};

const std::array kDefSubBass = {Sc{"prism", "Warm Sub"}, Sc{"prism", "Void Sub"}};
const std::array kDefRollingBass = {Sc{"prism", "Rolling Bass"}, Sc{"prism", "Offbeat Bass"}};
const std::array kDefWobbleBass = {Sc{"growl", "wobble"}, Sc{"growl", "reese"}};
const std::array kDefGrowlBass = {Sc{"growl", "growl"}, Sc{"growl", "neuro"}};
const std::array kDefAcidBass = {Sc{"synth", "Electronic: Acid Bass"}, Sc{"prism", "Bubble Bass"}};
const std::array kDefPluckBass = {Sc{"prism", "Octave Bass"}, Sc{"synth", "Electronic: Techno Pluck Bass"}};
const std::array kDefSupersawLead = {Sc{"prism", "Supersaw Lead"}, Sc{"prism", "Sugar Stack"}};
const std::array kDefSynthLead = {Sc{"synth", "Electronic: Square Lead"}, Sc{"prism", "Quarter Lead"}};
const std::array kDefLaserLead = {Sc{"growl", "laser"}, Sc{"growl", "stab"}};
// The role word contains "vocal", so these candidates are tested by the vocal rule of
// profile_fits_role: at most 20 cents off or unpitched, with no limit on clash.
const std::array kDefVocalLead = {Sc{"growl", "yoi"}, Sc{"voice", "aria"}};
const std::array kDefPluck = {Sc{"prism", "Trance Pluck"}, Sc{"prism", "Deep Pluck"}, Sc{"prism", "Funk Pluck"}};
const std::array kDefArp = {Sc{"prism", "Chipmunk Arp"}, Sc{"prism", "Cursed Arp"}, Sc{"prism", "Glitch Pluck"}};
const std::array kDefWarmPad = {Sc{"prism", "Uplift Pad"}, Sc{"prism", "Candy Pad"}, Sc{"prism", "Phaser Pad"}};
const std::array kDefDarkPad = {Sc{"prism", "Witch Drag"}, Sc{"prism", "Dark Choir"}, Sc{"prism", "Black Mass"}};
// Four candidates, so part indexes 0 to 3 get different sounds while all fit. The modulo runs on
// the list after filtering: if two drop out, index 3 becomes 3 % 2 = 1 and takes the second one
// left.
const std::array kDefAmbientPad = {Sc{"prism", "Tape Dream"}, Sc{"prism", "Analog Hum"}, Sc{"prism", "Slendro Pad"}, Sc{"prism", "Bohlen Drone"}};
const std::array kDefStrings = {Sc{"prism", "Disco Strings"}, Sc{"synth", "Electronic: Supersaw Ensemble"}};
const std::array kDefBrass = {Sc{"prism", "Brass Stab"}, Sc{"synth", "Electronic: Analog Brass"}};
const std::array kDefStabChord = {Sc{"prism", "Deep Stab"}, Sc{"prism", "Dub Chord"}};
const std::array kDefKeys = {Sc{"prism", "Dream Keys"}, Sc{"synth", "Electronic: DX E-Piano"}};
const std::array kDefPiano = {Sc{"synth", "Electronic: EDM Grand"}, Sc{"synth", "Electronic: House Piano"}};
const std::array kDefOrgan = {Sc{"synth", "Electronic: M1 House Organ"}, Sc{"synth", "Electronic: Italo Organ"}};
// Bells have the tightest tuning limit, 15 cents, and must be pitched. If both sounds fail,
// filter_fitting_sounds gives back both rather than an empty list.
const std::array kDefBell = {Sc{"prism", "Ritual Bell"}, Sc{"prism", "19 EDO Glass"}};
const std::array kDefChoir = {Sc{"voice", "choir"}, Sc{"prism", "Dark Choir"}};
const std::array kDefVoice = {Sc{"voice", "aria"}, Sc{"voice", "mei"}, Sc{"voice", "kai"}, Sc{"voice", "ren"}};
const std::array kDefRiser = {Sc{"growl", "riser"}, Sc{"prism", "Radio Ghost"}};
const std::array kDefTexture = {Sc{"prism", "Radio Ghost"}, Sc{"prism", "Analog Hum"}};
const std::array kDefGuitar = {Sc{"synth", "Electronic: Electro Steel"}, Sc{"synth", "Electronic: Funk Pluck"}};
const std::array kDefWoodwind = {Sc{"synth", "Electronic: Pure Sine Lead"}, Sc{"synth", "Electronic: Breath Lead"}};
const std::array kDefHyperLead = {Sc{"prism", "Hyper Lead"}, Sc{"prism", "Sugar Stack"}};
// Backs each word without a row, a misspelt role included, so default_sound_list does not return
// an empty span.
const std::array kDefOther = {Sc{"prism", "Supersaw Lead"}};

// Each list named here must hold at least one sound, because choose_sound_for_role takes the part
// index modulo the list size and an empty list would divide by zero. "drums" has no row, since
// that role is answered before any list is read.
const std::array<DefaultRow, 29> kDefaultRows = {{
    {"sub bass", kDefSubBass},
    {"rolling bass", kDefRollingBass},
    {"wobble bass", kDefWobbleBass},
    {"growl bass", kDefGrowlBass},
    {"acid bass", kDefAcidBass},
    {"pluck bass", kDefPluckBass},
    {"supersaw lead", kDefSupersawLead},
    {"synth lead", kDefSynthLead},
    {"laser lead", kDefLaserLead},
    {"vocal lead", kDefVocalLead},
    {"pluck", kDefPluck},
    {"arp", kDefArp},
    {"warm pad", kDefWarmPad},
    {"dark pad", kDefDarkPad},
    {"ambient pad", kDefAmbientPad},
    {"strings", kDefStrings},
    {"brass", kDefBrass},
    {"stab chord", kDefStabChord},
    {"keys", kDefKeys},
    {"piano", kDefPiano},
    {"organ", kDefOrgan},
    {"bell", kDefBell},
    {"choir", kDefChoir},
    {"voice", kDefVoice},
    {"riser", kDefRiser},
    {"texture", kDefTexture},
    {"guitar", kDefGuitar},
    {"woodwind", kDefWoodwind},
    {"hyper lead", kDefHyperLead},
}};

// Compares whole words byte by byte, so case, spaces and hyphens count: "House" is not "house" and
// "sub-bass" is not "sub bass".
bool holds(std::span<const std::string_view> words, std::string_view w) {
    for (std::string_view x : words)
        if (x == w) return true;
    return false;
}

}  // namespace

// Scans the rows in order and needs both words in the same row. For example "lofi" with "piano"
// passes the three chiptune rows, whose style differs, and stops at the fourth with the lofi keys
// list.
std::span<const SoundChoice> genre_sound_list(std::string_view style, std::string_view role) {
    for (const GenreRow& row : kGenreRows)
        if (holds(row.styles, style) && holds(row.roles, role)) return row.list;
    // An empty span is the sign for choose_sound_for_role to use the default list, so an unknown
    // style is no error.
    return {};
}

// Looks only at the role, so the result is the same in every style. The caller still has to run
// the fit filter over it.
std::span<const SoundChoice> default_sound_list(std::string_view role) {
    for (const DefaultRow& row : kDefaultRows)
        if (row.role == role) return row.list;
    return kDefOther;
}

}  // namespace zunt::daw
