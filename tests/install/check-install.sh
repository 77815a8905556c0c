#!/usr/bin/env bash
# Checks what `cmake --install` laid down in a staging prefix: every file in its place,
# the desktop entry and the AppStream metadata valid, the manual page renderable.
set -euo pipefail
stage=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

expected=(
  bin/vistorn
  share/vistorn/app.inf share/vistorn/colors.dat share/vistorn/help.dat
  share/vistorn/help.htm share/vistorn/help-main-window.png share/vistorn/help-save-as.png
  share/applications/vistorn.desktop
  share/metainfo/io.github.vistorn.Vistorn.metainfo.xml
  share/man/man1/vistorn.1.gz share/doc/vistorn/copyright
  share/icons/hicolor/scalable/apps/vistorn.svg
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/vistorn.png")
done
for file in "${expected[@]}"; do
  [ -f "$stage/$file" ] || fail "$file was not installed"
done
[ -x "$stage/bin/vistorn" ] || fail "bin/vistorn is not executable"
for size in 16 24 32 48 64 128 256; do
  dimensions=$(identify -format '%wx%h' "$stage/share/icons/hicolor/${size}x${size}/apps/vistorn.png")
  [ "$dimensions" = "${size}x${size}" ] || fail "the ${size}px icon is $dimensions"
done

desktop="$stage/share/applications/vistorn.desktop"
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
grep -qx 'Exec=vistorn %f' "$desktop" || fail "the desktop entry does not pass the file"
for type in image/jpeg image/png image/gif image/bmp image/tiff image/webp image/heif image/avif \
    image/jxl image/jp2 image/x-tga image/x-pcx image/vnd.microsoft.icon image/x-wmf \
    image/x-portable-anymap image/x-canon-cr2 image/x-nikon-nef; do
  grep '^MimeType=' "$desktop" | tr ';=' '\n\n' | grep -qx "$type" ||
    fail "the desktop entry does not offer Vistorn for $type"
done

appstreamcli validate --no-net "$stage/share/metainfo/io.github.vistorn.Vistorn.metainfo.xml" ||
  fail "the AppStream metadata is not valid"

manual="$stage/share/man/man1/vistorn.1.gz"
warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
text=$(MANWIDTH=80 man -l "$manual" 2>/dev/null)
for part in NAME SYNOPSIS DESCRIPTION OPTIONS FILES; do
  grep -q "^$part" <<<"$text" || fail "the manual page has no $part section"
done
echo "PASS"
