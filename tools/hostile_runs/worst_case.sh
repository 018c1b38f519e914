#!/usr/bin/env bash
# tools/hostile_runs/worst_case.sh [WxH] [BUILD]: the longest wait a user can
# choose (every setting at its maximum, the Bezier-patch mode, MnIn=1, EmTp=2,
# EfKn=1) against the default run on the same picture, measured in one run:
# both times and their ratio, the render's own time, the longest gap between
# progress lines, whether the pattern's limit was told before the render, and
# how long Ctrl-C takes to end the render. Prints the machine's load beside
# the figures.
#   CORES=N   every run on the last N processors only (taskset), e.g. CORES=4
#   EXTRA="KEY=V ..."   settings over the worst ones, e.g. EXTRA="Trns=99"
#             (at transparency 100 the pattern shows nothing and is not shaded)
# Examples: worst_case.sh 1000x750; CORES=8 worst_case.sh 4000x3000
set -euo pipefail
size="${1:-1000x750}"
build="${2:-$(cd "$(dirname "$0")/../.." && pwd)/build}"
program="$build/hostapp/tesserlace"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pin=()
if [[ -n "${CORES:-}" ]]; then
  all=$(nproc --all)
  (( CORES >= 1 && CORES <= all )) || { echo "CORES must be 1 to $all" >&2; exit 2; }
  pin=(taskset -c "$((all - CORES))-$((all - 1))")
  echo "on processors $((all - CORES)) to $((all - 1)) of $all"
fi

settings=()
while read -r key _kind _def lo _dots hi _label; do
  [[ "$key" == KEY ]] && continue
  v="$hi"
  case "$key" in RndM) v=7 ;; MnIn) v=1 ;; EmTp) v=2 ;; EfKn) v=1 ;; esac
  settings+=(--set "$key=$v")
done < <("$program" --keys)
for s in ${EXTRA:-}; do settings+=(--set "$s"); done

now() { date +%s.%N; }
run() { "${pin[@]}" "$program" -q --registry "$work/registry" --size "$size" "$@"; }
# Runs the program with stderr lines stamped by their arrival time.
stamped() {
  local out="$1"; shift
  local t0; t0=$(now)
  run -o "$work/out.png" "$@" 2>&1 >/dev/null |
    while IFS= read -r line; do printf '%s %s\n' "$(echo "$(now) - $t0" | bc)" "$line"; done > "$out"
  rm -f "$work/registry"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
best=""
for _ in 1 2 3; do
  t0=$(now); run -o "$work/default.png" > /dev/null 2>&1; t1=$(now)
  rm -f "$work/registry"
  d=$(echo "$t1 - $t0" | bc)
  if [[ -z "$best" ]] || (( $(echo "$d < $best" | bc) )); then best="$d"; fi
done
echo "default run on $size: ${best} s (best of 3)"

t0=$(now); stamped "$work/worst.log" "${settings[@]}"; t1=$(now)
worst=$(echo "$t1 - $t0" | bc)
echo "worst case on $size${EXTRA:+ with $EXTRA}: ${worst} s; ratio $(echo "scale=1; $worst / $best" | bc)"
awk '/progress 75%/ && !s { s = $1 } /progress 100%/ { e = $1 }
     END { if (s && e) printf "the render: %.2f s (progress 75%% to 100%%)\n", e - s }' "$work/worst.log"
awk '/progress/ { if (last != "" && $1 - last > gap) { gap = $1 - last; at = $3 } last = $1 }
     END { printf "longest gap between progress lines: %.2f s (before %s): %s\n", gap, at,
                  gap <= 2 ? "within the 2 s promised" : "OVER the 2 s promised" }' "$work/worst.log"
told=$(awk '/Plugin Alert/ { print $1; exit }' "$work/worst.log")
render=$(awk '/progress 60%/ { print $1; exit }' "$work/worst.log")
if [[ -n "$told" && -n "$render" ]] && (( $(echo "$told <= $render" | bc) )); then
  echo "limit told at ${told} s, before the render (which starts at ${render} s)"
else
  echo "limit told at '${told:-never}', render started at '${render:-?}'"
fi

# Ctrl-C once the render is under way (past 75 %).
# (Started directly, not through a function: the signal must reach the program.)
"${pin[@]}" "$program" -q --registry "$work/registry" --size "$size" -o "$work/cancel.png" "${settings[@]}" \
  2> "$work/cancel.log" > /dev/null &
pid=$!
until grep -Eq 'progress (7[6-9]|[89][0-9])%' "$work/cancel.log" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do
  sleep 0.02
done
t0=$(now); kill -INT "$pid" 2>/dev/null || true
code=0; wait "$pid" || code=$?
t1=$(now)
echo "Ctrl-C mid-render: ended after $(echo "$t1 - $t0" | bc) s with exit $code; output $( [[ -e "$work/cancel.png" ]] && echo written || echo 'not written')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
