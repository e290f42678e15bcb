"""Shared by the preset bank generators: a patch under construction and line wrapping."""

import random
import zlib


class DrawnPatch:
    """Values set by name, each clamped to 0..1, drawn from a generator seeded by the preset name."""

    def __init__(self, name):
        self.rng = random.Random(zlib.crc32(name.encode()))
        self.values = {}

    def u(self, a, b):
        return a + (b - a) * self.rng.random()

    def set(self, key, value):
        self.values[key] = min(1.0, max(0.0, value))

    def span(self, key, a, b):
        self.set(key, self.u(a, b))

    def choose(self, key, options):
        self.set(key, self.rng.choice(options))


def wrap(tokens, width):
    """Blank-separated tokens in lines of at most `width` characters."""
    lines, line = [], ""
    for token in tokens:
        if line and len(line) + 1 + len(token) > width:
            lines.append(line)
            line = token
        else:
            line = f"{line} {token}" if line else token
    return lines + [line] if line else lines
