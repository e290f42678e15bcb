#!/usr/bin/env bash
# A script that ends right after its server stops exits with status 0, never by a signal, and
# its clients get the replies sent before the stop. Each server runs RUNS times (default 5):
#  - zunttp: a handler stops the server and replies "bye" while another connection sits in its
#    handshake; the script ends as zunttp_serve returns;
#  - line network: the host answers "bye" and, once the client says it got it, closes with a
#    second client still connected and ends;
#  - SSH (with OpenSSH's client and sshpass; skipped without them): the server answers "bye"
#    with exit status 0 and stops with a second session open, then ends.
# Usage: stop_then_exit.sh PROGRAM [RUNS]
set -u
exe=$1 runs=${2:-5}
source "$(dirname "$0")/common.sh"
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
cleanup() {
  kill $(jobs -p) 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT
: > "$work/no-sound-devices.conf"
export ALSA_CONFIG_PATH=$work/no-sound-devices.conf
unset ZUNT_LANG ZUNT_BACKTRACE

# The server's run: its status is 0, and nothing on standard error tells of a signal.
server_ok() {  # server_ok NAME STATUS
  if [[ $2 != 0 ]] || grep -q "SIGSEGV\|SIGBUS\|fatal runtime error\|panicked" "$work/$1.err"; then
    echo "FAIL [$1 run $run]: server status $2"
    head -5 "$work/$1.err"
    return 1
  fi
}

# Starts the server program of NAME in the background (its pid in $server) and waits for its port.
start_server() {  # start_server NAME
  (cd "$work" && exec timeout 60 "$1/zididuroded" > "$1.out" 2> "$1.err" < /dev/null) &
  server=$!
  wait_until 20 listening "$port" || echo "FAIL [$1 run $run]: the server does not listen"
}

# A fresh app folder: app NAME SCRIPT (the port filled in).
app() {
  rm -rf "${work:?}/$1"
  make_app "$work/$1" "$here/$2" "s/@PORT@/$port/"
}

zunttp_fails=0 line_fails=0 ssh_fails=0
for run in $(seq "$runs"); do
  # zunttp
  port=$(free_port)
  app zunttp stop_zunttp_server.zunt
  app zclient stop_zunttp_client.zunt
  start_server zunttp
  exec 4<> "/dev/tcp/127.0.0.1/$port"  # stays in its handshake
  client=$(cd "$work" && timeout 60 zclient/zididuroded 2> /dev/null < /dev/null)
  wait "$server"
  status=$?
  exec 4>&-
  if ! server_ok zunttp "$status" || [[ $client != "bye 1" || $(cat "$work/zunttp.out") != true ]]
  then
    echo "FAIL [zunttp run $run]: client got [$client], server printed [$(cat "$work/zunttp.out")]"
    zunttp_fails=$((zunttp_fails + 1))
  fi

  # line network
  port=$(free_port)
  app line stop_line_host.zunt
  start_server line
  exec 5<> "/dev/tcp/127.0.0.1/$port"  # a silent client
  reply=$(python3 - "$port" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=30)
s.sendall(b"stop\n")
f = s.makefile("rb")
line = f.readline().decode().strip()
s.sendall(b"got\n")
print(line)
PY
)
  wait "$server"
  status=$?
  exec 5>&-
  if ! server_ok line "$status" || [[ $reply != bye || $(cat "$work/line.out") != got ]]; then
    echo "FAIL [line run $run]: client got [$reply], host printed [$(cat "$work/line.out")]"
    line_fails=$((line_fails + 1))
  fi

  # SSH
  if ! command -v sshpass > /dev/null || ! command -v ssh > /dev/null; then
    ((run == 1)) && echo "skipped: SSH (no ssh or sshpass)"
    continue
  fi
  port=$(free_port)
  app ssh stop_ssh_server.zunt
  start_server ssh
  opts=(-p "$port" -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR
        -o ConnectTimeout=10 -o NumberOfPasswordPrompts=1 -o PreferredAuthentications=password)
  SSHPASS=secret timeout 30 sshpass -e ssh "${opts[@]}" demo@127.0.0.1 wait \
    > /dev/null 2>&1 < /dev/null &
  sleep 0.5
  reply=$(SSHPASS=secret timeout 30 sshpass -e ssh "${opts[@]}" demo@127.0.0.1 stop \
    2> "$work/ssh-client.err" < /dev/null)
  client_status=$?
  wait "$server"
  status=$?
  if ! server_ok ssh "$status" || [[ $reply != bye || $client_status != 0 ]]; then
    echo "FAIL [ssh run $run]: client got [$reply] with status $client_status"
    head -3 "$work/ssh-client.err"
    ssh_fails=$((ssh_fails + 1))
  fi
done
echo "failed runs of $runs: zunttp $zunttp_fails, line network $line_fails, ssh $ssh_fails"
((zunttp_fails + line_fails + ssh_fails == 0))
