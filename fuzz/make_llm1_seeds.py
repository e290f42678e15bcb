#!/usr/bin/env python3
"""Writes the llm1 fuzz seeds into the folder named on the command line: a model saved before its
first training, a model of two short lines with a network that fits it, and one whose network
takes the wrong number of inputs."""
import struct
import sys
from pathlib import Path

SPECIALS = ["<pad>", "<bos>", "<eos>", "<unk>"]


def network(inputs, layers):
    out = b"ZNN1" + struct.pack("<II", inputs, len(layers))
    for k, (outputs, act) in enumerate(layers):
        out += struct.pack("<IIB", inputs, outputs, act)
        out += struct.pack(f"<{inputs * outputs}f", *[((i * 7 + k) % 11 - 5) * 0.05 for i in range(inputs * outputs)])
        out += struct.pack(f"<{outputs}f", *[0.01 * o for o in range(outputs)])
        inputs = outputs
    return out


def model(ctx, dim, hidden, tokens, embeddings, net):
    out = b"LLM1" + struct.pack("<IIII", ctx, dim, hidden, len(tokens))
    for t in tokens:
        b = t.encode()
        out += struct.pack("<I", len(b)) + b
    out += struct.pack(f"<I{len(embeddings)}f", len(embeddings), *embeddings)
    return out + struct.pack("<I", len(net)) + net


folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
words = SPECIALS + ["who", "goes", "there", "?", "a", "friend", "."]
rows = [0.0] * 3 + [((i * 5) % 9 - 4) * 0.025 for i in range(3 * (len(words) - 1))]
(folder / "untrained.llm").write_bytes(model(3, 32, 64, SPECIALS + ["hello"], [], b""))
(folder / "two_lines.llm").write_bytes(model(2, 3, 4, words, rows, network(6, [(4, 1), (len(words), 0)])))
(folder / "wrong_inputs.llm").write_bytes(model(2, 3, 4, words, rows[:9], network(5, [(4, 1), (len(words), 0)])))
