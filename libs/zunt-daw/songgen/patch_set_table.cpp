// The installation's own sounds: the "Electronic: " Synth X patches, each one of the General MIDI
// bank's programs with its own changes, and the drum kits of the genre table as Zunt Membrane
// settings. One row per line; values are the instruments' normalised parameters.
#include "songgen/patch_set_table.hpp"

namespace zunt::daw {

// clang-format off
const std::array<ElectronicSound, 14> kElectronicSounds = {{
    {"Square Lead",        80, "wave=0.900 pulse=0.500 cutoff=0.780 reso=0.150 attack=0.010 sustain=0.850 release=0.150"},
    {"Techno Pluck Bass",  38, "cutoff=0.450 reso=0.350 filt_env=0.600 decay=0.350 sustain=0.100 release=0.080"},
    {"House Piano",         1, "click=0.400 cutoff=0.950 decay=0.800 sustain=0.060"},
    {"Acid Bass",          39, "cutoff=0.300 reso=0.750 filt_env=0.800 decay=0.300 sustain=0.300 release=0.060"},
    {"Supersaw Ensemble",  50, "wave=1.000 detune=0.450 attack=0.120 sustain=0.900 release=0.400"},
    {"Analog Brass",       62, "attack=0.060 cutoff=0.600 filt_env=0.450 sustain=0.800"},
    {"DX E-Piano",          5, "fm=0.450 fm_ratio=0.250 fm_index=0.350 decay=0.700 sustain=0.200"},
    {"EDM Grand",           0, "cutoff=0.920 click=0.350 decay=0.900 sustain=0.050"},
    {"M1 House Organ",     16, "click=0.450 decay=0.500 sustain=0.700 release=0.100"},
    {"Italo Organ",        18, "cutoff=0.700 sustain=0.900 release=0.120"},
    {"Electro Steel",      25, "str_bright=0.700 decay=0.700 sustain=0.050"},
    {"Funk Pluck",         28, "decay=0.300 sustain=0.020 release=0.060 cutoff=0.700"},
    {"Pure Sine Lead",     79, "wave=0.000 noise=0.000 lfo_pitch=0.030 attack=0.040 sustain=0.900"},
    {"Breath Lead",        73, "breath=0.450 noise=0.060 attack=0.060 sustain=0.850"},
}};

// Each name is also the file name in the root folder, with blanks kept: "Kit Funk" becomes "Kit
// Funk.zunt" through `write_kits`. Two rows of one name make the whole run fail. The names must
// match the `kit` column of the genre table letter for letter, as the tests look them up that way,
// and "Kit Electro 808" is looked up by itself too. A new row needs the size raised here, in the
// header and in the tests' count. A size larger than the rows would leave an empty entry, written
// as ".zunt". The part before the dot groups the parameters by drum, or by the common "bus".
const std::array<DrumKitSound, 17> kDrumKitSounds = {{
    {"Kit House 909",         "kick.tune=0.450 kick.decay=0.550 snare.tone=0.550 closed_hat.decay=0.350 bus.room=0.150"},
    {"Kit Techno Hard",       "kick.tune=0.400 kick.drive=0.700 kick.decay=0.500 clap.level=0.650 bus.smash=0.600"},
    {"Kit Funk",              "kick.tune=0.550 kick.decay=0.400 snare.tone=0.600 snare.wires=0.650 bus.room=0.300"},
    {"Kit Hyperpop",          "kick.drive=0.750 kick.sub=0.700 snare.snap=0.750 clap.level=0.700 bus.tape=0.500"},
    {"Kit Trap",              "kick.sub=0.850 kick.decay=0.800 kick.tune=0.350 closed_hat.decay=0.250 bus.glue=0.500"},
    {"Kit Boom Bap",          "kick.tune=0.500 kick.decay=0.450 snare.body=0.650 bus.tape=0.600 bus.room=0.250"},
    {"Kit Lo-Fi Hip-Hop",     "kick.decay=0.400 snare.tone=0.400 closed_hat.tone=0.350 bus.tape=0.800 bus.air=0.300"},
    {"Kit Brushes",           "kick.level=0.400 snare.wires=0.850 snare.hardness=0.250 ride.level=0.600 bus.room=0.450"},
    {"Kit Electro 808",       "kick.sub=0.750 kick.decay=0.700 snare.tone=0.650 clap.level=0.600 bus.boom=0.550"},
    {"Kit Stadium Rock",      "kick.body=0.700 snare.body=0.750 tom.body=0.700 crash.level=0.600 bus.room=0.650"},
    {"Kit New Wave",          "kick.tune=0.500 snare.tone=0.700 tom.tune=0.600 bus.room=0.550 bus.glue=0.450"},
    {"Kit Drum and Bass",     "kick.tune=0.550 kick.decay=0.350 snare.tune=0.600 snare.snap=0.700 bus.glue=0.550"},
    {"Kit Industrial",        "kick.drive=0.850 snare.drive=0.700 clap.drive=0.600 bus.smash=0.750 bus.tape=0.400"},
    {"Kit Dub",               "kick.decay=0.600 snare.tone=0.450 closed_hat.level=0.450 bus.room=0.700 bus.boom=0.450"},
    {"Kit UK Garage",         "kick.tune=0.500 snare.tone=0.600 clap.level=0.650 closed_hat.decay=0.300 bus.glue=0.400"},
    {"Kit Dembow",            "kick.tune=0.450 kick.sub=0.650 snare.snap=0.650 clap.level=0.600 bus.glue=0.450"},
    {"Kit Afro Percussion",   "tom.tune=0.550 tom.level=0.700 closed_hat.level=0.550 ride.level=0.500 bus.room=0.350"},
}};
// clang-format on

}  // namespace zunt::daw
