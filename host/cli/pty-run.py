#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal of its own, answers its prompts and
prints {"status": N, "output": TEXT} (all it wrote to the terminal).

usage: pty-run.py PROGRAM ARGS...   with PTY_ANSWERS='[["prompt", "answer"], ...]'
"""
import json
import os
import pty
import select
import sys
import time


def main():
    answers = json.loads(os.environ.get("PTY_ANSWERS", "[]"))
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(sys.argv[1], sys.argv[1:])
    output = b""
    pending = list(answers)
    deadline = time.monotonic() + 50
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        if pending and output.decode("utf-8", "replace").endswith(pending[0][0]):
            os.write(fd, (pending.pop(0)[1] + "\n").encode())
    _, status = os.waitpid(pid, 0)
    print(json.dumps({"status": os.waitstatus_to_exitcode(status),
                      "output": output.decode("utf-8", "replace")}))


main()
