# Helpers for the colour tests; sourced after lib.sh by a script that has set here, work,
# home, artifacts, pid and window. Colours are "R G B" strings of 8-bit numbers.

# The patch every colour test shows: a clear red whose numbers move in every direction when
# converted between sRGB and Adobe RGB.
patch_colour="200 60 40"

# Makes plain.png, tagged.jpg and adobe-rgb.icc in $1 with the helper $2; sets adobe_colour
# to the patch's Adobe RGB numbers.
make_colour_fixtures() {
  local numbers
  read -r -a numbers <<< "$patch_colour"
  adobe_colour=$("$2" "$1" "${numbers[@]}") || fail "colour_fixtures failed"
  [[ "$adobe_colour" =~ ^[0-9]+\ [0-9]+\ [0-9]+$ ]] || fail "colour_fixtures printed $adobe_colour"
  # The tests below tell the two apart on screen, so they must be far apart.
  far "$adobe_colour" "$patch_colour" 15 ||
    fail "the patch in Adobe RGB ($adobe_colour) is too close to its sRGB numbers"
}

# Ends the program when the script does, also after a failure, so that it writes nothing
# into the work folder while that is removed.
end_program_at_exit() {
  trap 'status=$?
    if [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
    exit "$status"' EXIT
}

# Whether colours $1 and $2 differ by at most $3 in every channel.
near() {
  [[ "$1" =~ ^[0-9]+\ [0-9]+\ [0-9]+$ && "$2" =~ ^[0-9]+\ [0-9]+\ [0-9]+$ ]] || return 1
  local a b i d
  read -r -a a <<< "$1"
  read -r -a b <<< "$2"
  for i in 0 1 2; do
    d=$((a[i] - b[i]))
    [ "${d#-}" -le "$3" ] || return 1
  done
}

# Whether colours $1 and $2 differ by more than $3 in some channel.
far() {
  [[ "$1" =~ ^[0-9]+\ [0-9]+\ [0-9]+$ && "$2" =~ ^[0-9]+\ [0-9]+\ [0-9]+$ ]] || return 1
  ! near "$1" "$2" "$3"
}

# Runs the command until it succeeds or $1 seconds have passed; fails then. Unlike
# wait_until it counts time, not tries: each try here takes a screenshot.
wait_seconds() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# Runs screen_probe.py on a fresh screenshot.
probe() {
  local w h
  read -r w h <<< "$(xdotool getdisplaygeometry)"
  import -window root -depth 8 "rgb:$work/screen.rgb"
  python3 "$here/screen_probe.py" "$work/screen.rgb" "$w" "$h" "$@"
}

# The main window's place on screen: sets X, Y, WIDTH and HEIGHT.
window_place() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

# The colour at the centre of the image view, the part of the main window right of the
# navigator, below the toolbar and above the status bar; "mixed" when no flat patch is there.
view_colour() {
  local nav
  nav=$(setting "$home/app.inf" NavWidth)
  window_place
  probe centre $((X + (nav + 8 + WIDTH) / 2)) $((Y + (60 + HEIGHT - 25) / 2))
}

# The colours of the red thumbnails in the navigator, one per line in the strip's order.
thumb_colours() {
  local nav
  nav=$(setting "$home/app.inf" NavWidth)
  window_place
  probe patches "$X" "$Y" $((X + nav)) $((Y + HEIGHT))
}

# Waits up to 30 s for the image view to show colour $1 within $2 levels a channel; sets
# shown to the colour last seen. On failure keeps a screenshot named after $3 and fails.
wait_view() {
  view_near() { shown=$(view_colour) && near "$shown" "$1" "$2"; }
  wait_seconds 30 view_near "$1" "$2" || {
    import -window root "$artifacts/$3.png"
    fail "the image view shows $shown, not $1 (±$2): see $artifacts/$3.png"
  }
}

# Waits up to 30 s for the strip to show exactly the thumbnail colours given as $2, $3, ...
# each within $1 levels a channel; sets thumbs to the colours last seen (one a line). On
# failure keeps a screenshot named after the last argument and fails.
wait_thumbs() {
  local tolerance=$1 name=${!#}
  local expected=("${@:2:$#-2}")
  thumbs_near() {
    local seen i
    thumbs=$(thumb_colours) || return 1
    mapfile -t seen <<< "$thumbs"
    [ "${#seen[@]}" -eq "${#expected[@]}" ] || return 1
    for i in "${!expected[@]}"; do
      near "${seen[i]}" "${expected[i]}" "$tolerance" || return 1
    done
  }
  wait_seconds 30 thumbs_near || {
    import -window root "$artifacts/$name.png"
    fail "the strip's thumbnails are [$(echo "$thumbs" | paste -sd,)], not" \
      "[$(IFS=,; echo "${expected[*]}")] (±$tolerance): see $artifacts/$name.png"
  }
}

# Turns Color Management over through the Options menu, as a user does with the keyboard.
toggle_colour_management() {
  local before
  before=$(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | sort)
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --clearmodifiers alt+o
  # The menu is a window of its own: wait for it before choosing its item.
  menu_open() {
    [ -n "$(comm -13 <(echo "$before") \
      <(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | sort))" ]
  }
  wait_until 10 menu_open || fail "alt+O opened no Options menu"
  xdotool key m
}
