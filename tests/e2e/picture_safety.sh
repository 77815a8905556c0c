#!/usr/bin/env bash
# Turns each of a set of pictures four times with the real program and moves on, under
# each save policy: a net turn of nothing must leave every file byte for byte as it was
# (an animated GIF, a 16-bit PNG, a JPEG whose size does not fit the block grid, a JPEG
# named .jpe and one reached through a symbolic link), and no question may be asked.
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace

convert -size 64x40 xc:red xc:lime xc:blue -delay 20 "$pictures/anim.gif"
convert -size 80x50 gradient:yellow-navy -depth 16 "$pictures/deep.png"
convert -size 643x479 gradient:red-blue -sampling-factor 2x2 -quality 92 "$pictures/odd.jpg"
convert -size 300x200 gradient:lime-purple -quality 90 "$pictures/photo.jpe"
mkdir -p "$work/elsewhere"
convert -size 320x180 gradient:orange-teal -quality 90 "$work/elsewhere/target.jpg"
ln -s "$work/elsewhere/target.jpg" "$pictures/link.jpg"
[ "$(identify "$pictures/anim.gif" | wc -l)" -eq 3 ] || fail "anim.gif is not three frames"
[ "$(identify -format '%z' "$pictures/deep.png")" = 16 ] || fail "deep.png is not 16-bit"

checksums() { (cd "$pictures" && md5sum -- * && readlink link.jpg) }
before=$(checksums)

# Waits until the program's window looks different from the raw screenshot $1.
wait_for_change() {
  local now="$work/now.rgb"
  for _ in $(seq 1 200); do
    import -window "$window" "rgb:$now" 2>/dev/null || true
    if ! cmp -s "$1" "$now"; then
      mv "$now" "$1"
      return 0
    fi
    sleep 0.05
  done
  fail "the window did not change after $2"
}

# The program's windows on screen: the splash and an open menu each add one.
shown_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(shown_windows)" -gt "$1" ]; }
at_most_windows() { [ "$(shown_windows)" -le "$1" ]; }

# Turns the picture once from the Image menu. The item's key goes only once the menu is
# open: sent sooner, on a busy machine, it reaches the window and the turn is lost.
turn_once() {
  local before
  before=$(shown_windows)
  xdotool key --clearmodifiers alt+i
  wait_until 10 more_windows_than "$before" || fail "the Image menu did not open ($1)"
  xdotool key r
  wait_until 10 at_most_windows "$before" || fail "the Image menu did not close ($1)"
}

no_question() {
  if xdotool search --onlyvisible --name 'Save Image' >/dev/null 2>&1; then
    import -window root "$artifacts/picture_safety_question.png"
    fail "a question was asked under policy $1 ($2)"
  fi
}

for policy in 0 1 2; do
  rm -rf "$home"
  mkdir -p "$home"
  cp "$here/../../data/app.inf" "$home/app.inf"
  sed -i -e "s|^Dir=/\r\$|Dir=$pictures\r|" -e "s|^ImageSavePolicy=.*\$|ImageSavePolicy=$policy\r|" \
    "$home/app.inf"
  [ "$(setting "$home/app.inf" ImageSavePolicy)" = "$policy" ] || fail "could not set policy $policy"

  "$vistorn" --home "$home" "$pictures" &
  pid=$!
  window=$(main_window $pid)
  # The first start's splash lies over the window; it would count as a change on screen.
  wait_until 15 at_most_windows 1 || fail "the splash stayed"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  shot="$work/shot.rgb"
  for image in 1 2 3 4 5; do
    for turn in 1 2 3 4; do
      import -window "$window" "rgb:$shot"
      turn_once "turn $turn of picture $image"
      wait_for_change "$shot" "turn $turn of picture $image"
    done
    xdotool key F6
    wait_for_change "$shot" "F6 from picture $image"
    no_question "$policy" "picture $image"
  done
  "$xclose" "$window"
  wait_for_exit $pid 15
  after=$(checksums)
  if [ "$before" != "$after" ]; then
    diff <(echo "$before") <(echo "$after") >&2 || true
    fail "policy $policy changed a picture"
  fi
done
[ -L "$pictures/link.jpg" ] || fail "link.jpg is no longer a link"
echo "PASS"
