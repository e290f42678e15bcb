// The names of the wavetable synthesiser's built-in presets and the text of its preset groups,
// copied exactly (the bank text is written by prism_bank_gen.py into prism_preset_bank.cpp).
#include "prism_tables.hpp"

namespace zunt::daw::dsp {

namespace {

// clang-format off
constexpr std::array<std::string_view, kPrismPresetCount> kPrismPresetNames = {
    "Supersaw Lead",
    "Rolling Bass",
    "Trance Pluck",
    "Uplift Pad",
    "Gated Pad",
    "Offbeat Bass",
    "Deep Stab",
    "Warm Sub",
    "Dream Keys",
    "Dub Chord",
    "Deep Pluck",
    "Disco Strings",
    "Octave Bass",
    "Funk Pluck",
    "Phaser Pad",
    "Brass Stab",
    "Witch Drag",
    "Ritual Bell",
    "Dark Choir",
    "Void Sub",
    "Cursed Arp",
    "Black Mass",
    "Hyper Lead",
    "Glitch Pluck",
    "Bubble Bass",
    "Sugar Stack",
    "Chipmunk Arp",
    "Candy Pad",
    "19 EDO Glass",
    "Slendro Pad",
    "Bohlen Drone",
    "Quarter Lead",
    "Analog Hum",
    "Tape Dream",
    "Radio Ghost",
    "Prism Bloom",
    "Classic Trance Pad",
    "Classic Trance Pad Two",
    "Dark Pad One",
    "Dark Pad Two",
    "Dark Pad Three",
    "Dreamer Pad",
    "Dreamer Pad Wide",
    "Earth Pad",
    "Ether Pad",
    "Tender Gated Pad",
    "Pedro Gated Pad",
    "Choir Pad Classic",
    "Oldskool Choir Pad",
    "Polar Pad",
    "Nebula Pad",
    "Rainy Day Pad",
    "Spacey Pad",
    "Soft Pad",
    "Strange Pad",
    "Netherworld Pad",
    "Monk Pad",
    "Fire Pad",
    "Heavy Pad",
    "Pad of Many",
    "Electric Pad",
    "Organ Pad",
    "Hardstyle Lead",
    "Hardstyle Lead Tuned",
    "Hardstyle Lead Two",
    "Simple Trance Lead",
    "Hoover Dark",
    "Hoover Heaven",
    "Hoover Jump",
    "Hoover Epic",
    "Glass Lead With Bell",
    "Dance Lead Phobia",
    "Retro Lead",
    "Spacer Lead",
    "Funky Lead",
    "Shoop Lead",
    "Dubble Lead",
    "Happy Hardcore Lead",
    "Panama Synth",
    "Panama Synth Four",
    "Super Synth",
    "Super Synth Hard",
    "Perfecto Synth",
    "Heard It Synth",
    "Hard Synth",
    "Dirty Lead",
    "Screaming Electro",
    "Bass Donk",
    "Bass Donk Hard",
    "Offbeat Bass Two",
    "Offbeat Bass Three",
    "Heavy Saw Bass",
    "Fuzzy Synth Bass",
    "Sine Bass",
    "Mega Bass",
    "Fallout Bass",
    "Punch Bass",
    "Electric Bass",
    "Bass Guitar Pluck",
    "Fretless Bass",
    "Flute Bass",
    "Circulating Bass",
    "Nasty Bass",
    "Knarzy Bass",
    "Dub Steppy Bass",
    "Dub Steppy Bass Two",
    "Greasy Wobble",
    "Basic Wobble",
    "Neuro Bass",
    "Tunnel Bass",
    "Space Bass",
    "Bajo Growl One",
    "Bajo Growl Laser",
    "Bajo Psy",
    "Bajo Melbourne",
    "Bajo Trance",
    "Bajo Techno",
    "Bajo Sweat",
    "Analog Bass One",
    "Seq Or Die Bass",
    "Face Eater",
    "Knarky Arp One",
    "Knarky Arp Two",
    "Knarky Arp Three",
    "Anero Synth Arp",
    "Slow Lizzy Arp",
    "Peace Synth Arp",
    "Poltergeist Arp",
    "Special Arp",
    "Tiny Arp",
    "Dreamers Synth Arp",
    "Tronic Arp",
    "Cubist Arp",
    "Zombitronic Arp",
    "Machine Wriggle Arp",
    "Nyan Sequence",
    "Plankton Sequence",
    "Filter Sequence",
    "Bass Machine Sequence",
    "Devils Piano",
    "Devils Piano Low",
    "Heavens Piano",
    "Real Piano",
    "Broken Piano",
    "Wannabe Piano",
    "Moonlight EP",
    "Rhodes Dream",
    "Hammond Drawbar",
    "Hammond Two",
    "Dirty Organ",
    "Cathedral Orgel",
    "Church Organ",
    "Steampunk Organ",
    "Accordiola",
    "Clav",
    "Harp of Illusion",
    "Church Bell Toll",
    "Dance Bell",
    "Bells From Distance",
    "Fairy Bells",
    "Ice Bells",
    "Gong Hit",
    "Crystal Sphere",
    "Labyrinth Bell",
    "String Orkestro",
    "Symphonic Strings",
    "Lazy String",
    "Dramatic Strings",
    "Basson Reed",
    "Flutes Breath",
    "Simple Harmonica",
    "Train Horn Mess",
    "Stab Laser Sword",
    "Stab Fireworks",
    "Stab Dark Noise",
    "Stab Dinosaur Walk",
    "Stab Unlocked",
    "Stab Broken TV",
    "Stab Buggy",
    "Stab Eye",
    "Kick Basic",
    "Kick Building Site",
    "Kick Nu Style",
    "Kick 808 Long",
    "Kick Trance",
    "Kick Psy",
    "Hardcore Kick",
    "Kick Machine",
    "Hihat Closed",
    "Hihat Open",
    "Perc Metal",
    "Perc Snap",
    "Snare Thin",
    "Clap Classic",
    "Moon Drum",
    "Helicopter",
    "Motor Going Up",
    "Motor Going Down",
    "Rain Drops",
    "Broken TV FX",
    "Rise of Terror",
    "Drop FX",
    "Power Up",
    "Blue Screen",
    "Haunted Place",
    "Ice Rain",
    "Tessaric Texture",
    "Magic Swamp",
    "Steam Starship",
    "Snake Stop",
    "Space Distortion",
    "Atlantis Pad",
    "Supersaw Pad",
    "Trance Pad Wash",
    "Starlight Pad",
    "Aquarius Pad",
    "Sunroom Pad",
    "Sherpad",
    "Oblivion Pad",
    "Dreamland Pad",
    "Gotham Pad",
    "Amber Pad",
    "Mirage Pad",
    "Equinox Pad",
    "Voice of Mist",
    "Moving Choir",
    "Old Vox",
    "Ahh Choir",
    "Chorus Ensemble",
    "Pluck Dravo Style",
    "Pluck Rhodes",
    "Pluck Piano E",
    "Pluck Tropical",
    "Pluck Strobe",
    "Pluck Vocal",
    "Pluck Metallic",
    "Pluck Detuned",
    "Pluck Warm",
    "Pluck Sweet",
    "Pluck Heaven",
    "Pluck Neutron",
    "Pluck Space",
    "Strum Chord Pluck",
    "Supersaw Lead Two",
    "Hoover Lead Harmor",
    "Dubstep Lead",
    "Future Bass Lead",
    "Wah Lead",
    "Brass Lead",
    "Gamer Lead",
    "Arcade Lead",
    "Robot Lead",
    "Waspinator Lead",
    "Monolith Lead",
    "Classic Rave Stab",
    "Viking Stab",
    "Shorty Stab",
    "Ploc Stab",
    "Stab Fall",
    "Growler Synth",
    "Grunge Synth",
    "Filthy Synth",
    "Rachel Synth",
    "Samsara Synth",
    "Tranquility Pad",
    "Butterfly Pad",
    "Space Dust Pad",
    "8th Note Chords",
    "Ridge Groove",
    "Intro Sapphire",
    "Intro Quartz",
    "Intro Jade",
    "Intro Gold Pluck",
    "Intro Friendly Drip",
    "Intro Smoothy",
    "Intro Water",
    "Intro Freakenstein",
    "Pad of Many 31 EDO",
    "Bell 22 Shruti",
    "Pluck Just Intonation",
    "Pelog Dreamers",
    "Hyper Glitch Lead",
    "Pixel Pop Lead",
    "Bubble Pluck Pop",
    "Sugar Rush Arp",
    "Autotune Stab",
    "Gum Bass",
    "Pitched Vox Lead",
    "Nightcore Saw",
    "Crash Pad Hyper",
    "Glitter Bell",
    "Hyper 808",
    "Rainbow Chord Pop",
    "Deep House Chord",
    "Warm Organ Stab",
    "Rolling Deep Bass",
    "Sub Pulse Deep",
    "Dub Stab Deep",
    "Velvet Pad",
    "Rhodes House",
    "Pluck Chord Deep",
    "Late Night Pad",
    "Piano Stab Italo",
    "Chord Smear House",
    "Deep Lead Whisper",
    "Disco Strings Lush",
    "Funky Clav Stab",
    "Octave Disco Bass",
    "Philly Strings",
    "Guitar Chop Disco",
    "Brass Section Disco",
    "Disco Lead Whistle",
    "Quelbrin Arp",
    "Nu Disco Pad",
    "Slap Bass Synth",
    "Glitter Keys Disco",
    "Disco Chord Stab",
    "Eurodance Lead",
    "Rave Piano Stab",
    "Dance Pad Anthem",
    "Piano House Chord",
    "Dance Bass Pump",
    "Rave Organ Stab",
    "Club Pluck",
    "Euro Arp",
    "Diva Lead Synth",
    "Hands Up Lead",
    "Bounce Bass",
    "Dance Whistle",
    "Big Room Lead",
    "Festival Supersaw",
    "Future Bass Chord",
    "Drop Growl Bass",
    "Riser Sweep EDM",
    "Pluck Lead Drop",
    "Progressive Pad",
    "Anthem Stab",
    "Sidechain Pad",
    "Chain Bass EDM",
    "Brostep Lead",
    "EDM Pluck Arp",
    "Industrial Bass",
    "Metal Clang Lead",
    "Machine Drone",
    "Rust Pad",
    "Factory Stab",
    "Noise Seq Industrial",
    "Distorted Kick Tone",
    "Gnash Lead",
    "Grinder Arp",
    "Concrete Pad",
    "Ring Mod Machine",
    "Cold Steel Bell",
    "Deep Space Drone",
    "Nebula Wash",
    "Orbit Pad",
    "Cosmic Choir",
    "Event Horizon",
    "Aurora Pad",
    "Solar Wind",
    "Zero Gravity",
    "Crystal Cave",
    "Satellite Ping",
    "Interstellar Bell",
    "Dark Matter",
    "Stellar Swell",
    "Lunar Surface",
    "Neon Lead",
    "Outrun Bass",
    "Retrowave Pad",
    "Sunset Arp",
    "Eighties Brass Stab",
    "Night Drive Lead",
    "Chrome Pad",
    "Synthwave Pluck",
    "Arcade Bass",
    "Miami Chord",
    "Dustmorel",
    "Vinyl Pad",
    "Chill Keys",
    "Tape Pluck",
    "Lo-Fi Bell",
    "Mellow Sub",
    "Warm Wobble Lead",
    "Late Study Chord",
};

// Raw literal, so every character between the opening and closing delimiters is data: an indent, a
// trailing space or a C++ comment typed in here would become part of the text. It begins straight
// after the parenthesis, so offset 0 is the bracket of [HyperPop] and no empty line comes first.
// Each group is a bracketed header, then one preset name per line, with a blank line before the
// next header. The last name also ends in a newline, so splitting on newlines yields an empty
// final piece. Presets are referenced by spelling, not by index, so renaming one means editing the
// name table and this text together.
constexpr std::string_view kGroupText = R"groups([HyperPop]
Hyper Glitch Lead
Pixel Pop Lead
Bubble Pluck Pop
Sugar Rush Arp
Autotune Stab
Gum Bass
Pitched Vox Lead
Nightcore Saw
Crash Pad Hyper
Glitter Bell
Hyper 808
Rainbow Chord Pop

[Deep House]
Deep House Chord
Warm Organ Stab
Rolling Deep Bass
Sub Pulse Deep
Dub Stab Deep
Velvet Pad
Rhodes House
Pluck Chord Deep
Late Night Pad
Piano Stab Italo
Chord Smear House
Deep Lead Whisper

[Disco]
Disco Strings Lush
Funky Clav Stab
Octave Disco Bass
Philly Strings
Guitar Chop Disco
Brass Section Disco
Disco Lead Whistle
Quelbrin Arp
Nu Disco Pad
Slap Bass Synth
Glitter Keys Disco
Disco Chord Stab

[Dance]
Eurodance Lead
Rave Piano Stab
Dance Pad Anthem
Piano House Chord
Dance Bass Pump
Rave Organ Stab
Club Pluck
Euro Arp
Diva Lead Synth
Hands Up Lead
Bounce Bass
Dance Whistle

[EDM]
Big Room Lead
Festival Supersaw
Future Bass Chord
Drop Growl Bass
Riser Sweep EDM
Pluck Lead Drop
Progressive Pad
Anthem Stab
Sidechain Pad
Chain Bass EDM
Brostep Lead
EDM Pluck Arp

[Industrial]
Industrial Bass
Metal Clang Lead
Machine Drone
Rust Pad
Factory Stab
Noise Seq Industrial
Distorted Kick Tone
Gnash Lead
Grinder Arp
Concrete Pad
Ring Mod Machine
Cold Steel Bell

[Atmos & Space]
Void Sub
Black Mass
Bohlen Drone
Analog Hum
Radio Ghost
Ether Pad
Nebula Pad
Spacey Pad
Netherworld Pad
Space Bass
Crystal Sphere
Haunted Place
Ice Rain
Tessaric Texture
Magic Swamp
Steam Starship
Space Distortion
Atlantis Pad
Starlight Pad
Aquarius Pad
Oblivion Pad
Dreamland Pad
Mirage Pad
Equinox Pad
Voice of Mist
Pluck Space
Tranquility Pad
Butterfly Pad
Space Dust Pad
Deep Space Drone
Nebula Wash
Orbit Pad
Cosmic Choir
Event Horizon
Aurora Pad
Solar Wind
Zero Gravity
Crystal Cave
Satellite Ping
Interstellar Bell
Dark Matter
Stellar Swell
Lunar Surface

[Synthwave]
Neon Lead
Outrun Bass
Retrowave Pad
Sunset Arp
Eighties Brass Stab
Night Drive Lead
Chrome Pad
Synthwave Pluck
Arcade Bass
Miami Chord

[Lo-Fi]
Dustmorel
Vinyl Pad
Chill Keys
Tape Pluck
Lo-Fi Bell
Mellow Sub
Warm Wobble Lead
Late Study Chord

[Pads]
Uplift Pad
Gated Pad
Dub Chord
Phaser Pad
Sugar Stack
Candy Pad
Classic Trance Pad
Classic Trance Pad Two
Dark Pad One
Dark Pad Two
Dark Pad Three
Dreamer Pad
Dreamer Pad Wide
Earth Pad
Tender Gated Pad
Pedro Gated Pad
Polar Pad
Rainy Day Pad
Soft Pad
Strange Pad
Monk Pad
Fire Pad
Heavy Pad
Pad of Many
Electric Pad
Screaming Electro
Supersaw Pad
Trance Pad Wash
Sunroom Pad
Sherpad
Gotham Pad
Amber Pad
8th Note Chords
Ridge Groove
Intro Sapphire
Intro Quartz
Intro Jade
Intro Friendly Drip
Intro Smoothy
Intro Water
Intro Freakenstein

[Leads]
Supersaw Lead
Hyper Lead
Hardstyle Lead
Hardstyle Lead Tuned
Hardstyle Lead Two
Simple Trance Lead
Hoover Dark
Hoover Heaven
Hoover Jump
Dance Lead Phobia
Retro Lead
Spacer Lead
Funky Lead
Shoop Lead
Dubble Lead
Happy Hardcore Lead
Panama Synth
Panama Synth Four
Super Synth
Super Synth Hard
Perfecto Synth
Heard It Synth
Hard Synth
Dirty Lead
Supersaw Lead Two
Hoover Lead Harmor
Dubstep Lead
Wah Lead
Brass Lead
Gamer Lead
Arcade Lead
Robot Lead
Waspinator Lead
Monolith Lead
Grunge Synth
Filthy Synth
Rachel Synth
Samsara Synth

[Basses]
Rolling Bass
Offbeat Bass
Warm Sub
Octave Bass
Bubble Bass
Bass Donk
Bass Donk Hard
Offbeat Bass Two
Offbeat Bass Three
Heavy Saw Bass
Fuzzy Synth Bass
Sine Bass
Mega Bass
Fallout Bass
Punch Bass
Electric Bass
Fretless Bass
Circulating Bass
Nasty Bass
Knarzy Bass
Dub Steppy Bass
Dub Steppy Bass Two
Greasy Wobble
Basic Wobble
Neuro Bass
Tunnel Bass
Bajo Growl One
Bajo Growl Laser
Bajo Psy
Bajo Melbourne
Bajo Trance
Bajo Techno
Bajo Sweat
Analog Bass One
Face Eater
Future Bass Lead
Growler Synth

[Plucks]
Trance Pluck
Deep Pluck
Funk Pluck
Glitch Pluck
Bass Guitar Pluck
Pluck Dravo Style
Pluck Tropical
Pluck Strobe
Pluck Metallic
Pluck Detuned
Pluck Warm
Pluck Sweet
Pluck Heaven
Pluck Neutron
Strum Chord Pluck
Intro Gold Pluck

[Stabs]
Deep Stab
Brass Stab
Stab Laser Sword
Stab Fireworks
Stab Dark Noise
Stab Dinosaur Walk
Stab Unlocked
Stab Broken TV
Stab Buggy
Stab Eye
Classic Rave Stab
Viking Stab
Shorty Stab
Ploc Stab
Stab Fall

[Arps & Sequences]
Chipmunk Arp
Seq Or Die Bass
Knarky Arp One
Knarky Arp Two
Knarky Arp Three
Anero Synth Arp
Slow Lizzy Arp
Peace Synth Arp
Poltergeist Arp
Special Arp
Tiny Arp
Dreamers Synth Arp
Tronic Arp
Cubist Arp
Zombitronic Arp
Machine Wriggle Arp
Nyan Sequence
Plankton Sequence
Filter Sequence
Bass Machine Sequence

[Keys & Organs]
Dream Keys
Organ Pad
Hoover Epic
Devils Piano
Devils Piano Low
Heavens Piano
Real Piano
Broken Piano
Wannabe Piano
Moonlight EP
Rhodes Dream
Hammond Drawbar
Hammond Two
Dirty Organ
Cathedral Orgel
Church Organ
Steampunk Organ
Accordiola
Clav
Harp of Illusion
Pluck Rhodes
Pluck Piano E

[Bells & Mallets]
Glass Lead With Bell
Church Bell Toll
Dance Bell
Bells From Distance
Fairy Bells
Ice Bells
Gong Hit
Labyrinth Bell

[Strings & Orchestra]
Disco Strings
Flute Bass
String Orkestro
Symphonic Strings
Lazy String
Dramatic Strings
Basson Reed
Flutes Breath
Simple Harmonica
Train Horn Mess

[Vocals & Choir]
Dark Choir
Choir Pad Classic
Oldskool Choir Pad
Moving Choir
Old Vox
Ahh Choir
Chorus Ensemble
Pluck Vocal

[Drums & Percussion]
Kick Basic
Kick Building Site
Kick Nu Style
Kick 808 Long
Kick Trance
Kick Psy
Hardcore Kick
Kick Machine
Hihat Closed
Hihat Open
Perc Metal
Perc Snap
Snare Thin
Clap Classic
Moon Drum

[FX & Textures]
Witch Drag
Ritual Bell
Cursed Arp
Tape Dream
Prism Bloom
Helicopter
Motor Going Up
Motor Going Down
Rain Drops
Broken TV FX
Rise of Terror
Drop FX
Power Up
Blue Screen
Snake Stop

[Microtonal]
19 EDO Glass
Slendro Pad
Quarter Lead
Pad of Many 31 EDO
Bell 22 Shruti
Pluck Just Intonation
Pelog Dreamers
)groups";
// clang-format on

}  // namespace

// Gives read access to the name table, which has internal linkage and so cannot be named from
// another source file. A position in the span is the position in the table: index 0 is "Supersaw
// Lead", 1 is "Rolling Bass" and 19 is "Void Sub". Inserting or reordering a name shifts the index
// of those after it, which matters to any code that keeps a preset by number. The order is
// unrelated to the group text, which starts with "Hyper Glitch Lead", so a row in one cannot be
// used as a row in the other.
std::span<const std::string_view> prism_preset_name_list() {
    // The array converts to a span that points at it, so no names are copied and the caller owns
    // nothing. The array is a namespace-scope constant, so the span and the views in it stay valid
    // for the whole run, and it is initialised at compile time, so calling this from another
    // file's static initialiser works too. The length is kPrismPresetCount, not a count of the
    // names typed in. Too many names for that constant fails to compile, but too few compiles and
    // leaves empty views at the end, so the constant and the list must change together.
    return kPrismPresetNames;
}
// Returns the whole group listing as one unparsed block; splitting it into headers and names is
// left to the caller. Names must be compared as whole lines, because some are the start of others:
// a plain substring search for "Disco Strings" stops first at "Disco Strings Lush" under [Disco],
// while the preset itself is listed under [Strings & Orchestra]. The group cannot be worked out
// from the name either: "Hoover Epic" is under [Keys & Organs] and "Flute Bass" under [Strings &
// Orchestra], so this text is what decides membership.
std::string_view prism_group_text() {
    // Only a pointer and a length are returned, and the characters live in a string literal, so
    // the view and any slice cut from it remain valid until the program ends. A slice is not
    // null-terminated, though: substr(1, 8) is "HyperPop", but its data() pointer runs on through
    // the bracket and the rest of the listing. Code that needs a C string has to copy the slice
    // into a std::string first.
    return kGroupText;
}

}  // namespace zunt::daw::dsp
