#!/usr/bin/env bash
# help_pages_test.sh HELP_FOLDER SHOTS_FOLDER CHECK_PAGE: opens every help
# page in headless Chromium through CHECK_PAGE, which fails any page whose
# stylesheet, image or link does not load, and saves a screenshot of each
# page in the light and the dark scheme into SHOTS_FOLDER. Exit 77 (skipped)
# only when Chromium is not installed.
set -euo pipefail
help="$(cd "$1" && pwd)"
shots="$2"
check="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"

browser="$(command -v chromium || command -v chromium-browser || true)"
if [[ -z "$browser" ]]; then
  echo "skipped: chromium is not installed (scripts/deps installs it)"
  exit 77
fi

# The four pages the plug-in opens must be there; every page there is checked.
pages=()
for p in tesserlacedoc.html tesserlacedoc_geometry.html tesserlacedoc_material.html VarlochManual_parameter.html; do
  [[ -f "$help/$p" ]] || { echo "FAIL: $help/$p is missing"; exit 1; }
done
for f in "$help"/*.html; do pages+=("$(basename "$f")"); done

# file:// URL of a path, every byte outside the unreserved set escaped.
file_url() {
  local s="$1" out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c="${s:i:1}"
    case "$c" in
      [A-Za-z0-9/._~-]) out+="$c" ;;
      *) out+="$(printf '%%%02X' "'$c")" ;;
    esac
  done
  echo "file://$out"
}

profiles="$(mktemp -d)"
trap 'rm -rf "$profiles"' EXIT
mkdir -p "$shots"
log="$shots/chromium.log"
: > "$log"
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
  --disable-sync --allow-file-access-from-files --hide-scrollbars --force-device-scale-factor=1)
[[ "$(id -u)" -eq 0 ]] && flags+=(--no-sandbox)
run() {  # run PROFILE ARGS...: one browser with a fresh profile, never longer than a minute
  local profile="$profiles/$1"
  shift
  timeout 60 "$browser" "${flags[@]}" --user-data-dir="$profile" "$@" 2>> "$log"
}

list="$(IFS=,; echo "${pages[*]}")"
dom="$(run check --virtual-time-budget=10000 --dump-dom "$(file_url "$check")?dir=$(file_url "$help/")&pages=$list")"
verdict="$(sed -n '/<pre id="verdict">/,/<\/pre>/p' <<< "$dom" | sed -e 's/<pre id="verdict">//' -e 's#</pre>.*##')"
echo "$verdict"
status=0
declare -A height
for p in "${pages[@]}"; do
  line="$(grep -E "^ok $p [0-9]+$" <<< "$verdict" || true)"
  if [[ -z "$line" ]]; then
    status=1
  else
    height[$p]="${line##* }"
  fi
done
grep -q '^fail ' <<< "$verdict" && status=1
if ((status != 0)); then
  echo "FAIL: see the lines above; the browser said:"
  tail -n 20 "$log"
  exit 1
fi

# The whole page at a desktop width, light and dark, side by side.
pids=()
for p in "${pages[@]}"; do
  h="${height[$p]}"
  ((h > 12000)) && h=12000
  name="${p%.html}"
  run "$name" --window-size=1000,"$h" --screenshot="$shots/$name.png" "$(file_url "$help/$p")" > /dev/null &
  pids+=($!)
  run "$name-dark" --force-dark-mode --window-size=1000,"$h" --screenshot="$shots/$name-dark.png" \
    "$(file_url "$help/$p")" > /dev/null &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for p in "${pages[@]}"; do
  for s in "" "-dark"; do
    [[ -s "$shots/${p%.html}$s.png" ]] || { echo "FAIL: no screenshot of $p$s"; status=1; }
  done
done
((status == 0)) && echo "screenshots in $shots"
exit "$status"
