# Compares our bounce of an imported module with openmpt123's render of the same file, as
# daw_tracker_players.check describes. Both files are read through sox as 48 kHz mono (L+R)/2.
#
#   python3 heard.py pitch OURS THEIRS FIRST STEP COUNT
#       the notes starting at FIRST + i * STEP seconds: each one's frequency (upward zero
#       crossings from 40 to 200 ms after its start) in both; fails past 7 cents on a note or
#       2 cents on average
#   python3 heard.py release OURS THEIRS START OFF
#       a note starting at START, released at OFF: each render's level (50 ms windows) every
#       100 ms from OFF, in dB under its own level over the note's first 100 ms; fails past 2 dB
#       apart until both are under -60 dB
#   python3 heard.py steps OURS THEIRS START...
#       notes starting at each START: each one's level from 100 to 300 ms after its start, in dB
#       under the first note's; fails past 0.5 dB apart
import array
import math
import subprocess
import sys

RATE = 48000


def mono(path):
    raw = subprocess.run(["sox", "-D", path, "-r", str(RATE), "-c", "1", "-b", "32", "-e",
                          "floating-point", "-t", "raw", "-"], check=True,
                         capture_output=True).stdout
    return array.array("f", raw)


def power(x, start, seconds):
    a = int(round(start * RATE))
    n = int(round(seconds * RATE))
    part = x[a:a + n]
    if len(part) < n:
        part = list(part) + [0.0] * (n - len(part))
    return sum(v * v for v in part) / n


def db(p):
    return 10 * math.log10(max(p, 1e-30))


def frequency(x, start):
    a, b = int((start + 0.04) * RATE), int((start + 0.2) * RATE)
    ups = []
    for i in range(a, min(b, len(x) - 1)):
        if x[i] < 0 <= x[i + 1]:
            ups.append(i + x[i] / (x[i] - x[i + 1]))
    if len(ups) < 3:
        return float("nan")
    return (len(ups) - 1) * RATE / (ups[-1] - ups[0])


def pitch(ours, theirs, first, step, count):
    worst, total, ok = 0.0, 0.0, True
    print("note  start s  ours Hz  theirs Hz  cents")
    for i in range(count):
        start = first + i * step
        f_ours, f_theirs = frequency(ours, start), frequency(theirs, start)
        cents = 1200 * math.log2(f_ours / f_theirs) if f_ours > 0 and f_theirs > 0 else float("nan")
        print(f"{i:4}  {start:7.3f}  {f_ours:7.2f}  {f_theirs:9.2f}  {cents:+6.2f}")
        if not abs(cents) <= 7:
            ok = False
        worst = max(worst, abs(cents)) if cents == cents else float("inf")
        total += cents
    mean = total / count
    print(f"largest {worst:.2f} cents, mean {mean:+.2f} cents")
    return ok and abs(mean) <= 2


def release(ours, theirs, start, off):
    refs = [power(x, start, 0.1) for x in (ours, theirs)]
    print("after off  ours dB  theirs dB  apart")
    ok, k = True, 0
    while True:
        t = off + 0.1 * k
        levels = [db(power(x, t, 0.05) / ref) for x, ref in zip((ours, theirs), refs)]
        if max(levels) < -60 or k > 100:
            break
        apart = levels[0] - levels[1]
        print(f"{0.1 * k:8.1f}  {levels[0]:7.1f}  {levels[1]:9.1f}  {apart:+5.1f}")
        if abs(apart) > 2:
            ok = False
        k += 1
    return ok and k <= 100


def steps(ours, theirs, starts):
    ok = True
    print("start s  ours dB  theirs dB  apart")
    first = [power(x, starts[0] + 0.1, 0.2) for x in (ours, theirs)]
    for s in starts:
        levels = [db(power(x, s + 0.1, 0.2) / f) for x, f in zip((ours, theirs), first)]
        apart = levels[0] - levels[1]
        print(f"{s:7.2f}  {levels[0]:7.2f}  {levels[1]:9.2f}  {apart:+5.2f}")
        if abs(apart) > 0.5:
            ok = False
    return ok


def main(argv):
    what, ours, theirs = argv[1], mono(argv[2]), mono(argv[3])
    numbers = [float(a) for a in argv[4:]]
    if what == "pitch":
        ok = pitch(ours, theirs, numbers[0], numbers[1], int(numbers[2]))
    elif what == "release":
        ok = release(ours, theirs, numbers[0], numbers[1])
    else:
        ok = steps(ours, theirs, numbers)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
