#!/usr/bin/env bash
# The close sequence cannot be tripped up: commands given in the 1.8 s between the first
# close request and the real close do nothing, and a close that comes while a large
# folder is still filling ends the program normally. Each time the program exits with 0
# and writes its settings.
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace

convert -size 160x120 plasma:fractal -seed 3 "$work/one.jpg"
mkdir -p "$pictures/few" "$pictures/many"
for i in $(seq -w 1 30); do cp "$work/one.jpg" "$pictures/few/img$i.jpg"; done
for i in $(seq -w 1 1500); do cp "$work/one.jpg" "$pictures/many/img$i.jpg"; done

# Waits for process $1 to end and fails unless it exited with 0.
clean_exit() {
  local pid=$1 status=0
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "vistorn did not end within 30 s ($2)"; }
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "vistorn exited with $status ($2)"
  [ "$(setting "$home/app.inf" WindowWidth)" -gt 0 ] 2>/dev/null ||
    fail "app.inf holds no window width ($2)"
}

# Commands during the closing phase: next, previous, play, reload, a thumbnail click.
"$vistorn" --home "$home" "$pictures/few" &
pid=$!
window=$(main_window $pid)
sleep 2 # the folder fills and the first image shows
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
"$xclose" "$window"
closing() { xdotool getwindowname "$window" 2>/dev/null | grep -q 'CLOSING APPLICATION'; }
wait_until 5 closing || fail "the first close request showed no closing banner"
xdotool key F6 F5 F6
xdotool mousemove $((X + 60)) $((Y + 400)) click 1
xdotool key --clearmodifiers alt+v 2>/dev/null || true
xdotool key Escape
clean_exit $pid "commands while closing"

# A close while 1,500 thumbnails are being made, twice in quick succession.
rm -f "$home/app.inf"
"$vistorn" --home "$home" "$pictures/many" &
pid=$!
window=$(main_window $pid)
sleep 0.5
"$xclose" "$window"
sleep 0.3
"$xclose" "$window" 2>/dev/null || true
clean_exit $pid "closed during a fill"
echo "PASS"
