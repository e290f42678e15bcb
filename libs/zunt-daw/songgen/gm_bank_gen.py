#!/usr/bin/env python3
"""Writes gm_patch_bank_text.cpp, the synthesiser's bank of 128 General MIDI patches.

Each program takes its family's recipe (piano, chromatic percussion, organ, guitar, bass,
strings, ensemble, brass, reed, pipe, synth lead, synth pad, synth effects, ethnic, percussive,
sound effects: eight programs each), then the touches its own name asks for ("Nylon", "Muted",
"Slap", "Tremolo" ...), each range drawn from a generator seeded by the name, so the same name
always gives the same sound. "Acoustic Grand Piano" is written as it stands below.
Every patch sounds at middle C: a held note keeps some level or decays over seconds.
Run it from anywhere: python3 gm_bank_gen.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dsp"))
from patch_bank_gen import DrawnPatch  # noqa: E402

HEADER = "# Zunt Synth X patch \u2014 edit freely; load from the Instrument tab"

# The synthesiser's parameters in the order every patch writes them, with their defaults
# (normalised), and how many pairs each of the eight lines holds.
DEFAULTS = {
    "wave": 0.66, "sub": 1.0, "add": 0.0, "fm": 0.0, "cutoff": 0.6, "reso": 0.2,
    "filt_env": 0.4, "partials": 0.5, "rolloff": 0.5, "odd/even": 0.5, "fm_ratio": 0.25,
    "fm_index": 0.3, "detune": 0.15, "noise": 0.0, "attack": 0.05, "decay": 0.289,
    "sustain": 0.7, "release": 0.25, "lfo_rate": 0.3, "lfo_cut": 0.0, "lfo_pitch": 0.0,
    "fm_env": 0.5, "gain": 0.5, "filt_mode": 0.0, "pulse": 0.5, "string": 0.0,
    "str_decay": 0.5, "str_bright": 0.5, "str_pos": 0.0, "click": 0.0, "inharm": 0.0,
    "damp": 0.0, "pitch_env": 0.5, "pitch_time": 0.3, "key_track": 0.0, "vel_cut": 0.0,
    "breath": 0.0, "formant": 0.0, "vowel": 0.0, "lfo_amp": 0.0, "vib_delay": 0.0,
    "fenv_attack": 0.05, "fenv_decay": 0.316, "fenv_sustain": 0.3,
}
ORDER = list(DEFAULTS)
LINE_SIZES = [7, 6, 6, 6, 6, 6, 5, 2]

NAMES = [
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet", "Celesta", "Glockenspiel",
    "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion",
    "Harmonica", "Tango Accordion", "Nylon Guitar", "Steel Guitar", "Jazz Guitar", "Clean Guitar",
    "Muted Guitar", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics", "Acoustic Bass",
    "Finger Bass", "Pick Bass", "Fretless Bass", "Slap Bass 1", "Slap Bass 2", "Synth Bass 1",
    "Synth Bass 2", "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings",
    "Pizzicato Strings", "Orchestral Harp", "Timpani", "String Ensemble 1", "String Ensemble 2",
    "Synth Strings 1", "Synth Strings 2", "Choir Aahs", "Voice Oohs", "Synth Voice",
    "Orchestra Hit", "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn",
    "Brass Section", "Synth Brass 1", "Synth Brass 2", "Soprano Sax", "Alto Sax", "Tenor Sax",
    "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet", "Piccolo", "Flute", "Recorder",
    "Pan Flute", "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina", "Square Lead", "Saw Lead",
    "Calliope Lead", "Chiff Lead", "Charang Lead", "Voice Lead", "Fifths Lead", "Bass + Lead",
    "New Age Pad", "Warm Pad", "Polysynth Pad", "Choir Pad", "Bowed Pad", "Metallic Pad",
    "Halo Pad", "Sweep Pad", "Rain FX", "Soundtrack FX", "Crystal FX", "Atmosphere FX",
    "Brightness FX", "Goblins FX", "Echoes FX", "Sci-Fi FX", "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai", "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal", "Guitar Fret Noise",
    "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring", "Helicopter", "Applause",
    "Gunshot",
]
assert len(NAMES) == 128

# The worked example of the bank, written as it stands.
GRAND_PIANO = (
    "wave=0.670 sub=0.150 add=1.000 fm=0.000 cutoff=0.877 reso=0.050 filt_env=0.000 "
    "partials=1.000 rolloff=0.280 odd/even=0.500 fm_ratio=0.250 fm_index=0.300 detune=0.120 "
    "noise=0.000 attack=0.039 decay=0.966 sustain=0.030 release=0.235 lfo_rate=0.300 "
    "lfo_cut=0.000 lfo_pitch=0.000 fm_env=0.500 gain=0.617 filt_mode=0.000 pulse=0.500 "
    "string=0.000 str_decay=0.500 str_bright=0.500 str_pos=0.000 click=0.250 inharm=0.130 "
    "damp=0.300 pitch_env=0.500 pitch_time=0.300 key_track=0.600 vel_cut=0.600 breath=0.000 "
    "formant=0.000 vowel=0.000 lfo_amp=0.000 vib_delay=0.000 fenv_attack=0.050 "
    "fenv_decay=0.316 fenv_sustain=0.300"
)

# Recipes: a value or a (low, high) range drawn per program. Envelope times are normalised
# (attack 0.05 is 5 ms, decay 0.6 about a second, release 0.5 a second).
FAMILIES = [
    # 0 pianos: additive with a hammer click, long decay to a low sustain
    {"wave": 0.67, "sub": (0.1, 0.3), "add": 1.0, "cutoff": (0.75, 0.9), "reso": 0.05,
     "filt_env": (0.0, 0.1), "partials": (0.8, 1.0), "rolloff": (0.25, 0.4), "detune": 0.12,
     "attack": (0.03, 0.045), "decay": (0.8, 0.97), "sustain": (0.03, 0.08),
     "release": (0.2, 0.3), "gain": (0.58, 0.64), "click": (0.2, 0.3), "inharm": (0.08, 0.15),
     "damp": 0.3, "key_track": 0.6, "vel_cut": 0.6,
     "fx": [("Reverb", {"mix": (0.14, 0.2), "size": (0.5, 0.6), "damp": 0.4})]},
    # 1 chromatic percussion: FM and inharmonic partials, struck and ringing
    {"wave": 0.0, "sub": (0.0, 0.2), "add": (0.4, 0.8), "fm": (0.5, 0.9), "cutoff": 1.0,
     "reso": 0.1, "filt_env": 0.0, "partials": (0.5, 0.8), "rolloff": (0.4, 0.6),
     "fm_ratio": (0.5, 0.75), "fm_index": (0.3, 0.6), "fm_env": (0.6, 0.9),
     "attack": 0.03, "decay": (0.55, 0.8), "sustain": (0.0, 0.05), "release": (0.35, 0.55),
     "gain": (0.55, 0.65), "click": (0.1, 0.3), "inharm": (0.2, 0.45), "key_track": 0.5,
     "fx": [("Reverb", {"mix": (0.2, 0.3), "size": (0.55, 0.7), "damp": 0.3})]},
    # 2 organs: additive drawbars, held
    {"wave": 0.0, "sub": (0.0, 0.2), "add": 1.0, "cutoff": (0.8, 1.0), "reso": 0.1,
     "filt_env": 0.0, "partials": (0.5, 0.9), "rolloff": (0.2, 0.45), "odd/even": (0.5, 0.7),
     "detune": (0.05, 0.2), "attack": (0.03, 0.08), "decay": 0.2, "sustain": (0.85, 1.0),
     "release": (0.12, 0.2), "lfo_rate": (0.4, 0.55), "lfo_amp": (0.0, 0.15),
     "gain": (0.5, 0.58), "click": (0.0, 0.2),
     "fx": [("Chorus", {"mix": (0.2, 0.35), "rate": (0.3, 0.5), "depth": (0.3, 0.5)}),
            ("Reverb", {"mix": (0.12, 0.2), "size": (0.5, 0.65), "damp": 0.45})]},
    # 3 guitars: the plucked string with a little oscillator under it
    {"wave": (0.5, 0.8), "sub": (0.1, 0.25), "string": 1.0, "str_decay": (0.45, 0.65),
     "str_bright": (0.4, 0.7), "str_pos": (0.1, 0.3), "cutoff": (0.6, 0.8), "reso": 0.1,
     "filt_env": (0.1, 0.3), "attack": 0.02, "decay": (0.7, 0.85), "sustain": (0.05, 0.15),
     "release": (0.2, 0.3), "gain": (0.6, 0.68), "click": (0.05, 0.15), "key_track": 0.5,
     "vel_cut": 0.4,
     "fx": [("Reverb", {"mix": (0.12, 0.2), "size": (0.45, 0.55), "damp": 0.4})]},
    # 4 basses: the subtractive pair low and round, a string for the plucked ones
    {"wave": (0.5, 0.7), "sub": 1.0, "cutoff": (0.3, 0.45), "reso": (0.1, 0.25),
     "filt_env": (0.2, 0.4), "detune": (0.03, 0.08), "attack": 0.02, "decay": (0.5, 0.7),
     "sustain": (0.35, 0.55), "release": (0.15, 0.22), "gain": (0.62, 0.7), "key_track": 0.3,
     "vel_cut": 0.4, "fenv_decay": (0.2, 0.35),
     "fx": [("Reverb", {"mix": (0.05, 0.1), "size": (0.35, 0.45), "damp": 0.5})]},
    # 5 strings: bowed saws, slow in, with delayed vibrato
    {"wave": (0.62, 0.72), "sub": 1.0, "cutoff": (0.5, 0.65), "reso": 0.1, "filt_env": 0.1,
     "detune": (0.2, 0.35), "attack": (0.25, 0.4), "decay": 0.4, "sustain": (0.8, 0.9),
     "release": (0.35, 0.5), "lfo_rate": (0.4, 0.45), "lfo_pitch": (0.08, 0.15),
     "vib_delay": (0.4, 0.6), "gain": (0.52, 0.58), "breath": (0.0, 0.08), "key_track": 0.4,
     "fx": [("Reverb", {"mix": (0.22, 0.3), "size": (0.65, 0.75), "damp": 0.45})]},
    # 6 ensembles: wide strings and sung vowels
    {"wave": (0.6, 0.7), "sub": 1.0, "cutoff": (0.5, 0.65), "reso": 0.1, "filt_env": 0.05,
     "detune": (0.4, 0.6), "attack": (0.35, 0.5), "decay": 0.4, "sustain": (0.8, 0.9),
     "release": (0.45, 0.6), "lfo_rate": 0.35, "lfo_pitch": (0.03, 0.08),
     "gain": (0.52, 0.58), "key_track": 0.3,
     "fx": [("Chorus", {"mix": (0.25, 0.35), "rate": 0.25, "depth": 0.45}),
            ("Reverb", {"mix": (0.28, 0.36), "size": (0.7, 0.8), "damp": 0.4})]},
    # 7 brass: bright saws opened by the filter envelope, breath at the start
    {"wave": (0.66, 0.72), "sub": 1.0, "cutoff": (0.35, 0.5), "reso": (0.1, 0.2),
     "filt_env": (0.45, 0.65), "detune": (0.1, 0.2), "attack": (0.12, 0.2), "decay": 0.4,
     "sustain": (0.7, 0.85), "release": (0.15, 0.22), "fenv_attack": (0.15, 0.25),
     "fenv_decay": (0.3, 0.45), "fenv_sustain": (0.4, 0.55), "breath": (0.05, 0.15),
     "lfo_rate": 0.42, "lfo_pitch": (0.0, 0.06), "vib_delay": 0.5, "gain": (0.55, 0.62),
     "vel_cut": 0.5,
     "fx": [("Reverb", {"mix": (0.15, 0.22), "size": (0.55, 0.65), "damp": 0.45})]},
    # 8 reeds: narrow pulses through a vowel, breathy
    {"wave": (0.85, 1.0), "sub": 1.0, "pulse": (0.25, 0.4), "cutoff": (0.45, 0.6),
     "reso": (0.15, 0.25), "filt_env": (0.2, 0.35), "attack": (0.1, 0.16), "decay": 0.35,
     "sustain": (0.75, 0.85), "release": (0.12, 0.18), "breath": (0.15, 0.3),
     "formant": (0.2, 0.4), "vowel": (0.2, 0.6), "lfo_rate": 0.45, "lfo_pitch": (0.03, 0.08),
     "vib_delay": (0.3, 0.5), "gain": (0.55, 0.62), "vel_cut": 0.4,
     "fx": [("Reverb", {"mix": (0.14, 0.22), "size": (0.5, 0.6), "damp": 0.5})]},
    # 9 pipes: near sines with breath and a chiff
    {"wave": (0.0, 0.25), "sub": 1.0, "cutoff": (0.6, 0.8), "reso": 0.1, "filt_env": 0.1,
     "attack": (0.1, 0.18), "decay": 0.35, "sustain": (0.75, 0.9), "release": (0.15, 0.22),
     "breath": (0.25, 0.45), "noise": (0.02, 0.08), "lfo_rate": 0.45,
     "lfo_pitch": (0.03, 0.07), "vib_delay": (0.3, 0.5), "gain": (0.6, 0.68),
     "fx": [("Reverb", {"mix": (0.2, 0.28), "size": (0.6, 0.7), "damp": 0.45})]},
    # 10 synth leads: plain oscillators, quick and bright
    {"wave": (0.66, 1.0), "sub": 1.0, "cutoff": (0.55, 0.75), "reso": (0.2, 0.35),
     "filt_env": (0.2, 0.4), "detune": (0.1, 0.3), "attack": 0.03, "decay": 0.35,
     "sustain": (0.7, 0.85), "release": (0.15, 0.22), "lfo_rate": 0.45,
     "lfo_pitch": (0.0, 0.05), "vib_delay": 0.4, "gain": (0.5, 0.56), "vel_cut": 0.3,
     "fx": [("Delay", {"time": (0.3, 0.45), "feedback": (0.25, 0.35), "mix": (0.12, 0.2)})]},
    # 11 synth pads: slow, detuned and moving
    {"wave": (0.4, 0.7), "sub": (0.7, 1.0), "add": (0.0, 0.4), "cutoff": (0.4, 0.55),
     "reso": (0.15, 0.3), "filt_env": (0.1, 0.3), "detune": (0.4, 0.7), "attack": (0.45, 0.6),
     "decay": 0.5, "sustain": (0.8, 0.95), "release": (0.55, 0.7), "lfo_rate": (0.1, 0.2),
     "lfo_cut": (0.1, 0.25), "fenv_attack": (0.4, 0.6), "fenv_decay": (0.5, 0.7),
     "gain": (0.5, 0.56),
     "fx": [("Chorus", {"mix": (0.25, 0.4), "rate": (0.15, 0.3), "depth": (0.4, 0.6)}),
            ("Reverb", {"mix": (0.3, 0.4), "size": (0.75, 0.85), "damp": 0.35})]},
    # 12 synth effects: mixed engines, noise and slow modulation
    {"wave": (0.2, 0.8), "sub": (0.6, 1.0), "add": (0.0, 0.5), "fm": (0.0, 0.5),
     "cutoff": (0.4, 0.7), "reso": (0.2, 0.45), "filt_env": (0.1, 0.4), "detune": (0.2, 0.5),
     "noise": (0.0, 0.15), "fm_ratio": (0.3, 0.8), "attack": (0.1, 0.4), "decay": 0.5,
     "sustain": (0.6, 0.85), "release": (0.5, 0.7), "lfo_rate": (0.1, 0.4),
     "lfo_cut": (0.1, 0.35), "gain": (0.5, 0.56), "inharm": (0.0, 0.3),
     "fx": [("Delay", {"time": (0.4, 0.6), "feedback": (0.35, 0.5), "mix": (0.2, 0.3)}),
            ("Reverb", {"mix": (0.3, 0.4), "size": (0.75, 0.9), "damp": 0.35})]},
    # 13 ethnic: plucked and buzzing strings, bright
    {"wave": (0.6, 0.9), "sub": (0.15, 0.3), "string": 1.0, "str_decay": (0.5, 0.7),
     "str_bright": (0.6, 0.85), "str_pos": (0.05, 0.2), "cutoff": (0.65, 0.85),
     "reso": (0.15, 0.3), "filt_env": (0.1, 0.25), "attack": 0.02, "decay": (0.7, 0.85),
     "sustain": (0.05, 0.15), "release": (0.2, 0.3), "gain": (0.6, 0.68), "click": (0.1, 0.2),
     "inharm": (0.0, 0.15), "key_track": 0.5,
     "fx": [("Reverb", {"mix": (0.15, 0.22), "size": (0.5, 0.6), "damp": 0.4})]},
    # 14 percussive: struck bodies, FM and a pitch drop, decaying
    {"wave": (0.0, 0.3), "sub": (0.5, 0.8), "fm": (0.3, 0.7), "cutoff": (0.6, 0.85),
     "reso": (0.1, 0.25), "filt_env": (0.2, 0.4), "fm_ratio": (0.4, 0.7),
     "fm_index": (0.3, 0.5), "fm_env": (0.6, 0.85), "attack": 0.02, "decay": (0.55, 0.7),
     "sustain": (0.02, 0.06), "release": (0.3, 0.45), "gain": (0.62, 0.7),
     "click": (0.3, 0.5), "inharm": (0.2, 0.4), "pitch_env": (0.52, 0.56),
     "pitch_time": (0.15, 0.3),
     "fx": [("Reverb", {"mix": (0.15, 0.22), "size": (0.5, 0.6), "damp": 0.45})]},
    # 15 sound effects: noise through moving filters
    {"wave": (0.5, 0.9), "sub": 1.0, "noise": (0.6, 0.9), "cutoff": (0.45, 0.7),
     "reso": (0.2, 0.4), "filt_env": (0.1, 0.3), "filt_mode": (0.4, 0.5), "attack": (0.05, 0.2),
     "decay": 0.5, "sustain": (0.55, 0.75), "release": (0.35, 0.5), "lfo_rate": (0.2, 0.5),
     "lfo_cut": (0.15, 0.35), "gain": (0.6, 0.68),
     "fx": [("Reverb", {"mix": (0.2, 0.3), "size": (0.6, 0.75), "damp": 0.4})]},
]

# Touches by program, over the family's recipe.
TOUCHES = {
    "Bright Acoustic Piano": {"cutoff": 0.95, "rolloff": 0.2, "click": 0.3},
    "Electric Grand Piano": {"fm": 0.35, "add": 0.8, "sub": 0.3},
    "Honky-tonk Piano": {"detune": 0.55,
                         "fx": [("Chorus", {"mix": 0.3, "rate": 0.35, "depth": 0.4}),
                                ("Reverb", {"mix": 0.16, "size": 0.5, "damp": 0.4})]},
    "Electric Piano 1": {"add": 0.5, "fm": 0.7, "fm_ratio": 0.25, "fm_index": 0.35,
                         "inharm": 0.0, "click": 0.1, "sustain": 0.12,
                         "fx": [("Chorus", {"mix": 0.25, "rate": 0.3, "depth": 0.35}),
                                ("Reverb", {"mix": 0.16, "size": 0.5, "damp": 0.4})]},
    "Electric Piano 2": {"add": 0.3, "fm": 0.9, "fm_ratio": 0.5, "fm_index": 0.45,
                         "fm_env": 0.8, "inharm": 0.0, "sustain": 0.1},
    "Harpsichord": {"string": 1.0, "str_bright": 0.85, "str_decay": 0.45, "str_pos": 0.1,
                    "add": 0.4, "sub": 0.3, "wave": 0.9, "click": 0.15},
    "Clavinet": {"wave": 1.0, "pulse": 0.2, "sub": 0.8, "add": 0.3, "reso": 0.35,
                 "filt_env": 0.35, "decay": 0.6, "sustain": 0.1},
    "Tubular Bells": {"decay": 0.9, "inharm": 0.5},
    "Marimba": {"decay": 0.5, "fm_ratio": 0.57, "inharm": 0.3},
    "Xylophone": {"decay": 0.45, "click": 0.4},
    "Dulcimer": {"string": 1.0, "str_bright": 0.7, "fm": 0.2},
    "Percussive Organ": {"decay": 0.45, "sustain": 0.6, "click": 0.35},
    "Rock Organ": {"fx": [("Drive", {"amount": 0.35, "mix": 0.4}),
                          ("Chorus", {"mix": 0.35, "rate": 0.55, "depth": 0.5})]},
    "Church Organ": {"partials": 1.0, "rolloff": 0.15, "attack": 0.12, "release": 0.35,
                     "fx": [("Reverb", {"mix": 0.4, "size": 0.9, "damp": 0.3})]},
    "Reed Organ": {"wave": 0.9, "sub": 0.6, "pulse": 0.35, "breath": 0.1},
    "Accordion": {"wave": 0.9, "sub": 0.7, "detune": 0.45, "breath": 0.08},
    "Harmonica": {"add": 0.3, "sub": 1.0, "wave": 0.95, "pulse": 0.3, "breath": 0.25,
                  "formant": 0.3, "vowel": 0.5},
    "Tango Accordion": {"wave": 0.95, "sub": 0.7, "detune": 0.6},
    "Nylon Guitar": {"str_bright": 0.35, "cutoff": 0.6, "wave": 0.4},
    "Steel Guitar": {"str_bright": 0.8, "cutoff": 0.8},
    "Jazz Guitar": {"str_bright": 0.3, "cutoff": 0.5, "str_decay": 0.55},
    "Muted Guitar": {"str_decay": 0.3, "damp": 0.5, "decay": 0.5, "sustain": 0.05},
    "Overdriven Guitar": {"sub": 0.6, "sustain": 0.5,
                          "fx": [("Drive", {"amount": 0.45, "mix": 0.6}),
                                 ("Reverb", {"mix": 0.14, "size": 0.5, "damp": 0.4})]},
    "Distortion Guitar": {"sub": 0.7, "sustain": 0.6,
                          "fx": [("Drive", {"amount": 0.7, "mix": 0.8}),
                                 ("Reverb", {"mix": 0.14, "size": 0.5, "damp": 0.4})]},
    "Guitar Harmonics": {"str_pos": 0.5, "add": 0.5, "partials": 0.2, "sub": 0.0},
    "Acoustic Bass": {"string": 1.0, "str_bright": 0.3, "str_decay": 0.6, "sub": 0.6,
                      "sustain": 0.2},
    "Finger Bass": {"string": 0.8, "str_bright": 0.4, "sub": 0.8},
    "Pick Bass": {"string": 0.8, "str_bright": 0.7, "click": 0.2, "sub": 0.8},
    "Fretless Bass": {"wave": 0.4, "cutoff": 0.35, "attack": 0.06, "lfo_pitch": 0.04,
                      "vib_delay": 0.4},
    "Slap Bass 1": {"click": 0.5, "filt_env": 0.55, "string": 0.6, "str_bright": 0.9},
    "Slap Bass 2": {"click": 0.6, "filt_env": 0.6, "fm": 0.3, "string": 0.5},
    "Synth Bass 1": {"wave": 0.7, "reso": 0.45, "filt_env": 0.6, "cutoff": 0.3},
    "Synth Bass 2": {"wave": 1.0, "pulse": 0.35, "reso": 0.35, "detune": 0.25},
    "Viola": {"cutoff": 0.5},
    "Cello": {"cutoff": 0.45, "attack": 0.3},
    "Contrabass": {"cutoff": 0.4, "attack": 0.33},
    "Tremolo Strings": {"lfo_rate": 0.6, "lfo_amp": 0.5, "lfo_pitch": 0.0, "vib_delay": 0.0},
    "Pizzicato Strings": {"string": 1.0, "sub": 0.3, "attack": 0.02, "decay": 0.6,
                          "sustain": 0.02, "release": 0.2, "str_decay": 0.35},
    "Orchestral Harp": {"string": 1.0, "str_bright": 0.55, "str_decay": 0.65, "sub": 0.15,
                        "attack": 0.02, "decay": 0.85, "sustain": 0.05, "release": 0.35},
    "Timpani": {"wave": 0.0, "fm": 0.4, "inharm": 0.35, "pitch_env": 0.53, "click": 0.4,
                "attack": 0.02, "decay": 0.75, "sustain": 0.02, "release": 0.4,
                "cutoff": 0.4},
    "Synth Strings 1": {"detune": 0.5, "lfo_cut": 0.1, "breath": 0.0},
    "Synth Strings 2": {"detune": 0.6, "wave": 0.5, "breath": 0.0},
    "Choir Aahs": {"formant": 0.8, "vowel": 0.0, "breath": 0.15, "wave": 0.66},
    "Voice Oohs": {"formant": 0.8, "vowel": 1.0, "breath": 0.15, "wave": 0.4},
    "Synth Voice": {"formant": 0.6, "vowel": 0.5, "detune": 0.3},
    "Orchestra Hit": {"attack": 0.02, "decay": 0.6, "sustain": 0.05, "release": 0.4,
                      "detune": 0.7, "click": 0.3, "cutoff": 0.75, "filt_env": 0.3},
    "Trombone": {"cutoff": 0.35},
    "Tuba": {"cutoff": 0.3, "wave": 0.6},
    "Muted Trumpet": {"filt_mode": 0.5, "reso": 0.35, "formant": 0.3, "vowel": 0.75},
    "French Horn": {"wave": 0.55, "cutoff": 0.35, "filt_env": 0.35, "attack": 0.2},
    "Brass Section": {"detune": 0.4},
    "Synth Brass 1": {"breath": 0.0, "attack": 0.06, "filt_env": 0.7, "reso": 0.3},
    "Synth Brass 2": {"breath": 0.0, "attack": 0.1, "detune": 0.45, "filt_env": 0.55},
    "Oboe": {"pulse": 0.2, "vowel": 0.4},
    "English Horn": {"pulse": 0.25, "cutoff": 0.45},
    "Bassoon": {"pulse": 0.3, "cutoff": 0.4, "vowel": 0.8},
    "Clarinet": {"pulse": 0.5, "odd/even": 1.0, "formant": 0.1},
    "Piccolo": {"wave": 0.0, "breath": 0.3},
    "Pan Flute": {"breath": 0.5, "noise": 0.1},
    "Blown Bottle": {"breath": 0.55, "wave": 0.0, "noise": 0.1},
    "Shakuhachi": {"breath": 0.5, "lfo_pitch": 0.08},
    "Whistle": {"wave": 0.0, "breath": 0.15, "lfo_pitch": 0.06},
    "Ocarina": {"wave": 0.0, "breath": 0.2},
    "Square Lead": {"wave": 1.0, "pulse": 0.5},
    "Saw Lead": {"wave": 0.66},
    "Calliope Lead": {"wave": 0.2, "breath": 0.3, "add": 0.4},
    "Chiff Lead": {"wave": 0.3, "click": 0.35, "breath": 0.2},
    "Charang Lead": {"fx": [("Drive", {"amount": 0.5, "mix": 0.6}),
                            ("Delay", {"time": 0.375, "feedback": 0.3, "mix": 0.15})]},
    "Voice Lead": {"formant": 0.7, "vowel": 0.25},
    "Fifths Lead": {"add": 0.6, "partials": 0.2, "odd/even": 0.0, "detune": 0.1},
    "Bass + Lead": {"sub": 1.0, "cutoff": 0.5, "reso": 0.4, "filt_env": 0.5},
    "Choir Pad": {"formant": 0.7, "vowel": 0.1},
    "Bowed Pad": {"breath": 0.15, "string": 0.3},
    "Metallic Pad": {"fm": 0.5, "inharm": 0.4, "fm_ratio": 0.7},
    "Halo Pad": {"formant": 0.4, "vowel": 0.9, "add": 0.5},
    "Sweep Pad": {"lfo_cut": 0.45, "lfo_rate": 0.08, "reso": 0.4},
    "Rain FX": {"noise": 0.4, "fm": 0.4},
    "Crystal FX": {"fm": 0.6, "add": 0.6, "inharm": 0.4, "sustain": 0.5},
    "Atmosphere FX": {"string": 0.3, "add": 0.4},
    "Brightness FX": {"cutoff": 0.85, "add": 0.5},
    "Goblins FX": {"formant": 0.7, "vowel": 0.6, "lfo_pitch": 0.15, "lfo_rate": 0.15},
    "Echoes FX": {"fx": [("Delay", {"time": 0.6, "feedback": 0.6, "mix": 0.35}),
                         ("Reverb", {"mix": 0.35, "size": 0.85, "damp": 0.35})]},
    "Sci-Fi FX": {"fm": 0.6, "lfo_pitch": 0.25, "lfo_rate": 0.35},
    "Sitar": {"inharm": 0.25, "str_bright": 0.9, "formant": 0.2, "vowel": 0.4},
    "Banjo": {"str_decay": 0.4, "str_bright": 0.9, "click": 0.3},
    "Shamisen": {"str_decay": 0.4, "click": 0.35},
    "Koto": {"str_decay": 0.6, "str_bright": 0.7},
    "Kalimba": {"string": 0.0, "sub": 0.2, "add": 0.6, "fm": 0.5, "fm_ratio": 0.6,
                "inharm": 0.35, "decay": 0.6, "sustain": 0.02},
    "Bagpipe": {"string": 0.0, "sub": 1.0, "wave": 0.95, "pulse": 0.3, "attack": 0.08,
                "decay": 0.3, "sustain": 0.9, "release": 0.15, "breath": 0.2,
                "formant": 0.3, "vowel": 0.5},
    "Fiddle": {"string": 0.0, "sub": 1.0, "attack": 0.15, "decay": 0.35, "sustain": 0.8,
               "release": 0.25, "lfo_pitch": 0.1, "lfo_rate": 0.45, "vib_delay": 0.4},
    "Shanai": {"string": 0.0, "sub": 1.0, "wave": 0.95, "pulse": 0.25, "attack": 0.1,
               "decay": 0.3, "sustain": 0.8, "release": 0.18, "formant": 0.5, "vowel": 0.4,
               "breath": 0.2},
    "Tinkle Bell": {"fm_ratio": 0.8, "sub": 0.2, "decay": 0.6},
    "Steel Drums": {"fm_ratio": 0.55, "pitch_env": 0.5, "decay": 0.65},
    "Woodblock": {"decay": 0.4, "click": 0.6, "cutoff": 0.85},
    "Taiko Drum": {"cutoff": 0.45, "pitch_env": 0.58, "decay": 0.65, "noise": 0.1},
    "Melodic Tom": {"pitch_env": 0.56, "decay": 0.6},
    "Synth Drum": {"pitch_env": 0.6, "pitch_time": 0.35, "fm": 0.0, "wave": 0.0},
    "Reverse Cymbal": {"noise": 0.9, "sub": 0.8, "attack": 0.7, "decay": 0.4,
                       "sustain": 0.9, "release": 0.2, "filt_mode": 0.8, "cutoff": 0.7},
    "Guitar Fret Noise": {"string": 0.6, "noise": 0.4, "decay": 0.55, "sustain": 0.2,
                          "filt_mode": 0.5},
    "Breath Noise": {"breath": 0.8, "noise": 0.6, "filt_mode": 0.5},
    "Seashore": {"noise": 0.9, "lfo_rate": 0.03, "lfo_cut": 0.5, "lfo_amp": 0.4,
                 "filt_mode": 0.0, "attack": 0.5},
    "Bird Tweet": {"noise": 0.0, "wave": 0.0, "lfo_rate": 0.7, "lfo_pitch": 0.4,
                   "pitch_env": 0.6, "pitch_time": 0.15, "filt_mode": 0.0, "cutoff": 0.9},
    "Telephone Ring": {"noise": 0.0, "wave": 1.0, "fm": 0.6, "fm_ratio": 0.55,
                       "lfo_rate": 0.8, "lfo_amp": 1.0, "filt_mode": 0.5, "cutoff": 0.7},
    "Helicopter": {"noise": 0.8, "lfo_rate": 0.55, "lfo_amp": 0.9, "filt_mode": 0.0,
                   "cutoff": 0.4},
    "Applause": {"noise": 0.9, "lfo_rate": 0.9, "lfo_amp": 0.5, "filt_mode": 0.5},
    "Gunshot": {"noise": 0.9, "attack": 0.02, "decay": 0.6, "sustain": 0.02,
                "release": 0.4, "click": 0.8, "pitch_env": 0.4, "filt_mode": 0.0,
                "cutoff": 0.6, "filt_env": 0.5,
                "fx": [("Reverb", {"mix": 0.35, "size": 0.8, "damp": 0.3})]},
}


def number(value):
    return f"{min(1.0, max(0.0, value)):.3f}"


def draw(patch, key, value):
    if isinstance(value, tuple):
        patch.span(key, value[0], value[1])
    else:
        patch.set(key, value)


def patch_text(program, name):
    lines = ["[%d]" % program, HEADER, f'name = "{name}"', "type = synth"]
    if name == "Acoustic Grand Piano":
        pairs = GRAND_PIANO.split(" ")
        fx = [("Reverb", {"mix": 0.18, "size": 0.55, "damp": 0.4})]
    else:
        recipe = dict(FAMILIES[program // 8])
        recipe.update(TOUCHES.get(name, {}))
        patch = DrawnPatch(name)
        patch.values = dict(DEFAULTS)
        for key in ORDER:
            if key in recipe:
                draw(patch, key, recipe[key])
        pairs = [f"{key}={number(patch.values[key])}" for key in ORDER]
        fx = []
        for fx_name, params in recipe.get("fx", []):
            drawn = {}
            for key, value in params.items():
                drawn[key] = patch.u(*value) if isinstance(value, tuple) else value
            fx.append((fx_name, drawn))
    at = 0
    for size in LINE_SIZES:
        lines.append(" ".join(pairs[at:at + size]))
        at += size
    assert at == len(ORDER) == len(pairs)
    for fx_name, params in fx:
        words = " ".join(f"{k}={number(v)}" for k, v in params.items())
        lines.append(f"fx {fx_name} {words}")
    lines.append("")
    return "\n".join(lines) + "\n"


def main():
    text = "".join(patch_text(i, name) for i, name in enumerate(NAMES))
    out = [
        "// The synthesiser's General MIDI bank as patch text, written by gm_bank_gen.py from its",
        "// per-family recipes: change the recipes and run the generator rather than editing this",
        "// file.",
        '#include "songgen/gm_patch_bank.hpp"',
        "",
        "namespace zunt::daw {",
        "",
        "// clang-format off",
        'const std::string_view kGmPatchBankText = R"bank(' + text + ')bank";',
        "// clang-format on",
        "",
        "}  // namespace zunt::daw",
        "",
    ]
    with open(os.path.join(HERE, "gm_patch_bank_text.cpp"), "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
