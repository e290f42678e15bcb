#!/usr/bin/env bash
# LAN discovery between two network namespaces joined by a virtual Ethernet pair, with addresses
# of the documentation range: the announcer in one, the discoverer in the other. Each namespace
# routes everything through its end of the pair, so the limited broadcast and the self-test's
# outside address both leave there. Exits 77 (skipped) where namespaces cannot be made.
# Usage: lan_namespaces.sh PROGRAM
set -u
exe=$1
source "$(dirname "$0")/common.sh"
here=$(dirname "$(realpath "$0")")
ns_a=zunt-lan-a-$$ ns_b=zunt-lan-b-$$ if_a=ztla$$ if_b=ztlb$$
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  ip netns del "$ns_a" 2>/dev/null
  ip netns del "$ns_b" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT  # a time-out still cleans up
# No sound devices: the programs start without an audio output (and say so on standard error).
: > "$work/no-sound-devices.conf"
export ALSA_CONFIG_PATH=$work/no-sound-devices.conf
unset ZUNT_LANG ZUNT_BACKTRACE

if ! ip netns add "$ns_a" 2> "$work/why"; then
  echo "skipped: network namespaces cannot be made here ($(head -1 "$work/why"))"
  exit 77
fi
ip netns add "$ns_b"
ip link add "$if_a" type veth peer name "$if_b"
ip link set "$if_a" netns "$ns_a"
ip link set "$if_b" netns "$ns_b"
for side in "a 192.0.2.1" "b 192.0.2.2"; do
  read -r s address <<< "$side"
  ns=ns_$s dev=if_$s
  ip -n "${!ns}" link set lo up
  ip -n "${!ns}" addr add "$address/24" broadcast 192.0.2.255 dev "${!dev}"
  ip -n "${!ns}" link set "${!dev}" up
  ip -n "${!ns}" route add default dev "${!dev}"
done

make_app "$work/a" "$here/announcer.zunt"
make_app "$work/b" "$here/discoverer.zunt"
(cd "$work" && exec ip netns exec "$ns_b" timeout 60 b/zididuroded > b.out 2> b.err) &
b_pid=$!
pids+=($b_pid)
wait_until 10 has_lines "$work/b.out" 1
(cd "$work" && exec ip netns exec "$ns_a" timeout 60 a/zididuroded > a.out 2> a.err) &
a_pid=$!
pids+=($a_pid)
wait "$a_pid"
check "announcer status" 0 $?
wait "$b_pid"
check "discoverer status" 0 $?

lan="LAN IP (give to same-network joiners): 192.0.2.1"
check "announcer" "TCP bind 0.0.0.0:7777: OK (host can listen)
$lan

TCP bind 0.0.0.0:7777: FAILED -- Address already in use
$lan" "$(head -5 "$work/a.out")"
check "announcer end" "true " "$(tail -1 "$work/a.out")"
# The list without its times: empty at first, then each text once, then empty again.
check "discoverer" "first []
[192.0.2.1|room-1]
[192.0.2.1|room 1]
[]
true" "$(sed -E 's/^[0-9.e+]+ //' "$work/b.out")"
stopped=$(sed -n 's/^stopped at //p' "$work/a.out")
gone=$(sed -n '4s/ .*//p' "$work/b.out")
# The last datagram left up to a second before the stop; the line goes five whole seconds later.
if ! awk -v s="$stopped" -v g="$gone" 'BEGIN { d = g - s; exit !(d >= 3.9 && d <= 6.5) }'; then
  echo "FAIL [freshness]: the line went $stopped -> $gone"
  fail=1
fi
check "errors" "" "$(cat "$work/a.err" "$work/b.err" | grep -v "^audio init failed")"
exit $fail
