#!/usr/bin/env bash
# Runs the station on the simulated production line against local stand-ins
# for the factory back-end and the label printer: installs what is missing,
# builds a Release tree with its application folder, starts tools/backend-sim
# on a free port of 127.0.0.1 with a demo order and the demo's own print server
# (scripts/demo/print-server.sh: each label lands as a PDF file in the
# application folder's printed-labels/), points config.ini at the back-end and
# the demo's label template and starts the station with its print client on
# that server. Log in (the password "demo" is remembered), pick an order and
# watch the line's cameras being tested, labelled and submitted. Closing the
# station stops both stand-ins; the forms the back-end received stay in
# demo-results.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build-release}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTATION_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target dravonix backend-sim

# The build lays out Skin/, the translation and the speaker sound here. The print
# client takes only an absolute path for a socket.
app=$(cd "$BUILD_DIR/station-app" && pwd)
cp sdk/sim/SimLineProfile.json "$app/SimProfile.json"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to show the station on (DISPLAY is not set)" >&2
  exit 1
fi

children=()
stop_children() {
  for pid in "${children[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${children[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_children EXIT

# Waits until the log of the child pid holds a line starting with prefix; the
# rest of that line, or nothing when the child ended first or took over 60 s.
wait_for_line() {
  local log=$1 pid=$2 prefix=$3 line=""
  for _ in $(seq 600); do
    line=$(sed -n "s/^$prefix//p" "$log" | head -n 1)
    [ -n "$line" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  printf '%s' "$line"
}

simlog="$app/backend-sim.log"
"$BUILD_DIR/tools/backend-sim/backend-sim" --port 0 --results "$app/demo-results.txt" \
  --reply "init/test/config=scripts/demo/TestConfig.json" >"$simlog" 2>&1 &
sim=$!
children+=("$sim")
host=$(wait_for_line "$simlog" "$sim" "backend-sim listening on ")
if [ -z "$host" ]; then
  echo "run.sh: the back-end stand-in did not start:" >&2
  cat "$simlog" >&2
  exit 1
fi
echo "run.sh: back-end stand-in on $host"

# Its log stays beside its folder, which every start of the server makes afresh.
printlog="$app/print-server.log"
scripts/demo/print-server.sh "$app" >"$printlog" 2>&1 &
printserver=$!
children+=("$printserver")
if [ -z "$(wait_for_line "$printlog" "$printserver" "print-server: ready")" ]; then
  echo "run.sh: the demo's print server did not start:" >&2
  cat "$printlog" >&2
  exit 1
fi
echo "run.sh: labels go to $app/printed-labels/"

# Sets key of [group] in config.ini to value; awk takes the three from its
# environment, so no character of them is read as awk's own.
ini_set() {
  INI_GROUP=$1 INI_KEY=$2 INI_VALUE=$3 LC_ALL=C awk '
    BEGIN { group = "[" ENVIRON["INI_GROUP"] "]"; key = ENVIRON["INI_KEY"]; line = key "=" ENVIRON["INI_VALUE"] }
    /^\[/ {
      if (inside && !done) { print line; done = 1 }
      header = $0; sub(/\r$/, "", header); inside = header == group
    }
    inside && !done && index($0, key "=") == 1 { print line; done = 1; next }
    { print }
    END { if (!done) { if (!inside) print "\n" group; print line } }
  ' "$app/config.ini" >"$app/config.ini.run" && mv "$app/config.ini.run" "$app/config.ini"
}

# A first run seeds the settings; later runs keep them, follow the back-end's
# port and name the demo's label template when no existing one is named.
[ -f "$app/config.ini" ] || cp scripts/demo/config.ini "$app/config.ini"
ini_set LOGIN_CNF_INFO ServiceIp "$host"
template=$app/PrintConfig/DemoLabel.ini
mkdir -p "$app/PrintConfig"
[ -f "$template" ] || cp scripts/demo/DemoLabel.ini "$template"
named=$(sed -n 's/^PrintConfigFilePath=//p' "$app/config.ini" | tr -d '\r' | head -n 1)
if [ -z "$named" ] || [ ! -f "$named" ]; then
  # config.ini is GB2312 (GBK) unless it starts with a UTF-8 byte-order mark, and
  # these characters would need quoting there.
  if [[ $template == *[,\;\"\\]* ]]; then
    echo "run.sh: $template holds a character config.ini would need quoted; choose the label template in the settings form" >&2
  elif [ "$(head -c 3 "$app/config.ini")" = $'\xef\xbb\xbf' ]; then
    ini_set PRINT_QRCODE_CONFIG PrintConfigFilePath "$template"
  elif stored=$(printf '%s' "$template" | iconv -f UTF-8 -t GBK 2>/dev/null); then
    ini_set PRINT_QRCODE_CONFIG PrintConfigFilePath "$stored"
  else
    echo "run.sh: $template cannot be written in config.ini (GB2312); choose the label template in the settings form" >&2
  fi
fi

# The station's print client reaches the demo's print server only: no server,
# client settings or default printer of the machine's.
status=0
env -u LPDEST -u PRINTER CUPS_SERVER="$app/print-server/run/cups.sock" CUPS_SERVERROOT="$app/print-server/client" \
  "$app/dravonix" || status=$?
exit "$status"
