#!/usr/bin/env python3
"""Writes prism_preset_bank.cpp, the wavetable synthesiser's embedded preset bank.

The preset names and their groups come from prism_preset_table.cpp. Each preset takes a kind from
the words of its name (lead, bass, pad, pluck, stab, keys, organ, bell, strings, choir, arp, kick,
hat, drone...) or else from its group, and a flavour from its group (Lo-Fi darker and drifting,
Synthwave chorused, Industrial driven...). The kind's recipe sets the oscillators, envelopes,
filter, modulation routes and effects, varied by a draw seeded from the name, so the same name
always gives the same sound. "Trance Pluck" and "19 EDO Glass" are written as they stand below.
Run it from anywhere: python3 prism_bank_gen.py
"""

import os
import re

from patch_bank_gen import DrawnPatch, wrap

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = "# Zunt Prism patch - edit freely; load from the Parameters tab"

FIXED = {
    "Trance Pluck": "a_wave=0.2857 a_uni=0.3333 a_det=0.4830 a_sprd=0.7000 a_oct=0.5000 "
    "a_fine=0.5000 a_lvl=0.8000 a_warp=0.0000 b_wave=0.5714 b_uni=0.0000 b_det=0.0000 "
    "b_sprd=0.5000 b_oct=0.5000 b_semi=0.7500 b_fine=0.5000 b_lvl=0.4000 b_warp=0.0000 "
    "ftype=0.2500 cut=0.4248 res=0.2500 drive=0.1000 keytr=0.5000 fenv=0.5000 amp_a=0.0000 "
    "amp_d=0.2598 amp_s=0.0000 amp_r=0.1949 m1_len=0.1429 m1_time=0.3525 m1_loop=0.0000 "
    "m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3500 m1_x2=0.6000 "
    "m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8100 hz_mix=0.0000 hz_1=0.7500 "
    "hz_2=0.6458 ph_mix=0.0000 ph_rate=0.3693 ph_dep=0.6000 ph_fb=0.4000 ph_st=0.3333 "
    "ch_mix=0.0000 ch_rate=0.0667 dl_mix=0.3000 dl_time=0.4286 dl_fb=0.4500 rv_mix=0.2200 "
    "rv_size=0.6000",
    "19 EDO Glass": "scale=0.0667 root=0.0000 stretch=0.5000 a_wave=0.8571 a_uni=0.1667 "
    "a_det=0.3162 a_sprd=0.6000 a_oct=0.5000 a_fine=0.5000 a_lvl=0.7000 a_warp=0.0000 "
    "b_wave=0.1429 b_uni=0.0000 b_det=0.0000 b_sprd=0.5000 b_oct=0.5000 b_semi=0.7500 "
    "b_fine=0.5000 b_lvl=0.3000 b_warp=0.0000 ftype=0.0000 cut=0.8022 res=0.1200 "
    "drive=0.1000 keytr=0.5000 fenv=0.5000 amp_a=0.0258 amp_d=0.6305 amp_s=0.1000 "
    "amp_r=0.4219 hz_mix=0.0000 hz_1=0.7500 hz_2=0.6458 ph_mix=0.0000 ph_rate=0.3693 "
    "ph_dep=0.6000 ph_fb=0.4000 ph_st=0.3333 ch_mix=0.3000 ch_rate=0.0667 dl_mix=0.2000 "
    "dl_time=0.5714 dl_fb=0.4000 rv_mix=0.5500 rv_size=0.8000",
}

# Defaults of the base parameters a recipe may set (a pair equal to its default is left out).
DEFAULTS = {
    "a_wave": 0.3, "a_warp": 0, "a_uni": 0.34, "a_det": 0.25, "a_sprd": 0.6, "a_oct": 0.5,
    "a_fine": 0.5, "a_lvl": 0.8, "b_wave": 0.5, "b_warp": 0, "b_uni": 0.17, "b_det": 0.3,
    "b_sprd": 0.5, "b_oct": 0.5, "b_semi": 0.5, "b_fine": 0.5, "b_lvl": 0, "mode": 0, "amt": 0.5,
    "sub": 0.2, "sub_w": 0, "noise": 0, "noise_c": 0.3, "hum": 0, "hum_d": 0.4, "ftype": 0.25,
    "cut": 0.7, "res": 0.2, "drive": 0.1, "keytr": 0.5, "fenv": 0.62, "comb": 0, "comb_t": 0.5,
    "comb_fb": 0.5, "amp_a": 0.02, "amp_d": 0.4, "amp_s": 0.8, "amp_r": 0.3, "flt_a": 0.02,
    "flt_d": 0.4, "flt_s": 0.3, "flt_r": 0.3, "l1_rate": 0.4, "l1_shp": 0, "l2_rate": 0.3,
    "l2_shp": 0.25, "glide": 0, "drift": 0.3, "vel": 0.5, "out": 0.7, "scale": 0, "root": 0,
    "stretch": 0.5, "hz_mix": 0, "hz_1": 0.75, "hz_2": 0.6, "ph_mix": 0, "ph_rate": 0.3,
    "ph_dep": 0.6, "ph_fb": 0.4, "ph_st": 0.67, "ch_mix": 0, "ch_rate": 0.3, "dl_mix": 0,
    "dl_time": 0.57, "dl_fb": 0.4, "rv_mix": 0.15, "rv_size": 0.6,
}
BASE_ORDER = list(DEFAULTS)

# Kind words, first match wins; the group gives the kind when no word does.
KIND_WORDS = [
    ("kick", "kick"), ("808", "kick"), ("hihat", "hat"), ("snare", "hat"), ("clap", "hat"),
    ("perc", "hat"), ("drum", "kick"), ("bell", "bell"), ("gong", "bell"), ("ping", "bell"),
    ("glass lead", "bell"), ("piano", "keys"), ("keys", "keys"), ("rhodes", "keys"),
    ("ep", "keys"), ("clav", "keys"), ("harp", "keys"), ("organ", "organ"), ("orgel", "organ"),
    ("hammond", "organ"), ("accordiola", "organ"), ("pluck", "pluck"), ("stab", "stab"),
    ("arp", "arp"), ("sequence", "arp"), ("seq", "arp"), ("chord", "stab"),
    ("string", "strings"), ("reed", "strings"), ("flute", "strings"), ("harmonica", "strings"),
    ("horn", "strings"), ("choir", "choir"), ("vox", "choir"), ("voice", "choir"),
    ("ahh", "choir"), ("ensemble", "choir"), ("sub", "bass"), ("bass", "bass"),
    ("bajo", "bass"), ("wobble lead", "lead"), ("wobble", "bass"), ("lead", "lead"),
    ("synth", "lead"), ("saw", "lead"), ("whistle", "lead"), ("hoover", "lead"),
    ("drone", "drone"), ("hum", "drone"), ("pad", "pad"), ("wash", "pad"), ("swell", "pad"),
]
GROUP_KINDS = {
    "Pads": "pad", "Leads": "lead", "Basses": "bass", "Plucks": "pluck", "Stabs": "stab",
    "Arps & Sequences": "arp", "Keys & Organs": "keys", "Bells & Mallets": "bell",
    "Strings & Orchestra": "strings", "Vocals & Choir": "choir", "Drums & Percussion": "kick",
    "FX & Textures": "fx", "Atmos & Space": "pad", "Microtonal": "pad",
}
# Presets whose part in a song asks for another kind than their name's words give.
KIND_OF_PRESET = {
    "Sugar Stack": "lead", "Witch Drag": "pad", "Tape Dream": "pad", "Radio Ghost": "fx",
}
# The tunings of the microtonal presets (by "scale" index: 19, 22, 24 or 31 equal steps, just
# intonation, Bohlen-Pierce, slendro, pelog).
TUNING_OF_PRESET = {
    "Slendro Pad": 11, "Quarter Lead": 3, "Pad of Many 31 EDO": 4, "Bell 22 Shruti": 2,
    "Pluck Just Intonation": 7, "Pelog Dreamers": 12, "Bohlen Drone": 10,
}
# Groups whose presets hold their pitch: their kinds stay on harmonic intervals.
PITCHED = {"Leads", "Basses", "Plucks", "Keys & Organs"}


def kind_of(name, group):
    if name in KIND_OF_PRESET:
        return KIND_OF_PRESET[name]
    words = " " + name.lower() + " "
    for word, kind in KIND_WORDS:
        if re.search(r"(?<![a-z])" + re.escape(word) + r"(?![a-z])", words):
            return kind
    return GROUP_KINDS.get(group, "lead")


class Patch(DrawnPatch):
    def __init__(self, name):
        super().__init__(name)
        self.env = None
        self.cells = {}

    def envelope(self, points, time):
        """Envelope m1 through (x, y) points, one pass."""
        self.env = (points, time)

    def route(self, cell, value):
        self.cells[cell] = min(1.0, max(0.0, value))


SEMI_OCTAVE = 0.75  # b semi +12
SEMI_FIFTH = 0.5 + 7 / 48


def recipe(name, group, p):
    kind = kind_of(name, group)
    pitched = group in PITCHED
    harmonic_b = [0.5, SEMI_OCTAVE] if pitched else [0.5, SEMI_OCTAVE, SEMI_FIFTH]
    p.choose("a_wave", [2 / 7, 2 / 7, 3 / 7, 4 / 7])
    p.span("drift", 0.15, 0.35)
    if kind == "lead":
        p.choose("a_uni", [0.3333, 0.5, 0.6667])
        p.span("a_det", 0.3, 0.5)
        p.choose("b_wave", [2 / 7, 4 / 7])
        p.span("b_lvl", 0.25, 0.5)
        p.choose("b_semi", harmonic_b)
        p.span("cut", 0.62, 0.85)
        p.span("res", 0.15, 0.35)
        p.set("amp_a", 0.0)
        p.span("amp_r", 0.2, 0.32)
        p.choose("glide", [0.0, 0.1, 0.2])
        p.span("dl_mix", 0.12, 0.3)
        p.span("rv_mix", 0.15, 0.3)
    elif kind == "bass":
        p.choose("a_uni", [0.0, 0.1667])
        p.span("a_det", 0.1, 0.3)
        p.span("sub", 0.35, 0.6)
        p.choose("b_semi", [0.5, SEMI_OCTAVE])
        p.span("b_lvl", 0.0, 0.3)
        p.span("cut", 0.38, 0.55)
        p.span("res", 0.15, 0.4)
        p.span("drive", 0.15, 0.4)
        p.span("amp_r", 0.12, 0.22)
        p.span("rv_mix", 0.0, 0.06)
        if "wobble" in name.lower() or "dub" in name.lower():
            p.span("l1_rate", 0.45, 0.6)
            p.route("x l1cut", p.u(0.75, 0.85))
    elif kind in ("pad", "drone"):
        p.choose("a_uni", [0.5, 0.6667, 0.8333])
        p.span("a_det", 0.35, 0.55)
        p.choose("b_semi", harmonic_b)
        p.span("b_lvl", 0.2, 0.45)
        p.span("cut", 0.5, 0.72)
        p.span("amp_a", 0.3, 0.5)
        p.span("amp_r", 0.4, 0.6)
        p.span("ch_mix", 0.15, 0.4)
        p.span("rv_mix", 0.35, 0.55)
        p.span("rv_size", 0.7, 0.9)
        if kind == "drone":
            p.span("hum", 0.2, 0.5)
            p.span("amp_a", 0.45, 0.6)
        if "gated" in name.lower() or "sidechain" in name.lower():
            p.set("l1_rate", 0.6)
            p.set("l1_shp", 0.75)
            p.route("x l1amp", 0.3)
    elif kind in ("pluck", "arp", "stab"):
        p.choose("a_uni", [0.1667, 0.3333, 0.5])
        p.span("a_det", 0.25, 0.45)
        p.choose("b_semi", harmonic_b)
        p.span("b_lvl", 0.2, 0.45)
        p.span("cut", 0.35, 0.5)
        p.set("amp_a", 0.0)
        p.span("amp_d", 0.25, 0.4)
        p.set("amp_s", 0.0 if kind != "stab" else p.u(0.0, 0.2))
        p.span("amp_r", 0.15, 0.25)
        p.envelope([(0, 1), (0.25, p.u(0.25, 0.45)), (0.6, 0.1), (1, 0)], p.u(0.3, 0.4))
        p.route("x m1cut", p.u(0.75, 0.85))
        p.span("dl_mix", 0.15, 0.32 if kind != "stab" else 0.2)
        p.span("rv_mix", 0.12, 0.3)
        if kind == "stab":
            p.choose("a_uni", [0.5, 0.6667])
            p.span("amp_d", 0.3, 0.45)
    elif kind == "keys":
        p.choose("a_wave", [0.0, 1 / 7, 2 / 7])
        p.set("a_uni", 0.0)
        p.set("b_wave", 0.0)
        p.set("b_semi", SEMI_OCTAVE)
        p.span("b_lvl", 0.15, 0.35)
        p.span("cut", 0.55, 0.75)
        p.set("amp_a", 0.0)
        p.span("amp_d", 0.5, 0.7)
        p.span("amp_s", 0.2, 0.4)
        p.span("amp_r", 0.25, 0.35)
        p.span("ch_mix", 0.0, 0.25)
        p.span("rv_mix", 0.15, 0.3)
    elif kind == "organ":
        p.set("a_wave", 0.0)
        p.set("a_uni", 0.0)
        p.set("b_wave", 0.0)
        p.set("b_semi", SEMI_OCTAVE)
        p.span("b_lvl", 0.4, 0.7)
        p.span("sub", 0.3, 0.5)
        p.span("cut", 0.7, 0.85)
        p.set("amp_s", 1.0)
        p.span("amp_r", 0.12, 0.2)
        p.span("ph_mix" if "dirty" in name.lower() else "ch_mix", 0.2, 0.4)
        p.span("rv_mix", 0.15, 0.4)
    elif kind == "bell":
        p.set("a_wave", 0.0)
        p.set("a_uni", 0.0)
        p.set("b_wave", 0.0)
        p.choose("b_semi", [SEMI_OCTAVE, 0.5 + 19 / 48, 0.5 + 24 / 48])
        p.set("mode", 0.4)  # phase modulation
        p.span("amt", 0.3, 0.55)
        p.span("b_lvl", 0.1, 0.3)
        p.span("cut", 0.75, 0.9)
        p.set("amp_a", 0.0)
        p.span("amp_d", 0.6, 0.75)
        p.set("amp_s", 0.0)
        p.span("amp_r", 0.5, 0.65)
        p.span("rv_mix", 0.3, 0.5)
    elif kind == "strings":
        p.set("a_wave", 2 / 7)
        p.choose("a_uni", [0.5, 0.6667])
        p.span("a_det", 0.3, 0.45)
        p.span("cut", 0.55, 0.7)
        p.span("amp_a", 0.18, 0.3)
        p.span("amp_r", 0.35, 0.45)
        p.span("l1_rate", 0.45, 0.55)
        p.route("x l1pit", 0.504)  # about 20 cents of vibrato
        p.span("ch_mix", 0.2, 0.4)
        p.span("rv_mix", 0.3, 0.45)
    elif kind == "choir":
        p.choose("a_wave", [3 / 7, 4 / 7])
        p.choose("a_uni", [0.5, 0.6667])
        p.span("a_det", 0.3, 0.45)
        p.set("ftype", 0.5)  # band-pass
        p.span("cut", 0.55, 0.65)
        p.span("res", 0.35, 0.55)
        p.span("amp_a", 0.25, 0.4)
        p.span("amp_r", 0.4, 0.55)
        p.span("ch_mix", 0.3, 0.5)
        p.span("rv_mix", 0.35, 0.5)
        p.span("out", 0.8, 0.9)
    elif kind == "kick":
        p.set("a_wave", 0.0)
        p.set("a_uni", 0.0)
        p.set("sub", 0.0)
        p.span("cut", 0.5, 0.7)
        p.set("amp_a", 0.0)
        p.span("amp_d", 0.3, 0.45)
        p.set("amp_s", 0.0)
        p.set("amp_r", 0.15)
        p.span("drive", 0.2, 0.5)
        p.envelope([(0, 1), (0.15, 0.3), (1, 0)], p.u(0.2, 0.3))
        p.route("x m1pit", p.u(0.8, 0.9))
        p.set("rv_mix", 0.0)
        p.set("out", 0.85)
    elif kind == "hat":
        p.set("a_lvl", 0.1)
        p.set("sub", 0.0)
        p.span("noise", 0.7, 0.9)
        p.set("noise_c", 0.1)
        p.set("ftype", 0.75)  # high-pass
        p.span("cut", 0.7, 0.85)
        p.set("amp_a", 0.0)
        p.span("amp_d", 0.12, 0.3)
        p.set("amp_s", 0.0)
        p.set("amp_r", 0.1)
        p.span("rv_mix", 0.05, 0.15)
        p.set("out", 0.85)
    else:  # fx
        p.span("noise", 0.2, 0.5)
        p.span("ph_mix", 0.3, 0.6)
        p.span("cut", 0.4, 0.7)
        p.span("res", 0.3, 0.6)
        p.span("amp_a", 0.1, 0.3)
        p.span("amp_r", 0.4, 0.6)
        p.span("l1_rate", 0.2, 0.6)
        p.route("x l1cut", p.u(0.7, 0.85))
        if "up" in name.lower() or "rise" in name.lower():
            p.envelope([(0, 0), (1, 1)], p.u(0.6, 0.8))
            p.route("x m1pit", 0.75)
        elif "down" in name.lower() or "drop" in name.lower() or "stop" in name.lower():
            p.envelope([(0, 1), (1, 0)], p.u(0.6, 0.8))
            p.route("x m1pit", 0.75)
        p.span("rv_mix", 0.35, 0.55)
    flavour(group, p)
    if name in TUNING_OF_PRESET:
        p.set("scale", TUNING_OF_PRESET[name] / 15)


def flavour(group, p):
    if group == "Lo-Fi":
        p.set("cut", p.values.get("cut", 0.7) * 0.85)
        p.span("drift", 0.5, 0.7)
        p.span("noise", 0.03, 0.08)
        p.set("noise_c", 0.8)
    elif group == "Synthwave":
        p.span("ch_mix", 0.3, 0.5)
    elif group == "Industrial":
        p.span("drive", 0.45, 0.7)
    elif group == "HyperPop":
        p.set("cut", min(1.0, p.values.get("cut", 0.7) + 0.08))
    elif group == "Deep House":
        p.set("cut", p.values.get("cut", 0.7) * 0.9)
        p.span("ch_mix", 0.1, 0.25)
    elif group == "Disco":
        p.span("ph_mix", 0.1, 0.25)


def pairs_of(name, group):
    p = Patch(name)
    recipe(name, group, p)
    out = []
    for key in BASE_ORDER:
        if key in p.values and abs(p.values[key] - DEFAULTS[key]) >= 0.00005:
            out.append((key, p.values[key]))
    if p.env:
        points, time = p.env
        out += [("m1_len", (len(points) - 2) / 14), ("m1_time", time), ("m1_loop", 0.0),
                ("m1_int", 0.5)]
        for j, (x, y) in enumerate(points):
            out += [(f"m1_x{j}", x), (f"m1_y{j}", y)]
    for cell, value in p.cells.items():
        out.append((cell.replace(" ", "_"), value))
    return " ".join(f"{k}={v:.4f}" for k, v in out)


def read_table():
    with open(os.path.join(HERE, "prism_preset_table.cpp"), encoding="utf-8") as f:
        source = f.read()
    names_block = source[source.index("kPrismPresetNames = {"):]
    names_block = names_block[: names_block.index("};")]
    names = re.findall(r'^\s*"(.*)",$', names_block, re.M)
    groups_text = source[source.index('R"groups(') + 9: source.index(')groups"')]
    group_of, current = {}, ""
    for line in groups_text.split("\n"):
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
        elif line and current:
            group_of[line] = current
    return names, group_of


def main():
    names, group_of = read_table()
    assert len(names) == 385 and len(group_of) == 385
    sections = []
    for name in names:
        body = FIXED.get(name) or pairs_of(name, group_of[name])
        lines = [f"[{name}]", HEADER, f'name = "{name}"', "type = prism"] + wrap(body.split(" "), 96) + [""]
        sections.append("\n".join(lines) + "\n")
    text = "".join(sections)
    source = (
        "// The wavetable synthesiser's preset bank as patch text, written by prism_bank_gen.py\n"
        "// from its per-kind recipes: change the recipes and run the generator rather than\n"
        "// editing this file.\n"
        '#include "prism_tables.hpp"\n\n'
        "namespace zunt::daw::dsp {\n\n"
        "namespace {\n\n"
        "// clang-format off\n"
        f'constexpr std::string_view kPrismBankText = R"bank({text})bank";\n'
        "// clang-format on\n\n"
        "}  // namespace\n\n"
        "std::string_view prism_bank_text() {\n"
        "    return kPrismBankText;\n"
        "}\n\n"
        "}  // namespace zunt::daw::dsp\n"
    )
    with open(os.path.join(HERE, "prism_preset_bank.cpp"), "w", encoding="utf-8") as f:
        f.write(source)


if __name__ == "__main__":
    main()
