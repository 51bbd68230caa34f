#!/usr/bin/env bash
# A second demo back end started on the port of a running one stops at once, says the port is in use,
# and leaves the first one serving.
#   used_port_test.sh <fake_backend> <certificate folder>
set -u
FAKE="$1"
export TILLORA_TEST_CERTS="$2"
OUT="$(mktemp -d)"
"$FAKE" --demo --port 0 >"$OUT/first.out" 2>"$OUT/first.err" &
FIRST=$!
trap 'kill $FIRST 2>/dev/null; rm -rf "$OUT"' EXIT
PORT=""
for _ in $(seq 1 100); do
  PORT="$(sed -n 's/.*demo venue on https:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$OUT/first.out")"
  [ -n "$PORT" ] && break
  sleep 0.1
done
[ -n "$PORT" ] || { echo "the first demo did not start"; cat "$OUT/first.err"; exit 1; }

timeout 10 "$FAKE" --demo --port "$PORT" >"$OUT/second.out" 2>"$OUT/second.err"
RC=$?
[ "$RC" = 1 ] || { echo "the second demo ended with $RC, not 1"; cat "$OUT/second.err"; exit 1; }
grep -q "port $PORT on 127.0.0.1 is already in use" "$OUT/second.err" || { echo "no clear message:"; cat "$OUT/second.err"; exit 1; }
grep -q "demo venue on" "$OUT/second.out" && { echo "the second demo said it serves"; exit 1; }
kill -0 "$FIRST" 2>/dev/null || { echo "the first demo stopped"; exit 1; }
echo "ok: $(cat "$OUT/second.err")"
