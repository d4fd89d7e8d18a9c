"""End-to-end test of what a screen reader hears from the file list: the real program on a private
display, its accessibility events recorded through AT-SPI as Orca receives them, while a row is
unchecked and checked by keys and then converted.

    test_screen_reader.py VANTARO_BINARY [unittest arguments]

Run it inside desktop-session.sh, which provides the X display, the D-Bus session and the
accessibility bus.
"""

import os
import shutil
import subprocess
import time
import unittest

import pyatspi
from gi.repository import GLib
from window_driver import (binary_from_command_line, make_test_folders, press_without_waiting, run_tests,
                           running_window, wait_for)

BINARY = None  # set from the command line
SPACE = 0x20  # the keysym


class ListEvents:
    """The list cells' events a screen reader receives: check states and new texts, in order."""

    def __init__(self):
        self.heard = []
        self.kinds = ("object:state-changed:checked", "object:property-change:accessible-name")
        for kind in self.kinds:
            pyatspi.Registry.registerEventListener(self._hear, kind)

    def _hear(self, event):
        try:
            if event.source.getRoleName() != "table cell":
                return
        except Exception:  # a cell gone meanwhile
            return
        if event.type.startswith("object:state-changed"):
            self.heard.append(("checked", event.detail1))
        else:
            # The new text, as the event carries it (the bridge hands over the cell, named anew).
            data = event.any_data
            self.heard.append(("text", data if isinstance(data, str) else getattr(data, "name", str(data))))

    def pump(self, seconds):
        """Takes the events that arrive within seconds."""
        context = GLib.MainContext.default()
        end = time.time() + seconds
        while time.time() < end:
            while context.iteration(False):
                pass
            time.sleep(0.02)

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self._hear, kind)


class ScreenReaderEndToEnd(unittest.TestCase):
    def setUp(self):
        self.folder, self.config_home, self.output_folder = make_test_folders("vantaro-e2e-reader-")
        self.events = ListEvents()

    def tearDown(self):
        self.events.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_check_marks_progress_and_result_are_told(self):
        source = os.path.join(self.folder, "talk.rm")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "40", "-c:v", "rv20",
                        "-b:v", "1000k", "-c:a", "ac3", "-ac", "2", source], check=True, timeout=120)
        with running_window(BINARY, [source], self.config_home, os.path.join(self.folder, "program.log")) as window:
            wait_for("the row", lambda: len(window.rows()) == 1, 20)
            window.activate()
            cell = window.cell(0, "File Name")
            extents = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            pyatspi.Registry.generateMouseEvent(extents.x + extents.width // 2, extents.y + extents.height // 2, "b1c")
            self.events.pump(0.5)
            self.events.heard.clear()

            # Space unchecks the row, and checks it again: each is told as the cell's check state.
            for _ in range(2):
                pyatspi.Registry.generateKeyboardEvent(SPACE, None, pyatspi.KEY_SYM)
                self.events.pump(1.0)
            self.assertEqual(self.events.heard, [("checked", 0), ("checked", 1)])
            self.events.heard.clear()

            window.choose_output_folder(self.output_folder)
            self.events.heard.clear()
            started = time.time()
            press_without_waiting(window.button("Convert"))
            window.alert("All Conversions Completed", 120)
            lasted = time.time() - started
            self.events.pump(0.5)
            texts = [text for kind, text in self.events.heard if kind == "text"]
            percentages = [text for text in texts if text.endswith("%")]
            self.assertTrue(percentages, f"no progress was told: {texts}")
            # At most about once a second a row, however often the engine reports.
            self.assertLessEqual(len(percentages), lasted + 2, texts)
            self.assertEqual(texts[-1], "Done", texts)
            window.answer("All Conversions Completed", "OK")


def main():
    global BINARY
    BINARY = binary_from_command_line("test_screen_reader.py")
    if os.environ.get("ASAN_OPTIONS"):
        os.environ["ASAN_OPTIONS"] += ":strict_string_checks=0"
    run_tests()


if __name__ == "__main__":
    main()
