# Writes the small modules of daw_tracker_players from the formats' own descriptions (the
# ProTracker, ScreamTracker 3, FastTracker 2 and Impulse Tracker documents), by no writer of the
# workstation. Every module plays a looped sine, so a note's pitch is its zero crossings and its
# level the sine's. Run it in this folder: python3 make_modules.py
#
#   periods.mod   the 36 ProTracker periods 856..113, one note every two rows (0.24 s)
#   volumes.xm    key 60 at volume 64, 32, 16 and 8, a note every 8 rows, cut after 6 (speed 6,
#   volumes.it    tempo 150: a row is 0.1 s); the XM and IT through the volume column, the S3M
#   volumes.s3m   through its volume byte
#   envelopes.it  three instruments, each playing key 60 for 0.6 s, then a note-off, 40 rows apart
#                 (speed 6, tempo 150):
#                 1 a plain loop over points 1..2, fade-out 48 (42.7 ticks);
#                 2 a sustain loop over points 1..3, the envelope ending at 16, fade-out 32;
#                 3 a sustain loop over points 1..2 and a plain loop over points 3..5, fade-out 32
import math
import struct


def sine(frames_per_cycle, cycles, scale):
    return [round(scale * math.sin(2 * math.pi * i / frames_per_cycle))
            for i in range(frames_per_cycle * cycles)]


# ---- MOD: 31 sample headers, 128 orders, "M.K.", 64-row patterns of 4 channels, samples ----

MOD_PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
               428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
               214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]


def mod_periods():
    data = bytes(v & 255 for v in sine(32, 64, 100))  # 8-bit signed
    header = bytearray(1084)
    header[0:12] = b"periods test"
    h = 20
    header[h:h + 4] = b"sine"
    struct.pack_into(">HBBHH", header, h + 22, len(data) // 2, 0, 64, 0, len(data) // 2)
    header[950] = 2
    header[952:954] = bytes([0, 1])
    header[1080:1084] = b"M.K."
    patterns = bytearray(2 * 64 * 4 * 4)
    for n, period in enumerate(MOD_PERIODS):
        row = 2 * n
        at = ((row // 64) * 64 + row % 64) * 16  # channel 0
        patterns[at:at + 4] = bytes([(1 & 0xF0) | (period >> 8), period & 255, (1 & 15) << 4, 0])
    return bytes(header) + bytes(patterns) + data


# ---- XM ----

def xm_module(name, instruments, rows, channels=1, tempo=150):
    """instruments: list of (name, sample frames, loop (start, length) in frames, envelope,
    fade-out); rows: list of rows, each a list of per-channel cells (note, instrument, volume
    byte) or None."""
    out = bytearray()
    out += b"Extended Module: " + name.ljust(20, b"\0") + b"\x1a" + b"make_modules.py".ljust(20) + struct.pack("<H", 0x0104)
    header = struct.pack("<IHHHHHHHH", 276, 1, 0, channels, 1, len(instruments), 1, 6, tempo)
    out += header + bytes(256)
    # one pattern, packed with the compressed cell form
    packed = bytearray()
    for row in rows:
        for c in range(channels):
            cell = row[c] if row and c < len(row) else None
            if cell is None:
                packed.append(0x80)
                continue
            note, inst, vol = cell
            mask, body = 0x80, bytearray()
            if note:
                mask |= 1
                body.append(note)
            if inst:
                mask |= 2
                body.append(inst)
            if vol:
                mask |= 4
                body.append(vol)
            packed.append(mask)
            packed += body
    out += struct.pack("<IBHH", 9, 0, len(rows), len(packed)) + packed
    for inst_name, frames, loop, envelope, fade in instruments:
        data = bytearray()
        previous = 0
        for f in frames:  # 16-bit deltas
            data += struct.pack("<h", ((f - previous + 32768) & 0xFFFF) - 32768)
            previous = f
        h = bytearray(263)
        struct.pack_into("<I", h, 0, 263)
        h[4:26] = inst_name.ljust(22, b"\0")
        struct.pack_into("<HI", h, 27, 1, 40)
        points, sustain, vloop = envelope
        for i, (tick, level) in enumerate(points):
            struct.pack_into("<HH", h, 129 + 4 * i, tick, level)
        h[225] = len(points)
        vtype = 0
        if points:
            vtype |= 1
        if sustain is not None:
            vtype |= 2
            h[227] = sustain
        if vloop is not None:
            vtype |= 4
            h[228], h[229] = vloop
        h[233] = vtype
        struct.pack_into("<H", h, 239, fade)
        out += h
        sh = bytearray(40)
        struct.pack_into("<III", sh, 0, 2 * len(frames), 2 * loop[0], 2 * loop[1])
        sh[12] = 64
        sh[14] = 0x10 | 1  # 16-bit, forward loop
        sh[15] = 128
        sh[18:22] = b"sine"
        out += sh + data
    return bytes(out)


def volume_rows(cell_of, cut):
    rows = []
    for v in (64, 32, 16, 8):
        rows.append([cell_of(v)])
        rows += [None] * 5
        rows.append([cut])
        rows.append(None)
    return rows


def volumes_xm():
    rows = volume_rows(lambda v: (49, 1, 0x10 + v), (97, 0, 0))  # note 49 is key 60
    rows = [r if r else [None] for r in rows]
    return xm_module(b"volumes", [(b"sine", sine(64, 8, 20000), (0, 512), ([], None, None), 0)],
                     rows)


# ---- S3M ----

def volumes_s3m():
    frames = sine(64, 8, 20000)
    data = b"".join(struct.pack("<h", f) for f in frames)
    orders, instruments, patterns = 2, 1, 1
    header = bytearray(96)
    header[0:7] = b"volumes"
    header[28], header[29] = 0x1A, 16
    struct.pack_into("<HHHHHH", header, 32, orders, instruments, patterns, 0, 0x1320, 1)
    header[44:48] = b"SCRM"
    header[48], header[49], header[50], header[51] = 64, 6, 150, 0x80 | 48
    header[64] = 0
    for c in range(1, 32):
        header[64 + c] = 255
    body = bytearray(header) + bytes([0, 255]) + bytes(2 * (instruments + patterns))
    while len(body) % 16:
        body.append(0)
    inst_at = len(body)
    body += bytes(80)
    while len(body) % 16:
        body.append(0)
    data_at = len(body)
    body += data
    while len(body) % 16:
        body.append(0)
    pattern_at = len(body)
    packed = bytearray()
    for row in volume_rows(lambda v: ("note", v), "cut"):
        if row == ["cut"]:
            packed += bytes([0x20, 254, 0])
        elif row and row[0]:
            packed += bytes([0x20 | 0x40, 0x40, 1, row[0][1]])  # 0x40: middle C, key 60
        packed.append(0)
    for _ in range(64 - len(volume_rows(lambda v: 0, 0))):
        packed.append(0)
    body += struct.pack("<H", len(packed) + 2) + packed
    struct.pack_into("<HH", body, 96 + orders, inst_at // 16, pattern_at // 16)
    body[inst_at] = 1
    body[inst_at + 13] = data_at >> 20
    struct.pack_into("<HIII", body, inst_at + 14, (data_at >> 4) & 0xFFFF, len(frames), 0,
                     len(frames))
    body[inst_at + 28] = 64
    body[inst_at + 31] = 1 | 4  # looped, 16-bit
    struct.pack_into("<I", body, inst_at + 32, 8363)
    body[inst_at + 48:inst_at + 52] = b"sine"
    body[inst_at + 76:inst_at + 80] = b"SCRS"
    return bytes(body)


# ---- IT ----

def it_envelope(points, loop=None, sustain=None):
    block = bytearray(82)
    if points:
        block[0] = 1 | (2 if loop else 0) | (4 if sustain else 0)
        block[1] = len(points)
        if loop:
            block[2], block[3] = loop
        if sustain:
            block[4], block[5] = sustain
        for i, (tick, level) in enumerate(points):
            struct.pack_into("<bH", block, 6 + 3 * i, level, tick)
    return bytes(block)


def it_module(name, instruments, samples, rows):
    """instruments: list of (name, fade-out, volume envelope block) or None for sample mode;
    samples: list of frame lists (16-bit, looped whole); rows: list of rows, each a list of cells
    (note, instrument, volume or None) or None for channel 0."""
    use_instruments = instruments is not None
    instruments = instruments or []
    orders = [0, 255]
    header = bytearray(192)
    header[0:4] = b"IMPM"
    header[4:4 + len(name)] = name
    struct.pack_into("<HHHHHHHH", header, 32, len(orders), len(instruments), len(samples), 1,
                     0x0214, 0x0214, 1 | (4 if use_instruments else 0) | 8, 0)
    header[48], header[49], header[50], header[51], header[52] = 128, 48, 6, 150, 128
    for c in range(64):
        header[64 + c] = 32
        header[128 + c] = 64
    table_at = 192 + len(orders)
    body = bytearray(header) + bytes(orders)
    body += bytes(4 * (len(instruments) + len(samples) + 1))
    offsets = []
    for inst_name, fade, envelope in instruments:
        at = len(body)
        h = bytearray(554)
        h[0:4] = b"IMPI"
        struct.pack_into("<H", h, 20, fade)
        h[24], h[25] = 128, 32 | 0x80
        h[32:32 + len(inst_name)] = inst_name
        h[58], h[59] = 0, 0
        for j in range(120):
            h[64 + 2 * j], h[65 + 2 * j] = j, 1
        h[304:386] = envelope
        body += h
        offsets.append(at)
    sample_headers = []
    for frames in samples:
        sample_headers.append(len(body))
        body += bytes(80)
    for k, frames in enumerate(samples):
        at = sample_headers[k]
        data_at = len(body)
        body += b"".join(struct.pack("<h", f) for f in frames)
        h = bytearray(80)
        h[0:4] = b"IMPS"
        h[17], h[18], h[19] = 64, 1 | 2 | 16, 64  # data, 16-bit, looped
        h[20:24] = b"sine"
        h[46], h[47] = 1, 32
        struct.pack_into("<IIIIIII", h, 48, len(frames), 0, len(frames), 8363, 0, 0, data_at)
        body[at:at + 80] = h
        offsets.append(at)
    packed = bytearray()
    for row in rows:
        cell = row[0] if row else None
        if cell:
            note, inst, vol = cell
            mask, parts = 0, bytearray()
            if note is not None:
                mask |= 1
                parts.append(note)
            if inst:
                mask |= 2
                parts.append(inst)
            if vol is not None:
                mask |= 4
                parts.append(vol)
            packed += bytes([0x81, mask]) + parts
        packed.append(0)
    pattern_at = len(body)
    body += struct.pack("<HH", len(packed), len(rows)) + bytes(4) + packed
    offsets.append(pattern_at)
    for i, at in enumerate(offsets):
        struct.pack_into("<I", body, table_at + 4 * i, at)
    return bytes(body)


def volumes_it():
    rows = volume_rows(lambda v: (60, 1, v), (254, 0, None))
    rows = [r if r else None for r in rows]
    return it_module(b"volumes", None, [sine(64, 8, 20000)], rows)


def envelopes_it():
    instruments = [
        (b"plain loop", 48,
         it_envelope([(0, 64), (6, 32), (12, 56), (30, 20), (60, 0)], loop=(1, 2))),
        (b"sustain loop", 32,
         it_envelope([(0, 64), (4, 48), (10, 20), (16, 48), (30, 16)], sustain=(1, 3))),
        (b"sustain and loop", 32,
         it_envelope([(0, 64), (4, 32), (10, 60), (14, 44), (20, 12), (28, 40)], loop=(3, 5),
                     sustain=(1, 2))),
    ]
    rows = []
    for k in range(3):
        rows.append([(60, k + 1, None)])
        rows += [None] * 5
        rows.append([(255, 0, None)])
        rows += [None] * 33
    return it_module(b"envelopes", instruments, [sine(64, 8, 20000)], rows[:120])


if __name__ == "__main__":
    for name, make in [("periods.mod", mod_periods), ("volumes.xm", volumes_xm),
                       ("volumes.s3m", volumes_s3m), ("volumes.it", volumes_it),
                       ("envelopes.it", envelopes_it)]:
        with open(name, "wb") as f:
            f.write(make())
