"""Drives the running Vantaro window the way a person does, through the accessibility bus.

Everything here is found by role and accessible name, as a screen reader finds it, and every wait
is bounded: a wait that runs out fails with what it was waiting for.

Needs Debian's python3 with pyatspi and python3-xlib, inside an X display and a D-Bus session with
the accessibility bus running (see session.sh).
"""

import contextlib
import faulthandler
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

# pyatspi calls libatspi functions that newer libatspi marks deprecated; the warnings say nothing
# about the program under test.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")

import pyatspi  # noqa: E402
from Xlib import X, display, protocol  # noqa: E402

# How long a call to the program may take before it fails. From the first call on: the library's
# default also spares a newly started program for 15 s, which would make a blocked call wait that long.
CALL_TIMEOUT_MS = 5000
PRESS_REPLY_TIMEOUT_MS = 500
pyatspi.setTimeout(CALL_TIMEOUT_MS, 0)

FILE_COLUMNS = ["File Name", "Video Size", "Frame Rate", "Duration", "Output", "Progress", "Frames", "Time Left"]


# Stands in for every program the desktop would hand an address to (browser, mail program, file
# manager): it only writes the address down, in opened.txt beside it.
RECORDING_OPENER = """#!/bin/sh
printf '%s\\n' "$@" >> "$(dirname "$0")/opened.txt"
"""

# The types of the addresses the window hands to the desktop: its guide, the website, the support
# mail; and a folder, should it ever open one.
OPENED_TYPES = ["text/html", "x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
                "inode/directory"]


def make_test_folders(prefix):
    """A fresh temporary folder holding "config" (the program's XDG_CONFIG_HOME), "out" (the
    output folder) and a desktop of its own: "data" (XDG_DATA_HOME) with a stand-in application that
    config's mimeapps.list makes the default for every address the window opens, so that the
    browsers and file managers installed on the machine are never started (see opened_addresses).
    Returns the first three paths."""
    folder = tempfile.mkdtemp(prefix=prefix)
    config_home, output_folder = os.path.join(folder, "config"), os.path.join(folder, "out")
    applications = os.path.join(folder, "data", "applications")
    for made in (config_home, output_folder, applications):
        os.makedirs(made)
    opener = os.path.join(folder, "opener.sh")
    with open(opener, "w") as script:
        script.write(RECORDING_OPENER)
    os.chmod(opener, 0o755)
    with open(os.path.join(applications, "vantaro-test-opener.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Test opener\nNoDisplay=true\n"
                    f"Exec={opener} %u\nMimeType={';'.join(OPENED_TYPES)};\n")
    with open(os.path.join(config_home, "mimeapps.list"), "w") as defaults:
        defaults.write("[Default Applications]\n" +
                       "".join(f"{kind}=vantaro-test-opener.desktop\n" for kind in OPENED_TYPES))
    return folder, config_home, output_folder


def opened_addresses(folder):
    """What the window handed to the desktop so far, one address (or path) each, in order."""
    try:
        with open(os.path.join(folder, "opened.txt")) as record:
            return record.read().split()
    except FileNotFoundError:
        return []


def wait_for(what, condition, timeout, interval=0.1):
    """Calls condition until it returns something true and returns that; fails after timeout s."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except AssertionError:  # the condition saw that it can never come true
            raise
        except Exception:  # the tree changed under us while we looked: look again
            value = None
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def children(node):
    return [child for child in node if child is not None]


def find_all(root, role, name=None):
    """Every node below root (root included) with this role and, when given, this exact name."""
    found = []
    pending = [root]
    while pending:
        node = pending.pop(0)
        try:
            if node.getRoleName() == role and (name is None or node.name == name):
                found.append(node)
            pending.extend(children(node))
        except Exception:  # a node that went away while we walked
            continue
    return found


def find(root, role, name=None):
    nodes = find_all(root, role, name)
    return nodes[0] if nodes else None


def is_enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def press(node):
    """Runs the control's "Press" action and waits for its handler to return."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def press_without_waiting(node):
    """Presses a control whose handler may open a modal dialog, without waiting for the handler.

    The program answers an accessibility call only when the handler returns, that is when the
    dialog it opened has been closed; so this call gives up waiting for the answer after a moment
    and the caller goes on to find the dialog. (A second thread does not help: the library sends
    the calls of all threads one after another over one connection.)
    """
    pyatspi.setTimeout(PRESS_REPLY_TIMEOUT_MS, 0)
    try:
        press(node)
    except Exception:  # "Did not receive a reply": the handler is still running
        pass
    finally:
        pyatspi.setTimeout(CALL_TIMEOUT_MS, 0)


@contextlib.contextmanager
def notification_service(folder):
    """The desktop's notification service on this session bus, played by notification_server.py.
    Yields a function returning the notifications received so far, as dictionaries."""
    record = os.path.join(folder, "notifications.jsonl")
    server = subprocess.Popen([sys.executable, "-B", os.path.join(os.path.dirname(__file__), "notification_server.py"),
                               record], stdout=subprocess.PIPE, text=True)
    try:
        if server.stdout.readline().strip() != "ready":
            raise AssertionError("the stand-in notification service did not start")

        def received():
            if not os.path.exists(record):
                return []
            with open(record, encoding="utf-8") as lines:
                return [json.loads(line) for line in lines]
        yield received
    finally:
        server.kill()
        server.wait()


def _focus(screen, window):
    """Gives window the keyboard focus, as a window manager does when the user clicks into it."""
    window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
    screen.sync()


@contextlib.contextmanager
def another_program_in_front():
    """A window of another program that has the keyboard focus while the block runs, as when the
    user has switched away from Vantaro."""
    screen = display.Display()
    try:
        window = screen.screen().root.create_window(0, 0, 200, 100, 0, screen.screen().root_depth)
        window.map()
        screen.sync()
        wait_for("the other window to show", lambda: window.get_attributes().map_state == X.IsViewable, 10)
        _focus(screen, window)
        yield
        window.destroy()
        screen.sync()
    finally:
        screen.close()


@contextlib.contextmanager
def running_window(binary, files, config_home, log_path, extra_env=None):
    """The program started with files (and extra_env in its environment); killed when the block ends,
    its output printed if it failed."""
    window = Window(binary, list(files), config_home, log_path, extra_env)
    try:
        yield window
    except BaseException:
        print(f"\n--- the program's output ---\n{window.output()}--- end ---", file=sys.stderr)
        raise
    finally:
        window.kill()


class Window:
    """One running instance of the program, started with a private settings folder."""

    def __init__(self, binary, args, config_home, log_path, extra_env=None):
        env = dict(os.environ)
        env.update(extra_env or {})
        # The same program whatever desktop the caller sits at: on the X display, Qt's own dialogs
        # (a desktop's platform theme would bring its native ones), English texts and plain numbers.
        for name in ("QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                     "LC_ALL", "LANGUAGE", "LC_NUMERIC"):
            env.pop(name, None)
        env["QT_QPA_PLATFORM"] = "xcb"
        env["LANG"] = "C.UTF-8"
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # Settings of the user never read or written, and the test folder's own desktop: addresses go
        # to its stand-in, whatever browser the machine has ($BROWSER where no desktop is asked).
        folder = os.path.dirname(config_home)
        env["XDG_CONFIG_HOME"] = config_home
        env["XDG_DATA_HOME"] = os.path.join(folder, "data")
        env["BROWSER"] = os.path.join(folder, "opener.sh")
        # The kept file list too: beside the settings folder, so that a test's restart finds it.
        env["XDG_STATE_HOME"] = os.path.join(os.path.dirname(config_home), "state")
        self.binary, self.env = binary, env
        self.log_path = log_path
        self._log = open(log_path, "wb")
        self.process = subprocess.Popen([binary, *args], env=env, stdout=self._log, stderr=subprocess.STDOUT)
        self.application = wait_for("the program on the accessibility bus", self._find_application, 30)
        self.frame = wait_for('the window "Vantaro"',
                              lambda: self._exited() or find(self.application, "frame", "Vantaro"), 30)
        self._exited()

    # ---- the program's process

    def _exited(self):
        code = self.process.poll()
        if code is not None:
            raise AssertionError(f"the program ended with status {code}; its output:\n{self.output()}")
        return None

    def output(self):
        self._log.flush()
        with open(self.log_path, "rb") as log:
            return log.read().decode(errors="replace")

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout:g} s of being closed") from None

    def start_again(self, *args, timeout=30):
        """Starts the program a second time as the desktop would (same home, settings and state),
        with args; returns its exit status once it has ended."""
        again = subprocess.run([self.binary, *args], env=self.env, stdout=self._log, stderr=subprocess.STDOUT,
                               timeout=timeout)
        return again.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._log.close()

    def _find_application(self):
        self._exited()
        for application in children(pyatspi.Registry.getDesktop(0)):
            if application.get_process_id() == self.process.pid:
                return application
        return None

    # ---- controls

    def control(self, role, name, timeout=10):
        return wait_for(f'the {role} "{name}"', lambda: find(self.frame, role, name), timeout)

    def button(self, name, timeout=10):
        return self.control("push button", name, timeout)

    def alert(self, text, timeout=10):
        """The message box showing text; fails when none shows up within timeout s."""
        return wait_for(f'a message box saying "{text}"', lambda: self.find_alert(text), timeout)

    def top_level(self, role, name):
        """A showing window of the program (a dialog, a message box) with this role and name."""
        for window in children(self.application):
            if window.getRoleName() == role and window.name == name and _showing(window):
                return window
        return None

    def find_alert(self, text):
        for window in children(self.application):
            if window.getRoleName() in ("alert", "dialog") and _showing(window):
                if any(text in label.name for label in find_all(window, "label")):
                    return window
        return None

    def answer(self, text, button_name, timeout=10):
        """Presses button_name in the message box saying text and waits until the box is gone."""
        button = find(self.alert(text, timeout), "push button", button_name)
        if button is None:
            raise AssertionError(f'the message box "{text}" has no button "{button_name}"')
        press(button)
        wait_for(f'the message box "{text}" to close', lambda: self.find_alert(text) is None, 10)

    def choose_output_folder(self, folder):
        """Sets the output folder through the folder dialog, as a user does. Returns the titles that
        the dialog showed (see titles)."""
        shown_before = self._titles_by_window()
        press_without_waiting(self.button("Choose Output Folder"))
        dialog = wait_for("the folder dialog", lambda: self.top_level("dialog", "Please select an output folder"), 10)
        dialog_titles = wait_for("the folder dialog on screen", lambda: [
            titles for window, titles in self._titles_by_window().items() if window not in shown_before], 10)
        # Qt's own file dialog: the folder is typed into its name field and chosen.
        name_field = wait_for("the folder dialog's name field",
                              lambda: next(n for n in find_all(dialog, "text") if _editable(n)), 10)
        name_field.queryEditableText().setTextContents(folder)
        press(find(dialog, "push button", "Choose"))
        edit = self.control("text", "Output Folder")
        wait_for(f'"Output Folder" to read {folder}', lambda: _text_of(edit).rstrip("/") == folder.rstrip("/"), 10)
        return dialog_titles

    def save_file_as(self, menu_entry_name, title, path):
        """Chooses a menu entry that asks where to save with Qt's file dialog titled title, and types
        path into it."""
        entry = wait_for(f'the menu entry "{menu_entry_name}"', lambda: find(self.frame, "menu item", menu_entry_name), 10)
        press_without_waiting(entry)
        dialog = wait_for(f'the dialog "{title}"', lambda: self.top_level("dialog", title), 10)
        name_field = wait_for("the dialog's name field",
                              lambda: next(n for n in find_all(dialog, "text") if _editable(n)), 10)
        name_field.queryEditableText().setTextContents(path)
        press(find(dialog, "push button", "Save"))
        wait_for(f'the dialog "{title}" to close', lambda: self.top_level("dialog", title) is None, 10)

    # ---- the file list

    def rows(self):
        """The file list's rows as dictionaries from column caption to cell text."""
        tree = find(self.frame, "tree", "Files")
        if tree is None:
            raise AssertionError('the window has no file list "Files"')
        tree.clearCache()
        nodes = children(tree)
        headers = [n.name for n in nodes if n.getRoleName() == "table column header"]
        if headers != FILE_COLUMNS:
            raise AssertionError(f"the file list's columns are {headers}, expected {FILE_COLUMNS}")
        cells = [n.name for n in nodes if n.getRoleName() == "table cell"]
        return [dict(zip(headers, cells[i:i + len(headers)])) for i in range(0, len(cells), len(headers))]

    def cell(self, row, column):
        """One cell of the file list, by row number and column caption."""
        tree = find(self.frame, "tree", "Files")
        tree.clearCache()
        cells = [n for n in children(tree) if n.getRoleName() == "table cell"]
        return cells[row * len(FILE_COLUMNS) + FILE_COLUMNS.index(column)]

    def select_row(self, row):
        """Selects one row of the file list, as a click on it does."""
        tree = find(self.frame, "tree", "Files")
        tree.queryTable().addRowSelection(row)
        wait_for(f"row {row} to be selected", lambda: tree.queryTable().isRowSelected(row), 5)

    def cell_description(self, row, column):
        """The accessible description of one cell of the file list (what a screen reader adds to its text)."""
        return self.cell(row, column).description

    # ---- titles

    def titles(self):
        """The titles of the program's windows on screen as window managers read them: one
        (_NET_WM_NAME, WM_NAME) pair a window, sorted. Current window managers and taskbars show the
        first, older ones the second, and a screen reader says the accessible name instead; Qt writes
        each of the three on its own, so one can be wrong while the others are right."""
        return sorted(self._titles_by_window().values())

    def _titles_by_window(self):
        screen = display.Display()
        try:
            found = {}
            for window in _top_level_windows(screen, self.process.pid):
                try:
                    found[window.id] = _titles(screen, window)
                except Exception:  # a window that went away meanwhile
                    continue
            return found
        finally:
            screen.close()

    # ---- the keyboard focus

    def _x_window(self, screen):
        """The program's main window on the X display."""
        window = _top_level_window(screen, self.process.pid, "Vantaro")
        if window is None:
            raise AssertionError('no X window titled "Vantaro" belongs to the program')
        return window

    def is_active(self):
        return self.frame.getState().contains(pyatspi.STATE_ACTIVE)

    def activate(self):
        """Brings the window to the front with the keyboard focus, and waits until it knows."""
        screen = display.Display()
        try:
            _focus(screen, self._x_window(screen))
        finally:
            screen.close()
        wait_for("the window to be active", self.is_active, 10)

    # ---- closing

    def close(self):
        """Asks the window to close the way a window manager does (WM_DELETE_WINDOW)."""
        screen = display.Display()
        try:
            window = self._x_window(screen)
            protocols = screen.intern_atom("WM_PROTOCOLS")
            delete = screen.intern_atom("WM_DELETE_WINDOW")
            message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                   data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(message, event_mask=X.NoEventMask)
            screen.sync()
        finally:
            screen.close()


def _showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def _editable(node):
    try:
        node.queryEditableText()
        return node.getState().contains(pyatspi.STATE_EDITABLE)
    except NotImplementedError:
        return False


def _text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def _top_level_windows(screen, pid):
    """The program's mapped top-level X windows that a window manager would frame (there is none
    here, so they are the root's children); not menus and tooltips, which bypass it."""
    pid_atom = screen.intern_atom("_NET_WM_PID")
    found = []
    for window in screen.screen().root.query_tree().children:
        try:
            owner = window.get_full_property(pid_atom, X.AnyPropertyType)
            attributes = window.get_attributes()
            if owner is not None and owner.value[0] == pid and attributes.map_state == X.IsViewable \
                    and not attributes.override_redirect:
                found.append(window)
        except Exception:  # a window that went away meanwhile
            continue
    return found


def _titles(screen, window):
    """A window's (_NET_WM_NAME, WM_NAME); None for one that is not set."""
    def text(name):
        value = window.get_full_property(screen.intern_atom(name), X.AnyPropertyType)
        if value is None:
            return None
        encoding = {"UTF8_STRING": "utf-8", "STRING": "latin-1"}.get(screen.get_atom_name(value.property_type))
        # Another type (COMPOUND_TEXT) is shown raw: a test comparing it with a title then fails and says so.
        return bytes(value.value).decode(encoding) if encoding else repr(value.value)
    return text("_NET_WM_NAME"), text("WM_NAME")


def _top_level_window(screen, pid, title):
    """The program's showing top-level X window with this title."""
    for window in _top_level_windows(screen, pid):
        try:
            name = window.get_wm_name() or ""
        except Exception:  # a window that went away meanwhile
            continue
        # While converting the title also carries the progress: "Vantaro - 42% - 3 min left".
        if name == title or name.startswith(title + " - "):
            return window
    return None


# The whole run of a test script must end well within CTest's limit; a hang anywhere ends it with
# every stack printed.
WHOLE_RUN_LIMIT = 170


def binary_from_command_line(script):
    """The program under test, named first on the command line and taken off it (unittest reads the
    rest); from here on the whole run is bounded by WHOLE_RUN_LIMIT."""
    if len(sys.argv) < 2:
        sys.exit(f"usage: {script} VANTARO_BINARY [unittest arguments]")
    binary = os.path.abspath(sys.argv.pop(1))
    faulthandler.dump_traceback_later(WHOLE_RUN_LIMIT, exit=True)
    return binary


def run_tests():
    """Runs the calling script's tests."""
    # warnings=False: keep the filters set above (unittest would reset them to its default).
    unittest.main(module="__main__", verbosity=2, warnings=False)
