#!/usr/bin/env bash
# Rotates the first of two JPEGs with the real program through the Image menu, moves on
# with F6 under the "never ask" save policy, and checks that the file on disk is exactly
# what jpegtran's perfect rotation makes of the original, EXIF and all, and that its
# cached thumbnail turned portrait.
here=$(dirname "$0")
source "$here/lib.sh"
vistorn=$1
xclose=$2
make_workspace

convert -size 640x480 gradient:red-blue -set comment x "$pictures/a.jpg"
convert -size 480x360 gradient:green-yellow "$pictures/b.jpg"

# An EXIF block naming the camera maker, put right after the JFIF header. Written by hand
# so that no EXIF tool is needed: a big-endian TIFF with one IFD entry, Make = "Vistorn".
python3 - "$pictures/a.jpg" <<'EOF'
import struct, sys
path = sys.argv[1]
data = open(path, 'rb').read()
assert data[:2] == b'\xff\xd8'
make = b'Vistorn\0'
tiff = b'MM\0*' + struct.pack('>I', 8) + struct.pack('>H', 1)
tiff += struct.pack('>HHII', 0x010F, 2, len(make), 8 + 2 + 12 + 4) + struct.pack('>I', 0) + make
payload = b'Exif\0\0' + tiff
segment = b'\xff\xe1' + struct.pack('>H', len(payload) + 2) + payload
at = 2
if data[2:4] == b'\xff\xe0':  # keep JFIF first
    at = 4 + struct.unpack('>H', data[4:6])[0]
open(path, 'wb').write(data[:at] + segment + data[at:])
EOF
[ "$(identify -format '%[EXIF:Make]' "$pictures/a.jpg")" = Vistorn ] ||
  fail "could not give a.jpg its EXIF block"
[ "$(identify -format '%w %h' "$pictures/a.jpg")" = "640 480" ] || fail "a.jpg is not 640x480"
# The cache keeps file times to the minute: files as old as most photos make the save's
# new time tell.
touch -d '2020-06-01 12:00' "$pictures/a.jpg" "$pictures/b.jpg"

# What a perfect lossless quarter turn to the right makes of the original.
cp "$pictures/a.jpg" "$work/original.jpg"
jpegtran -rotate 90 -perfect -copy all -outfile "$work/expected.jpg" "$work/original.jpg" ||
  fail "jpegtran cannot turn the original perfectly"
b_before=$(md5sum < "$pictures/b.jpg")

cp "$here/../../data/app.inf" "$home/app.inf"
sed -i -e "s|^Dir=/\r\$|Dir=$pictures\r|" -e "s|^ImageSavePolicy=.*\$|ImageSavePolicy=2\r|" \
  "$home/app.inf"
[ "$(setting "$home/app.inf" ImageSavePolicy)" = 2 ] || fail "could not set the save policy"

thumb="$home/cache/dir0/a.jpg"
thumb_size() { identify -format '%w %h' "$thumb" 2>/dev/null || true; }
portrait() { read -r w h <<< "$(thumb_size)"; [ -n "${h:-}" ] && [ "$h" -gt "$w" ]; }

"$vistorn" --home "$home" "$pictures" &
pid=$!
window=$(main_window $pid)
# The first image and its thumbnail arrive after the window.
wait_until 10 test -f "$thumb" || fail "no thumbnail of a.jpg was cached"
read -r w h <<< "$(thumb_size)"
[ "$w" -gt "$h" ] || fail "the thumbnail of the landscape original is ${w}x$h"
sleep 1

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers alt+i
sleep 0.3
xdotool key r
sleep 0.5
import -window root "$artifacts/rotate_lossless.png"
xdotool key F6
sleep 2
"$xclose" "$window"
wait_for_exit $pid 15

cmp "$work/expected.jpg" "$pictures/a.jpg" ||
  fail "a.jpg differs from jpegtran -rotate 90 -perfect -copy all of the original"
[ "$(identify -format '%w %h' "$pictures/a.jpg")" = "480 640" ] || fail "a.jpg was not turned"
[ "$(identify -format '%[EXIF:Make]' "$pictures/a.jpg")" = Vistorn ] || fail "the EXIF Make was lost"
[ "$(md5sum < "$pictures/b.jpg")" = "$b_before" ] || fail "b.jpg was changed"

# The cache may notice the new file time only when the folder is visited again.
if ! portrait; then
  echo "the thumbnail is $(thumb_size) after the rotation; visiting the folder again"
  "$vistorn" --home "$home" "$pictures" &
  pid=$!
  window=$(main_window $pid)
  for _ in $(seq 1 50); do
    portrait && break
    sleep 0.1
  done
  "$xclose" "$window"
  wait_for_exit $pid 15
fi
portrait || fail "the cached thumbnail of a.jpg is $(thumb_size), not portrait"
echo "PASS"
