#!/usr/bin/env bash
# The line network between processes on 127.0.0.1: a host program, a joining program (client 1)
# and nc (client 2) exchange lines; a client floods 4,097 lines that the host reads afterwards
# (the first is lost); 128 connections come and go and one stays while the host reads no
# events (257 events: the first is lost); the host's close ends every connection.
# Usage: line_network_processes.sh PROGRAM
set -u
exe=$1
source "$(dirname "$0")/common.sh"
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  exec 3>&- 5>&- 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT  # a time-out still cleans up
# No sound devices: the programs start without an audio output (and say so on standard error).
: > "$work/no-sound-devices.conf"
export ALSA_CONFIG_PATH=$work/no-sound-devices.conf
unset ZUNT_LANG ZUNT_BACKTRACE

port=$(free_port)
make_app "$work/host" "$here/host.zunt" "s/@PORT@/$port/"
make_app "$work/joiner" "$here/joiner.zunt" "s/@PORT@/$port/"
(cd "$work" && exec timeout 170 host/zididuroded > host.out 2> host.err) &
host_pid=$!
pids+=($host_pid)
wait_until 10 listening "$port" || { echo "FAIL: the host does not listen"; exit 1; }

(cd "$work" && exec timeout 170 joiner/zididuroded > joiner.out 2> joiner.err) &
joiner_pid=$!
pids+=($joiner_pid)
wait_until 20 has_lines "$work/joiner.out" 1 || echo "FAIL: the joiner did not connect"

mkfifo "$work/nc.in"
timeout 170 nc 127.0.0.1 "$port" < "$work/nc.in" > "$work/nc.out" &
pids+=($!)
exec 3> "$work/nc.in"
echo hi >&3
wait_until 20 has_lines "$work/host.out" 5 || echo "FAIL: the host did not list its clients"
wait_until 10 has_lines "$work/nc.out" 1

seq -f 'line-%g' 4097 | timeout 30 nc -N 127.0.0.1 "$port" > /dev/null
wait_until 30 has_lines "$work/host.out" 6 || echo "FAIL: the host did not read the flood"

# Connections opened and closed by the shell itself: 128 nc processes took over 30 s to start
# on a loaded machine. The pause keeps them well under the host's 64-client limit.
for _ in $(seq 128); do
  exec 4<> "/dev/tcp/127.0.0.1/$port" && exec 4>&-
  sleep 0.02
done
exec 5<> "/dev/tcp/127.0.0.1/$port"
wait "$host_pid"
host_status=$?
wait "$joiner_pid"
joiner_status=$?

check "host status" 0 "$host_status"
check "joiner status" 0 "$joiner_status"
check "host" "connect:1
connect:2
1|hello
2|hi
1,2
3|line-2 4096 3|line-4097
256 true true
0" "$(cat "$work/host.out")"
check "joiner" "2
welcome
0" "$(cat "$work/joiner.out")"
check "nc" "welcome" "$(cat "$work/nc.out")"
check "host errors" "" "$(cat "$work/host.err" "$work/joiner.err" | grep -v "^audio init failed")"
exit $fail
