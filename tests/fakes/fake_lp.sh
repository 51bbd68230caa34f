#!/bin/sh
# Fake print queue command for tests. Keeps its arguments (NUL-separated) and the job data in
# a new job-<n> folder under $TILLORA_FAKE_LP_RECORD, then exits with $TILLORA_FAKE_LP_EXIT.
# Like lp, it prints every argument that names a file, or its standard input when none does.
dir="${TILLORA_FAKE_LP_RECORD:-}"
if [ -z "$dir" ]; then
  echo "lp: TILLORA_FAKE_LP_RECORD is not set" >&2
  exit 1
fi
mkdir -p "$dir" || exit 1
n=1
while ! mkdir "$dir/job-$n" 2>/dev/null; do
  n=$((n + 1))
  [ "$n" -gt 10000 ] && exit 1
done
job="$dir/job-$n"
: > "$job/args"
: > "$job/data.part"
found=0
for a in "$@"; do
  printf '%s\0' "$a" >> "$job/args"
done
for a in "$@"; do
  if [ -f "$a" ]; then
    cat "$a" >> "$job/data.part"
    found=1
  fi
done
if [ "$found" -eq 0 ]; then
  cat >> "$job/data.part"
fi
mv "$job/data.part" "$job/data"
code="${TILLORA_FAKE_LP_EXIT:-0}"
if [ "$code" -eq 0 ]; then
  echo "request id is fake-$n (1 file(s))"
else
  echo "lp: the fake print queue refused the job" >&2
fi
exit "$code"
