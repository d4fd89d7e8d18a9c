#!/usr/bin/env python3
"""Fails when a header of app/ or queue/ reaches, directly or through the headers it includes, what
its folder may not include (the "May include" column of docs/ARCHITECTURE.md): the window sees of the
engine only the number formats and the option records that the profiles carry, and the queue has no
Qt. Quoted includes are matched to the project folder that holds a header of that name.

    check-includes.py SOURCE_DIR
"""
import os
import re
import sys

# Per folder: the project folders whose headers its headers may reach (besides its own), single
# headers of other folders they may reach, and system headers they may not.
RULES = {
    "queue": {"folders": {"FFMPEG", "profiles"}, "files": set(), "refused": re.compile(r"^(Q|qt|mpv/)")},
    "app": {"folders": {"queue", "profiles"}, "files": {"NumberFormat.h", "TaskOptions.h"},
            "refused": re.compile(r"^(lib(av|sw)|SDL)")},
}
PROJECT_FOLDERS = ("FFMPEG", "profiles", "queue", "app", "cli")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def owners(source_dir):
    """The folder of each project header, by file name."""
    found = {}
    for folder in PROJECT_FOLDERS:
        for name in os.listdir(os.path.join(source_dir, folder)):
            if name.endswith(".h"):
                found[name] = folder
    return found


def includes(source_dir, path):
    """(quoted, name) of each include of a file, with its line number."""
    with open(os.path.join(source_dir, path), encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1) == '"', match.group(2)


def faults(source_dir):
    owner_of = owners(source_dir)
    for folder, rule in RULES.items():
        for name in sorted(os.listdir(os.path.join(source_dir, folder))):
            if not name.endswith(".h"):
                continue
            # Every header reached from this one, each through the first chain that reached it.
            start = os.path.join(folder, name)
            chains, pending = {start: [start]}, [start]
            while pending:
                path = pending.pop()
                for number, quoted, included in includes(source_dir, path):
                    where = " -> ".join(chains[path])
                    if not quoted:
                        if rule["refused"].match(included):
                            yield f"{start}: reaches <{included}> ({where}:{number})"
                        continue
                    owner = owner_of.get(os.path.basename(included))
                    if owner is None:
                        continue
                    reached = os.path.join(owner, os.path.basename(included))
                    if owner != folder and owner not in rule["folders"] and \
                            os.path.basename(included) not in rule["files"]:
                        yield f"{start}: reaches {reached} ({where}:{number})"
                    elif reached not in chains:
                        chains[reached] = chains[path] + [reached]
                        pending.append(reached)


def main():
    found = list(faults(sys.argv[1]))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
