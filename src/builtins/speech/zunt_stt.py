#!/usr/bin/env python3
"""Speech recognition for zididuroded, run by the interpreter as a child process.

Recognises the speech of an audio file with faster-whisper, entirely on this machine: models come
from local folders only, and nothing is fetched. Everything it reports goes to standard output as
one JSON object per line, flushed at once, so that the host sees each segment while recognition
goes on.

    zunt_stt.py models
    zunt_stt.py transcribe <audio> [--model small] [--lang auto] [--words 1]
                                   [--device auto] [--task transcribe] [--vad 1]

Exit status: 0 after a complete run, 1 after an error line of "transcribe", 2 for a missing or
unknown command.
"""

import json
import os
import subprocess
import sys
import time

USAGE = "usage: zunt_stt.py models | transcribe <audio> [options]"
PROBE_CACHE = ".cuda_probe.json"
PROBE_MAX_AGE = 86400
PROBE_TIME_LIMIT = 180


def emit(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def fail(message, status):
    emit({"type": "error", "message": message})
    sys.exit(status)


# ---- models on this machine ----

def model_roots():
    """Folders that may hold Hugging Face hub caches, in search order."""
    roots = [os.environ.get("HF_HUB_CACHE", ""), os.environ.get("HUGGINGFACE_HUB_CACHE", "")]
    hf_home = os.environ.get("HF_HOME", "")
    roots.append(os.path.join(hf_home, "hub") if hf_home else "")
    roots.append(os.path.join(os.path.expanduser("~"), ".cache", "huggingface", "hub"))
    roots.append(os.path.join(os.environ.get("LOCALAPPDATA", ""), "ZidiDuroded", "stt", "models"))
    return [root for root in roots if root and os.path.isdir(root)]


def model_name(entry):
    """"models--Systran--faster-whisper-small" gives "small"."""
    parts = entry.split("--", 2)
    name = parts[2] if len(parts) > 2 else parts[1]
    for prefix in ("faster-whisper-", "whisper-"):
        if name.startswith(prefix):
            name = name[len(prefix):]
    return name


def folder_size(folder):
    total = 0
    for base, _dirs, files in os.walk(folder):
        for name in files:
            try:
                total += os.path.getsize(os.path.join(base, name))
            except OSError:
                pass
    return total


def sorted_entries(folder):
    try:
        return sorted(os.listdir(folder))
    except OSError:
        return []


def find_models():
    """Installed models by name, sorted; a later find of a name replaces an earlier one."""
    found = {}
    for root in model_roots():
        for entry in sorted_entries(root):
            if not entry.startswith("models--") or "whisper" not in entry.lower():
                continue
            snapshots = os.path.join(root, entry, "snapshots")
            if not os.path.isdir(snapshots):
                continue
            for revision in sorted_entries(snapshots):
                folder = os.path.join(snapshots, revision)
                if os.path.isfile(os.path.join(folder, "model.bin")):
                    name = model_name(entry)
                    found[name] = {"name": name, "path": folder,
                                   "size_mb": folder_size(folder) // 1048576}
    return [found[name] for name in sorted(found)]


def resolve_model(option):
    if os.path.isfile(os.path.join(option, "model.bin")):
        return option
    paths = {m["name"]: m["path"] for m in find_models()}
    if option in paths:
        return paths[option]
    for name in sorted(paths, reverse=True):
        if name.startswith(option):
            return paths[name]
    available = ", ".join(sorted(paths)) or "none found"
    fail("model '%s' is not in the local cache (available: %s). Download one once, e.g. "
         "huggingface-cli download Systran/faster-whisper-%s" % (option, available, option), 1)


# ---- the GPU ----

def prepare_cuda():
    """Makes the CUDA libraries findable on Windows; gives their folder, or None."""
    candidates = []
    if "ZUNT_STT_CUDA_DIR" in os.environ:
        candidates.append(os.environ["ZUNT_STT_CUDA_DIR"])
    for prefix in (sys.base_prefix, sys.prefix):
        candidates.append(os.path.join(prefix, "Lib", "site-packages", "torch", "lib"))
        candidates.append(os.path.join(prefix, "lib", "site-packages", "torch", "lib"))
    candidates += [p for p in os.environ.get("PATH", "").split(os.pathsep) if p]
    for folder in candidates:
        if (os.path.isfile(os.path.join(folder, "cudnn_ops64_9.dll"))
                and os.path.isfile(os.path.join(folder, "cublas64_12.dll"))):
            try:
                os.add_dll_directory(folder)
            except Exception:
                pass
            os.environ["PATH"] = folder + os.pathsep + os.environ.get("PATH", "")
            return folder
    return None


def cuda_works(model_path, cuda_dir):
    """Loads the model on the GPU in a child process (a broken CUDA can abort the interpreter),
    remembering the answer for a day beside this script."""
    cache = os.path.join(os.path.dirname(os.path.abspath(__file__)), PROBE_CACHE)
    dll = cuda_dir or ""
    try:
        with open(cache, encoding="utf-8") as f:
            seen = json.load(f)
        if (time.time() - float(seen["t"]) < PROBE_MAX_AGE and seen.get("dll") == dll
                and isinstance(seen.get("ok"), bool)):
            return seen["ok"]
    except Exception:
        pass
    try:
        probe = subprocess.run([sys.executable, os.path.abspath(__file__), "cuda-probe", model_path],
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=PROBE_TIME_LIMIT)
        ok = probe.returncode == 0
    except Exception:
        ok = False
    try:
        with open(cache, "w", encoding="utf-8") as f:
            json.dump({"t": time.time(), "ok": ok, "dll": dll}, f)
    except Exception:
        pass
    return ok


def cuda_probe(model_path):
    try:
        prepare_cuda()
        import numpy
        from faster_whisper import WhisperModel
        model = WhisperModel(model_path, device="cuda", compute_type="float16",
                             local_files_only=True)
        segments, _info = model.transcribe(numpy.zeros(16000, dtype=numpy.float32), language="en")
        for _segment in segments:
            pass
    except BaseException:
        sys.exit(1)
    return 0


# ---- recognition ----

def read_options(args):
    options = {"model": "small", "lang": "auto", "words": "1", "device": "auto",
               "task": "transcribe", "vad": "1"}
    audio = None
    i = 0
    while i < len(args):
        if args[i].startswith("--") and i + 1 < len(args):
            options[args[i][2:]] = args[i + 1]
            i += 2
        else:
            audio = args[i]
            i += 1
    return audio, options


def load_model(model_path, device_option):
    try:
        from faster_whisper import WhisperModel
    except Exception as e:
        fail("faster-whisper is not installed in this Python: %s" % e, 1)
    plans = []
    if device_option in ("auto", "cuda"):
        try:
            cuda_dir = prepare_cuda()
            import ctranslate2
            if ctranslate2.get_cuda_device_count() > 0 and cuda_works(model_path, cuda_dir):
                plans.append(("cuda", "float16"))
        except Exception:
            pass
    plans.append(("cpu", "int8"))
    last = None
    for device, compute_type in plans:
        try:
            return WhisperModel(model_path, device=device, compute_type=compute_type,
                                local_files_only=True), device
        except Exception as e:
            last = e
    fail("could not load the model: %s" % last, 1)


def segment_line(segment):
    line = {"type": "segment", "start": round(segment.start, 3), "end": round(segment.end, 3),
            "text": segment.text.strip(), "avg_logprob": round(segment.avg_logprob, 3)}
    words = getattr(segment, "words", None)
    if words:
        line["words"] = [[round(w.start, 3), round(w.end, 3), w.word.strip(),
                          round(w.probability, 3)] for w in words]
    return line


def transcribe(args):
    audio, options = read_options(args)
    if audio is None or not os.path.isfile(audio):
        fail("audio file not found: %s" % audio, 1)
    model_path = resolve_model(options["model"])
    model, device = load_model(model_path, options["device"])
    emit({"type": "info", "message": "loaded %s on %s" % (options["model"], device),
          "device": device, "model": options["model"]})
    language = None if options["lang"] in ("auto", "", "none") else options["lang"]
    try:
        segments, info = model.transcribe(audio, language=language, task=options["task"],
                                          word_timestamps=options["words"] == "1",
                                          vad_filter=options["vad"] == "1", beam_size=5,
                                          condition_on_previous_text=False)
        total = getattr(info, "duration", None) or 0
        for segment in segments:
            emit(segment_line(segment))
            emit({"type": "progress", "done": round(segment.end, 2), "total": round(total, 2)})
        emit({"type": "done", "language": info.language,
              "language_probability": round(info.language_probability, 3),
              "duration": round(total, 2)})
    except Exception as e:
        fail("transcription failed: %s" % e, 1)
    return 0


def main(argv):
    if not argv:
        fail(USAGE, 2)
    command = argv[0]
    if command == "models":
        emit({"type": "models", "models": find_models()})
        return 0
    if command == "transcribe":
        return transcribe(argv[1:])
    if command == "cuda-probe" and len(argv) > 1:
        return cuda_probe(argv[1])
    fail("unknown command %s" % command, 2)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
