#!/usr/bin/env python3
"""Fails when a source file of app/ or queue/ reaches, directly or through the headers it includes,
what its folder may not include (the "May include" column of docs/ARCHITECTURE.md): the window sees
of the engine only the number formats and the option records that the profiles carry, and the
queue has no Qt. Also fails when any file but the engine's run files (FFMPEG/Run*.cpp) and the
engine's lifecycle (FFMPEG/FFmpeg.cpp) reaches the run's private header, RunState.h. Quoted includes
are matched to the project folder that holds a header of that name.

    check-includes.py SOURCE_DIR
"""
import os
import re
import sys

# Per folder: the project folders whose headers its files may reach (besides its own), single
# headers of other folders they may reach, and system headers they may not.
RULES = {
    "queue": {"folders": {"FFMPEG", "profiles"}, "files": set(), "refused": re.compile(r"^(Q|qt|mpv/)")},
    "app": {"folders": {"queue", "profiles"}, "files": {"NumberFormat.h", "TaskOptions.h"},
            "refused": re.compile(r"^(lib(av|sw)|SDL)")},
}
PROJECT_FOLDERS = ("FFMPEG", "profiles", "queue", "app", "cli")
SCANNED_FOLDERS = PROJECT_FOLDERS + ("tests", "bench")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# The run's own header, and the files that may reach it.
RUN_HEADER = "FFMPEG/RunState.h"
RUN_FILES = re.compile(r"^FFMPEG/(Run\w*\.cpp|FFmpeg\.cpp|RunState\.h)$")


def owners(source_dir):
    """The folder of each project header, by file name."""
    found = {}
    for folder in PROJECT_FOLDERS:
        for name in os.listdir(os.path.join(source_dir, folder)):
            if name.endswith(".h"):
                found[name] = folder
    return found


def sources(source_dir, folder):
    """The C++ files of a folder and its subfolders, relative to the source folder."""
    for root, _, names in os.walk(os.path.join(source_dir, folder)):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(root, name), source_dir)


def includes(source_dir, path):
    """(quoted, name) of each include of a file, with its line number."""
    with open(os.path.join(source_dir, path), encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1) == '"', match.group(2)


def reached(source_dir, owner_of, start):
    """Every project header reached from start, each with the first chain that reached it, and the
    system headers it names (with the chain to the file that names them)."""
    chains, pending, system = {start: [start]}, [start], []
    while pending:
        path = pending.pop()
        for number, quoted, included in includes(source_dir, path):
            where = " -> ".join(chains[path])
            if not quoted:
                system.append((included, f"{where}:{number}"))
                continue
            owner = owner_of.get(os.path.basename(included))
            if owner is None:
                continue
            header = os.path.join(owner, os.path.basename(included))
            if header not in chains:
                chains[header] = chains[path] + [header]
                pending.append(header)
    return chains, system


def faults(source_dir):
    owner_of = owners(source_dir)
    for folder in SCANNED_FOLDERS:
        if not os.path.isdir(os.path.join(source_dir, folder)):
            continue
        for start in sources(source_dir, folder):
            chains, system = reached(source_dir, owner_of, start)
            if RUN_HEADER in chains and not RUN_FILES.match(start):
                yield f"{start}: reaches {RUN_HEADER} ({' -> '.join(chains[RUN_HEADER])})"
            rule = RULES.get(folder)
            if rule is None:
                continue
            for included, where in system:
                if rule["refused"].match(included):
                    yield f"{start}: reaches <{included}> ({where})"
            for header, chain in chains.items():
                owner = header.split(os.sep)[0]
                if owner != folder and owner not in rule["folders"] and os.path.basename(header) not in rule["files"]:
                    yield f"{start}: reaches {header} ({' -> '.join(chain)})"


def main():
    found = list(faults(sys.argv[1]))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
