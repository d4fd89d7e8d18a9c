"""End-to-end test of "Check each output by decoding it" and the run's record: the real program,
whose output bytes are damaged as they are written (a preloaded write wrapper), driven through the
accessibility bus. With the switch on, as it starts, the damaged output fails its row and is not
kept; turned off, the same damaged output is "Done"; the choice is kept. "Write a report beside the
outputs" adds the row's record and checksum in the output folder, and "Save Run Report..." saves the
list's record as CSV.

    test_checked_output.py VANTARO_BINARY [unittest arguments]

Run it inside desktop-session.sh, which provides the X display, the D-Bus session and the
accessibility bus. VANTARO_DAMAGE_WRITES names the write wrapper.
"""

import csv
import json
import os
import shutil
import subprocess
import unittest

import pyatspi
from window_driver import (binary_from_command_line, find, make_test_folders, press, press_without_waiting,
                           run_tests, running_window, wait_for)
from test_settings import menu_entry, settings_values
from test_window import sample

BINARY = None  # set from the command line
CHECK = "Check each output by decoding it"
REPORT = "Write a report beside the outputs"


class CheckedOutputEndToEnd(unittest.TestCase):
    def setUp(self):
        self.folder, self.config_home, self.output_folder = make_test_folders("vantaro-e2e-checked-")
        self.damage_log = os.path.join(self.folder, "damage.log")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def window(self, *files):
        damage = {"LD_PRELOAD": os.environ["VANTARO_DAMAGE_WRITES"], "VANTARO_DAMAGE_AT": "20000",
                  "VANTARO_DAMAGE_LOG": self.damage_log}
        return running_window(BINARY, files, self.config_home, os.path.join(self.folder, "program.log"), damage)

    def toggle(self, window, switches):
        """Opens Additional Options and presses each switch named in switches (name: whether it is on
        before), then closes the dialog."""
        press_without_waiting(menu_entry(window, "Set Additional Options"))
        dialog = wait_for("the Additional Options", lambda: window.top_level("dialog", "Additional Options"), 10)
        for name, expected_before in switches.items():
            switch = find(dialog, "check box", name)
            self.assertIsNotNone(switch, f'the dialog has no check box "{name}"')
            self.assertEqual(switch.getState().contains(pyatspi.STATE_CHECKED), expected_before, name)
            press(switch)
            wait_for(f'"{name}" to change',
                     lambda: switch.getState().contains(pyatspi.STATE_CHECKED) != expected_before, 5)
        press(find(dialog, "push button", "Done"))
        wait_for("the dialog to close", lambda: window.top_level("dialog", "Additional Options") is None, 10)

    def convert(self, window, expected):
        press_without_waiting(window.button("Convert"))
        window.alert("All Conversions Completed", 90)
        self.assertEqual([row["Progress"] for row in window.rows()], [expected])
        window.answer("All Conversions Completed", "OK")

    def test_a_damaged_output_fails_with_the_check_and_is_done_without(self):
        source = sample("rv30-cook-176x144.rm")
        output = os.path.join(self.output_folder, "rv30-cook-176x144.avi")
        with self.window(source) as window:
            wait_for("the row", lambda: len(window.rows()) == 1, 20)
            window.choose_output_folder(self.output_folder)

            self.convert(window, "Fail")
            self.assertTrue(os.path.exists(self.damage_log), "the wrapper damaged nothing")
            reason = window.cell(0, "Progress").description
            self.assertRegex(reason, r"^The output (holds|could not be decoded)")
            self.assertEqual(os.listdir(self.output_folder), [])

            self.toggle(window, {CHECK: True, REPORT: False})
            self.convert(window, "Done")
            self.assertTrue(os.path.isfile(output))
            with open(os.path.join(self.output_folder, "vantaro-report.jsonl"), encoding="utf-8") as report:
                [line] = [json.loads(text) for text in report]
            self.assertEqual((line["result"], line["input"]["path"], line["output"]["path"]), ("Done", source, output))
            verified = subprocess.run(["sha256sum", "--quiet", "-c", "SHA256SUMS"], cwd=self.output_folder)
            self.assertEqual(verified.returncode, 0)

            saved = os.path.join(self.folder, "run.csv")
            window.save_file_as("Save Run Report...", "Save Run Report", saved)
            wait_for("the saved report", lambda: os.path.isfile(saved), 10)
            with open(saved, newline="", encoding="utf-8") as table:
                rows = list(csv.reader(table))
            self.assertEqual(rows[0][:2], ["input", "input_size"])
            self.assertEqual([row[0] for row in rows[1:]], [source])

            window.close()
            self.assertEqual(window.wait_exit(15), 0, "the program's exit status after closing its window")
        kept = settings_values(self.config_home)
        self.assertEqual((kept.get("CheckOutputs"), kept.get("WriteReport")), ("0", "1"))

        # Kept: the next start shows them as they were left.
        with self.window() as window:
            self.toggle(window, {CHECK: False, REPORT: True})
            window.close()
            self.assertEqual(window.wait_exit(15), 0)
        kept = settings_values(self.config_home)
        self.assertEqual((kept.get("CheckOutputs"), kept.get("WriteReport")), ("1", "0"))


def main():
    global BINARY
    BINARY = binary_from_command_line("test_checked_output.py")
    if os.environ.get("ASAN_OPTIONS"):
        os.environ["ASAN_OPTIONS"] += ":strict_string_checks=0"
    run_tests()


if __name__ == "__main__":
    main()
