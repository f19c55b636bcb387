#!/usr/bin/python3
"""Prints, as JSON, what assistive technology reads over AT-SPI from a running
host: the tree of the application with the given process id, walked with
pyatspi from the desktop root as a screen reader walks it (the page's tree
counts only where the window holds it).

Usage: atspi-tree.py PID
Output: {"window": [node...]}, a node being {"depth", "role", "name",
"states"} in document order.
"""
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
import pyatspi  # noqa: E402

MAX_DEPTH = 40


def window_tree(pid):
    nodes = []

    def walk(node, depth):
        if node is None or depth > MAX_DEPTH:
            return
        states = node.getState()
        nodes.append({'depth': depth, 'role': node.getRoleName(), 'name': node.name,
                      'states': [pyatspi.stateToString(s) for s in states.getStates()]})
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), depth + 1)

    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            walk(app, 0)
    return nodes


if __name__ == '__main__':
    print(json.dumps({'window': window_tree(int(sys.argv[1]))}))
