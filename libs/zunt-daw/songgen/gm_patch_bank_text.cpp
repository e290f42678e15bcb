// The synthesiser's General MIDI bank as patch text, written by gm_bank_gen.py from its
// per-family recipes: change the recipes and run the generator rather than editing this
// file.
#include "songgen/gm_patch_bank.hpp"

namespace zunt::daw {

// clang-format off
const std::string_view kGmPatchBankText = R"bank([0]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Acoustic Grand Piano"
type = synth
wave=0.670 sub=0.150 add=1.000 fm=0.000 cutoff=0.877 reso=0.050 filt_env=0.000
partials=1.000 rolloff=0.280 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.120
noise=0.000 attack=0.039 decay=0.966 sustain=0.030 release=0.235 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.617 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.250 inharm=0.130
damp=0.300 pitch_env=0.500 pitch_time=0.300 key_track=0.600 vel_cut=0.600 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.180 size=0.550 damp=0.400

[1]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Bright Acoustic Piano"
type = synth
wave=0.670 sub=0.152 add=1.000 fm=0.000 cutoff=0.950 reso=0.050 filt_env=0.022
partials=0.848 rolloff=0.200 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.120
noise=0.000 attack=0.031 decay=0.966 sustain=0.046 release=0.245 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.590 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.300 inharm=0.120
damp=0.300 pitch_env=0.500 pitch_time=0.300 key_track=0.600 vel_cut=0.600 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.141 size=0.554 damp=0.400

[2]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Electric Grand Piano"
type = synth
wave=0.670 sub=0.300 add=0.800 fm=0.350 cutoff=0.751 reso=0.050 filt_env=0.061
partials=0.977 rolloff=0.304 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.120
noise=0.000 attack=0.030 decay=0.843 sustain=0.075 release=0.260 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.640 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.276 inharm=0.142
damp=0.300 pitch_env=0.500 pitch_time=0.300 key_track=0.600 vel_cut=0.600 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.142 size=0.531 damp=0.400

[3]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Honky-tonk Piano"
type = synth
wave=0.670 sub=0.277 add=1.000 fm=0.000 cutoff=0.806 reso=0.050 filt_env=0.024
partials=0.961 rolloff=0.278 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.550
noise=0.000 attack=0.035 decay=0.852 sustain=0.078 release=0.208 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.595 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.252 inharm=0.128
damp=0.300 pitch_env=0.500 pitch_time=0.300 key_track=0.600 vel_cut=0.600 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.300 rate=0.350 depth=0.400
fx Reverb mix=0.160 size=0.500 damp=0.400

[4]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Electric Piano 1"
type = synth
wave=0.670 sub=0.205 add=0.500 fm=0.700 cutoff=0.824 reso=0.050 filt_env=0.022
partials=0.813 rolloff=0.273 odd/even=0.500 fm_ratio=0.250 fm_index=0.350 detune=0.120
noise=0.000 attack=0.032 decay=0.919 sustain=0.120 release=0.225 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.581 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.100 inharm=0.000
damp=0.300 pitch_env=0.500 pitch_time=0.300 key_track=0.600 vel_cut=0.600 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.250 rate=0.300 depth=0.350
fx Reverb mix=0.160 size=0.500 damp=0.400

[5]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Electric Piano 2"
type = synth
wave=0.670 sub=0.162 add=0.300 fm=0.900 cutoff=0.771 reso=0.050 filt_env=0.025
partials=0.854 rolloff=0.252 odd/even=0.500 fm_ratio=0.500 fm_index=0.450 detune=0.120
noise=0.000 attack=0.037 decay=0.871 sustain=0.100 release=0.251 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.800 gain=0.583 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.261 inharm=0.000
damp=0.300 pitch_env=0.500 pitch_time=0.300 key_track=0.600 vel_cut=0.600 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.151 size=0.538 damp=0.400

[6]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Harpsichord"
type = synth
wave=0.900 sub=0.300 add=0.400 fm=0.000 cutoff=0.781 reso=0.050 filt_env=0.012
partials=0.904 rolloff=0.254 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.120
noise=0.000 attack=0.041 decay=0.856 sustain=0.078 release=0.209 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.588 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.450 str_bright=0.850 str_pos=0.100 click=0.150 inharm=0.091
damp=0.300 pitch_env=0.500 pitch_time=0.300 key_track=0.600 vel_cut=0.600 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.197 size=0.587 damp=0.400

[7]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Clavinet"
type = synth
wave=1.000 sub=0.800 add=0.300 fm=0.000 cutoff=0.867 reso=0.350 filt_env=0.350
partials=0.968 rolloff=0.268 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.120
noise=0.000 attack=0.034 decay=0.600 sustain=0.100 release=0.257 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.588 filt_mode=0.000 pulse=0.200
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.242 inharm=0.133
damp=0.300 pitch_env=0.500 pitch_time=0.300 key_track=0.600 vel_cut=0.600 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.177 size=0.594 damp=0.400

[8]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Celesta"
type = synth
wave=0.000 sub=0.040 add=0.739 fm=0.681 cutoff=1.000 reso=0.100 filt_env=0.000
partials=0.503 rolloff=0.405 odd/even=0.500 fm_ratio=0.596 fm_index=0.527 detune=0.150
noise=0.000 attack=0.030 decay=0.688 sustain=0.025 release=0.523 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.709 gain=0.642 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.262 inharm=0.293
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.254 size=0.650 damp=0.300

[9]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Glockenspiel"
type = synth
wave=0.000 sub=0.043 add=0.709 fm=0.790 cutoff=1.000 reso=0.100 filt_env=0.000
partials=0.685 rolloff=0.592 odd/even=0.500 fm_ratio=0.748 fm_index=0.510 detune=0.150
noise=0.000 attack=0.030 decay=0.551 sustain=0.032 release=0.411 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.763 gain=0.598 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.204 inharm=0.335
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.290 size=0.560 damp=0.300

[10]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Music Box"
type = synth
wave=0.000 sub=0.125 add=0.633 fm=0.693 cutoff=1.000 reso=0.100 filt_env=0.000
partials=0.551 rolloff=0.538 odd/even=0.500 fm_ratio=0.504 fm_index=0.370 detune=0.150
noise=0.000 attack=0.030 decay=0.580 sustain=0.049 release=0.432 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.771 gain=0.563 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.183 inharm=0.303
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.214 size=0.572 damp=0.300

[11]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Vibraphone"
type = synth
wave=0.000 sub=0.107 add=0.541 fm=0.788 cutoff=1.000 reso=0.100 filt_env=0.000
partials=0.725 rolloff=0.521 odd/even=0.500 fm_ratio=0.681 fm_index=0.449 detune=0.150
noise=0.000 attack=0.030 decay=0.550 sustain=0.041 release=0.389 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.844 gain=0.572 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.169 inharm=0.271
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.258 size=0.611 damp=0.300

[12]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Marimba"
type = synth
wave=0.000 sub=0.143 add=0.564 fm=0.521 cutoff=1.000 reso=0.100 filt_env=0.000
partials=0.642 rolloff=0.450 odd/even=0.500 fm_ratio=0.570 fm_index=0.558 detune=0.150
noise=0.000 attack=0.030 decay=0.500 sustain=0.000 release=0.538 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.844 gain=0.622 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.101 inharm=0.300
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.218 size=0.638 damp=0.300

[13]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Xylophone"
type = synth
wave=0.000 sub=0.173 add=0.518 fm=0.640 cutoff=1.000 reso=0.100 filt_env=0.000
partials=0.573 rolloff=0.543 odd/even=0.500 fm_ratio=0.696 fm_index=0.373 detune=0.150
noise=0.000 attack=0.030 decay=0.450 sustain=0.034 release=0.507 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.820 gain=0.553 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.400 inharm=0.236
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.285 size=0.672 damp=0.300

[14]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Tubular Bells"
type = synth
wave=0.000 sub=0.048 add=0.402 fm=0.563 cutoff=1.000 reso=0.100 filt_env=0.000
partials=0.740 rolloff=0.515 odd/even=0.500 fm_ratio=0.711 fm_index=0.435 detune=0.150
noise=0.000 attack=0.030 decay=0.900 sustain=0.020 release=0.443 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.731 gain=0.560 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.211 inharm=0.500
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.296 size=0.593 damp=0.300

[15]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Dulcimer"
type = synth
wave=0.000 sub=0.197 add=0.638 fm=0.200 cutoff=1.000 reso=0.100 filt_env=0.000
partials=0.575 rolloff=0.446 odd/even=0.500 fm_ratio=0.535 fm_index=0.463 detune=0.150
noise=0.000 attack=0.030 decay=0.553 sustain=0.015 release=0.512 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.862 gain=0.584 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.500 str_bright=0.700 str_pos=0.000 click=0.220 inharm=0.274
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.232 size=0.605 damp=0.300

[16]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Drawbar Organ"
type = synth
wave=0.000 sub=0.110 add=1.000 fm=0.000 cutoff=0.995 reso=0.100 filt_env=0.000
partials=0.616 rolloff=0.276 odd/even=0.501 fm_ratio=0.250 fm_index=0.300 detune=0.102
noise=0.000 attack=0.047 decay=0.200 sustain=0.867 release=0.163 lfo_rate=0.544
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.517 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.067 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.016 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.255 rate=0.318 depth=0.469
fx Reverb mix=0.147 size=0.532 damp=0.450

[17]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Percussive Organ"
type = synth
wave=0.000 sub=0.053 add=1.000 fm=0.000 cutoff=0.982 reso=0.100 filt_env=0.000
partials=0.712 rolloff=0.259 odd/even=0.698 fm_ratio=0.250 fm_index=0.300 detune=0.143
noise=0.000 attack=0.033 decay=0.450 sustain=0.600 release=0.175 lfo_rate=0.459
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.566 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.350 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.113 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.214 rate=0.458 depth=0.453
fx Reverb mix=0.159 size=0.621 damp=0.450

[18]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Rock Organ"
type = synth
wave=0.000 sub=0.132 add=1.000 fm=0.000 cutoff=0.880 reso=0.100 filt_env=0.000
partials=0.897 rolloff=0.405 odd/even=0.697 fm_ratio=0.250 fm_index=0.300 detune=0.099
noise=0.000 attack=0.062 decay=0.200 sustain=0.855 release=0.154 lfo_rate=0.429
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.511 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.185 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.020 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Drive amount=0.350 mix=0.400
fx Chorus mix=0.350 rate=0.550 depth=0.500

[19]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Church Organ"
type = synth
wave=0.000 sub=0.116 add=1.000 fm=0.000 cutoff=0.850 reso=0.100 filt_env=0.000
partials=1.000 rolloff=0.150 odd/even=0.573 fm_ratio=0.250 fm_index=0.300 detune=0.178
noise=0.000 attack=0.120 decay=0.200 sustain=0.875 release=0.350 lfo_rate=0.462
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.507 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.111 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.125 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.400 size=0.900 damp=0.300

[20]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Reed Organ"
type = synth
wave=0.900 sub=0.600 add=1.000 fm=0.000 cutoff=0.822 reso=0.100 filt_env=0.000
partials=0.771 rolloff=0.324 odd/even=0.626 fm_ratio=0.250 fm_index=0.300 detune=0.055
noise=0.000 attack=0.079 decay=0.200 sustain=0.964 release=0.139 lfo_rate=0.550
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.559 filt_mode=0.000 pulse=0.350
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.085 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.100
formant=0.000 vowel=0.000 lfo_amp=0.015 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.226 rate=0.335 depth=0.418
fx Reverb mix=0.163 size=0.523 damp=0.450

[21]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Accordion"
type = synth
wave=0.900 sub=0.700 add=1.000 fm=0.000 cutoff=0.928 reso=0.100 filt_env=0.000
partials=0.698 rolloff=0.314 odd/even=0.632 fm_ratio=0.250 fm_index=0.300 detune=0.450
noise=0.000 attack=0.049 decay=0.200 sustain=0.889 release=0.172 lfo_rate=0.517
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.523 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.015 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.080
formant=0.000 vowel=0.000 lfo_amp=0.016 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.243 rate=0.478 depth=0.475
fx Reverb mix=0.134 size=0.637 damp=0.450

[22]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Harmonica"
type = synth
wave=0.950 sub=1.000 add=0.300 fm=0.000 cutoff=0.886 reso=0.100 filt_env=0.000
partials=0.820 rolloff=0.377 odd/even=0.699 fm_ratio=0.250 fm_index=0.300 detune=0.112
noise=0.000 attack=0.032 decay=0.200 sustain=0.941 release=0.121 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.534 filt_mode=0.000 pulse=0.300
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.128 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.250
formant=0.300 vowel=0.500 lfo_amp=0.049 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.212 rate=0.421 depth=0.451
fx Reverb mix=0.152 size=0.634 damp=0.450

[23]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Tango Accordion"
type = synth
wave=0.950 sub=0.700 add=1.000 fm=0.000 cutoff=0.848 reso=0.100 filt_env=0.000
partials=0.809 rolloff=0.435 odd/even=0.673 fm_ratio=0.250 fm_index=0.300 detune=0.600
noise=0.000 attack=0.054 decay=0.200 sustain=0.887 release=0.163 lfo_rate=0.464
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.563 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.179 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.092 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.307 rate=0.480 depth=0.439
fx Reverb mix=0.136 size=0.517 damp=0.450

[24]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Nylon Guitar"
type = synth
wave=0.400 sub=0.116 add=0.000 fm=0.000 cutoff=0.600 reso=0.100 filt_env=0.187
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.754 sustain=0.071 release=0.234 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.604 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.629 str_bright=0.350 str_pos=0.181 click=0.111 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.152 size=0.528 damp=0.400

[25]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Steel Guitar"
type = synth
wave=0.668 sub=0.249 add=0.000 fm=0.000 cutoff=0.800 reso=0.100 filt_env=0.136
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.779 sustain=0.127 release=0.283 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.655 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.592 str_bright=0.800 str_pos=0.102 click=0.096 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.179 size=0.521 damp=0.400

[26]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Jazz Guitar"
type = synth
wave=0.642 sub=0.245 add=0.000 fm=0.000 cutoff=0.500 reso=0.100 filt_env=0.272
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.723 sustain=0.084 release=0.265 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.603 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.550 str_bright=0.300 str_pos=0.190 click=0.066 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.126 size=0.453 damp=0.400

[27]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Clean Guitar"
type = synth
wave=0.645 sub=0.244 add=0.000 fm=0.000 cutoff=0.679 reso=0.100 filt_env=0.288
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.814 sustain=0.055 release=0.220 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.665 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.457 str_bright=0.415 str_pos=0.285 click=0.078 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.138 size=0.486 damp=0.400

[28]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Muted Guitar"
type = synth
wave=0.727 sub=0.150 add=0.000 fm=0.000 cutoff=0.612 reso=0.100 filt_env=0.237
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.500 sustain=0.050 release=0.263 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.625 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.300 str_bright=0.659 str_pos=0.115 click=0.065 inharm=0.000
damp=0.500 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.163 size=0.460 damp=0.400

[29]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Overdriven Guitar"
type = synth
wave=0.790 sub=0.600 add=0.000 fm=0.000 cutoff=0.663 reso=0.100 filt_env=0.224
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.759 sustain=0.500 release=0.297 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.653 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.616 str_bright=0.424 str_pos=0.282 click=0.113 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Drive amount=0.450 mix=0.600
fx Reverb mix=0.140 size=0.500 damp=0.400

[30]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Distortion Guitar"
type = synth
wave=0.560 sub=0.700 add=0.000 fm=0.000 cutoff=0.629 reso=0.100 filt_env=0.282
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.711 sustain=0.600 release=0.299 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.613 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.454 str_bright=0.536 str_pos=0.249 click=0.059 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Drive amount=0.700 mix=0.800
fx Reverb mix=0.140 size=0.500 damp=0.400

[31]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Guitar Harmonics"
type = synth
wave=0.641 sub=0.000 add=0.500 fm=0.000 cutoff=0.790 reso=0.100 filt_env=0.201
partials=0.200 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.848 sustain=0.094 release=0.286 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.602 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.492 str_bright=0.551 str_pos=0.500 click=0.052 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.148 size=0.489 damp=0.400

[32]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Acoustic Bass"
type = synth
wave=0.575 sub=0.600 add=0.000 fm=0.000 cutoff=0.354 reso=0.231 filt_env=0.256
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.057
noise=0.000 attack=0.020 decay=0.600 sustain=0.200 release=0.185 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.662 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.600 str_bright=0.300 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.217 fenv_sustain=0.300
fx Reverb mix=0.068 size=0.433 damp=0.500

[33]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Finger Bass"
type = synth
wave=0.696 sub=0.800 add=0.000 fm=0.000 cutoff=0.324 reso=0.241 filt_env=0.373
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.078
noise=0.000 attack=0.020 decay=0.532 sustain=0.538 release=0.180 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.679 filt_mode=0.000 pulse=0.500
string=0.800 str_decay=0.500 str_bright=0.400 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.293 fenv_sustain=0.300
fx Reverb mix=0.052 size=0.377 damp=0.500

[34]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Pick Bass"
type = synth
wave=0.670 sub=0.800 add=0.000 fm=0.000 cutoff=0.390 reso=0.100 filt_env=0.224
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.052
noise=0.000 attack=0.020 decay=0.600 sustain=0.493 release=0.172 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.673 filt_mode=0.000 pulse=0.500
string=0.800 str_decay=0.500 str_bright=0.700 str_pos=0.000 click=0.200 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.304 fenv_sustain=0.300
fx Reverb mix=0.061 size=0.354 damp=0.500

[35]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Fretless Bass"
type = synth
wave=0.400 sub=1.000 add=0.000 fm=0.000 cutoff=0.350 reso=0.123 filt_env=0.255
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.069
noise=0.000 attack=0.060 decay=0.622 sustain=0.373 release=0.199 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.040 fm_env=0.500 gain=0.663 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.233 fenv_sustain=0.300
fx Reverb mix=0.066 size=0.350 damp=0.500

[36]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Slap Bass 1"
type = synth
wave=0.674 sub=1.000 add=0.000 fm=0.000 cutoff=0.431 reso=0.129 filt_env=0.550
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.030
noise=0.000 attack=0.020 decay=0.640 sustain=0.381 release=0.212 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.692 filt_mode=0.000 pulse=0.500
string=0.600 str_decay=0.500 str_bright=0.900 str_pos=0.000 click=0.500 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.222 fenv_sustain=0.300
fx Reverb mix=0.086 size=0.408 damp=0.500

[37]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Slap Bass 2"
type = synth
wave=0.604 sub=1.000 add=0.000 fm=0.300 cutoff=0.390 reso=0.151 filt_env=0.600
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.062
noise=0.000 attack=0.020 decay=0.650 sustain=0.449 release=0.211 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.661 filt_mode=0.000 pulse=0.500
string=0.500 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.600 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.309 fenv_sustain=0.300
fx Reverb mix=0.092 size=0.381 damp=0.500

[38]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Synth Bass 1"
type = synth
wave=0.700 sub=1.000 add=0.000 fm=0.000 cutoff=0.300 reso=0.450 filt_env=0.600
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.055
noise=0.000 attack=0.020 decay=0.612 sustain=0.465 release=0.161 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.688 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.224 fenv_sustain=0.300
fx Reverb mix=0.085 size=0.365 damp=0.500

[39]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Synth Bass 2"
type = synth
wave=1.000 sub=1.000 add=0.000 fm=0.000 cutoff=0.350 reso=0.350 filt_env=0.396
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.250
noise=0.000 attack=0.020 decay=0.555 sustain=0.503 release=0.177 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.676 filt_mode=0.000 pulse=0.350
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.400 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.265 fenv_sustain=0.300
fx Reverb mix=0.094 size=0.384 damp=0.500

[40]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Violin"
type = synth
wave=0.718 sub=1.000 add=0.000 fm=0.000 cutoff=0.593 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.279
noise=0.000 attack=0.353 decay=0.400 sustain=0.861 release=0.453 lfo_rate=0.438
lfo_cut=0.000 lfo_pitch=0.093 fm_env=0.500 gain=0.564 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.400 vel_cut=0.000 breath=0.021
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.515 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.298 size=0.717 damp=0.450

[41]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Viola"
type = synth
wave=0.622 sub=1.000 add=0.000 fm=0.000 cutoff=0.500 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.345
noise=0.000 attack=0.344 decay=0.400 sustain=0.882 release=0.383 lfo_rate=0.407
lfo_cut=0.000 lfo_pitch=0.089 fm_env=0.500 gain=0.536 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.400 vel_cut=0.000 breath=0.074
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.517 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.246 size=0.683 damp=0.450

[42]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Cello"
type = synth
wave=0.702 sub=1.000 add=0.000 fm=0.000 cutoff=0.450 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.250
noise=0.000 attack=0.300 decay=0.400 sustain=0.839 release=0.467 lfo_rate=0.403
lfo_cut=0.000 lfo_pitch=0.110 fm_env=0.500 gain=0.549 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.400 vel_cut=0.000 breath=0.078
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.445 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.250 size=0.651 damp=0.450

[43]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Contrabass"
type = synth
wave=0.645 sub=1.000 add=0.000 fm=0.000 cutoff=0.400 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.243
noise=0.000 attack=0.330 decay=0.400 sustain=0.856 release=0.462 lfo_rate=0.404
lfo_cut=0.000 lfo_pitch=0.081 fm_env=0.500 gain=0.555 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.400 vel_cut=0.000 breath=0.015
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.514 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.274 size=0.660 damp=0.450

[44]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Tremolo Strings"
type = synth
wave=0.709 sub=1.000 add=0.000 fm=0.000 cutoff=0.538 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.341
noise=0.000 attack=0.250 decay=0.400 sustain=0.867 release=0.482 lfo_rate=0.600
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.560 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.400 vel_cut=0.000 breath=0.019
formant=0.000 vowel=0.000 lfo_amp=0.500 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.291 size=0.703 damp=0.450

[45]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Pizzicato Strings"
type = synth
wave=0.711 sub=0.300 add=0.000 fm=0.000 cutoff=0.516 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.297
noise=0.000 attack=0.020 decay=0.600 sustain=0.020 release=0.200 lfo_rate=0.448
lfo_cut=0.000 lfo_pitch=0.132 fm_env=0.500 gain=0.534 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.350 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.400 vel_cut=0.000 breath=0.054
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.437 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.229 size=0.668 damp=0.450

[46]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Orchestral Harp"
type = synth
wave=0.691 sub=0.150 add=0.000 fm=0.000 cutoff=0.637 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.219
noise=0.000 attack=0.020 decay=0.850 sustain=0.050 release=0.350 lfo_rate=0.409
lfo_cut=0.000 lfo_pitch=0.130 fm_env=0.500 gain=0.532 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.650 str_bright=0.550 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.400 vel_cut=0.000 breath=0.027
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.489 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.258 size=0.699 damp=0.450

[47]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Timpani"
type = synth
wave=0.000 sub=1.000 add=0.000 fm=0.400 cutoff=0.400 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.270
noise=0.000 attack=0.020 decay=0.750 sustain=0.020 release=0.400 lfo_rate=0.438
lfo_cut=0.000 lfo_pitch=0.116 fm_env=0.500 gain=0.551 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.400 inharm=0.350
damp=0.000 pitch_env=0.530 pitch_time=0.300 key_track=0.400 vel_cut=0.000 breath=0.040
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.476 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.271 size=0.654 damp=0.450

[48]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "String Ensemble 1"
type = synth
wave=0.651 sub=1.000 add=0.000 fm=0.000 cutoff=0.629 reso=0.100 filt_env=0.050
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.412
noise=0.000 attack=0.446 decay=0.400 sustain=0.801 release=0.506 lfo_rate=0.350
lfo_cut=0.000 lfo_pitch=0.042 fm_env=0.500 gain=0.549 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.313 rate=0.250 depth=0.450
fx Reverb mix=0.348 size=0.788 damp=0.400

[49]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "String Ensemble 2"
type = synth
wave=0.639 sub=1.000 add=0.000 fm=0.000 cutoff=0.527 reso=0.100 filt_env=0.050
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.591
noise=0.000 attack=0.353 decay=0.400 sustain=0.886 release=0.588 lfo_rate=0.350
lfo_cut=0.000 lfo_pitch=0.076 fm_env=0.500 gain=0.552 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.333 rate=0.250 depth=0.450
fx Reverb mix=0.316 size=0.742 damp=0.400

[50]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Synth Strings 1"
type = synth
wave=0.667 sub=1.000 add=0.000 fm=0.000 cutoff=0.612 reso=0.100 filt_env=0.050
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.500
noise=0.000 attack=0.374 decay=0.400 sustain=0.861 release=0.577 lfo_rate=0.350
lfo_cut=0.100 lfo_pitch=0.053 fm_env=0.500 gain=0.558 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.326 rate=0.250 depth=0.450
fx Reverb mix=0.353 size=0.750 damp=0.400

[51]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Synth Strings 2"
type = synth
wave=0.500 sub=1.000 add=0.000 fm=0.000 cutoff=0.598 reso=0.100 filt_env=0.050
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.600
noise=0.000 attack=0.387 decay=0.400 sustain=0.860 release=0.513 lfo_rate=0.350
lfo_cut=0.000 lfo_pitch=0.073 fm_env=0.500 gain=0.573 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.349 rate=0.250 depth=0.450
fx Reverb mix=0.310 size=0.775 damp=0.400

[52]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Choir Aahs"
type = synth
wave=0.660 sub=1.000 add=0.000 fm=0.000 cutoff=0.564 reso=0.100 filt_env=0.050
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.545
noise=0.000 attack=0.377 decay=0.400 sustain=0.841 release=0.593 lfo_rate=0.350
lfo_cut=0.000 lfo_pitch=0.054 fm_env=0.500 gain=0.563 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.000 breath=0.150
formant=0.800 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.341 rate=0.250 depth=0.450
fx Reverb mix=0.340 size=0.708 damp=0.400

[53]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Voice Oohs"
type = synth
wave=0.400 sub=1.000 add=0.000 fm=0.000 cutoff=0.500 reso=0.100 filt_env=0.050
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.520
noise=0.000 attack=0.480 decay=0.400 sustain=0.806 release=0.467 lfo_rate=0.350
lfo_cut=0.000 lfo_pitch=0.043 fm_env=0.500 gain=0.528 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.000 breath=0.150
formant=0.800 vowel=1.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.306 rate=0.250 depth=0.450
fx Reverb mix=0.332 size=0.733 damp=0.400

[54]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Synth Voice"
type = synth
wave=0.654 sub=1.000 add=0.000 fm=0.000 cutoff=0.507 reso=0.100 filt_env=0.050
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.300
noise=0.000 attack=0.496 decay=0.400 sustain=0.866 release=0.576 lfo_rate=0.350
lfo_cut=0.000 lfo_pitch=0.037 fm_env=0.500 gain=0.559 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.000 breath=0.000
formant=0.600 vowel=0.500 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.316 rate=0.250 depth=0.450
fx Reverb mix=0.281 size=0.701 damp=0.400

[55]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Orchestra Hit"
type = synth
wave=0.625 sub=1.000 add=0.000 fm=0.000 cutoff=0.750 reso=0.100 filt_env=0.300
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.700
noise=0.000 attack=0.020 decay=0.600 sustain=0.050 release=0.400 lfo_rate=0.350
lfo_cut=0.000 lfo_pitch=0.072 fm_env=0.500 gain=0.574 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.300 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.300 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Chorus mix=0.338 rate=0.250 depth=0.450
fx Reverb mix=0.308 size=0.757 damp=0.400

[56]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Trumpet"
type = synth
wave=0.714 sub=1.000 add=0.000 fm=0.000 cutoff=0.436 reso=0.106 filt_env=0.562
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.101
noise=0.000 attack=0.122 decay=0.400 sustain=0.762 release=0.204 lfo_rate=0.420
lfo_cut=0.000 lfo_pitch=0.001 fm_env=0.500 gain=0.581 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.500 breath=0.080
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.500 fenv_attack=0.151
fenv_decay=0.361 fenv_sustain=0.465
fx Reverb mix=0.167 size=0.617 damp=0.450

[57]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Trombone"
type = synth
wave=0.712 sub=1.000 add=0.000 fm=0.000 cutoff=0.350 reso=0.127 filt_env=0.560
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.138
noise=0.000 attack=0.153 decay=0.400 sustain=0.818 release=0.153 lfo_rate=0.420
lfo_cut=0.000 lfo_pitch=0.053 fm_env=0.500 gain=0.552 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.500 breath=0.099
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.500 fenv_attack=0.233
fenv_decay=0.421 fenv_sustain=0.518
fx Reverb mix=0.216 size=0.597 damp=0.450

[58]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Tuba"
type = synth
wave=0.600 sub=1.000 add=0.000 fm=0.000 cutoff=0.300 reso=0.149 filt_env=0.637
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.164
noise=0.000 attack=0.131 decay=0.400 sustain=0.743 release=0.173 lfo_rate=0.420
lfo_cut=0.000 lfo_pitch=0.043 fm_env=0.500 gain=0.557 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.500 breath=0.098
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.500 fenv_attack=0.243
fenv_decay=0.302 fenv_sustain=0.512
fx Reverb mix=0.151 size=0.603 damp=0.450

[59]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Muted Trumpet"
type = synth
wave=0.717 sub=1.000 add=0.000 fm=0.000 cutoff=0.352 reso=0.350 filt_env=0.468
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.128
noise=0.000 attack=0.183 decay=0.400 sustain=0.784 release=0.189 lfo_rate=0.420
lfo_cut=0.000 lfo_pitch=0.055 fm_env=0.500 gain=0.575 filt_mode=0.500 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.500 breath=0.061
formant=0.300 vowel=0.750 lfo_amp=0.000 vib_delay=0.500 fenv_attack=0.245
fenv_decay=0.413 fenv_sustain=0.475
fx Reverb mix=0.200 size=0.648 damp=0.450

[60]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "French Horn"
type = synth
wave=0.550 sub=1.000 add=0.000 fm=0.000 cutoff=0.350 reso=0.193 filt_env=0.350
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.156
noise=0.000 attack=0.200 decay=0.400 sustain=0.703 release=0.157 lfo_rate=0.420
lfo_cut=0.000 lfo_pitch=0.057 fm_env=0.500 gain=0.593 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.500 breath=0.082
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.500 fenv_attack=0.221
fenv_decay=0.360 fenv_sustain=0.474
fx Reverb mix=0.163 size=0.616 damp=0.450

[61]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Brass Section"
type = synth
wave=0.697 sub=1.000 add=0.000 fm=0.000 cutoff=0.439 reso=0.188 filt_env=0.525
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.400
noise=0.000 attack=0.178 decay=0.400 sustain=0.794 release=0.171 lfo_rate=0.420
lfo_cut=0.000 lfo_pitch=0.053 fm_env=0.500 gain=0.598 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.500 breath=0.054
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.500 fenv_attack=0.167
fenv_decay=0.325 fenv_sustain=0.439
fx Reverb mix=0.203 size=0.625 damp=0.450

[62]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Synth Brass 1"
type = synth
wave=0.689 sub=1.000 add=0.000 fm=0.000 cutoff=0.445 reso=0.300 filt_env=0.700
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.127
noise=0.000 attack=0.060 decay=0.400 sustain=0.769 release=0.177 lfo_rate=0.420
lfo_cut=0.000 lfo_pitch=0.050 fm_env=0.500 gain=0.581 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.500 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.500 fenv_attack=0.215
fenv_decay=0.363 fenv_sustain=0.425
fx Reverb mix=0.160 size=0.610 damp=0.450

[63]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Synth Brass 2"
type = synth
wave=0.705 sub=1.000 add=0.000 fm=0.000 cutoff=0.447 reso=0.156 filt_env=0.550
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.450
noise=0.000 attack=0.100 decay=0.400 sustain=0.802 release=0.152 lfo_rate=0.420
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.572 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.500 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.500 fenv_attack=0.249
fenv_decay=0.402 fenv_sustain=0.413
fx Reverb mix=0.194 size=0.617 damp=0.450

[64]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Soprano Sax"
type = synth
wave=0.886 sub=1.000 add=0.000 fm=0.000 cutoff=0.573 reso=0.209 filt_env=0.210
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.151 decay=0.350 sustain=0.825 release=0.150 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.052 fm_env=0.500 gain=0.613 filt_mode=0.000 pulse=0.397
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.400 breath=0.245
formant=0.233 vowel=0.341 lfo_amp=0.000 vib_delay=0.401 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.169 size=0.501 damp=0.500

[65]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Alto Sax"
type = synth
wave=0.972 sub=1.000 add=0.000 fm=0.000 cutoff=0.540 reso=0.170 filt_env=0.204
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.109 decay=0.350 sustain=0.791 release=0.145 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.038 fm_env=0.500 gain=0.592 filt_mode=0.000 pulse=0.387
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.400 breath=0.282
formant=0.217 vowel=0.536 lfo_amp=0.000 vib_delay=0.484 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.173 size=0.520 damp=0.500

[66]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Tenor Sax"
type = synth
wave=0.889 sub=1.000 add=0.000 fm=0.000 cutoff=0.532 reso=0.249 filt_env=0.279
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.130 decay=0.350 sustain=0.812 release=0.136 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.038 fm_env=0.500 gain=0.575 filt_mode=0.000 pulse=0.276
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.400 breath=0.211
formant=0.244 vowel=0.313 lfo_amp=0.000 vib_delay=0.486 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.199 size=0.594 damp=0.500

[67]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Baritone Sax"
type = synth
wave=0.888 sub=1.000 add=0.000 fm=0.000 cutoff=0.590 reso=0.191 filt_env=0.281
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.144 decay=0.350 sustain=0.784 release=0.145 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.052 fm_env=0.500 gain=0.590 filt_mode=0.000 pulse=0.329
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.400 breath=0.213
formant=0.308 vowel=0.570 lfo_amp=0.000 vib_delay=0.353 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.153 size=0.525 damp=0.500

[68]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Oboe"
type = synth
wave=0.880 sub=1.000 add=0.000 fm=0.000 cutoff=0.470 reso=0.169 filt_env=0.334
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.116 decay=0.350 sustain=0.753 release=0.149 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.045 fm_env=0.500 gain=0.595 filt_mode=0.000 pulse=0.200
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.400 breath=0.226
formant=0.299 vowel=0.400 lfo_amp=0.000 vib_delay=0.362 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.216 size=0.507 damp=0.500

[69]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "English Horn"
type = synth
wave=0.940 sub=1.000 add=0.000 fm=0.000 cutoff=0.450 reso=0.156 filt_env=0.237
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.138 decay=0.350 sustain=0.850 release=0.179 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.046 fm_env=0.500 gain=0.575 filt_mode=0.000 pulse=0.250
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.400 breath=0.245
formant=0.367 vowel=0.447 lfo_amp=0.000 vib_delay=0.307 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.209 size=0.575 damp=0.500

[70]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Bassoon"
type = synth
wave=0.904 sub=1.000 add=0.000 fm=0.000 cutoff=0.400 reso=0.236 filt_env=0.248
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.103 decay=0.350 sustain=0.826 release=0.161 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.041 fm_env=0.500 gain=0.551 filt_mode=0.000 pulse=0.300
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.400 breath=0.226
formant=0.307 vowel=0.800 lfo_amp=0.000 vib_delay=0.490 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.173 size=0.550 damp=0.500

[71]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Clarinet"
type = synth
wave=0.892 sub=1.000 add=0.000 fm=0.000 cutoff=0.481 reso=0.153 filt_env=0.277
partials=0.500 rolloff=0.500 odd/even=1.000 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.144 decay=0.350 sustain=0.841 release=0.171 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.034 fm_env=0.500 gain=0.615 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.400 breath=0.298
formant=0.100 vowel=0.550 lfo_amp=0.000 vib_delay=0.473 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.161 size=0.595 damp=0.500

[72]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Piccolo"
type = synth
wave=0.000 sub=1.000 add=0.000 fm=0.000 cutoff=0.681 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.041 attack=0.178 decay=0.350 sustain=0.864 release=0.217 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.043 fm_env=0.500 gain=0.667 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.300
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.366 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.230 size=0.639 damp=0.450

[73]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Flute"
type = synth
wave=0.245 sub=1.000 add=0.000 fm=0.000 cutoff=0.726 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.022 attack=0.122 decay=0.350 sustain=0.829 release=0.212 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.045 fm_env=0.500 gain=0.615 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.441
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.428 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.241 size=0.646 damp=0.450

[74]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Recorder"
type = synth
wave=0.193 sub=1.000 add=0.000 fm=0.000 cutoff=0.671 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.076 attack=0.151 decay=0.350 sustain=0.823 release=0.200 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.057 fm_env=0.500 gain=0.642 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.433
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.427 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.231 size=0.681 damp=0.450

[75]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Pan Flute"
type = synth
wave=0.096 sub=1.000 add=0.000 fm=0.000 cutoff=0.601 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.100 attack=0.147 decay=0.350 sustain=0.824 release=0.210 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.033 fm_env=0.500 gain=0.631 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.500
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.440 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.260 size=0.663 damp=0.450

[76]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Blown Bottle"
type = synth
wave=0.000 sub=1.000 add=0.000 fm=0.000 cutoff=0.714 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.100 attack=0.131 decay=0.350 sustain=0.886 release=0.217 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.067 fm_env=0.500 gain=0.651 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.550
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.343 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.234 size=0.643 damp=0.450

[77]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Shakuhachi"
type = synth
wave=0.148 sub=1.000 add=0.000 fm=0.000 cutoff=0.659 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.043 attack=0.164 decay=0.350 sustain=0.881 release=0.163 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.080 fm_env=0.500 gain=0.668 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.500
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.330 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.265 size=0.602 damp=0.450

[78]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Whistle"
type = synth
wave=0.000 sub=1.000 add=0.000 fm=0.000 cutoff=0.783 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.026 attack=0.135 decay=0.350 sustain=0.874 release=0.207 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.060 fm_env=0.500 gain=0.636 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.150
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.446 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.250 size=0.695 damp=0.450

[79]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Ocarina"
type = synth
wave=0.000 sub=1.000 add=0.000 fm=0.000 cutoff=0.659 reso=0.100 filt_env=0.100
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.021 attack=0.166 decay=0.350 sustain=0.898 release=0.165 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.044 fm_env=0.500 gain=0.668 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.200
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.388 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.212 size=0.645 damp=0.450

[80]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Square Lead"
type = synth
wave=1.000 sub=1.000 add=0.000 fm=0.000 cutoff=0.608 reso=0.324 filt_env=0.324
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.187
noise=0.000 attack=0.030 decay=0.350 sustain=0.748 release=0.172 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.037 fm_env=0.500 gain=0.546 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.300 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.368 feedback=0.325 mix=0.170

[81]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Saw Lead"
type = synth
wave=0.660 sub=1.000 add=0.000 fm=0.000 cutoff=0.640 reso=0.225 filt_env=0.316
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.210
noise=0.000 attack=0.030 decay=0.350 sustain=0.806 release=0.163 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.040 fm_env=0.500 gain=0.551 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.300 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.403 feedback=0.277 mix=0.151

[82]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Calliope Lead"
type = synth
wave=0.200 sub=1.000 add=0.400 fm=0.000 cutoff=0.561 reso=0.284 filt_env=0.343
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.195
noise=0.000 attack=0.030 decay=0.350 sustain=0.842 release=0.178 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.005 fm_env=0.500 gain=0.548 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.300 breath=0.300
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.314 feedback=0.350 mix=0.147

[83]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Chiff Lead"
type = synth
wave=0.300 sub=1.000 add=0.000 fm=0.000 cutoff=0.580 reso=0.349 filt_env=0.324
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.267
noise=0.000 attack=0.030 decay=0.350 sustain=0.764 release=0.171 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.031 fm_env=0.500 gain=0.556 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.350 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.300 breath=0.200
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.388 feedback=0.341 mix=0.125

[84]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Charang Lead"
type = synth
wave=0.927 sub=1.000 add=0.000 fm=0.000 cutoff=0.652 reso=0.251 filt_env=0.389
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.156
noise=0.000 attack=0.030 decay=0.350 sustain=0.849 release=0.200 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.045 fm_env=0.500 gain=0.529 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.300 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Drive amount=0.500 mix=0.600
fx Delay time=0.375 feedback=0.300 mix=0.150

[85]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Voice Lead"
type = synth
wave=0.964 sub=1.000 add=0.000 fm=0.000 cutoff=0.574 reso=0.332 filt_env=0.373
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.184
noise=0.000 attack=0.030 decay=0.350 sustain=0.791 release=0.197 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.038 fm_env=0.500 gain=0.513 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.300 breath=0.000
formant=0.700 vowel=0.250 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.407 feedback=0.270 mix=0.151

[86]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Fifths Lead"
type = synth
wave=0.791 sub=1.000 add=0.600 fm=0.000 cutoff=0.746 reso=0.343 filt_env=0.230
partials=0.200 rolloff=0.500 odd/even=0.000 fm_ratio=0.250 fm_index=0.300 detune=0.100
noise=0.000 attack=0.030 decay=0.350 sustain=0.727 release=0.219 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.033 fm_env=0.500 gain=0.524 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.300 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.385 feedback=0.289 mix=0.143

[87]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Bass + Lead"
type = synth
wave=0.903 sub=1.000 add=0.000 fm=0.000 cutoff=0.500 reso=0.400 filt_env=0.500
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.155
noise=0.000 attack=0.030 decay=0.350 sustain=0.819 release=0.217 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.038 fm_env=0.500 gain=0.520 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.300 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.398 feedback=0.348 mix=0.158

[88]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "New Age Pad"
type = synth
wave=0.574 sub=0.892 add=0.051 fm=0.000 cutoff=0.456 reso=0.274 filt_env=0.176
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.441
noise=0.000 attack=0.575 decay=0.500 sustain=0.907 release=0.682 lfo_rate=0.156
lfo_cut=0.187 lfo_pitch=0.000 fm_env=0.500 gain=0.538 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.504
fenv_decay=0.525 fenv_sustain=0.300
fx Chorus mix=0.332 rate=0.282 depth=0.561
fx Reverb mix=0.392 size=0.762 damp=0.350

[89]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Warm Pad"
type = synth
wave=0.514 sub=0.813 add=0.398 fm=0.000 cutoff=0.510 reso=0.186 filt_env=0.131
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.467
noise=0.000 attack=0.494 decay=0.500 sustain=0.859 release=0.610 lfo_rate=0.192
lfo_cut=0.117 lfo_pitch=0.000 fm_env=0.500 gain=0.540 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.599
fenv_decay=0.502 fenv_sustain=0.300
fx Chorus mix=0.368 rate=0.281 depth=0.417
fx Reverb mix=0.385 size=0.807 damp=0.350

[90]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Polysynth Pad"
type = synth
wave=0.672 sub=0.741 add=0.205 fm=0.000 cutoff=0.508 reso=0.287 filt_env=0.188
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.538
noise=0.000 attack=0.520 decay=0.500 sustain=0.883 release=0.631 lfo_rate=0.171
lfo_cut=0.182 lfo_pitch=0.000 fm_env=0.500 gain=0.521 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.556
fenv_decay=0.610 fenv_sustain=0.300
fx Chorus mix=0.287 rate=0.247 depth=0.537
fx Reverb mix=0.368 size=0.757 damp=0.350

[91]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Choir Pad"
type = synth
wave=0.535 sub=0.980 add=0.270 fm=0.000 cutoff=0.486 reso=0.164 filt_env=0.171
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.412
noise=0.000 attack=0.528 decay=0.500 sustain=0.827 release=0.700 lfo_rate=0.131
lfo_cut=0.105 lfo_pitch=0.000 fm_env=0.500 gain=0.552 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.700 vowel=0.100 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.418
fenv_decay=0.682 fenv_sustain=0.300
fx Chorus mix=0.277 rate=0.166 depth=0.462
fx Reverb mix=0.366 size=0.768 damp=0.350

[92]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Bowed Pad"
type = synth
wave=0.445 sub=0.798 add=0.071 fm=0.000 cutoff=0.502 reso=0.174 filt_env=0.126
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.493
noise=0.000 attack=0.587 decay=0.500 sustain=0.851 release=0.627 lfo_rate=0.176
lfo_cut=0.215 lfo_pitch=0.000 fm_env=0.500 gain=0.519 filt_mode=0.000 pulse=0.500
string=0.300 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.150
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.457
fenv_decay=0.527 fenv_sustain=0.300
fx Chorus mix=0.265 rate=0.197 depth=0.534
fx Reverb mix=0.353 size=0.817 damp=0.350

[93]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Metallic Pad"
type = synth
wave=0.575 sub=0.706 add=0.205 fm=0.500 cutoff=0.434 reso=0.164 filt_env=0.119
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.700 fm_index=0.300 detune=0.534
noise=0.000 attack=0.588 decay=0.500 sustain=0.946 release=0.553 lfo_rate=0.125
lfo_cut=0.219 lfo_pitch=0.000 fm_env=0.500 gain=0.505 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.400
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.570
fenv_decay=0.591 fenv_sustain=0.300
fx Chorus mix=0.308 rate=0.201 depth=0.404
fx Reverb mix=0.358 size=0.836 damp=0.350

[94]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Halo Pad"
type = synth
wave=0.692 sub=0.981 add=0.500 fm=0.000 cutoff=0.515 reso=0.172 filt_env=0.192
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.593
noise=0.000 attack=0.570 decay=0.500 sustain=0.930 release=0.656 lfo_rate=0.181
lfo_cut=0.172 lfo_pitch=0.000 fm_env=0.500 gain=0.519 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.400 vowel=0.900 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.566
fenv_decay=0.671 fenv_sustain=0.300
fx Chorus mix=0.377 rate=0.270 depth=0.567
fx Reverb mix=0.328 size=0.824 damp=0.350

[95]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Sweep Pad"
type = synth
wave=0.527 sub=0.781 add=0.284 fm=0.000 cutoff=0.404 reso=0.400 filt_env=0.273
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.627
noise=0.000 attack=0.557 decay=0.500 sustain=0.808 release=0.669 lfo_rate=0.080
lfo_cut=0.450 lfo_pitch=0.000 fm_env=0.500 gain=0.528 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.483
fenv_decay=0.520 fenv_sustain=0.300
fx Chorus mix=0.390 rate=0.196 depth=0.465
fx Reverb mix=0.400 size=0.770 damp=0.350

[96]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Rain FX"
type = synth
wave=0.586 sub=0.756 add=0.474 fm=0.400 cutoff=0.618 reso=0.368 filt_env=0.258
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.786 fm_index=0.300 detune=0.302
noise=0.400 attack=0.131 decay=0.500 sustain=0.647 release=0.581 lfo_rate=0.347
lfo_cut=0.342 lfo_pitch=0.000 fm_env=0.500 gain=0.502 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.187
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.588 feedback=0.370 mix=0.201
fx Reverb mix=0.374 size=0.866 damp=0.350

[97]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Soundtrack FX"
type = synth
wave=0.394 sub=0.789 add=0.141 fm=0.184 cutoff=0.649 reso=0.233 filt_env=0.269
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.356 fm_index=0.300 detune=0.309
noise=0.014 attack=0.359 decay=0.500 sustain=0.765 release=0.652 lfo_rate=0.396
lfo_cut=0.187 lfo_pitch=0.000 fm_env=0.500 gain=0.533 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.050
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.474 feedback=0.428 mix=0.290
fx Reverb mix=0.308 size=0.796 damp=0.350

[98]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Crystal FX"
type = synth
wave=0.268 sub=0.842 add=0.600 fm=0.600 cutoff=0.535 reso=0.206 filt_env=0.147
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.638 fm_index=0.300 detune=0.241
noise=0.067 attack=0.184 decay=0.500 sustain=0.500 release=0.559 lfo_rate=0.305
lfo_cut=0.347 lfo_pitch=0.000 fm_env=0.500 gain=0.505 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.400
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.489 feedback=0.353 mix=0.223
fx Reverb mix=0.349 size=0.790 damp=0.350

[99]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Atmosphere FX"
type = synth
wave=0.570 sub=0.763 add=0.400 fm=0.483 cutoff=0.517 reso=0.373 filt_env=0.205
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.610 fm_index=0.300 detune=0.222
noise=0.141 attack=0.104 decay=0.500 sustain=0.801 release=0.686 lfo_rate=0.343
lfo_cut=0.153 lfo_pitch=0.000 fm_env=0.500 gain=0.534 filt_mode=0.000 pulse=0.500
string=0.300 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.283
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.408 feedback=0.498 mix=0.221
fx Reverb mix=0.326 size=0.898 damp=0.350

[100]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Brightness FX"
type = synth
wave=0.416 sub=0.649 add=0.500 fm=0.362 cutoff=0.850 reso=0.337 filt_env=0.135
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.443 fm_index=0.300 detune=0.497
noise=0.099 attack=0.223 decay=0.500 sustain=0.645 release=0.523 lfo_rate=0.344
lfo_cut=0.326 lfo_pitch=0.000 fm_env=0.500 gain=0.553 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.081
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.586 feedback=0.394 mix=0.239
fx Reverb mix=0.371 size=0.895 damp=0.350

[101]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Goblins FX"
type = synth
wave=0.522 sub=0.883 add=0.191 fm=0.189 cutoff=0.490 reso=0.375 filt_env=0.307
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.746 fm_index=0.300 detune=0.472
noise=0.073 attack=0.155 decay=0.500 sustain=0.788 release=0.566 lfo_rate=0.150
lfo_cut=0.118 lfo_pitch=0.150 fm_env=0.500 gain=0.527 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.057
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.700 vowel=0.600 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.594 feedback=0.405 mix=0.204
fx Reverb mix=0.390 size=0.766 damp=0.350

[102]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Echoes FX"
type = synth
wave=0.585 sub=0.684 add=0.457 fm=0.420 cutoff=0.407 reso=0.417 filt_env=0.365
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.426 fm_index=0.300 detune=0.272
noise=0.029 attack=0.231 decay=0.500 sustain=0.709 release=0.592 lfo_rate=0.101
lfo_cut=0.177 lfo_pitch=0.000 fm_env=0.500 gain=0.557 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.051
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.600 feedback=0.600 mix=0.350
fx Reverb mix=0.350 size=0.850 damp=0.350

[103]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Sci-Fi FX"
type = synth
wave=0.272 sub=0.957 add=0.339 fm=0.600 cutoff=0.566 reso=0.411 filt_env=0.395
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.780 fm_index=0.300 detune=0.456
noise=0.014 attack=0.333 decay=0.500 sustain=0.815 release=0.583 lfo_rate=0.350
lfo_cut=0.290 lfo_pitch=0.250 fm_env=0.500 gain=0.517 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.027
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Delay time=0.457 feedback=0.388 mix=0.228
fx Reverb mix=0.327 size=0.776 damp=0.350

[104]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Sitar"
type = synth
wave=0.698 sub=0.276 add=0.000 fm=0.000 cutoff=0.695 reso=0.268 filt_env=0.146
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.831 sustain=0.098 release=0.240 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.629 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.653 str_bright=0.900 str_pos=0.133 click=0.136 inharm=0.250
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.200 vowel=0.400 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.173 size=0.580 damp=0.400

[105]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Banjo"
type = synth
wave=0.818 sub=0.176 add=0.000 fm=0.000 cutoff=0.773 reso=0.288 filt_env=0.159
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.841 sustain=0.065 release=0.277 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.635 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.400 str_bright=0.900 str_pos=0.057 click=0.300 inharm=0.095
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.205 size=0.575 damp=0.400

[106]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Shamisen"
type = synth
wave=0.807 sub=0.199 add=0.000 fm=0.000 cutoff=0.804 reso=0.172 filt_env=0.246
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.730 sustain=0.132 release=0.224 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.636 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.400 str_bright=0.710 str_pos=0.195 click=0.350 inharm=0.060
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.216 size=0.516 damp=0.400

[107]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Koto"
type = synth
wave=0.774 sub=0.176 add=0.000 fm=0.000 cutoff=0.729 reso=0.196 filt_env=0.126
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.787 sustain=0.086 release=0.268 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.624 filt_mode=0.000 pulse=0.500
string=1.000 str_decay=0.600 str_bright=0.700 str_pos=0.193 click=0.173 inharm=0.026
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.159 size=0.583 damp=0.400

[108]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Kalimba"
type = synth
wave=0.813 sub=0.200 add=0.600 fm=0.500 cutoff=0.812 reso=0.295 filt_env=0.176
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.600 fm_index=0.300 detune=0.150
noise=0.000 attack=0.020 decay=0.600 sustain=0.020 release=0.289 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.678 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.507 str_bright=0.733 str_pos=0.135 click=0.183 inharm=0.350
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.216 size=0.550 damp=0.400

[109]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Bagpipe"
type = synth
wave=0.950 sub=1.000 add=0.000 fm=0.000 cutoff=0.816 reso=0.267 filt_env=0.132
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.080 decay=0.300 sustain=0.900 release=0.150 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.641 filt_mode=0.000 pulse=0.300
string=0.000 str_decay=0.609 str_bright=0.661 str_pos=0.142 click=0.116 inharm=0.127
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.200
formant=0.300 vowel=0.500 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.220 size=0.545 damp=0.400

[110]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Fiddle"
type = synth
wave=0.704 sub=1.000 add=0.000 fm=0.000 cutoff=0.794 reso=0.179 filt_env=0.169
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.150 decay=0.350 sustain=0.800 release=0.250 lfo_rate=0.450
lfo_cut=0.000 lfo_pitch=0.100 fm_env=0.500 gain=0.669 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.522 str_bright=0.668 str_pos=0.142 click=0.123 inharm=0.047
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.400 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.215 size=0.550 damp=0.400

[111]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Shanai"
type = synth
wave=0.950 sub=1.000 add=0.000 fm=0.000 cutoff=0.844 reso=0.170 filt_env=0.174
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.100 decay=0.300 sustain=0.800 release=0.180 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.606 filt_mode=0.000 pulse=0.250
string=0.000 str_decay=0.649 str_bright=0.726 str_pos=0.138 click=0.192 inharm=0.016
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.500 vel_cut=0.000 breath=0.200
formant=0.500 vowel=0.400 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.155 size=0.519 damp=0.400

[112]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Tinkle Bell"
type = synth
wave=0.175 sub=0.200 add=0.000 fm=0.691 cutoff=0.658 reso=0.108 filt_env=0.204
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.800 fm_index=0.438 detune=0.150
noise=0.000 attack=0.020 decay=0.600 sustain=0.042 release=0.339 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.772 gain=0.632 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.309 inharm=0.336
damp=0.000 pitch_env=0.521 pitch_time=0.295 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.181 size=0.515 damp=0.450

[113]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Agogo"
type = synth
wave=0.018 sub=0.778 add=0.000 fm=0.535 cutoff=0.721 reso=0.131 filt_env=0.256
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.574 fm_index=0.361 detune=0.150
noise=0.000 attack=0.020 decay=0.558 sustain=0.024 release=0.306 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.718 gain=0.684 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.379 inharm=0.320
damp=0.000 pitch_env=0.547 pitch_time=0.167 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.155 size=0.578 damp=0.450

[114]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Steel Drums"
type = synth
wave=0.204 sub=0.644 add=0.000 fm=0.460 cutoff=0.695 reso=0.191 filt_env=0.252
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.550 fm_index=0.322 detune=0.150
noise=0.000 attack=0.020 decay=0.650 sustain=0.027 release=0.372 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.789 gain=0.629 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.482 inharm=0.218
damp=0.000 pitch_env=0.500 pitch_time=0.246 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.202 size=0.526 damp=0.450

[115]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Woodblock"
type = synth
wave=0.054 sub=0.559 add=0.000 fm=0.570 cutoff=0.850 reso=0.101 filt_env=0.343
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.535 fm_index=0.494 detune=0.150
noise=0.000 attack=0.020 decay=0.400 sustain=0.057 release=0.330 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.768 gain=0.623 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.600 inharm=0.381
damp=0.000 pitch_env=0.557 pitch_time=0.162 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.173 size=0.571 damp=0.450

[116]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Taiko Drum"
type = synth
wave=0.252 sub=0.623 add=0.000 fm=0.533 cutoff=0.450 reso=0.190 filt_env=0.383
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.480 fm_index=0.350 detune=0.150
noise=0.100 attack=0.020 decay=0.650 sustain=0.043 release=0.378 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.644 gain=0.662 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.405 inharm=0.276
damp=0.000 pitch_env=0.580 pitch_time=0.188 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.183 size=0.585 damp=0.450

[117]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Melodic Tom"
type = synth
wave=0.158 sub=0.518 add=0.000 fm=0.480 cutoff=0.816 reso=0.156 filt_env=0.234
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.523 fm_index=0.332 detune=0.150
noise=0.000 attack=0.020 decay=0.600 sustain=0.053 release=0.395 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.657 gain=0.673 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.356 inharm=0.337
damp=0.000 pitch_env=0.560 pitch_time=0.282 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.185 size=0.544 damp=0.450

[118]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Synth Drum"
type = synth
wave=0.000 sub=0.726 add=0.000 fm=0.000 cutoff=0.623 reso=0.163 filt_env=0.394
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.455 fm_index=0.339 detune=0.150
noise=0.000 attack=0.020 decay=0.598 sustain=0.028 release=0.347 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.660 gain=0.657 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.328 inharm=0.248
damp=0.000 pitch_env=0.600 pitch_time=0.350 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.157 size=0.529 damp=0.450

[119]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Reverse Cymbal"
type = synth
wave=0.005 sub=0.800 add=0.000 fm=0.588 cutoff=0.700 reso=0.247 filt_env=0.244
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.601 fm_index=0.432 detune=0.150
noise=0.900 attack=0.700 decay=0.400 sustain=0.900 release=0.200 lfo_rate=0.300
lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.835 gain=0.667 filt_mode=0.800 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.489 inharm=0.400
damp=0.000 pitch_env=0.526 pitch_time=0.276 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.173 size=0.558 damp=0.450

[120]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Guitar Fret Noise"
type = synth
wave=0.615 sub=1.000 add=0.000 fm=0.000 cutoff=0.581 reso=0.209 filt_env=0.209
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.400 attack=0.179 decay=0.550 sustain=0.200 release=0.498 lfo_rate=0.253
lfo_cut=0.200 lfo_pitch=0.000 fm_env=0.500 gain=0.603 filt_mode=0.500 pulse=0.500
string=0.600 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.208 size=0.677 damp=0.400

[121]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Breath Noise"
type = synth
wave=0.770 sub=1.000 add=0.000 fm=0.000 cutoff=0.552 reso=0.255 filt_env=0.155
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.600 attack=0.136 decay=0.500 sustain=0.574 release=0.413 lfo_rate=0.480
lfo_cut=0.272 lfo_pitch=0.000 fm_env=0.500 gain=0.602 filt_mode=0.500 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.800
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.292 size=0.620 damp=0.400

[122]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Seashore"
type = synth
wave=0.819 sub=1.000 add=0.000 fm=0.000 cutoff=0.618 reso=0.345 filt_env=0.104
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.900 attack=0.500 decay=0.500 sustain=0.609 release=0.410 lfo_rate=0.030
lfo_cut=0.500 lfo_pitch=0.000 fm_env=0.500 gain=0.665 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.400 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.299 size=0.601 damp=0.400

[123]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Bird Tweet"
type = synth
wave=0.000 sub=1.000 add=0.000 fm=0.000 cutoff=0.900 reso=0.210 filt_env=0.260
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.000 attack=0.149 decay=0.500 sustain=0.686 release=0.464 lfo_rate=0.700
lfo_cut=0.264 lfo_pitch=0.400 fm_env=0.500 gain=0.628 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.600 pitch_time=0.150 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.211 size=0.714 damp=0.400

[124]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Telephone Ring"
type = synth
wave=1.000 sub=1.000 add=0.000 fm=0.600 cutoff=0.700 reso=0.222 filt_env=0.269
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.550 fm_index=0.300 detune=0.150
noise=0.000 attack=0.090 decay=0.500 sustain=0.569 release=0.472 lfo_rate=0.800
lfo_cut=0.188 lfo_pitch=0.000 fm_env=0.500 gain=0.670 filt_mode=0.500 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=1.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.297 size=0.610 damp=0.400

[125]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Helicopter"
type = synth
wave=0.788 sub=1.000 add=0.000 fm=0.000 cutoff=0.400 reso=0.220 filt_env=0.222
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.800 attack=0.168 decay=0.500 sustain=0.690 release=0.460 lfo_rate=0.550
lfo_cut=0.225 lfo_pitch=0.000 fm_env=0.500 gain=0.622 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.900 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.265 size=0.646 damp=0.400

[126]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Applause"
type = synth
wave=0.648 sub=1.000 add=0.000 fm=0.000 cutoff=0.678 reso=0.225 filt_env=0.285
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.900 attack=0.084 decay=0.500 sustain=0.704 release=0.471 lfo_rate=0.900
lfo_cut=0.219 lfo_pitch=0.000 fm_env=0.500 gain=0.612 filt_mode=0.500 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.000 inharm=0.000
damp=0.000 pitch_env=0.500 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.500 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.217 size=0.635 damp=0.400

[127]
# Zunt Synth X patch — edit freely; load from the Instrument tab
name = "Gunshot"
type = synth
wave=0.629 sub=1.000 add=0.000 fm=0.000 cutoff=0.600 reso=0.213 filt_env=0.500
partials=0.500 rolloff=0.500 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.150
noise=0.900 attack=0.020 decay=0.600 sustain=0.020 release=0.400 lfo_rate=0.429
lfo_cut=0.261 lfo_pitch=0.000 fm_env=0.500 gain=0.660 filt_mode=0.000 pulse=0.500
string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.800 inharm=0.000
damp=0.000 pitch_env=0.400 pitch_time=0.300 key_track=0.000 vel_cut=0.000 breath=0.000
formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050
fenv_decay=0.316 fenv_sustain=0.300
fx Reverb mix=0.350 size=0.800 damp=0.300

)bank";
// clang-format on

}  // namespace zunt::daw
