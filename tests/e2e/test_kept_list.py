"""End-to-end test of the kept file list: the real program killed in the middle of a run and started
again, then converting the rest with "Skip files already converted" on.

    test_kept_list.py VANTARO_BINARY [unittest arguments]

Run it through desktop-session.sh, which provides the X display, the D-Bus session and the
accessibility bus.
"""

import os
import shutil
import unittest

import pyatspi
from window_driver import (binary_from_command_line, find, make_test_folders, press, press_without_waiting,
                           run_tests, running_window, wait_for)
from test_window import decode_errors, sample, write_long_input

BINARY = None  # set from the command line
SKIP_EXISTING = "Skip files already converted"


class KeptListEndToEnd(unittest.TestCase):
    def setUp(self):
        self.folder, self.config_home, self.output_folder = make_test_folders("vantaro-e2e-kept-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def window(self, *files):
        return running_window(BINARY, files, self.config_home, os.path.join(self.folder, "program.log"))

    def temporary_outputs(self):
        return [name for name in os.listdir(self.output_folder) if ".vantaro-" in name]

    def progress(self, window):
        return [row["Progress"] for row in window.rows()]

    def test_a_killed_run_comes_back_and_skips_what_was_converted(self):
        first, third = sample("rv30-cook-176x144.rm"), sample("ffmpeg-made-rv10-dnet.rm")
        second = os.path.join(self.folder, "long clip.rm")
        write_long_input(second)
        files = [first, second, third]

        with self.window(*files) as window:
            wait_for("3 rows in the file list", lambda: len(window.rows()) == 3, 20)
            window.choose_output_folder(self.output_folder)
            press_without_waiting(window.button("Convert"))

            def second_converting():
                progress = self.progress(window)
                if progress[1] in ("Done", "Fail", "Abort"):
                    raise AssertionError(f"the second row ended ({progress[1]}) before the program was killed")
                return progress[0] == "Done" and progress[1].endswith("%")
            wait_for("the second row to convert", second_converting, 60)
            self.assertTrue(self.temporary_outputs(), "no temporary output while the second row converts")
            window.process.kill()  # SIGKILL: nothing of the program's own ending runs
            window.process.wait()

        with self.window() as window:
            wait_for("the kept rows", lambda: len(window.rows()) == 3, 20)
            self.assertEqual([row["File Name"] for row in window.rows()], files)
            self.assertEqual(self.progress(window), ["Done", "", ""])
            self.assertEqual(self.temporary_outputs(), [])

            press_without_waiting(wait_for('the menu entry "Set Additional Options"',
                                           lambda: find(window.frame, "menu item", "Set Additional Options"), 10))
            options = wait_for("the Additional Options dialog", lambda: window.top_level("dialog", "Additional Options"),
                               10)
            skip = find(options, "check box", SKIP_EXISTING)
            self.assertIsNotNone(skip, f'the dialog has no check box "{SKIP_EXISTING}"')
            self.assertFalse(skip.getState().contains(pyatspi.STATE_CHECKED), "skipping is on before it was asked for")
            press(skip)
            wait_for("the switch to be checked", lambda: skip.getState().contains(pyatspi.STATE_CHECKED), 5)
            press(find(options, "push button", "Done"))
            wait_for("the dialog to close", lambda: window.top_level("dialog", "Additional Options") is None, 10)

            window.choose_output_folder(self.output_folder)
            press_without_waiting(window.button("Convert"))
            wait_for('the rows to read "Skipped", "Done", "Done"',
                     lambda: self.progress(window) == ["Skipped", "Done", "Done"], 90)
            window.answer("All Conversions Completed", "OK")
            window.close()
            self.assertEqual(window.wait_exit(15), 0)

        outputs = sorted(os.listdir(self.output_folder))
        self.assertEqual(outputs, ["ffmpeg-made-rv10-dnet.avi", "long clip.avi", "rv30-cook-176x144.avi"])
        for name in outputs:
            self.assertEqual(decode_errors(os.path.join(self.output_folder, name)), "", f"decoding {name}")


def main():
    global BINARY
    BINARY = binary_from_command_line("test_kept_list.py")
    run_tests()


if __name__ == "__main__":
    main()
