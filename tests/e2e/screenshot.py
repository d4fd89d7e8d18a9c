"""Writes a picture of the Vantaro window holding the given files.

    screenshot.py VANTARO_BINARY [--play | --convert] OUT.png [FILE...]

--play selects the first file and plays it in the preview before the picture is taken.
--convert converts the files two at a time into a temporary folder and takes the picture while two
rows convert; when a row failed, also OUT-reason.png with the pointer resting on it, so that its
reason shows as a tooltip.

Run it through desktop-session.sh (scripts/screenshot.sh does).
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi

from Xlib import display

from window_driver import Window, press, press_without_waiting, wait_for


def play_first_file(window):
    """Selects the first row and presses Play, as a person does, then lets a second of it play."""
    window.control("tree", "Files").queryTable().addRowSelection(0)
    press(window.button("Play Preview"))
    time.sleep(1.5)


def resize(window, width, height):
    """Resizes the window as a user drags its corner (there is no window manager to ask)."""
    screen = display.Display()
    try:
        window._x_window(screen).configure(x=0, y=0, width=width, height=height)
        screen.sync()
    finally:
        screen.close()
    wait_for(f"the window to be {width}x{height}",
             lambda: window.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width == width, 10)


def capture(window, path):
    """Writes a picture of the window (as it shows on the screen, tooltips included) to path."""
    time.sleep(1)  # the last changes' painting
    extents = window.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["import", "-window", "root", "-crop",
                    f"{extents.width}x{extents.height}+{extents.x}+{extents.y}", "+repage", path],
                   check=True, timeout=30)
    print(f"{path}: {extents.width}x{extents.height}")


def point_at(node):
    screen = display.Display()
    try:
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        screen.screen().root.warp_pointer(extents.x + extents.width // 2, extents.y + extents.height // 2)
        screen.sync()
    finally:
        screen.close()


def convert_two_at_a_time(window, folder, out):
    """Converts the rows two at a time and takes the picture while two of them show their time left;
    then, when a row failed, a second picture with the pointer on its "Progress" cell, so that its
    reason shows (OUT-reason.png)."""
    resize(window, 1180, 600)  # room beside the list for the reason's tooltip
    output_folder = os.path.join(folder, "out")
    os.makedirs(output_folder)
    window.choose_output_folder(output_folder)
    press_without_waiting(window.button("Convert"))

    def two_converting():
        rows = window.rows()
        return sum(1 for r in rows if r["Progress"].endswith("%") and r["Time Left"]) == 2 and rows
    rows = wait_for("two rows converting with their time left", two_converting, 60)
    capture(window, out)
    failed = [i for i, r in enumerate(rows) if r["Progress"] == "Fail"]
    if failed:
        window.activate()  # Qt shows tooltips in the active window only
        point_at(window.cell(failed[0], "Progress"))
        time.sleep(1)  # the tooltip's delay
        capture(window, os.path.splitext(out)[0] + "-reason.png")
    window.kill()  # in the middle of converting: the window would refuse to close


def main():
    args = sys.argv[1:]
    mode = args[1] if args[1:2] and args[1] in ("--play", "--convert") else ""
    if mode:
        del args[1]
    if len(args) < 2 or (mode and len(args) < 3):
        sys.exit("usage: screenshot.py VANTARO_BINARY [--play | --convert] OUT.png [FILE...]")
    binary, out, files = args[0], os.path.abspath(args[1]), [os.path.abspath(f) for f in args[2:]]
    with tempfile.TemporaryDirectory(prefix="vantaro-screenshot-") as folder:
        # Settings and the kept file list (beside the settings) both inside the private folder: a
        # list kept by an earlier picture must not add its rows to this one.
        config_home = os.path.join(folder, "config")
        os.makedirs(os.path.join(config_home, "Kelbrin"))
        if mode == "--convert":
            with open(os.path.join(config_home, "Kelbrin", "Vantaro.conf"), "w") as settings:
                settings.write("[General]\nSimultaneous=2\n")
        window = Window(binary, files, config_home, os.path.join(folder, "program.log"))
        try:
            # Every file has its row, with its cells filled in by the probe (or "Error").
            wait_for(f"{len(files)} rows in the file list",
                     lambda: len(window.rows()) == len(files)
                     and all(r["Duration"] or r["Progress"] == "Error" for r in window.rows()), 30)
            if mode == "--convert":
                convert_two_at_a_time(window, folder, out)
                return
            if mode == "--play":
                play_first_file(window)
            capture(window, out)
            window.close()
            window.wait_exit(15)
        except BaseException:
            print(window.output(), file=sys.stderr)
            raise
        finally:
            window.kill()


if __name__ == "__main__":
    main()
