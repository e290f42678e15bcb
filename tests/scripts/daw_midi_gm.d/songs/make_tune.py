#!/usr/bin/env python3
# Run from this folder: python3 make_tune.py > tune.mid
# Writes songs/tune.mid: a format-1 file at 120 bpm, 480 ticks a beat, with three named tracks
# on channels 1 to 3: "Piano" (program 0) plays A4 over beats 0-1.5, "Lead" (program 81) C5 over
# beats 2-3.5, "Bass" (program 33) C3 over beats 4-5.5.
import struct, sys

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))

def chunk(kind, body):
    return kind + struct.pack(">I", len(body)) + body

def track(events):
    body = b"".join(vlq(d) + e for d, e in events) + vlq(0) + b"\xff\x2f\x00"
    return chunk(b"MTrk", body)

def named(name, channel, program, key, start):
    return track([
        (0, b"\xff\x03" + bytes([len(name)]) + name.encode()),
        (0, bytes([0xC0 | channel, program])),
        (start * 480, bytes([0x90 | channel, key, 100])),
        (720, bytes([0x80 | channel, key, 0])),
    ])

tempo = track([(0, b"\xff\x51\x03" + (500000).to_bytes(3, "big"))])
data = chunk(b"MThd", struct.pack(">HHH", 1, 4, 480)) + tempo
data += named("Piano", 0, 0, 69, 0) + named("Lead", 1, 81, 72, 2) + named("Bass", 2, 33, 48, 4)
sys.stdout.buffer.write(data)
