#!/usr/bin/env bash
# Builds the release preset in its own folder and installs it into a staging prefix, as
# a packager would: stage-release.sh SOURCE WORK. WORK keeps the build between runs, so a
# second run only rebuilds what changed; the prefix is laid down afresh every time.
# stage-release.sh SOURCE WORK BUILD installs the existing build folder BUILD instead.
set -euo pipefail
source_dir=$1
work=$2
built=${3:-}
mkdir -p "$work"
rm -rf "$work/stage"
if [ -n "$built" ]; then
  cmake --install "$built" --prefix "$work/stage" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; exit 1; }
  echo "staged $built in $work/stage"
  exit 0
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# A sanitizer build's settings must not leak into the release build.
unset CFLAGS CXXFLAGS LDFLAGS ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
cd "$source_dir"
cmake --preset release -B "$work/build" "${launcher[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$(nproc)" --target vistorn manpage >"$work/build.log" 2>&1 ||
  { tail -n 50 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" --prefix "$work/stage" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }
echo "staged in $work/stage"
