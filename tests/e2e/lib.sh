# Helpers for the end-to-end tests; sourced by each script, which runs under Xvfb.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# The visible main window of the process $1, waiting up to 20 s for it.
main_window() {
  local pid=$1 window=""
  for _ in $(seq 1 200); do
    # By its own title: xdotool's name search may also list a window of the process
    # (the splash) while it is being mapped.
    for window in $(xdotool search --all --onlyvisible --pid "$pid" --name 'Vistorn' 2>/dev/null || true); do
      [[ "$(xdotool getwindowname "$window" 2>/dev/null)" == Vistorn* ]] &&
        { echo "$window"; return 0; }
    done
    kill -0 "$pid" 2>/dev/null || fail "vistorn ended before showing its window"
    sleep 0.1
  done
  fail "no Vistorn window appeared"
}

# Waits up to $2 seconds for process $1 to end; fails when it does not.
wait_for_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  fail "vistorn did not end within $seconds s"
}

# The value of a key in an app.inf file.
setting() { grep -a -m1 -i "^$2=" "$1" | cut -d= -f2- | tr -d '\r'; }

# A fresh work folder holding a home and a picture folder, removed when the script
# ends; sets work, home, pictures and artifacts (screenshots go there).
make_workspace() {
  work=$(realpath "$(mktemp -d)")
  trap 'rm -rf "$work"' EXIT
  home="$work/home"
  pictures="$work/pictures"
  artifacts="${E2E_ARTIFACTS:-$work}"
  mkdir -p "$home" "$pictures" "$artifacts"
}

# Runs the command every 0.1 s until it succeeds or $1 seconds have passed; fails then.
wait_until() {
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
