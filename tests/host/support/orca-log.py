#!/usr/bin/python3
"""Runs Debian's Orca with its debug log written line by line, so a test reads
what Orca says while it says it (Orca writes the log through a buffered file,
which holds the last lines back until it fills).

Orca refuses to start while another Orca of the same user runs anywhere on the
machine (it asks pgrep). Tests run side by side, each in a desktop session of
its own, so here "another Orca" is one of this session only: one whose session
bus is this one's.

Usage: orca-log.py LOG [orca options...]
"""
import builtins
import io
import os
import runpy
import subprocess
import sys

log = sys.argv[1]
plain_open = builtins.open
plain_popen = subprocess.Popen


def open_log_by_lines(file, mode='r', *args, **kwargs):
    if file == log and 'w' in mode:
        return plain_open(file, mode, buffering=1)
    return plain_open(file, mode, *args, **kwargs)


def session_of(pid):
    try:
        with plain_open(f'/proc/{pid}/environ', 'rb') as environ:
            for entry in environ.read().split(b'\0'):
                if entry.startswith(b'DBUS_SESSION_BUS_ADDRESS='):
                    return entry.split(b'=', 1)[1]
    except OSError:
        pass
    return None


class SessionOrcas:
    """What `pgrep -x orca` prints, less the Orcas of other sessions."""

    def __init__(self, command, **kwargs):
        found = plain_popen(command, **kwargs).stdout.read()
        mine = os.environ.get('DBUS_SESSION_BUS_ADDRESS', '').encode()
        pids = [p for p in found.split() if session_of(int(p)) == mine]
        self.stdout = io.BytesIO(b'\n'.join(pids))


def popen(command, *args, **kwargs):
    if isinstance(command, str) and command.startswith('pgrep ') and command.endswith(' -x orca'):
        return SessionOrcas(command, *args, **kwargs)
    return plain_popen(command, *args, **kwargs)


builtins.open = open_log_by_lines
subprocess.Popen = popen
sys.argv = ['orca', '--debug-file', log] + sys.argv[2:]
runpy.run_path('/usr/bin/orca', run_name='__main__')
