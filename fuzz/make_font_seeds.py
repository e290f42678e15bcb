#!/usr/bin/python3
"""Writes the font seeds of the fuzz corpus that need outlines beyond the in-code test font: a CFF
font (cubic outlines), a TrueType font with quadratic curves and a composite glyph under a format 12
character map, and a CFF2 font with a weight axis (and no deltas). Needs Debian's python3-fonttools.

    /usr/bin/python3 fuzz/make_font_seeds.py OUT_DIR    writes OUT_DIR/font/*.otf, *.ttf
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import GlyphComponent
from fontTools.designspaceLib import AxisDescriptor

NAMES = {"familyName": "Seed", "styleName": "Regular"}
CMAP = {ord("I"): "I", ord("a"): "a", ord("g"): "g", ord("A"): "A", 0x1F600: "a"}


def draw_i(pen):
    pen.moveTo((0, 0))
    pen.lineTo((200, 0))
    pen.lineTo((200, 700))
    pen.lineTo((0, 700))
    pen.closePath()


def draw_a(pen, cubic):
    pen.moveTo((50, 0))
    if cubic:
        pen.curveTo((300, -40), (450, 200), (250, 500))
        pen.curveTo((100, 450), (0, 300), (50, 0))
    else:
        pen.qCurveTo((300, -40), (450, 200), (250, 500))
        pen.qCurveTo((0, 300), (50, 0))
    pen.closePath()
    pen.moveTo((150, 100))  # a counter drawn the other way
    pen.lineTo((150, 300))
    pen.lineTo((250, 300))
    pen.closePath()


def start(is_ttf, order, cmap):
    fb = FontBuilder(1000, isTTF=is_ttf)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupNameTable(NAMES)
    return fb


def finish(fb, order, advance, path):
    fb.setupHorizontalMetrics({n: (advance, 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)


def cff_font(path):
    order = [".notdef", "I", "a", "g", "A"]
    fb = start(False, order, CMAP)
    strings = {}
    for name in order:
        pen = T2CharStringPen(500, None)
        if name == "I":
            draw_i(pen)
        elif name != ".notdef":
            draw_a(pen, cubic=True)
        strings[name] = pen.getCharString()
    fb.setupCFF("Seed-Regular", {"FullName": "Seed"}, strings, {})
    finish(fb, order, 500, path)


def truetype_font(path):
    order = [".notdef", "I", "a", "g", "A"]
    fb = start(True, order, CMAP)
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        if name == "I":
            draw_i(pen)
        elif name in ("a", "g"):
            draw_a(pen, cubic=False)
        glyphs[name] = pen.glyph()
    # "A" is "I" and "a" side by side, the second moved and scaled.
    composite = glyphs["A"]
    composite.numberOfContours = -1
    first, second = GlyphComponent(), GlyphComponent()
    first.glyphName, first.x, first.y, first.flags = "I", 0, 0, 0x4
    second.glyphName, second.x, second.y, second.flags = "a", 250, 0, 0x4
    second.transform = [[0.5, 0], [0, 0.5]]
    composite.components = [first, second]
    fb.setupGlyf(glyphs)
    finish(fb, order, 600, path)


def cff2_axis_font(path):
    order = [".notdef", "I"]
    fb = start(False, order, {ord("I"): "I"})
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 100, 400, 900
    fb.setupFvar([axis], [])
    strings = {}
    for name in order:
        pen = T2CharStringPen(None, None, CFF2=True)
        if name == "I":
            draw_i(pen)
        strings[name] = pen.getCharString()
    fb.setupCFF2(strings)
    finish(fb, order, 500, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_font_seeds.py OUT_DIR")
    out = os.path.join(sys.argv[1], "font")
    os.makedirs(out, exist_ok=True)
    cff_font(os.path.join(out, "cff.otf"))
    truetype_font(os.path.join(out, "quadratic.ttf"))
    cff2_axis_font(os.path.join(out, "cff2.otf"))


if __name__ == "__main__":
    main()
