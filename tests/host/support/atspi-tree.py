#!/usr/bin/python3
"""Prints, as JSON, what assistive technology reads over AT-SPI from a running
host: the window tree of the application with the given process id (walked
with pyatspi from the desktop), and the tree of each web page that WebKit's
web processes export on the accessibility bus (walked over D-Bus: with GTK
older than 4.14 the web view cannot plug that tree into the window's own).

Usage: atspi-tree.py PID
Output: {"window": [node...], "pages": [[node...], ...]}, a node being
{"depth", "role", "name", "states"} in document order.
"""
import json
import re
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

MAX_DEPTH = 40


def accessibility_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    # The bus launcher may still be starting with the host.
    last = None
    for _ in range(100):
        try:
            address = session.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress',
                                        None, GLib.VariantType('(s)'), 0, -1).unpack()[0]
            return Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        except GLib.Error as error:
            last = error
            time.sleep(0.1)
    raise SystemExit(f'no accessibility bus: {last}')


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


def page_trees(bus):
    def call(name, path, interface, method, args=None):
        return bus.call_sync(name, path, interface, method, args, None, 0, 10000).unpack()

    def walk(name, path, depth, nodes):
        if depth > MAX_DEPTH:
            return
        role = Atspi.role_get_name(Atspi.Role(call(name, path, 'org.a11y.atspi.Accessible', 'GetRole')[0]))
        label = call(name, path, 'org.freedesktop.DBus.Properties', 'Get',
                     GLib.Variant('(ss)', ('org.a11y.atspi.Accessible', 'Name')))[0]
        bits = call(name, path, 'org.a11y.atspi.Accessible', 'GetState')[0]
        states = [Atspi.StateType(i).value_nick for i in range(int(Atspi.StateType.LAST_DEFINED)) if bits[i // 32] & (1 << (i % 32))]
        nodes.append({'depth': depth, 'role': role, 'name': label, 'states': states})
        for child_name, child_path in call(name, path, 'org.a11y.atspi.Accessible', 'GetChildren')[0]:
            walk(child_name, child_path, depth + 1, nodes)

    pages = []
    names = call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'ListNames')[0]
    for name in (n for n in names if n.startswith(':')):
        try:
            listing = call(name, '/org/a11y/webkit/accessible', 'org.freedesktop.DBus.Introspectable', 'Introspect')[0]
        except GLib.Error:
            continue
        for node in re.findall(r'<node name="([^"]+)"', listing):
            nodes = []
            walk(name, '/org/a11y/webkit/accessible/' + node, 0, nodes)
            pages.append(nodes)
    return pages


if __name__ == '__main__':
    bus = accessibility_bus()
    print(json.dumps({'window': window_tree(int(sys.argv[1])), 'pages': page_trees(bus)}))
