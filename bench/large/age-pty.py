#!/usr/bin/env python3
"""Runs `age -p` with the passphrase typed on a terminal, the only way age
takes one: the command runs on a new pseudo-terminal (its controlling
terminal), and every passphrase prompt it shows there is answered with the
passphrase from the environment variable VAULT_PASSWORD.

    VAULT_PASSWORD=... age-pty.py COMMAND [ARGS...]   e.g. age-pty.py age -p -o out in

Exits with the command's status; what the command printed on the terminal
goes to standard error."""
import os
import pty
import sys


def main():
    password = os.environ.get("VAULT_PASSWORD", "").encode()
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[1], sys.argv[1:])
    seen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal closes when the command exits
            break
        if not chunk:
            break
        seen += chunk
        # Answer each prompt once: "Enter passphrase", then "Confirm passphrase" when encrypting.
        while b"passphrase" in seen.lower():
            at = seen.lower().index(b"passphrase") + len(b"passphrase")
            seen = seen[at:]
            os.write(master, password + b"\n")
        sys.stderr.buffer.write(chunk)
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
