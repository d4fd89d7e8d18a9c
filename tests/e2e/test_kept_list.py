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


class OneWindowEndToEnd(unittest.TestCase):
    """A second start of the program with the same home hands its files to the window open and ends:
    one kept list, one writer."""

    def setUp(self):
        self.folder, self.config_home, self.output_folder = make_test_folders("vantaro-e2e-one-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_a_second_start_hands_its_files_to_the_window_open(self):
        first = sample("rv30-cook-176x144.rm")
        # An old archive's Latin-1 name, which is not UTF-8, and a pipe named like a clip.
        latin1 = os.path.join(self.folder.encode(), b"caf\xe9.rm")
        shutil.copyfile(first, latin1)
        pipe = os.path.join(self.folder, "pipe.rm")
        os.mkfifo(pipe)
        kept = os.path.join(self.folder, "state", "Kelbrin", "Vantaro", "file-list")

        with running_window(BINARY, [first], self.config_home, os.path.join(self.folder, "program.log")) as window:
            wait_for("the first row", lambda: len(window.rows()) == 1, 20)
            # A file manager's "Open With" on two more files and the one already there.
            self.assertEqual(window.start_again(latin1, first, pipe), 0)
            rows = wait_for("3 rows", lambda: (lambda r: r if len(r) == 3 else None)(window.rows()), 20)
            self.assertEqual([row["File Name"] for row in rows],
                             [first, latin1.decode(errors="replace"), pipe])
            self.assertEqual([(row["Video Size"], row["Progress"]) for row in rows],
                             [("176x144", ""), ("176x144", ""), ("", "Error")])
            self.assertIn("named pipe (FIFO)", window.cell_description(2, "Progress"))
            # The window that was open keeps the list, with every row.
            def kept_rows():
                with open(kept, "rb") as text:
                    return text.read().count(b"\n") - 2
            wait_for("the kept list to hold 3 rows", lambda: kept_rows() == 3, 10)
            self.assertIn(latin1, open(kept, "rb").read())
            window.close()
            self.assertEqual(window.wait_exit(15), 0)


def main():
    global BINARY
    BINARY = binary_from_command_line("test_kept_list.py")
    run_tests()


if __name__ == "__main__":
    main()
