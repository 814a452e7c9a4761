#!/usr/bin/env bash
# Makes the WAV and MP3 decoding fixtures and the reference decodings beside
# them (sox and lame, Debian packages `sox`, `libsox-fmt-mp3`, `lame`). Run once;
# the tests read the committed files and need none of the tools.
set -euo pipefail
cd "$(dirname "$0")"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
sox -D -n -r 44100 -c 1 -b 16 "$t/m.wav" synth 0.2 sine 300-3000 synth 0.2 whitenoise amod 0.15 vol 0.6
sox -D -n -r 44100 -c 2 -b 16 "$t/s.wav" synth 0.2 sine 300-3000 sine 700 synth 0.2 whitenoise amod 0.15 vol 0.6
cp "$t/m.wav" pcm16_mono.wav
cp "$t/s.wav" pcm16_stereo.wav
for ch in mono stereo; do
  src="$t/${ch:0:1}.wav"
  sox -D "$src" -e ima-adpcm "ima_$ch.wav"
  sox -D "$src" -e ms-adpcm "ms_$ch.wav"
  for f in "pcm16_$ch" "ima_$ch" "ms_$ch"; do
    sox -D "$f.wav" -t raw -e signed -b 16 -L "$f.s16"
  done
  lame --quiet --noreplaygain -b 96 --resample 44.1 "$src" "mp3_$ch.mp3"
  sox -D "mp3_$ch.mp3" -t raw -e signed -b 16 -L "mp3_$ch.s16"
done
