#!/usr/bin/python3
# A file manager's drop target, reduced to what the program's drag-out meets of one: a small
# GTK 3 window whose whole area takes "text/uri-list" drops over XDND and copies every file://
# it gets into a folder of its own, as a file manager copies dropped files.
# Usage: drop_target.py X Y OUT_DIR ; prints one JSON line per event: {"event": "ready"} once
# the window is on the screen, {"event": "over"} when a drag first moves over it, and per drop
# {"event": "dropped", "uris": [...], "copied": [...]} (the copies' paths, in the list's order)
# or {"event": "refused", "uris": [...], "error": "..."} when a URI was not a readable local file.
import json
import os
import shutil
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

x, y, out_dir = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
os.makedirs(out_dir, exist_ok=True)


def say(**fields):
    print(json.dumps(fields), flush=True)


window = Gtk.Window(title="brivanta-drop-target")
window.set_default_size(180, 140)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="solte aqui"))
window.add(box)
# Motion is answered here (so that the test can see the drag arrive); the drop itself asks for
# the data and finishes the drag once it came.
box.drag_dest_set(
    Gtk.DestDefaults.HIGHLIGHT | Gtk.DestDefaults.DROP,
    [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
    Gdk.DragAction.COPY,
)
seen = {"over": False}


def on_motion(_widget, context, _x, _y, time):
    if not seen["over"]:
        seen["over"] = True
        say(event="over")
    Gdk.drag_status(context, Gdk.DragAction.COPY, time)
    return True


def on_leave(_widget, _context, _time):
    seen["over"] = False


def on_received(_widget, _context, _x, _y, data, _info, _time):
    uris = list(data.get_uris() or [])
    copied = []
    try:
        for uri in uris:
            source, _host = GLib.filename_from_uri(uri)
            target = os.path.join(out_dir, os.path.basename(source))
            shutil.copyfile(source, target)
            copied.append(target)
    except (GLib.Error, OSError) as error:
        say(event="refused", uris=uris, error=str(error))
        return
    say(event="dropped", uris=uris, copied=copied)


box.connect("drag-motion", on_motion)
box.connect("drag-leave", on_leave)
box.connect("drag-data-received", on_received)
window.connect("destroy", Gtk.main_quit)
window.connect("map-event", lambda _w, _e: say(event="ready"))
window.show_all()
Gtk.main()
