#!/usr/bin/env bash
# Runs a command under a private Xvfb. The server picks a free display itself and names it
# only once it accepts connections (-displayfd), so no other run can take the display and
# nothing starts before the server is ready.
set -uo pipefail
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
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
