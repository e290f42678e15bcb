# Helpers of the network tests that run the built program as separate processes.

# make_app DIR SCRIPT [SED-EXPRESSION...]: the program in DIR (a hard link, else a copy) with
# SCRIPT as its zunt/main.zunt, each expression applied to the script (placeholders such as @PORT@).
make_app() {
  local dir=$1 script=$2
  shift 2
  mkdir -p "$dir/zunt"
  ln "$exe" "$dir/zididuroded" 2>/dev/null || cp "$exe" "$dir/zididuroded"
  local edits=()
  for e in "$@"; do edits+=(-e "$e"); done
  if ((${#edits[@]})); then sed "${edits[@]}" "$script" > "$dir/zunt/main.zunt"
  else cp "$script" "$dir/zunt/main.zunt"; fi
}

# A TCP port that was free a moment ago.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])'
}

# wait_until SECONDS COMMAND...: runs the command every 50 ms until it succeeds; fails after
# SECONDS.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

# Whether an IPv4 socket listens on the port (from the kernel's table: a probe connection
# would count as a client).
listening() {
  grep -qE "^ *[0-9]+: [0-9A-F]{8}:$(printf '%04X' "$1") [0-9A-F:]+ 0A " /proc/net/tcp
}

# has_lines FILE N: whether FILE holds at least N lines.
has_lines() { [[ -f $1 && $(wc -l < "$1") -ge $2 ]]; }

fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [[ "$2" != "$3" ]]; then
    echo "FAIL [$1]"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -20
    fail=1
  fi
}
