#!/usr/bin/env bash
# Runs a command under a private Xvfb. The server picks a free display itself and names it
# only once it accepts connections (-displayfd), so no other run can take the display and
# nothing starts before the server is ready. -noreset: by default the server resets when
# its last client leaves, and a client that connects during that reset (the program
# starting while a polling xdotool disconnects) is dropped with it.
set -uo pipefail
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
if ! read -r -t 60 number <"$dir/display" || [ -z "$number" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
status=$?
[ "$status" -eq 0 ] || { echo "with-xvfb: the server's log:" >&2; cat "$dir/xvfb.log" >&2; }
exit "$status"
