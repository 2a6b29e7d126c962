#!/usr/bin/env bash
# The index under harm, with the real sonvera-tool: 16 KiB of random bytes at 8 places of the
# index, four finds at once on a damaged index (ROUNDS rounds), a read-only index (run as a
# user other than root), a write lock held by another program for 7 s, a full disk (a small
# tmpfs, when this may mount one). For each case it prints what find and index answered: the
# count found against the count expected, the exit codes, the line said, and SQLite's own
# integrity check of the index afterwards.
#   scripts/index-failures.sh [TOOL] [RECORDINGS] [ROUNDS]
set -uo pipefail
TOOL=$(realpath "${1:-build/src/tool/sonvera-tool}")
N=${2:-2536}
ROUNDS=${3:-150}
WORK=$(mktemp -d /tmp/sonvera-index-failures-XXXXXX)
trap 'umount "$WORK/full" 2>/dev/null; rm -rf "$WORK"' EXIT
LIB=$WORK/LIB
export SONVERA_INDEX=$WORK/cache/index.sqlite

# A small WAVE (0.1 s of silence), copied into 40 directories.
python3 - "$LIB" "$N" <<'PY'
import os, struct, sys
lib, n = sys.argv[1], int(sys.argv[2])
pcm = b"\0" * 1600
fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
wave = b"RIFF" + struct.pack("<I", len(body)) + body
for i in range(n):
    d = os.path.join(lib, "D%02d" % (i % 40))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "NAGRANIE%05d.WAV" % i), "wb") as f:
        f.write(wave)
PY

found() { "$TOOL" find --in "$LIB" nagranie 2>"$WORK/err" | wc -l; }
integrity() { sqlite3 "$SONVERA_INDEX" "PRAGMA integrity_check" 2>&1 | head -1; }
fresh() { rm -rf "$WORK/cache"; "$TOOL" index --recursive "$LIB" >/dev/null 2>&1;
          sqlite3 "$SONVERA_INDEX" "PRAGMA wal_checkpoint(TRUNCATE)" >/dev/null; }
damage() { dd if=/dev/urandom of="$SONVERA_INDEX" bs=1 seek="$1" count=16384 conv=notrunc status=none; }

echo "== damaged pages (16 KiB of random bytes), $N recordings"
for fraction in 0 0.003 0.05 0.25 0.5 0.75 0.9 1.0; do
  fresh
  size=$(stat -c %s "$SONVERA_INDEX")
  offset=$(python3 -c "s=$size; print(min(int(s*$fraction)//4096*4096, s-16384))")
  damage "$offset"
  t0=$(date +%s.%N); got=$(found); rc=$?; t1=$(date +%s.%N)
  said=$(grep -c "odłożony" "$WORK/err")
  again=$(found)
  "$TOOL" index --recursive "$LIB" 2>"$WORK/ierr" >/dev/null; irc=$?
  printf 'offset %9d of %9d: find %5d/%d (%.2f s, moved aside: %s), next find %5d, index exit %d, integrity %s\n' \
    "$offset" "$size" "$got" "$N" "$(echo "$t1 - $t0" | bc)" "$said" "$again" "$irc" "$(integrity)"
done

echo "== four finds at once on a damaged index, $ROUNDS rounds"
bad=0; short=0
for ((r = 0; r < ROUNDS; r++)); do
  fresh
  damage $(( (r % 4) * 4096 ))
  for k in 1 2 3 4; do ( "$TOOL" find --in "$LIB" nagranie 2>"$WORK/e$k" | wc -l >"$WORK/n$k"; echo $? >"$WORK/rc$k" ) & done
  wait
  for k in 1 2 3 4; do
    if [ "$(cat "$WORK/n$k")" != "$N" ]; then
      short=$((short + 1)); echo "round $r find $k: $(cat "$WORK/n$k")/$N: $(tr '\n' ' ' <"$WORK/e$k")"
    fi
  done
  [ "$(integrity)" = ok ] || { bad=$((bad + 1)); echo "round $r: integrity: $(integrity)"; }
done
echo "rounds $ROUNDS: finds short of $N: $short; remade index failing the integrity check: $bad"

echo "== a write lock held by another program for 7 s"
fresh
cp "$LIB/D00/NAGRANIE00000.WAV" "$LIB/D00/NOWE-NAGRANIE.WAV"
( sqlite3 "$SONVERA_INDEX" "BEGIN IMMEDIATE; SELECT 1;" ".shell sleep 7" "COMMIT;" >/dev/null ) &
sleep 0.5
t0=$(date +%s.%N); "$TOOL" index --recursive "$LIB" 2>"$WORK/ierr" >/dev/null; irc=$?; t1=$(date +%s.%N)
echo "index: exit $irc in $(echo "$t1 - $t0" | bc) s: $(tr '\n' ' ' <"$WORK/ierr")"
got=$(found); echo "find: $got/$((N + 1)): $(tr '\n' ' ' <"$WORK/err")"
wait
rm -f "$LIB/D00/NOWE-NAGRANIE.WAV"

if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  echo "== a read-only index (as nobody)"
  chmod -R a+rwX "$WORK"; chmod 755 "$WORK"
  export SONVERA_INDEX
  runuser -u nobody -- env SONVERA_INDEX="$SONVERA_INDEX" HOME=/tmp "$TOOL" index --recursive "$LIB" >/dev/null 2>&1
  cp "$LIB/D01/NAGRANIE00001.WAV" "$LIB/D01/NOWE-NAGRANIE.WAV"; chmod a+r "$LIB/D01/NOWE-NAGRANIE.WAV"
  chmod 444 "$WORK"/cache/*; chmod 555 "$WORK/cache"
  got=$(runuser -u nobody -- env SONVERA_INDEX="$SONVERA_INDEX" HOME=/tmp "$TOOL" find --in "$LIB" nagranie 2>"$WORK/err" | wc -l)
  echo "find: $got/$((N + 1)): $(tr '\n' ' ' <"$WORK/err")"
  runuser -u nobody -- env SONVERA_INDEX="$SONVERA_INDEX" HOME=/tmp "$TOOL" index --recursive "$LIB" 2>"$WORK/ierr" >/dev/null; irc=$?
  echo "index: exit $irc: $(tr '\n' ' ' <"$WORK/ierr")"
  chmod 755 "$WORK/cache"; chmod 644 "$WORK"/cache/*
  rm -f "$LIB/D01/NOWE-NAGRANIE.WAV"
fi

mkdir -p "$WORK/full"
if mount -t tmpfs -o size=1m tmpfs "$WORK/full" 2>/dev/null; then
  echo "== a full disk under the index (1 MiB tmpfs)"
  SONVERA_INDEX=$WORK/full/index.sqlite "$TOOL" index --recursive "$LIB" 2>"$WORK/ierr" >/dev/null; irc=$?
  echo "index: exit $irc: $(tr '\n' ' ' <"$WORK/ierr")"
  got=$(SONVERA_INDEX=$WORK/full/index.sqlite "$TOOL" find --in "$LIB" nagranie 2>"$WORK/err" | wc -l)
  echo "find: $got/$N: $(tr '\n' ' ' <"$WORK/err")"
  umount "$WORK/full"
else
  echo "== a full disk: no tmpfs can be mounted here (the test's page limit stands in for it)"
fi
