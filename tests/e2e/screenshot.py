"""Writes a picture of the Vantaro window holding the given files.

    screenshot.py VANTARO_BINARY [--play] OUT.png [FILE...]

--play selects the first file and plays it in the preview before the picture is taken.

Run it through desktop-session.sh (scripts/screenshot.sh does).
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi

from window_driver import Window, press, wait_for


def play_first_file(window):
    """Selects the first row and presses Play, as a person does, then lets a second of it play."""
    window.control("tree", "Files").queryTable().addRowSelection(0)
    press(window.button("Play Preview"))
    time.sleep(1.5)


def main():
    args = sys.argv[1:]
    play = "--play" in args[1:2]
    if play:
        del args[1]
    if len(args) < 2 or (play and len(args) < 3):
        sys.exit("usage: screenshot.py VANTARO_BINARY [--play] OUT.png [FILE...]")
    binary, out, files = args[0], os.path.abspath(args[1]), [os.path.abspath(f) for f in args[2:]]
    with tempfile.TemporaryDirectory(prefix="vantaro-screenshot-") as folder:
        window = Window(binary, files, folder, os.path.join(folder, "program.log"))
        try:
            # Every file has its row, with its cells filled in by the probe (or "Error").
            wait_for(f"{len(files)} rows in the file list",
                     lambda: len(window.rows()) == len(files)
                     and all(r["Duration"] or r["Progress"] == "Error" for r in window.rows()), 30)
            if play:
                play_first_file(window)
            time.sleep(1)  # the last row's painting
            extents = window.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            subprocess.run(["import", "-window", "root", "-crop",
                            f"{extents.width}x{extents.height}+{extents.x}+{extents.y}", "+repage", out],
                           check=True, timeout=30)
            window.close()
            window.wait_exit(15)
        except BaseException:
            print(window.output(), file=sys.stderr)
            raise
        finally:
            window.kill()
    print(f"{out}: {extents.width}x{extents.height}")


if __name__ == "__main__":
    main()
