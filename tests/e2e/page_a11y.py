#!/usr/bin/python3
# What the program's windows show, read over the accessibility bus (pyatspi) as a screen reader
# reads it, for when no WebDriver session can reach the pages:
#   page_a11y.py texts PID         each top-level window of the program: {"title", "texts"}, the
#                                  names and texts of everything in it, in document order
#   page_a11y.py press PID TITLE NAME   presses the first button named NAME in the window titled
#                                  TITLE; true when there was one
# Each prints one JSON value.
import json
import sys

import pyatspi


def app_of(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def walk(node):
    stack = [node]
    while stack:
        n = stack.pop()
        if n is None:
            continue
        try:
            yield n
            stack.extend(n.getChildAtIndex(i) for i in reversed(range(n.childCount)))
        except Exception:  # an object that went away while being read
            continue


def texts(frame):
    out = []
    for n in walk(frame):
        try:
            if n.name:
                out.append(n.name)
            text = n.queryText()
            content = text.getText(0, -1)
            if content and content.strip() and content != n.name:
                out.append(content)
        except Exception:
            continue
    return out


def main(command, pid, *rest):
    app = app_of(int(pid))
    if app is None:
        return None
    frames = [app.getChildAtIndex(i) for i in range(app.childCount)]
    if command == "texts":
        return [{"title": f.name, "texts": texts(f)} for f in frames if f is not None]
    if command == "press":
        for f in frames:
            if f is None or f.name != rest[0]:
                continue
            for n in walk(f):
                try:
                    if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == rest[1]:
                        n.queryAction().doAction(0)
                        return True
                except Exception:
                    continue
        return False
    raise SystemExit(f"unknown command {command}")


print(json.dumps(main(*sys.argv[1:])))
