#!/usr/bin/env bash
# Opens a folder of 50 real JPEG and PNG files with the real program on a fresh
# home, waits for the thumbnail cache to fill, and checks the files it left; a
# second start on the same folder must show the thumbnails from the cache
# without writing any of them again.
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace
cache="$home/cache"

# 25 JPEGs and 25 PNGs with gradients and noise. The second file is one flat colour
# the other files never come near, so a screenshot tells whether its thumbnail is shown.
marker='#FF00FF'
for i in $(seq 1 50); do
  name=$(printf 'img%02d' "$i")
  extension=$([ $((i % 2)) -eq 0 ] && echo png || echo jpg)
  if [ "$i" -eq 2 ]; then
    convert -size 200x150 "xc:$marker" "$pictures/$name.$extension"
  else
    convert -size 200x150 "gradient:hsb(0,0,$((i * 2))%)-hsb(0,0,90%)" \
      -attenuate 0.4 +noise Gaussian -rotate $((i * 7 % 360)) -gravity center \
      -crop 200x150+0+0 +repage "$pictures/$name.$extension"
  fi
done
[ "$(ls "$pictures" | wc -l)" -eq 50 ] || fail "could not make the 50 images"
expected_names=$(ls "$pictures" | sort)

# Thumbnail files of the cache subfolder dir0, its two lists left out.
thumbs() { find "$cache/dir0" -maxdepth 1 -type f ! -name filedates.dat ! -name filesizes.dat 2>/dev/null; }
thumb_count() { thumbs | wc -l; }

# Pixels of the screenshot $1 within a few percent of the marker colour.
marker_pixels() {
  convert "$1" -alpha off -fuzz 4% -fill white -opaque "$marker" -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}

# Waits up to 20 s for the marker image's thumbnail to be drawn, then keeps a screenshot.
screenshot_with_marker() {
  local shot="$artifacts/$1.png"
  for _ in $(seq 1 40); do
    import -window root "$shot"
    [ "$(marker_pixels "$shot")" -gt 400 ] && return 0
    sleep 0.5
  done
  fail "the screenshot $shot shows no thumbnail of the flat-colour image"
}

close_program() {
  "$xclose" "$1"
  wait_for_exit "$2" 15
}

# First start: an empty cache.
"$vistorn" --home "$home" "$pictures" &
pid=$!
window=$(main_window $pid)
for _ in $(seq 1 600); do
  [ "$(thumb_count)" -ge 50 ] && break
  kill -0 $pid 2>/dev/null || fail "vistorn ended while the cache filled"
  sleep 0.1
done
[ "$(thumb_count)" -eq 50 ] || fail "the cache holds $(thumb_count) thumbnails after 60 s, not 50"
screenshot_with_marker cache_fill
close_program "$window" $pid

# One thumbnail per image, named as the image, each fitted into the thumbnail size.
[ "$(thumbs | xargs -n1 basename | sort)" = "$expected_names" ] ||
  fail "the thumbnails are not named as the images"
for list in dirnums.dat dirsizes.dat dir0/filedates.dat dir0/filesizes.dat; do
  [ -s "$cache/$list" ] || fail "$list is missing or empty"
done
header() { sed -n "${1}p" "$cache/dirnums.dat" | tr -d '\r'; }
for line in 1 2 3 4 5 6; do
  [[ "$(header $line)" =~ ^-?[0-9]+$ ]] || fail "dirnums.dat line $line is not a number: $(header $line)"
done
[ "$(header 1)" = 1 ] || fail "the next folder number is $(header 1), not 1"
[ "$(header 7)" = "$pictures/=0" ] || fail "dirnums.dat names the folder as '$(header 7)'"
[ "$(wc -l < "$cache/dirnums.dat")" -eq 7 ] || fail "dirnums.dat has $(wc -l < "$cache/dirnums.dat") lines, not 7"
width=$(header 4)
height=$(header 5)
thumbs | while read -r thumb; do
  read -r w h < <(identify -format '%w %h\n' "$thumb" | head -n 1) ||
    fail "$(basename "$thumb") is no readable image"
  [ "$w" -le "$width" ] && [ "$h" -le "$height" ] && [ "$w" -gt 0 ] ||
    fail "$(basename "$thumb") is ${w}x$h, larger than ${width}x$height"
done

thumb_bytes=$(thumbs | xargs stat -c %s | awk '{ total += $1 } END { print total }')
[ "$(tr -d '\r' < "$cache/dirsizes.dat")" = "$pictures/=$thumb_bytes" ] ||
  fail "dirsizes.dat holds '$(tr -d '\r' < "$cache/dirsizes.dat")', the thumbnails take $thumb_bytes bytes"
[ "$(header 2)" = "$thumb_bytes" ] || fail "the cache's total is $(header 2), not $thumb_bytes"

for list in filedates.dat filesizes.dat; do
  file="$cache/dir0/$list"
  [ "$(wc -l < "$file")" -eq 50 ] || fail "$list has $(wc -l < "$file") lines, not 50"
  [ "$(grep -c $'\r$' "$file")" -eq 50 ] || fail "$list is not written with CR LF"
  [ "$(cut -d= -f1 "$file" | sort)" = "$expected_names" ] || fail "$list does not name each image once"
  grep -qv $'^[^=]*=[0-9]\+\r$' "$file" && fail "$list holds a line that is not name=number"
done
while IFS='=' read -r name size; do
  [ "${size%$'\r'}" = "$(stat -c %s "$cache/dir0/$name")" ] ||
    fail "filesizes.dat gives $name ${size%$'\r'} bytes, the file has $(stat -c %s "$cache/dir0/$name")"
done < "$cache/dir0/filesizes.dat"

# Second start on the same folder: every thumbnail is valid and none is written again.
before=$(thumbs | xargs stat -c '%i %Y %n' | sort)
sleep 1.1 # a rewrite within the same second would still change the inode
"$vistorn" --home "$home" "$pictures" &
pid=$!
window=$(main_window $pid)
sleep 3 # the strip fills from the cache
screenshot_with_marker cache_fill_again
close_program "$window" $pid
after=$(thumbs | xargs stat -c '%i %Y %n' | sort)
[ "$(thumb_count)" -eq 50 ] || fail "the cache holds $(thumb_count) thumbnails after the second start"
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") >&2 || true
  fail "the second start wrote thumbnails again"
fi
[ "$(header 1)" = 1 ] || fail "the second start gave the folder another subfolder"
[ "$(header 7)" = "$pictures/=0" ] || fail "after the second start dirnums.dat names '$(header 7)'"
[ "$(wc -l < "$cache/dir0/filedates.dat")" -eq 50 ] || fail "filedates.dat changed its length"
echo "PASS"
