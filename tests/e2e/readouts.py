#!/usr/bin/python3
"""Reads kemro's labels through the accessibility bus, as a screen reader does.

  readouts.py PID [--all | --editors | --set-text NAME TEXT] [--timeout SECONDS]

Finds the application with process id PID among those the accessibility registry lists
and prints the accessible names of its three readout labels, one a line, in the order
red (赤), green (緑), blue (青). With --all, prints the name of every label instead.
With --editors, prints every spin editor as "NAME VALUE MINIMUM MAXIMUM TEXT", one a
line, from its Value and Text interfaces (numbers as integers). With --set-text, writes
TEXT into the editor named NAME through its EditableText interface (SetTextContents),
as another program could, and prints the editor's text afterwards.

Needs Debian's python3-pyatspi, an accessibility bus (at-spi-bus-launcher) on the session
bus in DBUS_SESSION_BUS_ADDRESS, and kemro started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
Tries again until it has what it looks for or SECONDS (default 5) have passed; exits 0
when it printed, 1 when the application or its readouts were not found in time. A call
that hangs on the bus ends the process by SIGALRM a second after the deadline.
"""

import argparse
import signal
import sys
import time

PREFIXES = ("赤", "緑", "青")


def labels_of(app):
    """The accessible names of every label under app, depth first."""
    import pyatspi

    names = []
    stack = [app]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        if node.getRole() == pyatspi.ROLE_LABEL:
            names.append(node.name or "")
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        stack.extend(reversed(children))
    return names


def spin_editors(app):
    """Every spin editor under app, depth first."""
    import pyatspi

    found = []
    stack = [app]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        if node.getRole() == pyatspi.ROLE_SPIN_BUTTON:
            found.append(node)
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        stack.extend(reversed(children))
    return found


def describe(editor):
    value = editor.queryValue()
    text = editor.queryText()
    numbers = (value.currentValue, value.minimumValue, value.maximumValue)
    return " ".join([editor.name or "?"] + ["%d" % n for n in numbers] +
                    [text.getText(0, -1) or "''"])


def answer(app, args):
    """Prints what args ask of app; returns None when it did, else what is missing."""
    if args.editors or args.set_text:
        editors = spin_editors(app)
        if args.set_text:
            named = [e for e in editors if e.name == args.set_text[0]]
            if len(named) != 1:
                return f"no single editor named {args.set_text[0]!r} among " + \
                    ", ".join(repr(e.name) for e in editors)
            named[0].queryEditableText().setTextContents(args.set_text[1])
            print(named[0].queryText().getText(0, -1))
            return None
        if not editors:
            return "no spin editors on the bus"
        print("\n".join(describe(e) for e in editors))
        return None
    names = labels_of(app)
    if args.all:
        print("\n".join(names))
        return None
    found = readouts(names)
    if found is None:
        return "no single readout for each of 赤, 緑, 青 among the labels " + \
            ", ".join(repr(n) for n in names)
    print("\n".join(found))
    return None


def find_app(pid):
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def readouts(names):
    """The one label for each prefix ("赤 ..."), or None when one is missing or doubled."""
    found = []
    for prefix in PREFIXES:
        matches = [n for n in names if n.startswith(prefix + " ")]
        if len(matches) != 1:
            return None
        found.append(matches[0])
    return found


def main(argv):
    parser = argparse.ArgumentParser(description="Prints kemro's readouts from the "
                                     "accessibility bus.")
    parser.add_argument("pid", type=int)
    parser.add_argument("--all", action="store_true", help="print every label's name")
    parser.add_argument("--editors", action="store_true", help="print every spin editor")
    parser.add_argument("--set-text", nargs=2, metavar=("NAME", "TEXT"),
                        help="write TEXT into the editor NAME")
    parser.add_argument("--timeout", type=float, default=5.0)
    args = parser.parse_args(argv[1:])

    # The hard bound: the default action of SIGALRM ends the process even inside a call.
    signal.signal(signal.SIGALRM, signal.SIG_DFL)
    signal.alarm(int(args.timeout) + 2)
    deadline = time.monotonic() + args.timeout

    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        import pyatspi  # noqa: F401  (checks it is there before the loop)
    except (ImportError, ValueError) as e:
        print(f"readouts: no pyatspi: {e}")
        return 1
    # Single calls on the bus give up after a second, so that the loop can try again.
    Atspi.set_timeout(1000, 1000)

    problem = "nothing tried"
    while True:
        try:
            app = find_app(args.pid)
            if app is None:
                problem = f"no application with process id {args.pid} on the bus"
            else:
                problem = answer(app, args)
                if problem is None:
                    return 0
        except Exception as e:  # a bus error: the application is still starting or gone
            problem = f"{type(e).__name__}: {e}"
        if time.monotonic() >= deadline:
            print(f"readouts: {problem}")
            return 1
        time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
