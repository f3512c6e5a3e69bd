#!/usr/bin/python3
"""A GTK3 text window that logs what it receives, for the X11 tests.

Usage: oracle_window.py LOG

Each line of LOG is one JSON object with "t", the CLOCK_MONOTONIC time in
nanoseconds: {"event": "focus"} once the text view has the keyboard focus,
then {"text": ...} with the buffer's whole text after every change. It never
talks to the program under test: what it logs is what an application got.
"""
import json
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

log = open(sys.argv[1], "a", buffering=1, encoding="utf-8")


def write(record):
    record["t"] = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    log.write(json.dumps(record, ensure_ascii=False) + "\n")


def changed(buffer):
    start, end = buffer.get_bounds()
    write({"text": buffer.get_text(start, end, True)})


focused = False


def focus_in(widget, event):
    global focused
    if not focused:
        focused = True
        write({"event": "focus"})
    return False


window = Gtk.Window(title="oracle")
window.set_default_size(400, 200)
view = Gtk.TextView()
view.get_buffer().connect("changed", changed)
view.connect("focus-in-event", focus_in)
window.add(view)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
view.grab_focus()
Gtk.main()
