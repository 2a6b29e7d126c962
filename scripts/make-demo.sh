#!/usr/bin/env bash
# Builds the small demo collection that `make run` opens: a few WAVE recordings of a few
# seconds with titles and cue times written through sonvera-tool, their envelope files made by
# sonvera-tool, one sub-directory, and a SONVERA.INI. Made from nothing (sox generates the
# sound); once it exists only missing or stale envelopes are made.
set -euo pipefail
build=${1:-build}
dest=${2:-demo}
tool="$build/src/tool/sonvera-tool"

if [ ! -x "$tool" ]; then echo "make-demo: $tool is missing" >&2; exit 1; fi
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
if [ -f "$dest/SONVERA.INI" ]; then
  "$tool" envelope make --recursive "$dest" >/dev/null
  exit 0
fi

rm -rf "$dest.tmp"
mkdir -p "$dest.tmp/ARCHIWUM"
cd "$dest.tmp"

# name | seconds | rate | channels | synth | title | performer | intro ms | outro ms
recordings=(
  "DZWONEK.WAV|4|44100|2|sine 440 sine 554|Dzwonek studyjny|Orkiestra Radiowa|1200|3100"
  "SYGNAL.WAV|3|44100|1|sine 1000|Sygnał czasu|Redakcja Techniczna|500|2500"
  "JINGIEL.WAV|6|22050|2|pluck 220 pluck 330|Jingiel poranny — Dzień dobry|Zespół Łąka|2000|5000"
  "ZAPOWIEDZ.WAV|5|44100|1|pinknoise|Zapowiedź audycji|Żaneta Śliwińska|800|4200"
  "ARCHIWUM/WYWIAD.WAV|8|32000|1|brownnoise|Wywiad archiwalny|Gość: Józef Ćwik|1500|7000"
)
for r in "${recordings[@]}"; do
  IFS='|' read -r name secs rate ch synth title perf intro outro <<<"$r"
  # shellcheck disable=SC2086
  sox -n -r "$rate" -c "$ch" -b 16 "$name" synth "$secs" $synth vol 0.4 fade 0.1 "$secs" 0.5
  "$tool" set "$name" "Tyt=$title" "Wyk=$perf" "IntMs=$intro" "OutMs=$outro" \
    "Ktg=DEMO" "Rok=2026" >/dev/null
done
# After the descriptions: a save rewrites the WAVE header, which would make them stale.
"$tool" envelope make --recursive . >/dev/null
printf '[Nazwa programu]\r\nNazwa=SONVERA\r\n[Katalogi]\r\nCzyDyski=1\r\n' > SONVERA.INI

cd ..
mv "$dest.tmp" "$dest"
echo "Demo collection ready in $dest/"
