#!/usr/bin/env bash
# The installed program as a file manager starts it: from the staging prefix, on a fresh
# HOME, with no --home. The first start fills ~/.local/share/vistorn/ with the shipped
# files and opens "a b.jpg" with that image shown; a second start keeps what the user
# changed there. Names with a leading dash and with bytes that are not UTF-8 open too.
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace
shipped=$(realpath "$(dirname "$vistorn")/../share/vistorn")
user_home="$work/user"
data="$user_home/.local/share/vistorn"
mkdir -p "$user_home"

# Cyan sorts first in every folder; the image asked for has a colour of its own.
convert -size 400x300 xc:'#00ffff' "$pictures/0 first.png"
convert -size 400x300 xc:'#ff00ff' "$pictures/a b.jpg"
mkdir -p "$work/dash"
convert -size 400x300 xc:'#00ffff' "$work/dash/0 first.png"
convert -size 400x300 xc:'#00c000' "$work/dash/-x.jpg"
mkdir -p "$work/latin"
convert -size 400x300 xc:'#00ffff' "$work/latin/0 first.png"
latin_name="$work/latin/caf$(printf '\xe9').jpg" # Latin-1, not UTF-8
convert -size 400x300 xc:'#00c000' "$latin_name"

# Runs the installed program as the desktop would, in folder $1 with the other arguments.
start() {
  local folder=$1
  shift
  (cd "$folder" && exec env -u VISTORN_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME \
    -u XDG_CACHE_HOME -u QT_QPA_PLATFORM HOME="$user_home" "$vistorn" "$@" \
    2>"$work/stderr.log") &
  pid=$!
  window=$(main_window $pid)
}
# Pixels of the window near the colour $1 (ImageMagick colour), from a screenshot.
pixels_of() {
  import -window "$window" "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -alpha off -fuzz 12% -fill black +opaque "$1" -fill white \
    -opaque "$1" -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}
# The viewer shows a 400×300 picture of colour $1: far more of it than a thumbnail holds.
shows() { [ "$(pixels_of "$1")" -gt 40000 ]; }
# Like wait_until, but against the clock: a screenshot takes a good part of a second.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
finish() {
  "$xclose" "$window"
  wait_for_exit $pid 20
}

# First start: the user's data folder is made and seeded before the window shows.
start "$work" "$pictures/a b.jpg"
for name in app.inf colors.dat help.dat help.htm help-main-window.png help-save-as.png; do
  cmp -s "$shipped/$name" "$data/$name" || fail "$name was not seeded into $data"
done
wait_for 20 shows '#ff00ff' || {
  cp "$work/shot.png" "$artifacts/installed_first_start.png" 2>/dev/null
  fail "\"a b.jpg\" is not shown"
}
[ ! -e "$(dirname "$vistorn")/app.inf" ] || fail "the installed program wrote beside itself"
finish
[ "$(setting "$data/app.inf" Dir)" = "$pictures" ] || fail "Dir is $(setting "$data/app.inf" Dir)"

# The user changes the custom colours and the help; a second start keeps both.
printf 'ColorA=255\r\n' >"$data/colors.dat"
echo '<p>my notes</p>' >>"$data/help.htm"
colours=$(sha256sum <"$data/colors.dat")
help=$(sha256sum <"$data/help.htm")
start "$work/dash" -- -x.jpg
wait_for 20 shows '#00c000' || fail "\"-x.jpg\" after -- is not shown"
finish
[ "$(sha256sum <"$data/colors.dat")" = "$colours" ] || fail "the second start replaced colors.dat"
[ "$(sha256sum <"$data/help.htm")" = "$help" ] || fail "the second start replaced help.htm"
[ "$(setting "$data/app.inf" Dir)" = "$work/dash" ] || fail "-- -x.jpg did not open its folder"

# A name in Latin-1 is found by its bytes: no "does not exist", its folder opens.
start "$work" "$latin_name"
either_shown() { shows '#00c000' || shows '#00ffff'; }
wait_for 20 either_shown || fail "no image of $work/latin is shown"
finish
grep -q 'does not exist' "$work/stderr.log" && fail "the Latin-1 name was not found: $(cat "$work/stderr.log")"
[ "$(setting "$data/app.inf" Dir)" = "$work/latin" ] || fail "the Latin-1 name did not open its folder"
echo "PASS"
