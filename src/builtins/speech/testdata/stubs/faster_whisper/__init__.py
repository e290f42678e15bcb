"""Stand-in for faster-whisper in tests. The "audio file" is JSON naming what to recognise:
{"segments": [{"start", "end", "text", "avg_logprob", "words": [[start, end, word, p], ...]}],
 "language": code, "duration": seconds, "fail": message}. Each call is written to standard error.
"""

import json
import sys


class _Record:
    def __init__(self, **fields):
        self.__dict__.update(fields)


class WhisperModel:
    def __init__(self, model_path, device="auto", compute_type="default", local_files_only=False):
        if device == "cuda":
            raise RuntimeError("no CUDA device")
        sys.stderr.write("load %s %s %s %s\n" % (model_path, device, compute_type, local_files_only))
        self.model_path = model_path

    def transcribe(self, audio, language=None, task="transcribe", word_timestamps=False,
                   vad_filter=False, beam_size=5, condition_on_previous_text=True):
        sys.stderr.write("transcribe language=%s task=%s words=%s vad=%s beam=%s previous=%s\n" % (
            language, task, word_timestamps, vad_filter, beam_size, condition_on_previous_text))
        with open(audio, encoding="utf-8") as f:
            plan = json.load(f)

        def segments():
            for s in plan.get("segments", []):
                words = None
                if word_timestamps:
                    words = [_Record(start=w[0], end=w[1], word=w[2], probability=w[3])
                             for w in s.get("words", [])]
                yield _Record(start=s["start"], end=s["end"], text=s["text"],
                              avg_logprob=s.get("avg_logprob", -0.25), words=words)
            if "fail" in plan:
                raise RuntimeError(plan["fail"])

        info = _Record(language=language or plan.get("language", "en"),
                       language_probability=0.98765, duration=plan.get("duration"))
        return segments(), info
