#!/usr/bin/env bash
# Deep recursion under several stack size limits (ulimit -s, in KiB) ends with the runtime's
# "stack overflow" report and status 1, never with a crash: a function calling itself, a function
# calling itself through a closure that a builtin runs, and one that calls builtins at every level.
# A limit above the hard limit is skipped.
# Usage: stack_limits.sh PROGRAM
set -u
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/no-sound-devices.conf"
export ALSA_CONFIG_PATH=$work/no-sound-devices.conf
unset ZUNT_LANG ZUNT_BACKTRACE NO_COLOR CLICOLOR_FORCE

declare -A scripts=(
  [itself]='fn deep(n) { deep(n + 1) }
bind start = do { deep(0) }'
  [closure]='fn walk(n) { list_map([n], |x| walk(x + 1)) }
bind start = do { walk(0) }'
  [builtins]='fn busy(n) {
    bind parts = split("a,b," + n, ",")
    bind word = str_upper(parts[0]) + len(parts)
    busy(n + len(word) - 1)
}
bind start = do { busy(0) }'
)

hard=$(ulimit -H -s)
fail=0
for limit in ${LIMITS:-1024 2048 2049 2100 8192 unlimited}; do
  if [[ $hard != unlimited && ( $limit == unlimited || $limit -gt $hard ) ]]; then
    echo "skipped: ulimit -s $limit (hard limit $hard)"
    continue
  fi
  for name in "${!scripts[@]}"; do
    app="$work/$name"
    mkdir -p "$app/zunt"
    ln -f "$exe" "$app/zididuroded" 2>/dev/null || cp "$exe" "$app/zididuroded"
    printf '%s\n' "${scripts[$name]}" > "$app/zunt/main.zunt"
    (ulimit -s "$limit" && cd "$work" && exec timeout 120 "$app/zididuroded" \
      > "$work/out" 2> "$work/err" < /dev/null)
    status=$?
    if [[ $status != 1 ]] || ! grep -qx "error\[runtime\]: stack overflow" "$work/err" ||
       grep -q "overflowed its stack\|fatal runtime error" "$work/err"; then
      echo "FAIL [ulimit -s $limit, $name]: status $status"
      grep -v "^    [0-9]*: " "$work/err" | head -10
      fail=1
    else
      echo "ok [ulimit -s $limit, $name]: $(grep -c "^    [0-9]*: " "$work/err") frames"
    fi
  done
done
exit $fail
