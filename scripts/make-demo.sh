#!/usr/bin/env bash
# Builds the demo library that `make run` opens: about sixty short WAVE recordings in four
# directories (songs, jingles, archive talks) with titles, performers, categories, moods,
# tempi, years and cue times written through sonvera-tool (some with Polish letters), their
# envelope files made by sonvera-tool, and a SONVERA.INI: enough to try "Szukaj" (Ctrl+F). Made from nothing (sox generates the
# sound); once it exists only missing or stale envelopes are made.
set -euo pipefail
build=${1:-build}
dest=${2:-demo}
tool="$build/src/tool/sonvera-tool"

if [ ! -x "$tool" ]; then echo "make-demo: $tool is missing" >&2; exit 1; fi
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
# A demo made before it grew into a library gets the recordings it lacks; what is there
# (perhaps edited by the user) stays as it is.
if [ -f "$dest/SONVERA.INI" ]; then
  work="$dest"
else
  rm -rf "$dest.tmp"
  work="$dest.tmp"
fi
mkdir -p "$work/ARCHIWUM" "$work/MUZYKA" "$work/JINGLE"
cd "$work"

made=0
# name | seconds | rate | channels | synth | then the description fields, each Pole=wartość
add() {
  local name=$1 secs=$2 rate=$3 ch=$4 synth=$5
  shift 5
  [ -f "$name" ] && return 0
  # shellcheck disable=SC2086
  sox -n -r "$rate" -c "$ch" -b 16 "$name" synth "$secs" $synth vol 0.4 fade 0.1 "$secs" 0.5
  "$tool" set "$name" "$@" >/dev/null
  made=$((made + 1))
}

add DZWONEK.WAV 4 44100 2 "sine 440 sine 554" "Tyt=Dzwonek studyjny" "Wyk=Orkiestra Radiowa" \
  IntMs=1200 OutMs=3100 Ktg=DEMO Rok=2026
add SYGNAL.WAV 3 44100 1 "sine 1000" "Tyt=Sygnał czasu" "Wyk=Redakcja Techniczna" \
  IntMs=500 OutMs=2500 Ktg=DEMO Rok=2026
add JINGIEL.WAV 6 22050 2 "pluck 220 pluck 330" "Tyt=Jingiel poranny — Dzień dobry" \
  "Wyk=Zespół Łąka" IntMs=2000 OutMs=5000 Ktg=DEMO Rok=2026
add ZAPOWIEDZ.WAV 5 44100 1 pinknoise "Tyt=Zapowiedź audycji" "Wyk=Żaneta Śliwińska" \
  IntMs=800 OutMs=4200 Ktg=DEMO Rok=2026
add ARCHIWUM/WYWIAD.WAV 8 32000 1 brownnoise "Tyt=Wywiad archiwalny" "Wyk=Gość: Józef Ćwik" \
  IntMs=1500 OutMs=7000 Ktg=DEMO Rok=2026

# The music: songs of 12 to 29 seconds, each with a performer, a year, a tempo, a mood and an
# intro (the talk-over time) of 2 to 10 seconds.
titles=("Słoneczny poranek" "Łódź nocą" "Zażółć gęślą jaźń" "Dla Elizy" "Wiosenny walc"
  "Między nami" "Ostatni tramwaj" "Żółty parasol" "Deszczowa piosenka" "Nad Wisłą"
  "Księżycowa ballada" "Zimowy świt" "Gorące lato" "Czarna kawa" "Pociąg do Gdańska"
  "Róże dla ciebie" "Wieczór w Krakowie" "Niebieski ptak" "Świąteczny czas" "Tańcz ze mną"
  "Ćma i płomień" "Srebrny księżyc" "Jesienne liście" "Autostrada" "Kołysanka"
  "Pierwsza miłość" "Ognisko" "Wolny wiatr" "Małe miasto" "Północ")
performers=("Anna Nowak" "Kowalski i Przyjaciele" "Zespół Łąka" "Beethoven" "Grażyna Źróbek"
  "Trio Jazzowe Śródmieście" "Marek Żak" "Chór Dziecięcy" "Piotr Łęcki" "Orkiestra Radiowa")
moods=("wesoły" "spokojny" "energiczny" "nostalgiczny" "romantyczny")
synths=("pluck 220 pluck 277 pluck 330" "sine 330 sine 415" "square 110 sine 440"
  "pluck 196 pluck 247" "sine 262 sine 330 sine 392" "triangle 147 sine 294")
for i in $(seq 0 29); do
  n=$(printf '%02d' $((i + 1)))
  secs=$((12 + (i * 7) % 18))
  intro=$((2000 + (i * 1700) % 8000))
  outro=$(( (secs - 2) * 1000 ))
  add "MUZYKA/PIOS$n.WAV" "$secs" 11025 1 "${synths[i % 6]}" "Tyt=${titles[i]}" \
    "Wyk=${performers[i % 10]}" "Kom=${performers[(i + 3) % 10]}" "Aut=${performers[(i + 7) % 10]}" \
    Ktg=PIOSENKA "Nas=${moods[i % 5]}" "Bpm=$((72 + (i * 13) % 70))" "Rok=$((1965 + (i * 11) % 60))" \
    "Wyd=Polskie Nagrania" "Kod=PN-$((1000 + i * 37))" IntMs=$intro OutMs=$outro
done

# Jingles, trailers and station calls: 2 to 7 seconds, some without a performer.
jingles=("Dzień dobry, tu Sonvera" "Wiadomości" "Pogoda" "Korki na drogach" "Sport"
  "Muzyczna środa" "Poranne pasmo" "Wieczór z jazzem" "Lista przebojów" "Dobranoc"
  "Reklama" "Zwiastun weekendu" "Sygnał stacji" "Godzina" "Horoskop" "Kącik słuchaczy"
  "Koncert życzeń" "Świąteczne życzenia")
for i in $(seq 0 17); do
  n=$(printf '%02d' $((i + 1)))
  secs=$((2 + i % 6))
  perf=()
  if [ $((i % 3)) -ne 2 ]; then perf=("Wyk=Studio Sonvera"); fi
  add "JINGLE/JING$n.WAV" "$secs" 22050 1 "pluck $((300 + i * 20)) sine $((600 + i * 15))" \
    "Tyt=${jingles[i]}" "${perf[@]}" Ktg=JINGIEL "Nas=${moods[(i + 2) % 5]}" \
    IntMs=$((300 + i * 50)) OutMs=$(( (secs - 1) * 1000 )) Rok=2026
done

# The archive: talks of a few seconds each.
talks=("Rozmowa z poetą" "Reportaż z Gdyni" "Słuchowisko: Pan Tadeusz" "Wspomnienia żołnierza"
  "Kronika roku 1980" "Audycja dla dzieci" "Magazyn rolniczy")
for i in $(seq 0 6); do
  n=$(printf '%02d' $((i + 1)))
  add "ARCHIWUM/AUD$n.WAV" $((5 + i)) 16000 1 brownnoise "Tyt=${talks[i]}" \
    "Wyk=Redakcja Archiwum" Ktg=WYWIAD "Rok=$((1958 + i * 9))" IntMs=1000 OutMs=$((4000 + i * 1000))
done

# After the descriptions: a save rewrites the WAVE header, which would make them stale.
"$tool" envelope make --recursive . >/dev/null
[ -f SONVERA.INI ] || printf '[Nazwa programu]\r\nNazwa=SONVERA\r\n[Katalogi]\r\nCzyDyski=1\r\n' > SONVERA.INI

cd - >/dev/null
if [ "$work" != "$dest" ]; then
  mv "$work" "$dest"
  echo "Demo collection ready in $dest/"
elif [ "$made" -gt 0 ]; then
  echo "Demo collection: $made recordings added in $dest/"
fi
