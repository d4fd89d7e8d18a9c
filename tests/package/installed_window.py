"""The installed window, started from /usr/bin as a desktop starts it: a screen reader finds it by
its title, it lists the file it was given, its Help menu finds the installed guide, and it closes
when the window manager asks.

    installed_window.py VANTARO_BINARY SAMPLE

Run it through tests/e2e/desktop-session.sh, which provides the X display, the D-Bus session and the
accessibility bus.
"""

import faulthandler
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from window_driver import find, make_test_folders, opened_addresses, press, running_window, wait_for  # noqa: E402

BINARY = SAMPLE = None  # set from the command line

class InstalledWindow(unittest.TestCase):
    def setUp(self):
        # With a desktop of its own: the guide goes to a stand-in, whatever browser the machine has.
        self.folder, self.config_home, _ = make_test_folders("vantaro-package-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def opened(self):
        # A desktop application is handed the guide's path, $BROWSER its address.
        return [address.removeprefix("file://") for address in opened_addresses(self.folder)]

    def test_starts_lists_the_file_finds_its_guide_and_closes(self):
        # The driver finds the window by its title, "Vantaro", as the accessibility bus names it.
        with running_window(BINARY, [SAMPLE], self.config_home, os.path.join(self.folder, "program.log")) as window:
            self.assertEqual(window.frame.name, "Vantaro")
            rows = wait_for("the sample's row", lambda: [r for r in window.rows() if r["Video Size"]], 20)
            self.assertEqual([(r["File Name"], r["Video Size"], r["Frame Rate"], r["Duration"]) for r in rows],
                             [(SAMPLE, "176x144", "15", "00:00:06")])

            press(wait_for('the menu entry "Open HelpFile"', lambda: find(window.frame, "menu item", "Open HelpFile"), 10))
            wait_for("the browser to be handed the guide", lambda: self.opened(), 15)
            self.assertEqual(self.opened(), ["/usr/share/vantaro/help.html"])

            window.close()
            self.assertEqual(window.wait_exit(15), 0, "the program's exit status after closing its window")


def main():
    global BINARY, SAMPLE
    if len(sys.argv) < 3:
        sys.exit("usage: installed_window.py VANTARO_BINARY SAMPLE [unittest arguments]")
    BINARY, SAMPLE = sys.argv.pop(1), os.path.abspath(sys.argv.pop(1))
    faulthandler.dump_traceback_later(120, exit=True)  # a hang ends the run with every stack printed
    unittest.main(verbosity=2, warnings=False)  # keeps window_driver's filters


if __name__ == "__main__":
    main()
