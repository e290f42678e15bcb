#!/usr/bin/env bash
# Runs a command on a fresh headless Wayland compositor: with_weston.sh COMMAND [ARG...]
#
# weston's headless backend (no screen, no input devices) with a 1024x768 output, in its own
# runtime folder and socket, so cases run side by side and never meet the session's compositor.
# It draws with pixman, as a desktop compositor without a GPU does (the default renderer of the
# headless backend reads every byte of every frame, which makes large frames wait on it), and
# with --debug, which lets tests read its protocol log and scene graph. The command sees
# WAYLAND_DISPLAY and XDG_RUNTIME_DIR of that compositor and no DISPLAY (a window that cannot open
# on Wayland must not fall back to an X server). The compositor is stopped afterwards; the exit
# status is the command's.
set -u
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket="zunt-weston-$$"
export XDG_RUNTIME_DIR="$runtime"
weston --backend=headless-backend.so --no-config --debug --use-pixman --idle-time=0 --width=1024 --height=768 \
  --socket="$socket" > "$runtime/weston.log" 2>&1 < /dev/null &
weston_pid=$!
stop() {
  kill "$weston_pid" 2> /dev/null && wait "$weston_pid" 2> /dev/null
  rm -rf "$runtime"
}
trap stop EXIT
for _ in $(seq 200); do
  [[ -S "$runtime/$socket" ]] && break
  if ! kill -0 "$weston_pid" 2> /dev/null; then
    echo "with_weston.sh: weston did not start:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
  fi
  sleep 0.05
done
[[ -S "$runtime/$socket" ]] || { echo "with_weston.sh: no weston socket" >&2; exit 1; }
WAYLAND_DISPLAY="$socket" env -u DISPLAY "$@"
