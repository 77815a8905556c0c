#!/usr/bin/env bash
# Animations with the real program: a GIF, a WebP and an APNG, each of three frames of
# 700 ms (red, green, blue) looping forever, show all three colours at the centre of the
# image view within 3.5 s of the first frame being seen. F6 moves on to the next file; a
# grey still between the animations tells when the view has left the one before.
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/colour.sh"
vistorn=$1
xclose=$2
make_workspace
end_program_at_exit

frames=(xc:'rgb(255,0,0)' xc:'rgb(0,255,0)' xc:'rgb(0,0,255)')
convert -delay 70 -size 600x400 "${frames[@]}" -loop 0 "$pictures/1-colours.gif"
convert -size 600x400 xc:'rgb(128,128,128)' "$pictures/2-grey.png"
convert -delay 70 -size 600x400 "${frames[@]}" -loop 0 -define webp:lossless=true \
  "$pictures/3-colours.webp"
cp "$pictures/2-grey.png" "$pictures/4-grey.png"
python3 "$here/write_apng.py" "$pictures/5-colours.png" 600 400 700 255,0,0 0,255,0 0,0,255

cp "$here/../../data/app.inf" "$home/app.inf"
sed -i -e "s|^Dir=/\r\$|Dir=$pictures\r|" "$home/app.inf"

# The colour at the centre of the view from a 9 × 9 crop of the screen, faster than a whole
# screenshot, so that no 700 ms frame passes between two looks.
centre_colour() {
  local nav x y
  nav=$(setting "$home/app.inf" NavWidth)
  window_place
  x=$((X + (nav + 8 + WIDTH) / 2))
  y=$((Y + (60 + HEIGHT - 25) / 2))
  import -window root -crop "9x9+$((x - 4))+$((y - 4))" -depth 8 "rgb:$work/centre.rgb"
  python3 "$here/screen_probe.py" "$work/centre.rgb" 9 9 centre 4 4
}

# The name of the primary colour $1 is near, or nothing.
primary() {
  local c
  for c in "255 0 0:red" "0 255 0:green" "0 0 255:blue"; do
    near "$1" "${c%%:*}" 8 && { echo "${c#*:}"; return; }
  done
}

# Waits for the view to show one of the frames, then looks for 3.5 s and fails unless all
# three colours were seen.
expect_all_colours() {
  local name=$1 seen="" colour end
  first_frame() { colour=$(primary "$(centre_colour)"); [ -n "$colour" ]; }
  wait_seconds 30 first_frame || {
    import -window root "$artifacts/animation_$name.png"
    fail "$name: the view shows no frame: see $artifacts/animation_$name.png"
  }
  end=$(date +%s%N)
  end=$((end + 3500000000))
  while :; do
    [[ " $seen " == *" $colour "* ]] || seen="$seen $colour"
    [[ "$seen" == *red* && "$seen" == *green* && "$seen" == *blue* ]] && break
    [ "$(date +%s%N)" -lt "$end" ] || {
      import -window root "$artifacts/animation_$name.png"
      fail "$name: only$seen seen in 3.5 s: see $artifacts/animation_$name.png"
    }
    colour=$(primary "$(centre_colour)")
  done
  echo "$name: red, green and blue seen"
}

"$vistorn" --home "$home" "$pictures/1-colours.gif" &
pid=$!
window=$(main_window $pid)
expect_all_colours GIF
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
for name in WebP APNG; do
  xdotool key F6
  grey() { near "$(centre_colour)" "128 128 128" 2; }
  wait_seconds 30 grey || fail "F6 did not move on to the grey still before the $name"
  xdotool key F6
  expect_all_colours "$name"
done
"$xclose" "$window"
wait_for_exit $pid 20
echo "PASS"
