# The correlation of two audio files' spectrograms, as daw_tracker_import.check describes them:
# python3 band_correlation.py A.wav B.wav prints it with three decimals. sox reads the files; numpy
# computes it where installed (a song in a tenth of a second), plain Python otherwise.
import array, cmath, math, subprocess, sys
try:
    import numpy
except ImportError:
    numpy = None

RATE, FRAME = 44100, 2048  # 46 ms frames
LOW, BANDS = 55.0, 85      # semitone bands from 55 Hz to 7 kHz

def mono(path):
    raw = subprocess.run(["sox", "-D", path, "-r", str(RATE), "-c", "1", "-b", "32", "-e",
                          "floating-point", "-t", "raw", "-"], check=True, capture_output=True).stdout
    return array.array("f", raw)

def fft(x):
    n = len(x)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            x[i], x[j] = x[j], x[i]
    size = 2
    while size <= n:
        w = cmath.exp(-2j * math.pi / size)
        half = size // 2
        ws = [w ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                a = x[start + k]
                b = x[start + k + half] * ws[k]
                x[start + k] = a + b
                x[start + k + half] = a - b
        size *= 2
    return x

BAND_OF = []
for b in range(FRAME // 2):
    f = b * RATE / FRAME
    k = round(12 * math.log2(f / LOW)) if f > 0 else -1
    BAND_OF.append(k if 0 <= k < BANDS else -1)
WINDOW = [0.5 - 0.5 * math.cos(2 * math.pi * i / FRAME) for i in range(FRAME)]

def spectrogram(samples):
    rows = []
    for at in range(0, len(samples) - FRAME + 1, FRAME):
        frame_bins = fft([samples[at + i] * WINDOW[i] for i in range(FRAME)])
        bands = [0.0] * BANDS
        for b in range(FRAME // 2):
            if BAND_OF[b] >= 0:
                bands[BAND_OF[b]] += abs(frame_bins[b]) ** 2
        rows.append([math.sqrt(p) for p in bands])
    return rows

def correlation(a, b):
    n = min(len(a), len(b))
    xs, ys = [], []
    for k in range(BANDS):
        ma = sum(r[k] for r in a[:n]) / n
        mb = sum(r[k] for r in b[:n]) / n
        xs += [r[k] - ma for r in a[:n]]
        ys += [r[k] - mb for r in b[:n]]
    sxy = sum(x * y for x, y in zip(xs, ys))
    sxx = sum(x * x for x in xs)
    syy = sum(y * y for y in ys)
    return sxy / math.sqrt(sxx * syy)

# The same two steps with numpy.
def spectrogram_numpy(samples):
    x = numpy.asarray(samples, dtype=numpy.float64)
    frames = len(x) // FRAME
    bins = numpy.fft.fft(x[:frames * FRAME].reshape(frames, FRAME) * numpy.array(WINDOW))
    power = numpy.abs(bins[:, :FRAME // 2]) ** 2
    in_band = numpy.zeros((FRAME // 2, BANDS))
    for b, k in enumerate(BAND_OF):
        if k >= 0:
            in_band[b, k] = 1.0
    return numpy.sqrt(power @ in_band)

def correlation_numpy(a, b):
    n = min(len(a), len(b))
    xs = a[:n] - a[:n].mean(axis=0)
    ys = b[:n] - b[:n].mean(axis=0)
    return float((xs * ys).sum() / math.sqrt((xs * xs).sum() * (ys * ys).sum()))

if numpy is not None:
    score = correlation_numpy(spectrogram_numpy(mono(sys.argv[1])), spectrogram_numpy(mono(sys.argv[2])))
else:
    score = correlation(spectrogram(mono(sys.argv[1])), spectrogram(mono(sys.argv[2])))
print(f"{score:.3f}")
