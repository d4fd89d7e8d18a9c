"""End-to-end test of the Vantaro window: the real program, driven through the accessibility bus,
converts real files into a real folder.

    test_window.py VANTARO_BINARY [unittest arguments]

Run it through run-e2e.sh, which provides the X display, the D-Bus session and the accessibility bus.
"""

import os
import re
import shutil
import subprocess
import time
import unittest

from window_driver import (another_program_in_front, binary_from_command_line, find_all, is_enabled,
                           make_test_folders, notification_service, press, press_without_waiting, run_tests,
                           running_window, wait_for)


def settled(what, read, still, timeout):
    """What read() returns once it has stayed the same for `still` seconds; fails after timeout s."""
    last, since = read(), time.monotonic()
    def unchanged_long_enough():
        nonlocal last, since
        value = read()
        if value != last:
            last, since = value, time.monotonic()
        return time.monotonic() - since >= still
    wait_for(f"{what} to settle", unchanged_long_enough, timeout)
    return last


REALMEDIA = os.environ.get("VANTARO_REALMEDIA_DIR",
                           os.path.join(os.path.dirname(__file__), "../../../shared/testdata/realmedia"))
BINARY = None  # set from the command line


def sample(name):
    return os.path.abspath(os.path.join(REALMEDIA, name))


def decode_errors(path):
    """What FFmpeg says while decoding path to the end; empty for a clean file."""
    result = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"],
                            capture_output=True, text=True, timeout=60)
    return result.stderr.strip() or ("" if result.returncode == 0 else f"ffmpeg exit status {result.returncode}")


def write_long_input(path):
    """A RealVideo 2 + AC-3 file whose conversion lasts a few seconds: long enough to stop it midway."""
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                    "-t", "180", "-c:v", "rv20", "-b:v", "1000k", "-c:a", "ac3", "-ac", "2", "-b:a", "96k", path],
                   check=True, timeout=120)


def write_cut_input(path):
    """A 6 s RealVideo 2 + AC-3 clip of which only the first half is left, as a broken download has it."""
    whole = path + ".whole.rm"
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=15",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                    "-t", "6", "-c:v", "rv20", "-c:a", "ac3", "-ac", "2", whole],
                   check=True, timeout=60)
    with open(whole, "rb") as source:
        data = source.read()
    os.remove(whole)
    with open(path, "wb") as cut:
        cut.write(data[:len(data) // 2])


class WindowEndToEnd(unittest.TestCase):
    def setUp(self):
        self.folder, self.config_home, self.output_folder = make_test_folders("vantaro-e2e-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def window(self, *files):
        return running_window(BINARY, files, self.config_home, os.path.join(self.folder, "program.log"))

    def wait_rows(self, window, count):
        def rows():
            found = window.rows()
            return found if len(found) == count else None
        return wait_for(f"{count} rows in the file list", rows, 20)

    def wait_for_rows_to_end(self, window, expected):
        def all_ended():
            progress = [r["Progress"] for r in window.rows()]
            if any(p in ("Fail", "Abort", "Done") and p != want for p, want in zip(progress, expected)):
                raise AssertionError(f"a row ended other than expected: {window.rows()}")
            return progress == expected
        try:
            wait_for(f'the "Progress" cells to read {expected}', all_ended, 90)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; rows: {window.rows()}") from None

    def close_and_wait_exit(self, window):
        window.close()
        self.assertEqual(window.wait_exit(15), 0, "the program's exit status after closing its window")

    def test_converts_the_rows_past_a_damaged_one_and_says_so_once(self):
        rv30 = sample("rv30-cook-176x144.rm")
        damaged = sample("headers-only.rm")
        rv10 = sample("ffmpeg-made-rv10-dnet.rm")
        cut = os.path.join(self.folder, "cut.rm")
        write_cut_input(cut)
        with self.window(rv30, damaged, rv30, rv10, cut) as window:
            rows = self.wait_rows(window, 5)
            shown = [(r["File Name"], r["Video Size"], r["Frame Rate"], r["Duration"], r["Output"], r["Progress"])
                     for r in rows]
            self.assertEqual(shown, [(rv30, "176x144", "15", "00:00:06", "AVI", ""),
                                     (damaged, "", "", "", "", "Error"),
                                     (rv30, "176x144", "15", "00:00:06", "AVI", ""),
                                     (rv10, "352x288", "30", "00:00:05", "AVI", ""),
                                     (cut, "320x240", "15", "00:00:06", "AVI", "")])

            window.choose_output_folder(self.output_folder)
            convert = window.button("Convert")
            # The user switches to another program while the queue runs: the end is told on the desktop.
            with notification_service(self.folder) as notifications, another_program_in_front():
                wait_for("the window to lose the focus", lambda: not window.is_active(), 10)
                press_without_waiting(convert)
                self.wait_for_rows_to_end(window, ["Done", "Fail", "Done", "Done", "Done"])
                wait_for("a desktop notification", notifications, 10)
                self.assertEqual(notifications(), [{"app": "Vantaro", "summary": "Vantaro: conversions completed",
                                                    "body": "4 files converted (1 shorter than its input), 1 failed."}])
            # The cut file's "Done" says, to a screen reader too, that its output is short.
            self.assertRegex(window.cell_description(4, "Progress"),
                             r"^The output holds 0:0[1-3] of 0:06; the input ended early or is damaged$")
            self.assertEqual(window.cell_description(0, "Progress"), "")

            window.answer("All Conversions Completed", "OK")
            # Told once: the queue has ended and does not say it again.
            time.sleep(0.5)
            self.assertIsNone(window.find_alert("All Conversions Completed"))
            self.assertTrue(is_enabled(convert), "Convert stays disabled after the queue ended")
            for row in window.rows():
                if row["Progress"] == "Done":
                    self.assertRegex(row["Frames"], r"^[1-9][0-9]*$", f"frame count of {row}")

            self.close_and_wait_exit(window)

        # Same input twice: the second output gets a free name beside the first.
        outputs = sorted(os.listdir(self.output_folder))
        self.assertEqual(outputs, ["cut.avi", "ffmpeg-made-rv10-dnet.avi", "rv30-cook-176x144-1.avi",
                                   "rv30-cook-176x144.avi"])
        for name in outputs:
            self.assertEqual(decode_errors(os.path.join(self.output_folder, name)), "", f"decoding {name}")

    def test_a_folder_tree_on_the_command_line_and_a_failed_rows_reason(self):
        tree = os.path.join(self.folder, "tree")
        for name, source in [("b/deep/clip.RM", "rv30-cook-176x144.rm"), ("a/damaged.rm", "headers-only.rm"),
                             ("notes.txt", None), ("b/cover.jpg", None)]:
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if source:
                shutil.copyfile(sample(source), path)
            else:
                with open(path, "w") as file:
                    file.write("not media")
        with self.window(tree) as window:
            rows = self.wait_rows(window, 2)
            self.assertEqual([r["File Name"] for r in rows],
                             [os.path.join(tree, "a/damaged.rm"), os.path.join(tree, "b/deep/clip.RM")])

            window.choose_output_folder(self.output_folder)
            # The user watches the window: the completion message is enough, no desktop notification.
            with notification_service(self.folder) as notifications:
                window.activate()
                press_without_waiting(window.button("Convert"))
                self.wait_for_rows_to_end(window, ["Fail", "Done"])
                window.answer("All Conversions Completed", "OK")
                # The notice would have been sent before the message was shown; give the bus a moment.
                time.sleep(0.5)
                self.assertEqual(notifications(), [])
            # The reason is spoken with the cell: the accessible description carries it.
            reason = window.cell_description(0, "Progress")
            self.assertTrue(reason.strip(), "a failed row's cell has no accessible description")
            self.assertEqual(window.cell_description(1, "Progress"), "")
            self.close_and_wait_exit(window)
        self.assertEqual([os.path.splitext(n)[0] for n in os.listdir(self.output_folder)], ["clip"])

    def test_stop_asks_first_and_aborts_only_on_yes(self):
        # Every title reads as the window sets it, however it is read: in the window manager's title
        # bar and taskbar (_NET_WM_NAME and WM_NAME, one pair a window on screen) and by a screen reader.
        long_input = os.path.join(self.folder, "long clip.rm")
        write_long_input(long_input)
        with self.window(long_input) as window:
            [row] = self.wait_rows(window, 1)
            self.assertEqual((row["Video Size"], row["Frame Rate"], row["Duration"]), ("640x480", "25", "00:03:00"))
            wait_for("the window on screen", window.titles, 10)
            self.assertEqual(window.titles(), [("Vantaro", "Vantaro")])
            folder_dialog = "Please select an output folder"
            self.assertEqual(window.choose_output_folder(self.output_folder), [(folder_dialog, folder_dialog)])
            convert = window.button("Convert")
            press_without_waiting(convert)

            def progress():
                value = window.rows()[0]["Progress"]
                if value in ("Done", "Fail", "Abort"):
                    raise AssertionError(f'the conversion ended ("{value}") before it could be stopped')
                return value if value.endswith("%") else None
            wait_for("the conversion's progress", progress, 30)
            self.assertFalse(is_enabled(convert), "Convert stays enabled while converting")
            # The title tells how far the queue is and, once the pace is known, how long it still needs.
            wait_for("the time left in the title",
                     lambda: re.fullmatch(r"Vantaro - [0-9]+% - [0-9]+ (s|min) left", window.frame.name), 15)
            self.assertRegex(window.rows()[0]["Time Left"], r"^[0-9]+ (s|min)$")

            # Closing is refused while a row converts.
            window.close()
            time.sleep(0.5)
            self.assertIsNone(window.process.poll(), "the window closed in the middle of a conversion")
            self.assertTrue(find_all(window.application, "frame"), "the window went away")

            # "No": the conversion is held while asked and then goes on.
            press_without_waiting(window.button("Stop"))
            question = window.alert("Stop all conversions?")
            # Progress already on its way to the window lands first, however long that takes.
            held = settled("the progress while the question is shown", progress, 0.5, 20)
            time.sleep(1.0)
            self.assertEqual(progress(), held, "the conversion went on while the question was shown")
            # Held, the titles stand still long enough to be read one after another.
            converting = window.frame.name
            self.assertRegex(converting, r"^Vantaro - [0-9]+% - [0-9]+ (s|min) left$")
            self.assertEqual(question.name, "Information")
            self.assertEqual(window.titles(), sorted([(converting, converting), ("Information", "Information")]))
            window.answer("Stop all conversions?", "No")
            wait_for("the conversion to go on after No", lambda: progress() != held, 20)

            # "Yes": the row is aborted and the queue ends without the completion message.
            press_without_waiting(window.button("Stop"))
            window.answer("Stop all conversions?", "Yes")
            wait_for('the row to read "Abort"', lambda: window.rows()[0]["Progress"] == "Abort", 20)
            wait_for('the title to read "Vantaro" again', lambda: window.frame.name == "Vantaro", 10)
            self.assertEqual(window.titles(), [("Vantaro", "Vantaro")])
            time.sleep(1.0)  # far more than the queue's timer needs to say it has completed
            self.assertIsNone(window.find_alert("All Conversions Completed"),
                              "the completion message was shown after the queue was stopped")
            self.assertTrue(is_enabled(convert), "Convert stays disabled after Stop")

            self.close_and_wait_exit(window)

        # What was written before the stop is a complete file.
        [output] = os.listdir(self.output_folder)
        self.assertEqual(output, "long clip.avi")
        self.assertEqual(decode_errors(os.path.join(self.output_folder, output)), "")

    def test_a_row_removed_after_stop_leaves_the_stopped_result_where_it_belongs(self):
        # Stop, Yes, and at once the row above the stopped one removed, as a person tidying up does:
        # the stopped row's result, which comes a moment later, lands on it and not on its neighbour.
        rv30 = sample("rv30-cook-176x144.rm")
        long_input = os.path.join(self.folder, "long clip.rm")
        write_long_input(long_input)
        with self.window(rv30, long_input, rv30) as window:
            self.wait_rows(window, 3)
            window.choose_output_folder(self.output_folder)
            press_without_waiting(window.button("Convert"))
            wait_for("the second row to convert", lambda: window.rows()[1]["Progress"].endswith("%"), 60)
            remove = window.button("Remove")
            press_without_waiting(window.button("Stop"))
            window.answer("Stop all conversions?", "Yes")
            wait_for("Remove to be enabled again", lambda: is_enabled(remove), 10)
            window.select_row(0)
            press(remove)
            def settled_rows():
                rows = window.rows()
                return rows if len(rows) == 2 and rows[0]["Progress"] == "Abort" else None
            rows = wait_for('the stopped row to read "Abort"', settled_rows, 20)
            self.assertEqual([(row["File Name"], row["Progress"]) for row in rows], [(long_input, "Abort"), (rv30, "")])
            self.close_and_wait_exit(window)
        self.assertEqual(sorted(os.listdir(self.output_folder)), ["long clip.avi", "rv30-cook-176x144.avi"])


def main():
    global BINARY
    BINARY = binary_from_command_line("test_window.py")
    run_tests()


if __name__ == "__main__":
    main()
