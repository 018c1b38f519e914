#!/usr/bin/env bash
# tools/hostile_runs/cmyk_kills.sh [KILLS] [BUILD]: kills CMYK runs with
# SIGKILL at random moments late in the run (from half of its time to its end)
# and checks each time that a PNG never stands without its whole PAM and that
# the record and registry never get ahead of the outputs.
set -euo pipefail
kills="${1:-200}"
build="${2:-$(cd "$(dirname "$0")/../.." && pwd)/build}"
program="$build/hostapp/tesserlace"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
args=(-q --size 800x600 --mode cmyk -o out.png --record rec.txt --registry registry)

now() { date +%s%N; }
"$program" "${args[@]}" > /dev/null 2>&1
pam_size=$(stat -c %s out.cmyk.pam)
t0=$(now); "$program" "${args[@]}" > /dev/null 2>&1; t1=$(now)
span=$(( (t1 - t0) / 1000 ))  # microseconds
echo "a run takes $(( span / 1000 )) ms; killing $kills runs between $(( span / 2000 )) and $(( span * 11 / 10000 )) ms"
bad=0; pngs=0; pams=0
for ((k = 0; k < kills; ++k)); do
  rm -f out.png out.cmyk.pam rec.txt
  cp registry registry.before
  delay=$(( span / 2 + RANDOM * RANDOM % (span * 6 / 10 + 1) ))
  "$program" "${args[@]}" > /dev/null 2>&1 &
  pid=$!
  sleep "$(echo "scale=6; $delay / 1000000" | bc)"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ -e out.png ]] && pngs=$((pngs + 1))
  [[ -e out.cmyk.pam ]] && pams=$((pams + 1))
  if [[ -e out.png && ( ! -e out.cmyk.pam || $(stat -c %s out.cmyk.pam) != "$pam_size" ) ]]; then
    echo "kill $k: a PNG without its whole PAM"; bad=$((bad + 1))
  fi
  if [[ -e rec.txt && ! -e out.png ]]; then echo "kill $k: a record ahead of its outputs"; bad=$((bad + 1)); fi
  if ! cmp -s registry registry.before && [[ ! -e rec.txt ]]; then echo "kill $k: the registry ahead of the record"; bad=$((bad + 1)); fi
  ls -A | grep -q '^\.tsl-tmp-' && { echo "kill $k: a temporary left"; }
done
echo "$kills kills: $pngs left a PNG, $pams a PAM, $bad broke the order"
[[ "$bad" == 0 ]]
