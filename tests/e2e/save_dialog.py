#!/usr/bin/python3
"""Answers a program's GTK save dialog over the accessibility bus, as a person would: waits for a
showing file chooser of the process PID, types PATH into its file-name field and presses Enter
there (the field's activate action). Exits 1 when no dialog showed in TIMEOUT seconds.

    save_dialog.py PID PATH [TIMEOUT]
"""
import sys
import time

import pyatspi


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find(acc, match, depth=0):
    if acc is None or depth > 40:
        return None
    try:
        if match(acc):
            return acc
        children = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return None
    for child in children:
        found = find(child, match, depth + 1)
        if found is not None:
            return found
    return None


def file_chooser(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        dialog = find(app, lambda a: a.getRole() == pyatspi.ROLE_FILE_CHOOSER and showing(a))
        if dialog is not None:
            return dialog
    return None


def name_field(dialog):
    def editable_text(acc):
        if acc.getRole() != pyatspi.ROLE_TEXT or not showing(acc):
            return False
        return acc.getState().contains(pyatspi.STATE_EDITABLE)

    return find(dialog, editable_text)


def activate(acc):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "activate":
            return action.doAction(i)
    raise RuntimeError("the file-name field has no activate action")


def main():
    pid, path = int(sys.argv[1]), sys.argv[2]
    timeout = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        dialog = file_chooser(pid)
        field = name_field(dialog) if dialog is not None else None
        if field is not None:
            field.queryEditableText().setTextContents(path)
            # The text as the field holds it before the dialog is answered.
            if field.queryText().getText(0, -1) == path:
                activate(field)
                return 0
        time.sleep(0.2)
    print("no save dialog showed", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
