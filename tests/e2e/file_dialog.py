#!/usr/bin/python3
# What a file dialog of another program shows, read over the accessibility bus (pyatspi):
#   file_dialog.py places TITLE   the labels of its sidebar's places, in order
#   file_dialog.py place TITLE LABEL   the screen centre of that place ("x y"), to click on
#   file_dialog.py files TITLE    the names its file list shows
# Each prints one JSON value; null when no dialog of that title shows (yet).
import json
import sys

import pyatspi


def dialog(title):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and child.getRole() == pyatspi.ROLE_FILE_CHOOSER and child.name == title:
                return child
    return None


def descendants(node, role):
    found = []
    stack = [node]
    while stack:
        n = stack.pop()
        if n is None:
            continue
        try:
            if n.getRole() == role:
                found.append(n)
            stack.extend(n.getChildAtIndex(i) for i in reversed(range(n.childCount)))
        except Exception:  # a widget that went away while being read
            continue
    return found


def places(d):
    # A place is a list item of the sidebar; its name is the label inside it.
    out = []
    for item in descendants(d, pyatspi.ROLE_LIST_ITEM):
        labels = [l for l in descendants(item, pyatspi.ROLE_LABEL) if l.name]
        if labels:
            out.append(labels[0])
    return out


def main(command, title, *rest):
    d = dialog(title)
    if d is None:
        return None
    if command == "places":
        return [l.name for l in places(d)]
    if command == "place":
        for label in places(d):
            if label.name == rest[0]:
                e = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                return [e.x + e.width // 2, e.y + e.height // 2]
        return None
    if command == "files":
        return [c.name for t in descendants(d, pyatspi.ROLE_TABLE) for c in descendants(t, pyatspi.ROLE_TABLE_CELL) if c.name]
    raise SystemExit(f"unknown command {command}")


print(json.dumps(main(*sys.argv[1:])))
