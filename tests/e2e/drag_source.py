#!/usr/bin/python3
# A file manager's drag, reduced to what the program sees of one: a small GTK 3 window whose
# whole area is an XDND drag source offering the given paths as "text/uri-list".
# Usage: drag_source.py X Y PATH... ; prints "ready" once the window is on the screen and
# "sent" each time a drop took the data.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

x, y = int(sys.argv[1]), int(sys.argv[2])
uris = [GLib.filename_to_uri(p, None) for p in sys.argv[3:]]

window = Gtk.Window(title="brivanta-drag-source")
window.set_default_size(160, 120)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="arraste daqui"))
window.add(box)
box.drag_source_set(
    Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY
)


def on_data_get(_widget, _context, data, _info, _time):
    data.set_uris(uris)
    print("sent", flush=True)


box.connect("drag-data-get", on_data_get)
window.connect("destroy", Gtk.main_quit)


def on_mapped(_widget, _event):
    print("ready", flush=True)


window.connect("map-event", on_mapped)
window.show_all()
Gtk.main()
