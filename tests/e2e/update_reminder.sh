#!/usr/bin/env bash
# The update reminder after the splash, and the settings dialog from the keyboard:
# with counters 60 days and more runs old, "Check for Updates" comes up after the
# splash; closing it restarts the counters, which reach app.inf when the main window
# closes. Alt+O, A opens "Settings".
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace
cp "$here/../../data/app.inf" "$home/app.inf"
sed -i "s|^Dir=/\r\$|Dir=$pictures\r|" "$home/app.inf"
printf 'LastUpdateDate=1\r\nLastUpdateRuns=99\r\n' >> "$home/app.inf"
printf 'P3 1 1 255 0 0 0\n' > "$pictures/dot.ppm"

# The visible windows of process $1 titled exactly $2 (xdotool's own name search also
# lists other windows of the process).
titled() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$1" --name . 2>/dev/null || true); do
    [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$2" ] && echo "$window"
  done
  return 0
}
# The first of them, waiting up to $3 seconds.
window_titled() {
  local pid=$1 title=$2 seconds=$3 window
  for _ in $(seq 1 $((seconds * 10))); do
    window=$(titled "$pid" "$title" | head -n 1)
    [ -n "$window" ] && { echo "$window"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "vistorn ended while waiting for \"$title\""
    sleep 0.1
  done
  import -window root "$artifacts/update_reminder_missing.png"
  fail "no window \"$title\" appeared"
}
gone() { [ -z "$(titled "$1" "$2")" ]; }

"$vistorn" --home "$home" &
pid=$!
window=$(main_window $pid)
question=$(window_titled $pid "Check for Updates" 20)
import -window root "$artifacts/update_reminder.png"
"$xclose" "$question"
wait_until 10 gone $pid "Check for Updates" || fail "the question did not close"

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers alt+o
xdotool key a
settings=$(window_titled $pid "Settings" 10)
"$xclose" "$settings"
wait_until 10 gone $pid "Settings" || fail "the settings dialog did not close"

"$xclose" "$window"
wait_for_exit $pid 15
inf="$home/app.inf"
[ "$(setting "$inf" LastUpdateRuns)" = 1 ] || fail "LastUpdateRuns is $(setting "$inf" LastUpdateRuns)"
[ "$(setting "$inf" LastUpdateDate)" -gt 1 ] || fail "LastUpdateDate is $(setting "$inf" LastUpdateDate)"
echo "PASS"
