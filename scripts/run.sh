#!/usr/bin/env bash
# Installs, builds and starts Tillora against the local demo back end (the fake back end's demo venue).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export SSL_CERT_FILE="$PWD/build/tests/certs/ca.pem"
DEMO_PORT="${TILLORA_DEMO_PORT:-8443}"
TERMINAL_PORT="${TILLORA_DEMO_TERMINAL_PORT:-8444}"
SCAN_PORT="${TILLORA_DEMO_SCAN_PORT:-8445}"
if [ -x build/tests/fakes/fake_backend ]; then
  DEMO_LOG="$(mktemp)"
  build/tests/fakes/fake_backend --demo --port "$DEMO_PORT" --terminal-port "$TERMINAL_PORT" --scan-port "$SCAN_PORT" >"$DEMO_LOG" 2>&1 &
  DEMO_PID=$!
  trap 'kill $DEMO_PID 2>/dev/null || true; rm -f "$DEMO_LOG"' EXIT
  # Wait until the demo back end says it serves, or has given up: a port in use (a demo started
  # before is still running) ends it at once with a message naming the port.
  started=false
  for _ in $(seq 1 100); do
    if grep -q "barcode-scan service on" "$DEMO_LOG"; then
      started=true
      break
    fi
    if ! kill -0 "$DEMO_PID" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  if [ "$started" != true ]; then
    cat "$DEMO_LOG" >&2
    echo "The demo back end did not start. Ports $DEMO_PORT, $TERMINAL_PORT and $SCAN_PORT must be free: stop the demo that is" \
      "already running, or choose other ports with TILLORA_DEMO_PORT, TILLORA_DEMO_TERMINAL_PORT and TILLORA_DEMO_SCAN_PORT." >&2
    exit 1
  fi
  echo "Demo back end on https://127.0.0.1:$DEMO_PORT - member \"demo\", user \"kassa\" (any password)."
  # The demo's payment terminal: the fake terminal service beside the demo back end.
  export TILLORA_TERMINAL_URL_LIVE="https://127.0.0.1:$TERMINAL_PORT/sync"
  echo "Demo payment terminal on $TILLORA_TERMINAL_URL_LIVE."
  # Door scanning (F12) asks the demo's barcode-scan service.
  export TILLORA_BARCODE_SERVICE_URL="https://127.0.0.1:$SCAN_PORT/api"
  echo "Demo barcode-scan service on $TILLORA_BARCODE_SERVICE_URL."
  # The demo looks for program updates at the demo back end, not at the vendor's update server.
  export TILLORA_UPDATE_URL="${TILLORA_UPDATE_URL:-https://127.0.0.1:$DEMO_PORT/setup/TQ3/}"
  # The program finds its back end through the settings row: the demo server as the chosen LAN server,
  # in a settings folder of the demo's own (the user's own settings are left alone).
  export TILLORA_SETTINGS_DIR="${TILLORA_SETTINGS_DIR:-$PWD/build/demo-settings}"
  mkdir -p "$TILLORA_SETTINGS_DIR"
  SETTINGS="$TILLORA_SETTINGS_DIR/Setting.json"
  LAN_SERVER="127.0.0.1:$DEMO_PORT"
  if [ -f "$SETTINGS" ] && grep -q '"UseLAN"' "$SETTINGS" && grep -q '"LAN_SERVER_SELECTED"' "$SETTINGS"; then
    sed -i -E -e 's/("UseLAN": )(true|false|null)/\1true/' \
      -e 's/("LAN_SERVER_SELECTED": )("[^"]*"|null)/\1"'"$LAN_SERVER"'"/' "$SETTINGS"
  else
    printf '{\n    "Table": "TableSettings",\n    "Rows": [\n        {\n            "MemberName": "demo",\n            "UserName": "kassa",\n            "UseLAN": true,\n            "LAN_SERVER_SELECTED": "%s"\n        }\n    ]\n}\n' \
      "$LAN_SERVER" >"$SETTINGS"
  fi
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec_cmd=(xvfb-run -a build/shell/tillora)
else
  exec_cmd=(build/shell/tillora)
fi
"${exec_cmd[@]}"
