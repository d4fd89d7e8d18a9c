#!/usr/bin/env python3
"""Fails when a file of the engine's run calls a method of the run defined in a file above it. The
run's files stand in layers, lowest first (docs/ARCHITECTURE.md, "The engine's files"); each may call
the methods of TRun that the files before it define, never one of a file after it, so that they read
from the bottom up. FFMPEG/FFmpeg.cpp, which makes the run, stands above all of them, and no run file
calls into it. Calls are found by name: a method name followed by "(", outside comments.

    check-run-calls.py SOURCE_DIR
"""
import os
import re
import sys

LAYERS = ["RunEncode", "RunReport", "RunHooks", "RunVideo", "RunAudio", "RunSubtitle", "RunWrite", "RunRead",
          "RunSetup", "RunLoop"]
DEFINITION = re.compile(r"^[^\s/#].*\b(TRun|TCustomFFmpeg)::([A-Za-z0-9_]+)\(", re.M)
COMMENT = re.compile(r"//.*")


def text_of(source_dir, name):
    with open(os.path.join(source_dir, "FFMPEG", name + ".cpp"), encoding="utf-8") as source:
        return source.read()


def main():
    source_dir = sys.argv[1]
    files = LAYERS + ["FFmpeg"]
    defined = {}
    for name in files:
        for match in DEFINITION.finditer(text_of(source_dir, name)):
            defined[match.group(2)] = name
    faults = []
    for name in LAYERS:
        code = COMMENT.sub("", text_of(source_dir, name))
        for method, where in defined.items():
            if where == name or not re.search(r"(?<![A-Za-z0-9_:])" + method + r"\s*\(", code):
                continue
            if files.index(where) > files.index(name):
                faults.append(f"FFMPEG/{name}.cpp calls {method}, which FFMPEG/{where}.cpp above it defines")
    for fault in faults:
        print(fault)
    # Every run file is in the list: a new one must be given its place.
    listed = {name + ".cpp" for name in LAYERS}
    for name in sorted(os.listdir(os.path.join(source_dir, "FFMPEG"))):
        if re.match(r"Run\w*\.cpp$", name) and name not in listed:
            print(f"FFMPEG/{name} has no place in the run's layers (tests/layers/check-run-calls.py)")
            faults.append(name)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
