#!/usr/bin/env bash
# A 2 MB write on the simulated board: zelvok-jtag-cli itself under /usr/bin/time (wall and
# CPU time, peak memory, next to a 2 MB read's), then zelvok-write-bench for the port accesses
# per byte and the host's own cost.
#
#   bench/write_bench.sh [BIN_DIR]      BIN_DIR defaults to build/bin
set -euo pipefail

bin_dir=${1:-build/bin}
cli="$bin_dir/zelvok-jtag-cli"
bench="$bin_dir/zelvok-write-bench"
for program in "$cli" "$bench"; do
  [[ -x $program ]] || { echo "write_bench.sh: $program not built" >&2; exit 2; }
done
if [[ ! -x /usr/bin/time ]]; then
  echo "write_bench.sh: /usr/bin/time missing (apt-get install -y time)" >&2
  exit 2
fi

image=$(mktemp --suffix=.bin)
dump=$(mktemp --suffix=.bin)
timing=$(mktemp)
trap 'rm -f "$image" "$dump" "$timing"' EXIT
head -c 2097152 /dev/urandom >"$image"

report() {
  grep -E "Elapsed \(wall clock\)|User time|System time|Maximum resident set size" "$timing" |
    sed 's/^[[:space:]]*/  /'
}

echo "=== zelvok-jtag-cli --simulate --size 2M connect erase write IMAGE (read-back included; 4 JtagInit waits of 0.3 s)"
/usr/bin/time -v "$cli" --simulate --size 2M connect erase write "$image" >/dev/null 2>"$timing"
report
echo "=== zelvok-jtag-cli --simulate --size 2M connect erase (the part before the write)"
/usr/bin/time -v "$cli" --simulate --size 2M connect erase >/dev/null 2>"$timing"
report
echo "=== zelvok-jtag-cli --simulate --size 2M read DUMP (for its peak memory)"
/usr/bin/time -v "$cli" --simulate --size 2M read "$dump" >/dev/null 2>"$timing"
report

echo
echo "=== zelvok-write-bench (same code; timed, recorded and replayed runs)"
"$bench"
