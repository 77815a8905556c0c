#!/usr/bin/env bash
# Saves a 640x480 JPEG as a 16-colour BMP of half its width through File > Save Image As,
# driving the dialog and the file dialog with the keyboard only, and checks the file the
# program wrote: its name, its depth and size from the BMP header, an untouched original,
# and a second start that shows both pictures in the strip.
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace

convert -size 640x480 gradient:red-blue "$pictures/a.jpg"
[ "$(identify -format '%w %h' "$pictures/a.jpg")" = "640 480" ] || fail "a.jpg is not 640x480"
original=$(md5sum < "$pictures/a.jpg")

# The visible window of process $1 whose title starts with $2, waiting up to 20 s.
window_named() {
  local pid=$1 title=$2 window
  for _ in $(seq 1 200); do
    for window in $(xdotool search --all --onlyvisible --pid "$pid" --name . 2>/dev/null || true); do
      [[ "$(xdotool getwindowname "$window" 2>/dev/null)" == "$title"* ]] &&
        { echo "$window"; return 0; }
    done
    kill -0 "$pid" 2>/dev/null || fail "vistorn ended while waiting for \"$title\""
    sleep 0.1
  done
  import -window root "$artifacts/save_as_missing.png"
  fail "no window \"$title\" appeared"
}

focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

# Little-endian unsigned number of $3 bytes at offset $2 of file $1.
le() {
  local value=0 shift=0 byte
  for byte in $(od -An -v -tu1 -j "$2" -N "$3" "$1"); do
    value=$((value + (byte << shift)))
    shift=$((shift + 8))
  done
  echo "$value"
}

thumbs="$home/cache/dir0"
wait_for_thumbs() {
  for _ in $(seq 1 150); do
    [ -f "$thumbs/a.jpg" ] && [ -f "$thumbs/half.bmp" ] && return 0
    sleep 0.1
  done
  return 1
}

"$vistorn" --home "$home" "$pictures" &
pid=$!
window=$(main_window $pid)
# The first image and its thumbnail arrive after the window.
wait_until 10 test -f "$thumbs/a.jpg" || fail "no thumbnail of a.jpg was cached"
sleep 1

focus "$window"
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key s
dialog=$(window_named $pid "Save Image As")
sleep 1 # the dialog makes its first preview when shown
focus "$dialog"
# Tab order: format, colours, original image, Preview, preview image, the resize radio
# buttons (one stop; arrow keys choose), width, height.
xdotool key b # BMP, the only format starting with B
sleep 0.3
xdotool key Tab
xdotool key 1 # "16 Colors", the only colour choice starting with 1
sleep 0.3
xdotool key Tab Tab Tab Tab
xdotool key Down # "Resize image, but keep proportional."
sleep 0.3
xdotool key Tab
xdotool key ctrl+a
xdotool type 320
sleep 0.5
import -window root "$artifacts/save_as.png"
xdotool key alt+s

files=$(window_named $pid "Save File As")
focus "$files"
xdotool key ctrl+a
xdotool type half
xdotool key Return
for _ in $(seq 1 100); do
  [ -f "$pictures/half.bmp" ] && break
  sleep 0.1
done
sleep 1
import -window root "$artifacts/save_as_saved.png"
"$xclose" "$window"
wait_for_exit $pid 15

[ -f "$pictures/half.bmp" ] || fail "no half.bmp was saved; the folder holds: $(ls "$pictures")"
[ "$(ls "$pictures" | sort | tr '\n' ' ')" = "a.jpg half.bmp " ] ||
  fail "the folder holds $(ls "$pictures" | tr '\n' ' ')"
[ "$(head -c 2 "$pictures/half.bmp")" = BM ] || fail "half.bmp does not start with BM"
bits=$(le "$pictures/half.bmp" 28 2)
[ "$bits" = 4 ] || fail "half.bmp has $bits bits per pixel, not 4"
width=$(le "$pictures/half.bmp" 18 4)
height=$(le "$pictures/half.bmp" 22 4)
[ "$width $height" = "320 240" ] || fail "half.bmp is ${width}x$height, not 320x240"
[ "$(identify -format '%w %h' "$pictures/half.bmp")" = "320 240" ] ||
  fail "ImageMagick does not read half.bmp as 320x240"
[ "$(md5sum < "$pictures/a.jpg")" = "$original" ] || fail "a.jpg was changed"

# A second start with an empty cache must find both pictures and make both thumbnails.
rm -rf "$home/cache"
"$vistorn" --home "$home" "$pictures" &
pid=$!
window=$(main_window $pid)
wait_for_thumbs || fail "after a second start the cache holds only: $(ls "$thumbs" 2>/dev/null | tr '\n' ' ')"
sleep 0.5
import -window root "$artifacts/save_as_second_start.png"
"$xclose" "$window"
wait_for_exit $pid 15
echo "PASS"
