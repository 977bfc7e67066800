#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the fuzz seeds taken from the tests' own inputs: DIR/options, each golden run's
arguments ended by NULs; DIR/formula, the formulas those runs give --field-expr;
DIR/report, the reports tests/golden keeps (the slices --merge joins among them)."""
import os
import shlex
import shutil
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOLDEN = os.path.join(REPO, "tests", "golden")


def Runs():
    for table in ("runs", "runs-large"):
        with open(os.path.join(GOLDEN, table), encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#") and "\t" in line:
                    words = shlex.split(line.rstrip("\n").split("\t", 1)[1])
                    # Leading NAME=value words are the run's environment.
                    while words and "=" in words[0] and words[0].split("=", 1)[0].isupper():
                        words.pop(0)
                    yield words


def Formulas(words):
    for i, w in enumerate(words):
        if w == "--field-expr" and i + 1 < len(words):
            yield words[i + 1]
        elif w.startswith("--field-expr="):
            yield w.split("=", 1)[1]


def Write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    formulas = set()
    for n, words in enumerate(Runs()):
        Write(os.path.join(out, "options", f"seed_{n:03d}"), b"".join(w.encode() + b"\0" for w in words))
        formulas.update(Formulas(words))
    for n, text in enumerate(sorted(formulas)):
        Write(os.path.join(out, "formula", f"seed_{n:03d}"), text.encode())
    os.makedirs(os.path.join(out, "report"), exist_ok=True)
    for folder, _, files in os.walk(GOLDEN):
        for f in files:
            if f.endswith(".json"):
                name = os.path.basename(folder) + "_" + f
                shutil.copyfile(os.path.join(folder, f), os.path.join(out, "report", "seed_" + name))


main()
