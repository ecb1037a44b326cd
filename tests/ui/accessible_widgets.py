#!/usr/bin/python3
"""Finds Quillmark's widgets from outside the process, the way assistive
technology sees them (AT-SPI), so a check can click a button by its label
instead of by a position that moves with every layout change.

Usage: accessible_widgets.py ROLE NAME
Prints "X Y W H" (screen pixels) for each showing widget of that role ("*"
for any) and accessible name, one a line; exits 1 when there is none. Run it on Debian's
own Python (it needs python3-gi and gir1.2-atspi-2.0) inside the session bus
of a Quillmark started with QT_ACCESSIBILITY=1.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:  # a widget that went away while being read
        return False


def matches(node, role, name, found):
    try:
        if role in ("*", node.get_role_name()) and node.get_name() == name and showing(node):
            box = node.get_extents(Atspi.CoordType.SCREEN)
            found.append((box.x, box.y, box.width, box.height))
        children = node.get_child_count()
    except Exception:
        return
    for index in range(children):
        child = node.get_child_at_index(index)
        if child is not None:
            matches(child, role, name, found)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    role, name = sys.argv[1], sys.argv[2]
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_name() == "Quillmark":
            matches(app, role, name, found)
    for box in found:
        print(*box)
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
