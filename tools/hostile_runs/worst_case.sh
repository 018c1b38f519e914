#!/usr/bin/env bash
# tools/hostile_runs/worst_case.sh [WxH] [BUILD]: the longest wait a user can
# choose (every setting at its maximum, the Bezier-patch mode, MnIn=1, EmTp=2,
# EfKn=1) against the default run on the same picture, measured in one run:
# both times and their ratio, the longest gap between progress lines, whether
# the pattern's limit was told before the render, and how long Ctrl-C takes to
# end the render. Prints the machine's load beside the figures.
set -euo pipefail
size="${1:-1000x750}"
build="${2:-$(cd "$(dirname "$0")/../.." && pwd)/build}"
program="$build/hostapp/tesserlace"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

settings=()
while read -r key _kind _def lo _dots hi _label; do
  [[ "$key" == KEY ]] && continue
  v="$hi"
  case "$key" in RndM) v=7 ;; MnIn) v=1 ;; EmTp) v=2 ;; EfKn) v=1 ;; esac
  settings+=(--set "$key=$v")
done < <("$program" --keys)

now() { date +%s.%N; }
# Runs the program with stderr lines stamped by their arrival time.
stamped() {
  local out="$1"; shift
  local t0; t0=$(now)
  "$program" -q --registry "$work/registry" --size "$size" -o "$work/out.png" "$@" 2>&1 >/dev/null |
    while IFS= read -r line; do printf '%s %s\n' "$(echo "$(now) - $t0" | bc)" "$line"; done > "$out"
  rm -f "$work/registry"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
best=""
for _ in 1 2 3; do
  t0=$(now); "$program" -q --registry "$work/registry" --size "$size" -o "$work/default.png" > /dev/null 2>&1; t1=$(now)
  rm -f "$work/registry"
  d=$(echo "$t1 - $t0" | bc)
  if [[ -z "$best" ]] || (( $(echo "$d < $best" | bc) )); then best="$d"; fi
done
echo "default run on $size: ${best} s (best of 3)"

t0=$(now); stamped "$work/worst.log" "${settings[@]}"; t1=$(now)
worst=$(echo "$t1 - $t0" | bc)
echo "worst case on $size: ${worst} s; ratio $(echo "scale=1; $worst / $best" | bc)"
awk '/progress/ { if (last != "" && $1 - last > gap) gap = $1 - last; last = $1 }
     END { printf "longest gap between progress lines: %.2f s\n", gap }' "$work/worst.log"
told=$(awk '/Plugin Alert/ { print $1; exit }' "$work/worst.log")
render=$(awk '/progress 60%/ { print $1; exit }' "$work/worst.log")
if [[ -n "$told" && -n "$render" ]] && (( $(echo "$told <= $render" | bc) )); then
  echo "limit told at ${told} s, before the render (which starts at ${render} s)"
else
  echo "limit told at '${told:-never}', render started at '${render:-?}'"
fi

# Ctrl-C once the render is under way.
"$program" -q --registry "$work/registry" --size "$size" -o "$work/cancel.png" "${settings[@]}" 2> "$work/cancel.log" > /dev/null &
pid=$!
until grep -q 'progress 8[0-9]%' "$work/cancel.log" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
t0=$(now); kill -INT "$pid" 2>/dev/null || true
code=0; wait "$pid" || code=$?
t1=$(now)
echo "Ctrl-C mid-render: ended after $(echo "$t1 - $t0" | bc) s with exit $code; output $( [[ -e "$work/cancel.png" ]] && echo written || echo 'not written')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
