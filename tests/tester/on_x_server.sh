#!/bin/sh
# Runs a test program on a real X server of the given size, with a small
# window manager placing, framing and focusing its windows as a desktop
# does. Usage: on_x_server.sh WIDTHxHEIGHT PROGRAM [ARGUMENT ...]
set -eu
size=$1
shift
exec xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" sh -c '
  openbox >/dev/null 2>&1 &
  manager=$!
  # The manager owns the screen before the first window maps.
  sleep 1
  status=0
  QT_QPA_PLATFORM=xcb "$@" || status=$?
  kill "$manager" 2>/dev/null || true
  exit "$status"
' on_x_server "$@"
