#!/usr/bin/env bash
# Colour management with the real program on a monitor without a profile (so sRGB): an
# untagged PNG of a red patch and a JPEG of the same colour in Adobe RGB (1998), that
# profile embedded, look the same in the image view and in the strip. With Color
# Management turned off in the Options menu the view shows the JPEG's own, Adobe RGB,
# numbers, while the strip keeps showing its thumbnails' sRGB numbers. The switch is stored
# in app.inf; a start with it off shows the JPEG's numbers at once and makes thumbnails of
# sRGB numbers all the same, and turning it on again converts the view.
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/colour.sh"
vistorn=$1
xclose=$2
fixtures=$3
make_workspace
end_program_at_exit

make_colour_fixtures "$work" "$fixtures"
cp "$work/plain.png" "$pictures/1-plain.png"
convert -size 1600x1200 xc:'rgb(128,128,128)' "$pictures/2-grey.png"
cp "$work/tagged.jpg" "$pictures/3-tagged.jpg"
# The JPEG holds the Adobe RGB numbers, give or take its compression.
[ "$(identify -format '%[profile:icc]' "$pictures/3-tagged.jpg")" = "Adobe RGB (1998)" ] ||
  fail "tagged.jpg does not embed the Adobe RGB profile"
jpeg_colour=$(convert "$pictures/3-tagged.jpg" -crop 1x1+800+600 -depth 8 rgb:- | od -An -tu1 |
  xargs)
near "$jpeg_colour" "$adobe_colour" 2 || fail "tagged.jpg holds $jpeg_colour, not $adobe_colour"

cp "$here/../../data/app.inf" "$home/app.inf"
sed -i -e "s|^Dir=/\r\$|Dir=$pictures\r|" "$home/app.inf"
! grep -qi '^ColorManagement=' "$home/app.inf" || fail "app.inf already has ColorManagement"

# On by default: the untagged PNG shows its own numbers, and both thumbnails the same colour.
"$vistorn" --home "$home" "$pictures/1-plain.png" &
pid=$!
window=$(main_window $pid)
wait_view "$patch_colour" 2 colour_tagged_png
png_shown=$shown
wait_thumbs 6 "$png_shown" "$png_shown" colour_tagged_thumbs
import -window root "$artifacts/colour_tagged.png"

# The grey picture in between tells when the view has moved on to the JPEG.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key F6
wait_view "128 128 128" 2 colour_tagged_grey
xdotool key F6
wait_view "$png_shown" 6 colour_tagged_jpeg
echo "untagged PNG: $png_shown; Adobe RGB JPEG, converted: $shown"

# Off: the JPEG's own numbers in the view. Thumbnails hold sRGB numbers whatever the
# switch, and the strip shows those.
toggle_colour_management
wait_view "$adobe_colour" 6 colour_tagged_off
wait_thumbs 6 "$png_shown" "$png_shown" colour_tagged_thumbs_off
echo "Adobe RGB JPEG, unconverted: $shown"
import -window root "$artifacts/colour_tagged_off.png"
"$xclose" "$window"
wait_for_exit $pid 20
[ "$(setting "$home/app.inf" ColorManagement)" = 0 ] ||
  fail "ColorManagement is '$(setting "$home/app.inf" ColorManagement)' after turning it off"

# A start with the switch off shows the file's numbers; turned on, the view converts them.
# Without the cache the thumbnails are made while the switch is off, in sRGB all the same.
rm -rf "$home/cache"
"$vistorn" --home "$home" "$pictures/3-tagged.jpg" &
pid=$!
window=$(main_window $pid)
wait_view "$adobe_colour" 6 colour_tagged_start_off
wait_thumbs 6 "$png_shown" "$png_shown" colour_tagged_start_off_thumbs
toggle_colour_management
wait_view "$png_shown" 6 colour_tagged_on_again
wait_thumbs 6 "$png_shown" "$png_shown" colour_tagged_on_again_thumbs
"$xclose" "$window"
wait_for_exit $pid 20
[ "$(setting "$home/app.inf" ColorManagement)" = 1 ] ||
  fail "ColorManagement is '$(setting "$home/app.inf" ColorManagement)' after turning it on"
echo "PASS"
