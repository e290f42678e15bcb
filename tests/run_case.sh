#!/usr/bin/env bash
# Runs one end-to-end case: run_case.sh EXE CASE_DIR NAME
#
# The case is CASE_DIR/NAME.zunt with:
#   NAME.out     expected standard output (required, may be empty)
#   NAME.err     expected standard error, byte for byte (optional: unchecked when absent)
#   NAME.errpattern  used instead of NAME.err where stderr varies (timings): one extended regular
#                expression per line, each matching the whole of the same stderr line; the line
#                counts must agree (optional)
#   NAME.status  expected exit status (optional, default 0)
#   NAME.env     KEY=VALUE lines added to the environment (optional). The program sees an ALSA
#                configuration without devices (an empty file) unless this sets ALSA_CONFIG_PATH;
#                ALSA reads it once the program has moved to its own folder, so a relative path
#                names a file of NAME.d/
#   NAME.d/      files copied beside the executable, e.g. modules under zunt/ (optional)
#   NAME.nomain  marker: run without zunt/main.zunt
#   NAME.instruments  marker: the instruments/ folder the build placed beside the program (the
#                installation's patch files) is copied beside it too
#   NAME.demo    in place of NAME.zunt: the case runs the demo as the build placed it, the zunt/
#                folder beside the executable; the file only says what the case checks
#   NAME.xvfb    run on a virtual X display (xvfb-run -a); when not empty, a bash script started
#                beside the program on the same display, with the program's path as $1 (it drives
#                the window, e.g. with xdotool)
#   NAME.weston  run on a headless Wayland compositor (with_weston.sh) with no X display; when not
#                empty, a bash script started beside the program on the same compositor, with the
#                program's path as $1
#   NAME.beside  a bash script started beside the program (no display), with the program's path
#                as $1 (it plays the program's peer, e.g. a network client)
#   NAME.check   bash script run afterwards in the program's folder with the standard output
#                file as $1 (checks written files); its failure fails the case. With it, NAME.out
#                is optional
#
# The executable is hard-linked (copied across file systems; never a symbolic link: it finds its
# folder through /proc/self/exe, which names the link it was started by) into a fresh folder with
# the case as zunt/main.zunt and started from another working directory. A failed
# run must leave zididuroded.log beside the executable holding the last report on standard error
# (without its final line feed); a successful run must leave no log.
set -u
exe=$1 dir=$2 name=$3
case_base="$dir/$name"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app="$work/app" caller="$work/caller"
mkdir -p "$app/zunt" "$caller"
ln "$exe" "$app/zididuroded" 2>/dev/null || cp "$exe" "$app/zididuroded"
if [[ -e "$case_base.demo" ]]; then
  cp -R "$(dirname "$exe")/zunt/." "$app/zunt/"
elif [[ ! -e "$case_base.nomain" ]]; then
  cp "$case_base.zunt" "$app/zunt/main.zunt"
fi
[[ -f "$case_base.instruments" ]] && cp -R "$(dirname "$exe")/instruments" "$app/"
[[ -d "$case_base.d" ]] && cp -R "$case_base.d/." "$app/"

: > "$work/no-sound-devices.conf"
env_args=("ALSA_CONFIG_PATH=$work/no-sound-devices.conf")
if [[ -f "$case_base.env" ]]; then
  while IFS= read -r line || [[ -n "$line" ]]; do
    [[ -z "$line" || "$line" == \#* ]] && continue
    env_args+=("$line")
  done < "$case_base.env"
fi

expected_status=0
[[ -f "$case_base.status" ]] && expected_status=$(tr -d '[:space:]' < "$case_base.status")

runner=()
if [[ -f "$case_base.xvfb" ]]; then
  runner=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"
          bash -c '[[ -s "$0" ]] && bash "$0" "$1" & exec "$@"' "$(realpath "$case_base.xvfb")")
elif [[ -f "$case_base.beside" ]]; then
  runner=(bash -c 'bash "$0" "$1" & exec "$@"' "$(realpath "$case_base.beside")")
elif [[ -f "$case_base.weston" ]]; then
  runner=(bash "$(dirname "$(realpath "$0")")/with_weston.sh"
          bash -c '[[ -s "$0" ]] && bash "$0" "$1" & exec "$@"' "$(realpath "$case_base.weston")")
fi
# A session's Wayland compositor is never used: windows open on Xvfb or on a case's own weston.
(cd "$caller" && env -u NO_COLOR -u CLICOLOR_FORCE -u ZUNT_LANG -u ZUNT_BACKTRACE -u WAYLAND_DISPLAY \
  "${env_args[@]}" "${runner[@]}" "$app/zididuroded" > "$work/stdout" 2> "$work/stderr" < /dev/null)
status=$?

failed=0
report() { echo "FAIL [$name]: $*"; failed=1; }
show_diff() { diff -u "$1" "$2" | cat -A | head -40; }

[[ "$status" == "$expected_status" ]] || report "exit status $status, expected $expected_status"
if [[ -f "$case_base.check" ]] &&
   ! (check=$(realpath "$case_base.check") && cd "$app" && bash "$check" "$work/stdout"); then
  report "$name.check failed"
fi
if [[ -f "$case_base.out" || ! -f "$case_base.check" ]] && ! cmp -s "$case_base.out" "$work/stdout"; then
  report "standard output differs"
  show_diff "$case_base.out" "$work/stdout"
fi
if [[ -f "$case_base.errpattern" ]]; then
  mapfile -t patterns < "$case_base.errpattern"
  mapfile -t lines < "$work/stderr"
  if (( ${#patterns[@]} != ${#lines[@]} )); then
    report "standard error has ${#lines[@]} lines, expected ${#patterns[@]}"
  else
    for i in "${!patterns[@]}"; do
      if ! [[ "${lines[i]}" =~ ^(${patterns[i]})$ ]]; then
        report "standard error line $((i + 1)) does not match"
        printf '  pattern: %s\n  line:    %s\n' "${patterns[i]}" "${lines[i]}"
        break
      fi
    done
  fi
elif [[ -f "$case_base.err" ]] && ! cmp -s "$case_base.err" "$work/stderr"; then
  report "standard error differs"
  show_diff "$case_base.err" "$work/stderr"
fi

log="$app/zididuroded.log"
[[ -e "$caller/zididuroded.log" ]] && report "log written in the caller's folder"
if [[ "$status" == 0 ]]; then
  [[ -e "$log" ]] && report "a successful run left $log"
elif [[ ! -f "$log" ]]; then
  report "no zididuroded.log beside the executable"
else
  # The log is the last report: standard error ends with it and one line feed, at a line start.
  printf '\n' >> "$log"
  log_size=$(stat -c %s "$log") err_size=$(stat -c %s "$work/stderr")
  if (( log_size > err_size )) ||
     ! cmp -s "$log" <(tail -c "$log_size" "$work/stderr") ||
     { (( log_size < err_size )) &&
       [[ $(head -c $((err_size - log_size)) "$work/stderr" | tail -c 1 | od -An -c | tr -d ' ') != '\n' ]]; }; then
    report "zididuroded.log is not the report on standard error"
    echo "--- log:"; cat -A "$log" | head -20
  fi
fi

if (( failed )); then
  echo "--- stdout:"; cat -A "$work/stdout" | head -20
  echo "--- stderr:"; cat -A "$work/stderr" | head -20
  exit 1
fi
echo "ok [$name]"
