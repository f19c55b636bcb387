#!/bin/sh
# Runs a command in a desktop session of its own: an X server, a session bus
# and a runtime folder that no parallel test shares.
# - Xvfb picks a free display number itself (-displayfd). `xvfb-run -a` could
#   hand two tests the same number; both servers then ran, and when one ended
#   it took the shared socket with it and the other test lost its display.
# - The session bus starts after DISPLAY and XDG_RUNTIME_DIR are set, so the
#   services it starts (the accessibility bus) see this display and keep their
#   sockets in this session's runtime folder, not in one shared by all.
# Usage: private-session.sh "-screen 0 1280x800x24" COMMAND [ARGS...]
set -eu
server_args=$1
shift
session=$(mktemp -d)
chmod 700 "$session"
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkfifo "$session/display"
# shellcheck disable=SC2086 # the server arguments are words on purpose
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$session/display" 2>"$session/xvfb.log" &
xvfb=$!
if ! read -r number <"$session/display"; then
  echo "private-session: Xvfb did not start:" >&2
  cat "$session/xvfb.log" >&2
  exit 1
fi
mkdir -m 700 "$session/runtime"
status=0
DISPLAY=":$number" XDG_RUNTIME_DIR="$session/runtime" dbus-run-session -- "$@" || status=$?
# A server that went away under the command explains "cannot open a display".
if ! kill -0 "$xvfb" 2>/dev/null; then
  echo "private-session: Xvfb :$number ended before the command did:" >&2
  cat "$session/xvfb.log" >&2
fi
exit "$status"
