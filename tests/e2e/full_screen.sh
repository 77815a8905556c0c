#!/usr/bin/env bash
# Plays a folder of three coloured pictures full screen with the real program: F11 with the
# second selected covers the screen with it, F6 twice wraps to the first, Left shows the
# third, Esc closes the show, and the main window then closes normally.
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace

red='#DC1E1E'
green='#1EC828'
blue='#1E28DC'
convert -size 800x600 "xc:$red" "$pictures/a.jpg"
convert -size 800x600 "xc:$green" "$pictures/b.jpg"
convert -size 800x600 "xc:$blue" "$pictures/c.jpg"
cp "$here/../../data/app.inf" "$home/app.inf"
sed -i -e "s|^Dir=/\r\$|Dir=$pictures\r|" "$home/app.inf"

read -r screen_w screen_h <<< "$(xdotool getdisplaygeometry)"

# The colour at the centre of the screen, as #RRGGBB.
centre() {
  import -window root -crop "1x1+$((screen_w / 2))+$((screen_h / 2))" -depth 8 txt:- |
    tail -n 1 | grep -o '#[0-9A-F]\{6\}' | head -n 1
}
# Whether two #RRGGBB colours differ by at most 40 in each channel (JPEG is lossy).
near() {
  python3 -c 'import sys
a, b = (bytes.fromhex(c[1:]) for c in sys.argv[1:3])
sys.exit(0 if all(abs(x - y) <= 40 for x, y in zip(a, b)) else 1)' "$1" "$2"
}
centre_is() { local c; c=$(centre); [ -n "$c" ] && near "$c" "$1"; }
# Pixels of the whole screen within a few percent of colour $1.
pixels_of() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -alpha off -fuzz 8% -fill white -opaque "$1" -fill black \
    +opaque white -format '%[fx:round(mean*w*h)]' info:
}
green_shown() { [ "$(pixels_of "$green")" -gt 2000 ]; }
# A visible window of the program covering the whole screen.
show_window() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null); do
    if xdotool getwindowgeometry "$id" | grep -q "Geometry: ${screen_w}x${screen_h}"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

"$vistorn" --home "$home" "$pictures/b.jpg" &
pid=$!
window=$(main_window $pid)
# The viewer shows the selected second picture before the show starts.
wait_until 20 green_shown || fail "the main window never showed b.jpg"

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key F11
wait_until 20 show_window >/dev/null || fail "F11 opened no window covering the screen"
show=$(show_window)
# With no window manager to give it the focus, do what one would.
xdotool windowfocus --sync "$show" 2>/dev/null || xdotool windowfocus "$show"
wait_until 20 centre_is "$green" || fail "the show does not start at b.jpg: $(centre)"
import -window root "$artifacts/full_screen.png"

xdotool key F6 F6
wait_until 20 centre_is "$red" || fail "F6 twice from b.jpg does not wrap to a.jpg: $(centre)"
xdotool key Left
wait_until 20 centre_is "$blue" || fail "Left from a.jpg does not show c.jpg: $(centre)"
xdotool key Escape
wait_until 10 bash -c "! xdotool search --all --onlyvisible --pid $pid 2>/dev/null |
  while read -r id; do xdotool getwindowgeometry \$id; done | grep -q 'Geometry: ${screen_w}x${screen_h}'" ||
  fail "Esc did not close the show"
kill -0 $pid || fail "the program ended with the show"

"$xclose" "$window"
wait_for_exit $pid 20
[ "$(setting "$home/app.inf" Dir)" = "$pictures" ] || fail "app.inf was not written at close"
echo "full screen: ok"
