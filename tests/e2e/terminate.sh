#!/usr/bin/env bash
# Ends the real program with SIGTERM (a logout, `kill`) once its thumbnail cache has
# filled, and with SIGINT (Ctrl+C) while an edit is unsaved: each time it closes
# normally, writes its settings and the open folder's cache lists, asks nothing,
# and leaves the edited picture as it was.
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace
cache="$home/cache"

for i in $(seq 1 40); do
  convert -size 160x120 "gradient:hsb($((i * 9)),80%,90%)-hsb(0,0,20%)" \
    "$pictures/$(printf 'img%02d' "$i").jpg"
done
thumb_count() {
  find "$cache/dir0" -maxdepth 1 -type f ! -name filedates.dat ! -name filesizes.dat 2>/dev/null |
    wc -l
}

# SIGTERM after the fill: the lists that only a close writes are there afterwards.
"$vistorn" --home "$home" "$pictures" &
pid=$!
main_window $pid >/dev/null
filled() { [ "$(thumb_count)" -ge 40 ]; }
wait_until 60 filled || fail "the cache holds $(thumb_count) thumbnails, not 40"
[ -e "$cache/dir0/filedates.dat" ] && fail "filedates.dat exists before the program ends"
kill -TERM $pid
wait_for_exit $pid 20
[ "$(setting "$home/app.inf" WindowWidth)" -gt 0 ] 2>/dev/null ||
  fail "app.inf holds no window width after SIGTERM"
for list in filedates.dat filesizes.dat; do
  [ "$(wc -l < "$cache/dir0/$list")" -eq 40 ] ||
    fail "$list lists $(wc -l < "$cache/dir0/$list" 2>/dev/null) images after SIGTERM, not 40"
done

# SIGINT with an unsaved quarter turn under the "always ask" policy, while the close
# question is up: the question is dismissed, the picture is not written.
rm -f "$home/app.inf"
before=$(sha256sum < "$pictures/img01.jpg")
"$vistorn" --home "$home" "$pictures/img01.jpg" &
pid=$!
window=$(main_window $pid)
sleep 1 # the first image is shown
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers alt+i
sleep 0.3
xdotool key r
sleep 0.5
"$xclose" "$window"
question() { xdotool search --all --onlyvisible --pid "$pid" --name '^Save Image$' >/dev/null 2>&1; }
wait_until 10 question || fail "closing with an unsaved turn asked nothing"
kill -INT $pid
wait_for_exit $pid 20
[ "$(sha256sum < "$pictures/img01.jpg")" = "$before" ] || fail "SIGINT wrote the unsaved edit"
[ -s "$home/app.inf" ] || fail "app.inf was not written after SIGINT"
# SIGTERM the moment the window appears, within the start-up's first moments, with the
# shipped settings (a stored layout to restore): every run closes normally, exit status 0,
# and app.inf is written again.
tr -d '\r' < "$here/../../data/app.inf" | sed "s|^Dir=.*|Dir=$pictures|" | sed 's/$/\r/' \
  > "$home/app.inf"
for run in $(seq 1 10); do
  touch -d '2001-01-01' "$home/app.inf"
  "$vistorn" --home "$home" "$pictures" &
  pid=$!
  for _ in $(seq 1 400); do
    xdotool search --all --onlyvisible --pid "$pid" >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -TERM $pid
  status=0
  wait $pid || status=$?
  [ "$status" -eq 0 ] || fail "run $run: SIGTERM at start-up ended with status $status"
  [ -n "$(find "$home/app.inf" -newermt 2002-01-01)" ] ||
    fail "run $run: app.inf was not written after SIGTERM at start-up"
  [ "$(setting "$home/app.inf" NavHeight)" = 234 ] ||
    fail "run $run: the stored layout was lost (NavHeight $(setting "$home/app.inf" NavHeight))"
done

echo "PASS"
