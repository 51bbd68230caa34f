#!/usr/bin/env bash
# Installs, builds and starts Tillora against the local demo back end (the fake back end's demo venue).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export SSL_CERT_FILE="$PWD/build/tests/certs/ca.pem"
DEMO_PORT="${TILLORA_DEMO_PORT:-8443}"
if [ -x build/tests/fakes/fake_backend ]; then
  build/tests/fakes/fake_backend --demo --port "$DEMO_PORT" &
  DEMO_PID=$!
  trap 'kill $DEMO_PID 2>/dev/null || true' EXIT
  export TILLORA_LAN_SERVER="127.0.0.1:$DEMO_PORT"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec_cmd=(xvfb-run -a build/shell/tillora)
else
  exec_cmd=(build/shell/tillora)
fi
"${exec_cmd[@]}"
