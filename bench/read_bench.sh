#!/usr/bin/env bash
# The full 2 MB read on the simulated board: zelvok-jtag-cli itself under /usr/bin/time
# (wall and CPU time, peak memory), then zelvok-read-bench for the port accesses per byte.
#
#   bench/read_bench.sh [BIN_DIR]      BIN_DIR defaults to build/bin
set -euo pipefail

bin_dir=${1:-build/bin}
cli="$bin_dir/zelvok-jtag-cli"
bench="$bin_dir/zelvok-read-bench"
for program in "$cli" "$bench"; do
  [[ -x $program ]] || { echo "read_bench.sh: $program not built" >&2; exit 2; }
done
if [[ ! -x /usr/bin/time ]]; then
  echo "read_bench.sh: /usr/bin/time missing (apt-get install -y time)" >&2
  exit 2
fi

image=$(mktemp --suffix=.bin)
timing=$(mktemp)
trap 'rm -f "$image" "$timing"' EXIT

echo "=== zelvok-jtag-cli --simulate --size 2M read (stderr not a terminal: no progress line)"
/usr/bin/time -v "$cli" --simulate --size 2M read "$image" >/dev/null 2>"$timing"
size=$(stat -c %s "$image")
grep -E "Elapsed \(wall clock\)|User time|System time|Maximum resident set size" "$timing" |
  sed 's/^[[:space:]]*//'
peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$timing")
goal_kib=$(( (2 * size + 16 * 1024 * 1024) / 1024 ))
echo "image bytes: $size; peak memory goal < 2 x FlashSize + 16 MiB = $goal_kib KiB:" \
  "$([[ $peak_kib -lt $goal_kib ]] && echo met || echo MISSED)"

echo
echo "=== zelvok-read-bench (same code, counters of the simulated board)"
"$bench"
