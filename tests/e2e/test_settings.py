"""End-to-end test of what Vantaro keeps between runs, its Additional Options dialog, its About box
and its Help menu: the real program on a private display, driven through the accessibility bus.

    test_settings.py VANTARO_BINARY [unittest arguments]

Run it inside desktop-session.sh, which provides the X display, the D-Bus session and the
accessibility bus.
"""

import configparser
import os
import shutil
import unittest

import pyatspi
from window_driver import (binary_from_command_line, find, find_all, make_test_folders, opened_addresses, press,
                           press_without_waiting, run_tests, running_window, wait_for)

BINARY = None  # set from the command line

MP3_FORMAT = "MP3 - Mpeg Layer3 Audio (*.mp3)"
AVI_FORMAT = "AVI - Audio Video Interleave (*.avi)"
DROP_DOWN = "Drop Down Items in Output Format List"
OVERWRITE = "Overwrite Existing File With The Same Name"

def settings_values(config_home):
    """The values of $XDG_CONFIG_HOME/Kelbrin/Vantaro.conf, as QSettings names them."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keep the names' letter case
    parser.read(os.path.join(config_home, "Kelbrin", "Vantaro.conf"))
    if not parser.has_section("General"):
        return {}
    # QSettings writes a space in a name as %20.
    return {name.replace("%20", " "): value for name, value in parser.items("General")}


def click(node):
    """A left click in the middle of node, as a person clicks with the mouse."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(extents.x + extents.width // 2, extents.y + extents.height // 2, "b1c")


def choose_in_list(window, current, item_text):
    """Opens the drop-down list showing current and clicks its entry item_text."""
    combo = window.control("combo box", current)
    [entries] = [child for child in combo if child.getRoleName() == "list"]
    entry = wait_for(f'the entry "{item_text}"', lambda: find(entries, "list item", item_text), 5)
    press(combo)  # opens the list
    wait_for(f'the entry "{item_text}" to show', lambda: entry.getState().contains(pyatspi.STATE_SHOWING), 5)
    click(entry)
    wait_for(f'the list to show "{item_text}"', lambda: find(window.frame, "combo box", item_text), 5)


def menu_entry(window, name):
    return wait_for(f'the menu entry "{name}"', lambda: find(window.frame, "menu item", name), 10)


def value_of(node):
    return node.queryValue().currentValue


class SettingsEndToEnd(unittest.TestCase):
    def setUp(self):
        self.folder, self.config_home, self.output_folder = make_test_folders("vantaro-e2e-settings-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def window(self):
        return running_window(BINARY, [], self.config_home, os.path.join(self.folder, "program.log"))

    def open_dialog(self, window, entry, title):
        """Chooses a menu entry whose dialog is modal and returns the dialog."""
        press_without_waiting(menu_entry(window, entry))
        return wait_for(f'the dialog "{title}"', lambda: window.top_level("dialog", title), 10)

    def close_dialog(self, window, dialog, button, title):
        press(find(dialog, "push button", button))
        wait_for(f'the dialog "{title}" to close', lambda: window.top_level("dialog", title) is None, 10)

    def opened(self):
        return opened_addresses(self.folder)

    def test_settings_are_kept_when_the_window_closes(self):
        with self.window() as window:
            # The first run writes the five values with their defaults.
            defaults = {"Output Folder": "", "ComboOutputFormat": "0", "Overwrite": "0", "DropDownItems": "27",
                        "LetterBox": "0"}
            self.assertEqual(wait_for("the settings file", lambda: settings_values(self.config_home), 10), defaults)

            window.choose_output_folder(self.output_folder)
            choose_in_list(window, AVI_FORMAT, MP3_FORMAT)

            options = self.open_dialog(window, "Set Additional Options", "Additional Options")
            overwrite = find(options, "check box", OVERWRITE)
            self.assertIsNotNone(overwrite, f'the dialog has no check box "{OVERWRITE}"')
            press(overwrite)
            wait_for("the overwrite switch to be checked",
                     lambda: overwrite.getState().contains(pyatspi.STATE_CHECKED), 5)
            drop_down = find(options, "spin button", DROP_DOWN)
            self.assertIsNotNone(drop_down, f'the dialog has no spin button "{DROP_DOWN}"')
            self.assertEqual(value_of(drop_down), 27)
            drop_down.queryValue().currentValue = 99  # held within its range
            wait_for("Drop Down Items to read 47", lambda: value_of(drop_down) == 47, 5)
            self.close_dialog(window, options, "Done", "Additional Options")

            # Closed as a window manager closes it: the close steps save the settings.
            window.close()
            self.assertEqual(window.wait_exit(15), 0, "the program's exit status after closing its window")

        saved = settings_values(self.config_home)
        self.assertEqual(saved["Output Folder"].rstrip("/"), self.output_folder)
        self.assertNotEqual(saved["ComboOutputFormat"], "0")
        self.assertEqual((saved["Overwrite"], saved["DropDownItems"], saved["LetterBox"]), ("1", "47", "0"))

        with self.window() as window:
            edit = window.control("text", "Output Folder")
            folder = edit.queryText().getText(0, -1)
            self.assertEqual(folder.rstrip("/"), self.output_folder)
            window.control("combo box", MP3_FORMAT)
            options = self.open_dialog(window, "Set Additional Options", "Additional Options")
            self.assertTrue(find(options, "check box", OVERWRITE).getState().contains(pyatspi.STATE_CHECKED))
            self.assertEqual(value_of(find(options, "spin button", DROP_DOWN)), 47)
            self.close_dialog(window, options, "Done", "Additional Options")
            # "Exit" ends the program without saving: a change made now is not kept.
            window.choose_output_folder(self.folder)
            press_without_waiting(menu_entry(window, "Exit"))
            self.assertEqual(window.wait_exit(15), 0, "the program's exit status after Exit")
        self.assertEqual(settings_values(self.config_home)["Output Folder"].rstrip("/"), self.output_folder)

    def test_about_box_and_help_menu(self):
        with self.window() as window:
            about = self.open_dialog(window, "About", "About")
            labels = [label.name for label in find_all(about, "label")]
            for text in ("Vantaro", "Version 4.0", "Visit our Website", "Contact Support Department"):
                self.assertIn(text, labels, "a text of the About box")
            self.close_dialog(window, about, "OK", "About")

            press(menu_entry(window, "Open HelpFile"))
            wait_for("the browser to be handed the help page",
                     lambda: any(url.endswith("help.html") for url in self.opened()), 15)
            [help_page] = [url for url in self.opened() if url.endswith("help.html")]
            path = help_page[len("file://"):] if help_page.startswith("file://") else help_page
            self.assertTrue(os.path.isfile(path), f"{help_page} is no file")
            with open(path) as page:
                self.assertIn("<title>Vantaro User Guide</title>", page.read())

            press(menu_entry(window, "Visit Our Website"))
            wait_for("the browser to be handed the website",
                     lambda: any(url.startswith("http") for url in self.opened()), 15)

            window.close()
            self.assertEqual(window.wait_exit(15), 0)


def main():
    global BINARY
    BINARY = binary_from_command_line("test_settings.py")
    # As run-e2e.sh does for the window's test: Qt's X11 plugin trips strict_string_checks in the
    # sanitizer build on strndup strings from libxcb that end at their length.
    if os.environ.get("ASAN_OPTIONS"):
        os.environ["ASAN_OPTIONS"] += ":strict_string_checks=0"
    run_tests()


if __name__ == "__main__":
    main()
