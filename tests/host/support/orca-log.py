#!/usr/bin/python3
"""Runs Debian's Orca with its debug log written line by line, so a test reads
what Orca says while it says it (Orca writes the log through a buffered file,
which holds the last lines back until it fills).

Usage: orca-log.py LOG [orca options...]
"""
import builtins
import runpy
import sys

log = sys.argv[1]
plain_open = builtins.open


def open_log_by_lines(file, mode='r', *args, **kwargs):
    if file == log and 'w' in mode:
        return plain_open(file, mode, buffering=1)
    return plain_open(file, mode, *args, **kwargs)


builtins.open = open_log_by_lines
sys.argv = ['orca', '--debug-file', log] + sys.argv[2:]
runpy.run_path('/usr/bin/orca', run_name='__main__')
