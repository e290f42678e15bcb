// The names of the wavetable synthesiser's built-in presets, the text of its preset bank and the
// text of its preset groups, copied exactly.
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

constexpr std::string_view kBankText = R"bank([Supersaw Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Supersaw Lead"
type = prism

[Rolling Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rolling Bass"
type = prism

[Trance Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Trance Pluck"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4830 a_sprd=0.7000 a_oct=0.5000 a_fine=0.5000 a_lvl=0.8000
a_warp=0.0000 b_wave=0.5714 b_uni=0.0000 b_det=0.0000 b_sprd=0.5000 b_oct=0.5000 b_semi=0.7500
b_fine=0.5000 b_lvl=0.4000 b_warp=0.0000 ftype=0.2500 cut=0.4248 res=0.2500 drive=0.1000
keytr=0.5000 fenv=0.5000 amp_a=0.0000 amp_d=0.2598 amp_s=0.0000 amp_r=0.1949 m1_len=0.1429
m1_time=0.3525 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3500
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8100 hz_mix=0.0000 hz_1=0.7500
hz_2=0.6458 ph_mix=0.0000 ph_rate=0.3693 ph_dep=0.6000 ph_fb=0.4000 ph_st=0.3333 ch_mix=0.0000
ch_rate=0.0667 dl_mix=0.3000 dl_time=0.4286 dl_fb=0.4500 rv_mix=0.2200 rv_size=0.6000

[Uplift Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Uplift Pad"
type = prism

[Gated Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gated Pad"
type = prism

[Offbeat Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Offbeat Bass"
type = prism

[Deep Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep Stab"
type = prism

[Warm Sub]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Warm Sub"
type = prism

[Dream Keys]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dream Keys"
type = prism

[Dub Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dub Chord"
type = prism

[Deep Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep Pluck"
type = prism

[Disco Strings]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Disco Strings"
type = prism

[Octave Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Octave Bass"
type = prism

[Funk Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Funk Pluck"
type = prism

[Phaser Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Phaser Pad"
type = prism

[Brass Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Brass Stab"
type = prism

[Witch Drag]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Witch Drag"
type = prism

[Ritual Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ritual Bell"
type = prism

[Dark Choir]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Choir"
type = prism

[Void Sub]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Void Sub"
type = prism

[Cursed Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cursed Arp"
type = prism

[Black Mass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Black Mass"
type = prism

[Hyper Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hyper Lead"
type = prism

[Glitch Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Glitch Pluck"
type = prism

[Bubble Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bubble Bass"
type = prism

[Sugar Stack]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sugar Stack"
type = prism

[Chipmunk Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chipmunk Arp"
type = prism

[Candy Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Candy Pad"
type = prism

[19 EDO Glass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "19 EDO Glass"
type = prism
scale=0.0667 root=0.0000 stretch=0.5000 a_wave=0.8571 a_uni=0.1667 a_det=0.3162 a_sprd=0.6000
a_oct=0.5000 a_fine=0.5000 a_lvl=0.7000 a_warp=0.0000 b_wave=0.1429 b_uni=0.0000 b_det=0.0000
b_sprd=0.5000 b_oct=0.5000 b_semi=0.7500 b_fine=0.5000 b_lvl=0.3000 b_warp=0.0000 ftype=0.0000
cut=0.8022 res=0.1200 drive=0.1000 keytr=0.5000 fenv=0.5000 amp_a=0.0258 amp_d=0.6305
amp_s=0.1000 amp_r=0.4219 hz_mix=0.0000 hz_1=0.7500 hz_2=0.6458 ph_mix=0.0000 ph_rate=0.3693
ph_dep=0.6000 ph_fb=0.4000 ph_st=0.3333 ch_mix=0.3000 ch_rate=0.0667 dl_mix=0.2000
dl_time=0.5714 dl_fb=0.4000 rv_mix=0.5500 rv_size=0.8000

[Slendro Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Slendro Pad"
type = prism

[Bohlen Drone]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bohlen Drone"
type = prism

[Quarter Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Quarter Lead"
type = prism

[Analog Hum]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Analog Hum"
type = prism

[Tape Dream]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tape Dream"
type = prism

[Radio Ghost]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Radio Ghost"
type = prism

[Prism Bloom]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Prism Bloom"
type = prism

[Classic Trance Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Classic Trance Pad"
type = prism

[Classic Trance Pad Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Classic Trance Pad Two"
type = prism

[Dark Pad One]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Pad One"
type = prism

[Dark Pad Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Pad Two"
type = prism

[Dark Pad Three]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Pad Three"
type = prism

[Dreamer Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dreamer Pad"
type = prism

[Dreamer Pad Wide]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dreamer Pad Wide"
type = prism

[Earth Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Earth Pad"
type = prism

[Ether Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ether Pad"
type = prism

[Tender Gated Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tender Gated Pad"
type = prism

[Pedro Gated Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pedro Gated Pad"
type = prism

[Choir Pad Classic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Choir Pad Classic"
type = prism

[Oldskool Choir Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Oldskool Choir Pad"
type = prism

[Polar Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Polar Pad"
type = prism

[Nebula Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nebula Pad"
type = prism

[Rainy Day Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rainy Day Pad"
type = prism

[Spacey Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Spacey Pad"
type = prism

[Soft Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Soft Pad"
type = prism

[Strange Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Strange Pad"
type = prism

[Netherworld Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Netherworld Pad"
type = prism

[Monk Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Monk Pad"
type = prism

[Fire Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fire Pad"
type = prism

[Heavy Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Heavy Pad"
type = prism

[Pad of Many]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pad of Many"
type = prism

[Electric Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Electric Pad"
type = prism

[Organ Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Organ Pad"
type = prism

[Hardstyle Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hardstyle Lead"
type = prism

[Hardstyle Lead Tuned]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hardstyle Lead Tuned"
type = prism

[Hardstyle Lead Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hardstyle Lead Two"
type = prism

[Simple Trance Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Simple Trance Lead"
type = prism

[Hoover Dark]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Dark"
type = prism

[Hoover Heaven]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Heaven"
type = prism

[Hoover Jump]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Jump"
type = prism

[Hoover Epic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Epic"
type = prism

[Glass Lead With Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Glass Lead With Bell"
type = prism

[Dance Lead Phobia]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Lead Phobia"
type = prism

[Retro Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Retro Lead"
type = prism

[Spacer Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Spacer Lead"
type = prism

[Funky Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Funky Lead"
type = prism

[Shoop Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Shoop Lead"
type = prism

[Dubble Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dubble Lead"
type = prism

[Happy Hardcore Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Happy Hardcore Lead"
type = prism

[Panama Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Panama Synth"
type = prism

[Panama Synth Four]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Panama Synth Four"
type = prism

[Super Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Super Synth"
type = prism

[Super Synth Hard]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Super Synth Hard"
type = prism

[Perfecto Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Perfecto Synth"
type = prism

[Heard It Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Heard It Synth"
type = prism

[Hard Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hard Synth"
type = prism

[Dirty Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dirty Lead"
type = prism

[Screaming Electro]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Screaming Electro"
type = prism

[Bass Donk]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bass Donk"
type = prism

[Bass Donk Hard]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bass Donk Hard"
type = prism

[Offbeat Bass Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Offbeat Bass Two"
type = prism

[Offbeat Bass Three]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Offbeat Bass Three"
type = prism

[Heavy Saw Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Heavy Saw Bass"
type = prism

[Fuzzy Synth Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fuzzy Synth Bass"
type = prism

[Sine Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sine Bass"
type = prism

[Mega Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Mega Bass"
type = prism

[Fallout Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fallout Bass"
type = prism

[Punch Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Punch Bass"
type = prism

[Electric Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Electric Bass"
type = prism

[Bass Guitar Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bass Guitar Pluck"
type = prism

[Fretless Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fretless Bass"
type = prism

[Flute Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Flute Bass"
type = prism

[Circulating Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Circulating Bass"
type = prism

[Nasty Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nasty Bass"
type = prism

[Knarzy Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Knarzy Bass"
type = prism

[Dub Steppy Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dub Steppy Bass"
type = prism

[Dub Steppy Bass Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dub Steppy Bass Two"
type = prism

[Greasy Wobble]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Greasy Wobble"
type = prism

[Basic Wobble]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Basic Wobble"
type = prism

[Neuro Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Neuro Bass"
type = prism

[Tunnel Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tunnel Bass"
type = prism

[Space Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Space Bass"
type = prism

[Bajo Growl One]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Growl One"
type = prism

[Bajo Growl Laser]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Growl Laser"
type = prism

[Bajo Psy]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Psy"
type = prism

[Bajo Melbourne]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Melbourne"
type = prism

[Bajo Trance]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Trance"
type = prism

[Bajo Techno]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Techno"
type = prism

[Bajo Sweat]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Sweat"
type = prism

[Analog Bass One]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Analog Bass One"
type = prism

[Seq Or Die Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Seq Or Die Bass"
type = prism

[Face Eater]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Face Eater"
type = prism

[Knarky Arp One]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Knarky Arp One"
type = prism

[Knarky Arp Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Knarky Arp Two"
type = prism

[Knarky Arp Three]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Knarky Arp Three"
type = prism

[Anero Synth Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Anero Synth Arp"
type = prism

[Slow Lizzy Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Slow Lizzy Arp"
type = prism

[Peace Synth Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Peace Synth Arp"
type = prism

[Poltergeist Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Poltergeist Arp"
type = prism

[Special Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Special Arp"
type = prism

[Tiny Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tiny Arp"
type = prism

[Dreamers Synth Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dreamers Synth Arp"
type = prism

[Tronic Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tronic Arp"
type = prism

[Cubist Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cubist Arp"
type = prism

[Zombitronic Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Zombitronic Arp"
type = prism

[Machine Wriggle Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Machine Wriggle Arp"
type = prism

[Nyan Sequence]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nyan Sequence"
type = prism

[Plankton Sequence]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Plankton Sequence"
type = prism

[Filter Sequence]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Filter Sequence"
type = prism

[Bass Machine Sequence]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bass Machine Sequence"
type = prism

[Devils Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Devils Piano"
type = prism

[Devils Piano Low]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Devils Piano Low"
type = prism

[Heavens Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Heavens Piano"
type = prism

[Real Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Real Piano"
type = prism

[Broken Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Broken Piano"
type = prism

[Wannabe Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Wannabe Piano"
type = prism

[Moonlight EP]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Moonlight EP"
type = prism

[Rhodes Dream]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rhodes Dream"
type = prism

[Hammond Drawbar]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hammond Drawbar"
type = prism

[Hammond Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hammond Two"
type = prism

[Dirty Organ]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dirty Organ"
type = prism

[Cathedral Orgel]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cathedral Orgel"
type = prism

[Church Organ]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Church Organ"
type = prism

[Steampunk Organ]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Steampunk Organ"
type = prism

[Accordiola]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Accordiola"
type = prism

[Clav]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Clav"
type = prism

[Harp of Illusion]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Harp of Illusion"
type = prism

[Church Bell Toll]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Church Bell Toll"
type = prism

[Dance Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Bell"
type = prism

[Bells From Distance]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bells From Distance"
type = prism

[Fairy Bells]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fairy Bells"
type = prism

[Ice Bells]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ice Bells"
type = prism

[Gong Hit]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gong Hit"
type = prism

[Crystal Sphere]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Crystal Sphere"
type = prism

[Labyrinth Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Labyrinth Bell"
type = prism

[String Orkestro]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "String Orkestro"
type = prism

[Symphonic Strings]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Symphonic Strings"
type = prism

[Lazy String]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Lazy String"
type = prism

[Dramatic Strings]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dramatic Strings"
type = prism

[Basson Reed]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Basson Reed"
type = prism

[Flutes Breath]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Flutes Breath"
type = prism

[Simple Harmonica]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Simple Harmonica"
type = prism

[Train Horn Mess]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Train Horn Mess"
type = prism

[Stab Laser Sword]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Laser Sword"
type = prism

[Stab Fireworks]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Fireworks"
type = prism

[Stab Dark Noise]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Dark Noise"
type = prism

[Stab Dinosaur Walk]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Dinosaur Walk"
type = prism

[Stab Unlocked]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Unlocked"
type = prism

[Stab Broken TV]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Broken TV"
type = prism

[Stab Buggy]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Buggy"
type = prism

[Stab Eye]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Eye"
type = prism

[Kick Basic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Basic"
type = prism

[Kick Building Site]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Building Site"
type = prism

[Kick Nu Style]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Nu Style"
type = prism

[Kick 808 Long]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick 808 Long"
type = prism

[Kick Trance]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Trance"
type = prism

[Kick Psy]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Psy"
type = prism

[Hardcore Kick]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hardcore Kick"
type = prism

[Kick Machine]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Machine"
type = prism

[Hihat Closed]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hihat Closed"
type = prism

[Hihat Open]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hihat Open"
type = prism

[Perc Metal]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Perc Metal"
type = prism

[Perc Snap]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Perc Snap"
type = prism

[Snare Thin]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Snare Thin"
type = prism

[Clap Classic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Clap Classic"
type = prism

[Moon Drum]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Moon Drum"
type = prism

[Helicopter]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Helicopter"
type = prism

[Motor Going Up]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Motor Going Up"
type = prism

[Motor Going Down]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Motor Going Down"
type = prism

[Rain Drops]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rain Drops"
type = prism

[Broken TV FX]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Broken TV FX"
type = prism

[Rise of Terror]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rise of Terror"
type = prism

[Drop FX]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Drop FX"
type = prism

[Power Up]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Power Up"
type = prism

[Blue Screen]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Blue Screen"
type = prism

[Haunted Place]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Haunted Place"
type = prism

[Ice Rain]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ice Rain"
type = prism

[Tessaric Texture]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tessaric Texture"
type = prism

[Magic Swamp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Magic Swamp"
type = prism

[Steam Starship]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Steam Starship"
type = prism

[Snake Stop]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Snake Stop"
type = prism

[Space Distortion]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Space Distortion"
type = prism

[Atlantis Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Atlantis Pad"
type = prism

[Supersaw Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Supersaw Pad"
type = prism

[Trance Pad Wash]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Trance Pad Wash"
type = prism

[Starlight Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Starlight Pad"
type = prism

[Aquarius Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Aquarius Pad"
type = prism

[Sunroom Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sunroom Pad"
type = prism

[Sherpad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sherpad"
type = prism

[Oblivion Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Oblivion Pad"
type = prism

[Dreamland Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dreamland Pad"
type = prism

[Gotham Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gotham Pad"
type = prism

[Amber Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Amber Pad"
type = prism

[Mirage Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Mirage Pad"
type = prism

[Equinox Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Equinox Pad"
type = prism

[Voice of Mist]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Voice of Mist"
type = prism

[Moving Choir]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Moving Choir"
type = prism

[Old Vox]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Old Vox"
type = prism

[Ahh Choir]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ahh Choir"
type = prism

[Chorus Ensemble]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chorus Ensemble"
type = prism

[Pluck Dravo Style]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Dravo Style"
type = prism

[Pluck Rhodes]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Rhodes"
type = prism

[Pluck Piano E]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Piano E"
type = prism

[Pluck Tropical]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Tropical"
type = prism

[Pluck Strobe]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Strobe"
type = prism

[Pluck Vocal]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Vocal"
type = prism

[Pluck Metallic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Metallic"
type = prism

[Pluck Detuned]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Detuned"
type = prism

[Pluck Warm]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Warm"
type = prism

[Pluck Sweet]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Sweet"
type = prism

[Pluck Heaven]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Heaven"
type = prism

[Pluck Neutron]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Neutron"
type = prism

[Pluck Space]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Space"
type = prism

[Strum Chord Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Strum Chord Pluck"
type = prism

[Supersaw Lead Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Supersaw Lead Two"
type = prism

[Hoover Lead Harmor]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Lead Harmor"
type = prism

[Dubstep Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dubstep Lead"
type = prism

[Future Bass Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Future Bass Lead"
type = prism

[Wah Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Wah Lead"
type = prism

[Brass Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Brass Lead"
type = prism

[Gamer Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gamer Lead"
type = prism

[Arcade Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Arcade Lead"
type = prism

[Robot Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Robot Lead"
type = prism

[Waspinator Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Waspinator Lead"
type = prism

[Monolith Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Monolith Lead"
type = prism

[Classic Rave Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Classic Rave Stab"
type = prism

[Viking Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Viking Stab"
type = prism

[Shorty Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Shorty Stab"
type = prism

[Ploc Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ploc Stab"
type = prism

[Stab Fall]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Fall"
type = prism

[Growler Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Growler Synth"
type = prism

[Grunge Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Grunge Synth"
type = prism

[Filthy Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Filthy Synth"
type = prism

[Rachel Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rachel Synth"
type = prism

[Samsara Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Samsara Synth"
type = prism

[Tranquility Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tranquility Pad"
type = prism

[Butterfly Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Butterfly Pad"
type = prism

[Space Dust Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Space Dust Pad"
type = prism

[8th Note Chords]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "8th Note Chords"
type = prism

[Ridge Groove]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ridge Groove"
type = prism

[Intro Sapphire]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Sapphire"
type = prism

[Intro Quartz]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Quartz"
type = prism

[Intro Jade]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Jade"
type = prism

[Intro Gold Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Gold Pluck"
type = prism

[Intro Friendly Drip]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Friendly Drip"
type = prism

[Intro Smoothy]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Smoothy"
type = prism

[Intro Water]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Water"
type = prism

[Intro Freakenstein]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Freakenstein"
type = prism

[Pad of Many 31 EDO]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pad of Many 31 EDO"
type = prism

[Bell 22 Shruti]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bell 22 Shruti"
type = prism

[Pluck Just Intonation]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Just Intonation"
type = prism

[Pelog Dreamers]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pelog Dreamers"
type = prism

[Hyper Glitch Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hyper Glitch Lead"
type = prism

[Pixel Pop Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pixel Pop Lead"
type = prism

[Bubble Pluck Pop]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bubble Pluck Pop"
type = prism

[Sugar Rush Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sugar Rush Arp"
type = prism

[Autotune Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Autotune Stab"
type = prism

[Gum Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gum Bass"
type = prism

[Pitched Vox Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pitched Vox Lead"
type = prism

[Nightcore Saw]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nightcore Saw"
type = prism

[Crash Pad Hyper]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Crash Pad Hyper"
type = prism

[Glitter Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Glitter Bell"
type = prism

[Hyper 808]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hyper 808"
type = prism

[Rainbow Chord Pop]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rainbow Chord Pop"
type = prism

[Deep House Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep House Chord"
type = prism

[Warm Organ Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Warm Organ Stab"
type = prism

[Rolling Deep Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rolling Deep Bass"
type = prism

[Sub Pulse Deep]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sub Pulse Deep"
type = prism

[Dub Stab Deep]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dub Stab Deep"
type = prism

[Velvet Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Velvet Pad"
type = prism

[Rhodes House]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rhodes House"
type = prism

[Pluck Chord Deep]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Chord Deep"
type = prism

[Late Night Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Late Night Pad"
type = prism

[Piano Stab Italo]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Piano Stab Italo"
type = prism

[Chord Smear House]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chord Smear House"
type = prism

[Deep Lead Whisper]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep Lead Whisper"
type = prism

[Disco Strings Lush]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Disco Strings Lush"
type = prism

[Funky Clav Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Funky Clav Stab"
type = prism

[Octave Disco Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Octave Disco Bass"
type = prism

[Philly Strings]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Philly Strings"
type = prism

[Guitar Chop Disco]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Guitar Chop Disco"
type = prism

[Brass Section Disco]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Brass Section Disco"
type = prism

[Disco Lead Whistle]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Disco Lead Whistle"
type = prism

[Quelbrin Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Quelbrin Arp"
type = prism

[Nu Disco Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nu Disco Pad"
type = prism

[Slap Bass Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Slap Bass Synth"
type = prism

[Glitter Keys Disco]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Glitter Keys Disco"
type = prism

[Disco Chord Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Disco Chord Stab"
type = prism

[Eurodance Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Eurodance Lead"
type = prism

[Rave Piano Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rave Piano Stab"
type = prism

[Dance Pad Anthem]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Pad Anthem"
type = prism

[Piano House Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Piano House Chord"
type = prism

[Dance Bass Pump]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Bass Pump"
type = prism

[Rave Organ Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rave Organ Stab"
type = prism

[Club Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Club Pluck"
type = prism

[Euro Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Euro Arp"
type = prism

[Diva Lead Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Diva Lead Synth"
type = prism

[Hands Up Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hands Up Lead"
type = prism

[Bounce Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bounce Bass"
type = prism

[Dance Whistle]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Whistle"
type = prism

[Big Room Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Big Room Lead"
type = prism

[Festival Supersaw]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Festival Supersaw"
type = prism

[Future Bass Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Future Bass Chord"
type = prism

[Drop Growl Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Drop Growl Bass"
type = prism

[Riser Sweep EDM]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Riser Sweep EDM"
type = prism

[Pluck Lead Drop]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Lead Drop"
type = prism

[Progressive Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Progressive Pad"
type = prism

[Anthem Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Anthem Stab"
type = prism

[Sidechain Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sidechain Pad"
type = prism

[Chain Bass EDM]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chain Bass EDM"
type = prism

[Brostep Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Brostep Lead"
type = prism

[EDM Pluck Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "EDM Pluck Arp"
type = prism

[Industrial Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Industrial Bass"
type = prism

[Metal Clang Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Metal Clang Lead"
type = prism

[Machine Drone]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Machine Drone"
type = prism

[Rust Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rust Pad"
type = prism

[Factory Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Factory Stab"
type = prism

[Noise Seq Industrial]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Noise Seq Industrial"
type = prism

[Distorted Kick Tone]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Distorted Kick Tone"
type = prism

[Gnash Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gnash Lead"
type = prism

[Grinder Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Grinder Arp"
type = prism

[Concrete Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Concrete Pad"
type = prism

[Ring Mod Machine]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ring Mod Machine"
type = prism

[Cold Steel Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cold Steel Bell"
type = prism

[Deep Space Drone]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep Space Drone"
type = prism

[Nebula Wash]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nebula Wash"
type = prism

[Orbit Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Orbit Pad"
type = prism

[Cosmic Choir]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cosmic Choir"
type = prism

[Event Horizon]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Event Horizon"
type = prism

[Aurora Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Aurora Pad"
type = prism

[Solar Wind]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Solar Wind"
type = prism

[Zero Gravity]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Zero Gravity"
type = prism

[Crystal Cave]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Crystal Cave"
type = prism

[Satellite Ping]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Satellite Ping"
type = prism

[Interstellar Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Interstellar Bell"
type = prism

[Dark Matter]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Matter"
type = prism

[Stellar Swell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stellar Swell"
type = prism

[Lunar Surface]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Lunar Surface"
type = prism

[Neon Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Neon Lead"
type = prism

[Outrun Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Outrun Bass"
type = prism

[Retrowave Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Retrowave Pad"
type = prism

[Sunset Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sunset Arp"
type = prism

[Eighties Brass Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Eighties Brass Stab"
type = prism

[Night Drive Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Night Drive Lead"
type = prism

[Chrome Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chrome Pad"
type = prism

[Synthwave Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Synthwave Pluck"
type = prism

[Arcade Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Arcade Bass"
type = prism

[Miami Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Miami Chord"
type = prism

[Dustmorel]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dustmorel"
type = prism

[Vinyl Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Vinyl Pad"
type = prism

[Chill Keys]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chill Keys"
type = prism

[Tape Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tape Pluck"
type = prism

[Lo-Fi Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Lo-Fi Bell"
type = prism

[Mellow Sub]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Mellow Sub"
type = prism

[Warm Wobble Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Warm Wobble Lead"
type = prism

[Late Study Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Late Study Chord"
type = prism
)bank";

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

std::span<const std::string_view> prism_preset_name_list() {
    return kPrismPresetNames;
}
std::string_view prism_bank_text() {
    return kBankText;
}
std::string_view prism_group_text() {
    return kGroupText;
}

}  // namespace zunt::daw::dsp
