#!/usr/bin/env python3
"""Writes the tracker seeds: one small module of each format (MOD, S3M, XM, IT with plain and
with compressed samples, MPTM) made from synthetic sounds (a saw, a square, a kick swept from high
to low, noise), and raw IT compressed streams for the decompressor target.

    fuzz/make_tracker_seeds.py [OUTPUT_ROOT]     default: fuzz/corpus beside this script

The IT samples are compressed at the initial widths only (17 bits for 16-bit data, 9 for 8-bit),
which is a valid stream that never changes width. The outputs are committed beside this file.
"""
import math
import os
import struct
import sys

FRAMES = 64


def sound(kind, n=FRAMES):
    out, seed, phase = [], 12345, 0.0
    for i in range(n):
        if kind == 0:  # saw
            v = (i % 32) / 16.0 - 1.0
        elif kind == 1:  # square
            v = 0.5 if (i // 16) % 2 else -0.5
        elif kind == 2:  # kick: a sine swept down
            phase += 0.02 + 0.3 * (n - i) / n
            v = 0.8 * math.sin(phase)
        else:  # noise
            seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
            v = ((seed >> 16) & 0x7FFF) / 16384.0 - 1.0
        out.append(max(-32768, min(32767, int(v * 30000))))
    return out


def s8(frames):
    return bytes((f >> 8) & 255 for f in frames)


def s16(frames):
    return b"".join(struct.pack("<h", f) for f in frames)


class Buf:
    def __init__(self):
        self.b = bytearray()

    def fit(self, n):
        if len(self.b) < n:
            self.b.extend(bytes(n - len(self.b)))

    def put(self, at, data):
        self.fit(at + len(data))
        self.b[at:at + len(data)] = data

    def pack(self, at, fmt, *values):
        self.put(at, struct.pack(fmt, *values))

    def align(self, n=16):
        self.fit((len(self.b) + n - 1) // n * n)
        return len(self.b)


class Bits:
    def __init__(self):
        self.out, self.bit = bytearray(), 0

    def put(self, value, width):
        for i in range(width):
            if self.bit // 8 >= len(self.out):
                self.out.append(0)
            if (value >> i) & 1:
                self.out[self.bit // 8] |= 1 << (self.bit % 8)
            self.bit += 1


def it_compress(frames, sixteen):
    out, block = bytearray(), 0x4000 if sixteen else 0x8000
    for start in range(0, len(frames), block):
        bits, previous = Bits(), 0
        for f in frames[start:start + block]:
            value = f if sixteen else f >> 8
            delta, previous = value - previous, value
            bits.put(delta & (0xFFFF if sixteen else 0xFF), 17 if sixteen else 9)
        out += struct.pack("<H", len(bits.out)) + bits.out
    return bytes(out)


def make_mod():
    f = Buf()
    f.put(0, b"seed mod")
    f.put(950, bytes([3, 127]))
    f.put(952, bytes([0, 1, 0]))
    f.put(1080, b"M.K.")
    periods = [428, 381, 320, 285, 214]
    data = []
    for k in range(4):
        smp = s8(sound(k))
        h = 20 + 30 * k
        f.put(h, b"sound %d" % k)
        f.pack(h + 22, ">HBBHH", len(smp) // 2, 0, 64, 8, 24 if k < 2 else 1)
        data.append(smp)
    f.fit(1084 + 2 * 64 * 4 * 4)
    for k in range(4):
        for pattern, row, period, effect, param in ((0, 4 * k, periods[k], 12 if k == 3 else 0, 0x20 + k),
                                                     (1, 8 * k, periods[k + 1], 10, 3)):
            at = 1084 + ((pattern * 64 + row) * 4 + k) * 4
            ins = k + 1
            f.put(at, bytes([(ins & 0xF0) | (period >> 8), period & 255, ((ins & 15) << 4) | effect, param]))
    f.put(1084 + ((1 * 64 + 63) * 4) * 4, bytes([0, 0, 13, 0]))
    return bytes(f.b) + b"".join(data)


def make_s3m():
    f = Buf()
    orders, ins, pats = [0, 1, 255], 4, 2
    f.put(0, b"seed s3m")
    f.pack(28, "<BB", 0x1A, 16)
    f.pack(32, "<HHHHHH", len(orders), ins, pats, 0, 0x1320, 2)
    f.put(44, b"SCRM")
    f.put(48, bytes([64, 6, 125, 0xB0]))
    f.put(64, bytes([0, 8, 1, 9] + [255] * 28))
    f.put(96, bytes(orders))
    f.fit(96 + len(orders) + 2 * (ins + pats))
    table = 96 + len(orders)
    rows = bytearray()
    for r in range(64):
        if r % 8 == 0:
            c = (r // 8) % 4
            rows += bytes([0xE0 | c, 0x40 + r // 8, c + 1, 40, 4, 0x0F])
        rows.append(0)
    for i, packed in enumerate([bytes(rows), bytes([0xA1, 19, 0xC2, 0x42, 0x30, 2] + [0] * 64)]):
        at = f.align()
        f.pack(table + 2 * (ins + i), "<H", at // 16)
        f.pack(at, "<H", len(packed) + 2)
        f.put(at + 2, packed)
    for k in range(ins):
        frames = sound(k)
        sixteen = k % 2 == 1
        raw = bytes((b ^ 0x80) for b in s8(frames)) if not sixteen else \
            b"".join(struct.pack("<H", (fr & 0xFFFF) ^ 0x8000) for fr in frames)
        at = f.align()
        f.pack(table + 2 * k, "<H", at // 16)
        f.fit(at + 80)
        data_at = (at + 80 + 15) // 16 * 16
        f.b[at] = 1
        f.pack(at + 13, "<BHIII", data_at >> 20, (data_at >> 4) & 0xFFFF, FRAMES, 8, 64)
        f.pack(at + 28, "<BBBB", 48, 0, 0, 1 | (4 if sixteen else 0))
        f.pack(at + 32, "<I", 8363)
        f.put(at + 48, b"sound %d" % k)
        f.put(at + 76, b"SCRS")
        f.fit(data_at)
        f.put(data_at, raw)
    return bytes(f.b)


def xm_deltas(frames, sixteen):
    out, previous = bytearray(), 0
    for fr in frames:
        value = fr if sixteen else fr >> 8
        delta, previous = value - previous, value
        out += struct.pack("<H", delta & 0xFFFF) if sixteen else bytes([delta & 255])
    return bytes(out)


def make_xm():
    f = Buf()
    f.put(0, b"Extended Module: seed xm")
    f.put(37, b"\x1a")
    f.pack(58, "<HIHHHHHHHH", 0x0104, 276, 3, 0, 4, 2, 2, 1, 6, 125)
    f.put(80, bytes([0, 1, 0]))
    f.fit(336)
    rows = bytearray()
    for r in range(16):
        for c in range(4):
            rows += bytes([37 + r, 1 + c % 2, 0x40, 0x0A, 0x02]) if (r + c) % 4 == 0 else bytes([0x80])
    for count, packed in ((16, bytes(rows)), (8, bytes([0x9F, 97, 2, 0xC4, 14, 0x91, 0x83, 49, 1]))):
        f.b += struct.pack("<IBHH", 9, 0, count, len(packed)) + packed
    for group in ((0, 1), (2, 3)):
        header = Buf()
        header.pack(0, "<I", 243)
        header.put(4, b"instrument %d" % group[0])
        header.pack(27, "<HI", len(group), 40)
        header.put(33, bytes([0] * 48 + [1] * 48))
        header.pack(129, "<HHHHHH", 0, 64, 10, 32, 40, 0)
        header.pack(225, "<BB", 3, 0)
        header.pack(233, "<BB", 1 | 2, 0)
        header.pack(239, "<H", 512 if group[0] == 0 else 0)
        header.fit(243)
        f.b += header.b
        datas = []
        for k in group:
            sixteen = k == 1
            data = xm_deltas(sound(k), sixteen)
            datas.append(data)
            sh = Buf()
            sh.pack(0, "<IIIBbBBb", len(data), 8 * (2 if sixteen else 1), 32 * (2 if sixteen else 1), 64, 0,
                    (16 | 2) if sixteen else (1 if k == 0 else 0), 128, 0)
            sh.put(18, b"sound %d" % k)
            sh.fit(40)
            f.b += sh.b
        for data in datas:
            f.b += data
    return bytes(f.b)


def make_it(compressed, version=0x0214):
    f = Buf()
    orders, ins, smp, pats = [0, 1, 255], 2, 4, 2
    f.put(0, b"IMPM" + b"seed it")
    f.pack(32, "<HHHHHHH", len(orders), ins, smp, pats, version, 0x0200, 1 | 4 | 8)
    f.put(48, bytes([128, 48, 6, 125]))
    f.put(64, bytes([32, 0, 64, 16] + [32] * 60))
    f.put(192, bytes(orders))
    ins_table = 192 + len(orders)
    smp_table = ins_table + 4 * ins
    pat_table = smp_table + 4 * smp
    f.fit(pat_table + 4 * pats)
    for k in range(smp):
        frames, sixteen = sound(k), k % 2 == 1
        raw = it_compress(frames, sixteen) if compressed else (s16(frames) if sixteen else s8(frames))
        at = len(f.b)
        flags = 1 | 16 | (2 if sixteen else 0) | (8 if compressed else 0)
        h = Buf()
        h.put(0, b"IMPS")
        h.put(17, bytes([64, flags, 64]))
        h.put(20, b"sound %d" % k)
        h.put(46, bytes([1, 0x80 | 32]))
        h.pack(48, "<IIIIIII", FRAMES, 8, FRAMES, 8363, 0, 0, at + 80)
        f.b += h.b + raw
        f.pack(smp_table + 4 * k, "<I", at)
    for i, pick in enumerate(((1, 2), (3, 4))):
        h = Buf()
        h.put(0, b"IMPI")
        h.pack(20, "<H", 256 if i == 0 else 0)
        h.put(24, bytes([128, 32 if i == 0 else 0x80, 10, 5]))
        h.put(32, b"instrument %d" % i)
        h.put(58, bytes([0x80 | 100, 0x80 | 20]))
        for j in range(120):
            h.put(64 + 2 * j, bytes([j, pick[0] if j < 60 else pick[1]]))
        env = bytes([1 | 4, 3, 0, 2, 1, 1]) + bytes([64, 0, 0, 32, 10, 0, 0, 40, 0])
        h.put(304, env)
        h.put(468, bytes([1 | 0x80, 2, 0, 0, 0, 0]) + bytes([0, 0, 0, 32, 20, 0]))
        h.fit(554)
        at = len(f.b)
        f.b += h.b
        f.pack(ins_table + 4 * i, "<I", at)
    rows = bytearray()
    for r in range(32):
        if r % 4 == 0:
            rows += bytes([0x81 + (r // 4) % 3, 0x0F, 48 + r, 1 + r % 2, 64, 4, 0x0F])
        rows.append(0)
    for i, (count, packed) in enumerate(((32, bytes(rows)), (16, bytes([0x81, 0x0B, 0xFF, 200, 19, 0xC2] + [0] * 16)))):
        at = len(f.b)
        f.b += struct.pack("<HHI", len(packed), count, 0) + packed
        f.pack(pat_table + 4 * i, "<I", at)
    return bytes(f.b)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    modules = {
        "saw_square_kick_noise.mod": make_mod(),
        "channel_map.s3m": make_s3m(),
        "two_instruments.xm": make_xm(),
        "plain.it": make_it(False),
        "compressed.it": make_it(True),
        "compressed.mptm": make_it(True, 0x0889),
    }
    os.makedirs(os.path.join(root, "tracker_module"), exist_ok=True)
    for name, data in modules.items():
        with open(os.path.join(root, "tracker_module", name), "wb") as out:
            out.write(data)
    streams = {
        "saw16.bin": bytes([1]) + struct.pack("<H", FRAMES) + it_compress(sound(0), True),
        "kick8_double.bin": bytes([4]) + struct.pack("<H", FRAMES) + it_compress(sound(2), False),
        "noise16_stereo.bin": bytes([3]) + struct.pack("<H", FRAMES) + it_compress(sound(3), True) * 2,
    }
    os.makedirs(os.path.join(root, "it_decompress"), exist_ok=True)
    for name, data in streams.items():
        with open(os.path.join(root, "it_decompress", name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
