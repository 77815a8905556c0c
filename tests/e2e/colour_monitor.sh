#!/usr/bin/env bash
# The monitor's profile follows the root window's _ICC_PROFILE property while the real
# program shows a picture: putting Adobe RGB (1998) there turns the sRGB patch in the image
# view and both thumbnails in the strip into their Adobe RGB numbers, removing it brings
# back exactly what was there before, and with Color Management off the monitor's profile
# is passed over: the view shows the PNG's numbers and the strip its thumbnails' sRGB ones.
here=$(dirname "$0")
source "$here/lib.sh"
source "$here/colour.sh"
vistorn=$1
xclose=$2
fixtures=$3
set_root_profile=$4
make_workspace
end_program_at_exit

make_colour_fixtures "$work" "$fixtures"
cp "$work/plain.png" "$pictures/1-plain.png"
cp "$work/tagged.jpg" "$pictures/2-tagged.jpg"
cp "$here/../../data/app.inf" "$home/app.inf"
sed -i -e "s|^Dir=/\r\$|Dir=$pictures\r|" "$home/app.inf"
"$set_root_profile" --remove

"$vistorn" --home "$home" "$pictures/1-plain.png" &
pid=$!
window=$(main_window $pid)
wait_view "$patch_colour" 2 colour_monitor_srgb
before=$shown
wait_thumbs 6 "$before" "$before" colour_monitor_srgb_thumbs
mapfile -t thumbs_before <<< "$thumbs"
import -window root "$artifacts/colour_monitor_srgb.png"

"$set_root_profile" "$work/adobe-rgb.icc"
wait_view "$adobe_colour" 6 colour_monitor_adobe
far "$shown" "$before" 15 || fail "the view moved only from $before to $shown"
wait_thumbs 6 "$adobe_colour" "$adobe_colour" colour_monitor_adobe_thumbs
echo "sRGB monitor: $before; Adobe RGB monitor: $shown"
import -window root "$artifacts/colour_monitor_adobe.png"

"$set_root_profile" --remove
wait_view "$before" 2 colour_monitor_removed
wait_thumbs 2 "${thumbs_before[@]}" colour_monitor_removed_thumbs

# Off, the files' numbers go to the screen whatever the monitor's profile.
"$set_root_profile" "$work/adobe-rgb.icc"
wait_view "$adobe_colour" 6 colour_monitor_adobe_again
toggle_colour_management
wait_view "$patch_colour" 2 colour_monitor_off
wait_thumbs 6 "$patch_colour" "$patch_colour" colour_monitor_off_thumbs

"$xclose" "$window"
wait_for_exit $pid 20
echo "PASS"
