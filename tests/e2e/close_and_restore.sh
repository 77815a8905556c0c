#!/usr/bin/env bash
# Starts the real program on a fresh home, moves and resizes its window, closes
# it through the window's close request, and checks what it left in app.inf;
# a second start must come back where the first one left off.
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace
cp "$here/../../data/app.inf" "$home/app.inf"
sed -i "s|^Dir=/\r\$|Dir=$pictures\r|" "$home/app.inf"
printf 'P3 1 1 255 0 0 0\n' > "$pictures/dot.ppm"

"$vistorn" --home "$home" &
pid=$!
window=$(main_window $pid)
sleep 1 # the start-up step restores the stored layout first
xdotool windowmove "$window" 40 30
xdotool windowsize "$window" 1050 720
sleep 0.5
# Position and size only: the window id differs between runs.
place() { xdotool getwindowgeometry "$1" | tail -n +2; }
geometry=$(place "$window")

import -window root "$artifacts/close_and_restore.png"
colours=$(convert "$artifacts/close_and_restore.png" -format %k info:)
[ "$colours" -gt 8 ] || fail "the screenshot is nearly blank ($colours colours)"

"$xclose" "$window"
sleep 0.3
title=$(xdotool getwindowname "$window")
[[ "$title" == *"CLOSING APPLICATION"* ]] || fail "the first close request shows no closing banner: $title"
kill -0 $pid || fail "the first close request must not end the program"
wait_for_exit $pid 10

inf="$home/app.inf"
[ "$(setting "$inf" Dir)" = "$pictures" ] || fail "Dir is $(setting "$inf" Dir)"
[ "$(setting "$inf" WindowLeft)" = 40 ] || fail "WindowLeft is $(setting "$inf" WindowLeft)"
[ "$(setting "$inf" WindowTop)" = 30 ] || fail "WindowTop is $(setting "$inf" WindowTop)"
[ "$(setting "$inf" WindowWidth)" = 1050 ] || fail "WindowWidth is $(setting "$inf" WindowWidth)"
[ "$(setting "$inf" WindowHeight)" = 720 ] || fail "WindowHeight is $(setting "$inf" WindowHeight)"
for key in NavWidth NavHeight Font BackgroundColor ShowColor; do
  [ -n "$(setting "$inf" $key)" ] || fail "$key was not stored"
done
grep -q $'\r$' "$inf" || fail "app.inf is not written with CR LF"

# A second start restores the window where the first one left it.
"$vistorn" --home "$home" &
pid=$!
window=$(main_window $pid)
sleep 1
[ "$(place "$window")" = "$geometry" ] ||
  fail "the second start is at $(place "$window"), not $geometry"
"$xclose" "$window"
wait_for_exit $pid 10
[ "$(setting "$inf" Dir)" = "$pictures" ] || fail "the second run lost Dir"
echo "PASS"
