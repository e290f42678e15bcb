#!/usr/bin/env bash
# Makes the decoder's test files with the ffmpeg program (Debian's ffmpeg); run once, the files are
# committed. Every file holds 1 s at 48 kHz. FLAC holds a constant level per channel, c/16 for
# channel c counted from 1, so the tests know its samples exactly; the lossy files hold a sine per
# channel (440 Hz times the channel number), Ogg in pages of 0.1 s. WAV files are written by the
# tests themselves.
#   libs/zunt-music/testdata/make.sh
set -euo pipefail
cd "$(dirname "$0")"
enc() { ffmpeg -hide_banner -loglevel error -y -fflags +bitexact -flags +bitexact "$@"; }
levels() {  # LAYOUT COUNT: the constant levels
  local e=() c
  for ((c = 1; c <= $2; c++)); do e+=("$c/16"); done
  echo "aevalsrc=$(IFS='|'; echo "${e[*]}"):s=48000:d=1:c=$1"
}
sines() {
  local e=() c
  for ((c = 1; c <= $2; c++)); do e+=("0.4*sin(2*PI*440*$c*t)"); done
  echo "aevalsrc=$(IFS='|'; echo "${e[*]}"):s=48000:d=1:c=$1"
}
for layout in mono:1 stereo:2 5.1:6; do
  name=${layout%%:*} count=${layout##*:}
  [[ $name == 5.1 ]] && name=six
  enc -f lavfi -i "$(levels "${layout%%:*}" "$count")" -c:a flac -sample_fmt s16 -metadata_header_padding 0 "$name.flac"
  enc -f lavfi -i "$(sines "${layout%%:*}" "$count")" -c:a aac -b:a $((16 * count))k \
    -movflags +faststart "$name.m4a"
  enc -f lavfi -i "$(sines "${layout%%:*}" "$count")" -c:a libvorbis -q:a 0 -page_duration 100000 "$name.ogg"
  # MP3 holds at most two channels.
  [[ $count -le 2 ]] && enc -f lavfi -i "$(sines "${layout%%:*}" "$count")" -c:a libmp3lame \
    -b:a $((32 * count))k "$name.mp3"
done
ls -l
