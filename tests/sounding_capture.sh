# Sourced by the checks of the cases that record what the program plays through a "default" ALSA
# device made of the file device over the null device, with `truncate false`: every stream the
# program opens on it then records to a file of its own in the program's folder, captured.raw,
# then captured.raw.0001, captured.raw.0002, ...
#
# One file shared by two streams would not hold their mix: each stream writes at its own offset
# and the later writer of a stretch wins. A run opens the script sound engine's stream at its
# start and the workstation opens another, so a loaded machine that held the silent stream's
# thread back for a moment had it catch up over the workstation's sound with zeros. A mixing
# device plays the streams' sum; where a single stream sounds, that sum is its recording.

# sounding_frames OUT: the recording that holds sound, as its frames that are not all zero (one
# "left right" line of 16-bit stereo each) in OUT. Fails, saying why, when no recording sounds
# or more than one does.
sounding_frames() {
  local out=$1 file found=""
  for file in captured.raw*; do
    [[ -f "$file" ]] || continue
    od -An -v -td2 -w4 "$file" | awk '$1 != 0 || $2 != 0' > "$out.next"
    [[ -s "$out.next" ]] || continue
    [[ -z "$found" ]] || { echo "both $found and $file hold sound"; rm -f "$out.next"; return 1; }
    found=$file
    mv "$out.next" "$out"
  done
  rm -f "$out.next"
  [[ -n "$found" ]] || { echo "nothing was played"; return 1; }
}
