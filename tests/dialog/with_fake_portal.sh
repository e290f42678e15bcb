#!/usr/bin/env bash
# Runs a command on a private session bus where tests/dialog/fake_portal.py plays the desktop
# portal: with_fake_portal.sh COMMAND ARGS... (the command finds FAKE_PORTAL_LOG and
# FAKE_PORTAL_ANSWERS in its environment, in a fresh folder). Debian's own python3 runs it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" || -z "${WITH_FAKE_PORTAL_INNER:-}" ]]; then
  exec env WITH_FAKE_PORTAL_INNER=1 dbus-run-session -- bash "$0" "$@"
fi
work=$(mktemp -d)
trap 'kill "$portal" 2>/dev/null; rm -rf "$work"' EXIT
export FAKE_PORTAL_LOG=$work/log FAKE_PORTAL_ANSWERS=$work/answers
: > "$FAKE_PORTAL_ANSWERS"
/usr/bin/python3 "$here/fake_portal.py" > "$work/ready" &
portal=$!
for _ in $(seq 100); do [[ -s "$work/ready" ]] && break; sleep 0.05; done
[[ -s "$work/ready" ]] || { echo "the fake portal did not start"; exit 1; }
"$@"
