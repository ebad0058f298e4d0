#!/usr/bin/python3
# Another program with a file dialog, for the accessibility-bus tests: a GTK window that stays,
# and a file-open dialog titled "Abrir" shown and hidden on command. Reads "show" and "hide" lines
# on standard input and answers "shown" and "hidden" once the dialog is mapped or unmapped;
# "ready" once its window is mapped. Ends at the end of its input.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="Documento")
dialog = Gtk.FileChooserDialog(title="Abrir", action=Gtk.FileChooserAction.OPEN)


said = None


def say(word):
    # Once per change: GTK may tell of one unmapping twice.
    global said
    if word != said:
        said = word
        print(word, flush=True)


window.connect("map-event", lambda *_: say("ready"))
dialog.connect("map-event", lambda *_: say("shown"))
dialog.connect("unmap-event", lambda *_: say("hidden"))


def on_input(channel, condition):
    line = channel.readline()
    if line == "":
        Gtk.main_quit()
        return False
    # After whatever else is pending (the bus's news of who listens, which came first).
    action = {"show": dialog.show, "hide": dialog.hide}.get(line.strip())
    if action is not None:
        GLib.idle_add(lambda: action() and False, priority=GLib.PRIORITY_LOW)
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
window.show_all()
Gtk.main()
