#!/usr/bin/python3
"""Reads the context menu a file manager shows, over AT-SPI, and chooses an
entry of it as a user would.

Usage: fm-menu.py PID [ENTRY]
Waits (up to 20 s) for a shown popup menu of the application with process id
PID, prints {"entries": [name...]} (its visible entries, in order) and, given
ENTRY, activates that entry.
"""
import json
import sys
import time

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def shown(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def popup_entries(app):
    """The visible menu items of the application's shown popup window."""
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None or window.getRoleName() != 'window' or not shown(window):
            continue
        items = []

        def walk(node, depth):
            if node is None or depth > 12:
                return
            if node.getRoleName() == 'menu item' and node.getState().contains(pyatspi.STATE_VISIBLE):
                items.append(node)
            for j in range(node.childCount):
                walk(node.getChildAtIndex(j), depth + 1)

        walk(window, 0)
        if items:
            return items
    return []


def main():
    pid = int(sys.argv[1])
    wanted = sys.argv[2] if len(sys.argv) > 2 else None
    deadline = time.monotonic() + 20
    items = []
    while time.monotonic() < deadline:
        app = application(pid)
        items = popup_entries(app) if app is not None else []
        if items:
            break
        time.sleep(0.2)
    names = [item.name for item in items]
    print(json.dumps({'entries': names}), flush=True)
    if wanted is None:
        return
    for item in items:
        if item.name == wanted:
            action = item.queryAction()
            for k in range(action.nActions):
                if action.getName(k) in ('click', 'activate', 'press'):
                    action.doAction(k)
                    return
            action.doAction(0)
            return
    raise SystemExit(f'no entry {wanted!r} among {names}')


main()
