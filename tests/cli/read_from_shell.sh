#!/usr/bin/env bash
# The CLI as a script on the old PC with the parallel port would use it: exit statuses, the
# file, and nothing left behind by a failed read.
#   read_from_shell.sh PATH_TO_zelvok-jtag-cli
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1 (expected $2, got $3)"; failures=$((failures + 1)); fi
}

"$cli" --simulate --size 2M read "$dir/a.bin" >"$dir/log" 2>"$dir/err"
check "read exits 0" 0 $?
check "image is 2 MiB" 2097152 "$(stat -c %s "$dir/a.bin" 2>/dev/null)"
check "last log line is the separator" "---------------------" "$(tail -n 1 "$dir/log")"
check "stderr says what was done, in one line" 1 "$(grep -cE "^zelvok-jtag-cli: read: 2097152 bytes read into $dir/a.bin in [0-9.]+ s, SHA-256 [0-9a-f]{64}$" "$dir/err")"
check "and nothing else" 1 "$(wc -l <"$dir/err")"
check "its SHA-256 is the dump's, as sha256sum gives it" "$(sha256sum "$dir/a.bin" | cut -d' ' -f1)" \
  "$(sed -n 's/.*, SHA-256 //p' "$dir/err")"

# A region: exactly its bytes, the same as those of the whole dump, and named in the line.
"$cli" --simulate --size 2M --offset 0x10000 --length 64K read "$dir/r.bin" >/dev/null 2>"$dir/err"
check "a region read exits 0" 0 $?
cmp -s "$dir/r.bin" <(tail -c +65537 "$dir/a.bin" | head -c 65536)
check "and holds bytes 0x10000..0x1FFFF of the whole dump" 0 $?
check "its line names the region" 1 "$(grep -c "^zelvok-jtag-cli: read: 65536 bytes at 7FE10000..7FE1FFFF into $dir/r.bin in " "$dir/err")"
"$cli" --simulate --size 2M --offset 0x10000 verify "$dir/r.bin" >/dev/null 2>&1
check "and verify of it from the same offset passes" 0 $?

"$cli" --simulate --size 2M -q read "$dir/q.bin" >"$dir/log" 2>"$dir/err"
check "with -q a success says nothing at all" "" "$(cat "$dir/log" "$dir/err")"

"$cli" --simulate --size 2M --sim-block 252 read "$dir/b.bin" >/dev/null 2>&1
check "a read in 252-byte blocks exits 0" 0 $?
cmp -s "$dir/a.bin" "$dir/b.bin"
check "both block sizes give the same image" 0 $?

"$cli" --simulate read >/dev/null 2>&1
check "a usage error exits 2" 2 $?

"$cli" --simulate --size 2M read - 2>"$dir/log" | cmp -s - "$dir/a.bin"
check "read - puts the same image on stdout" 0 $?
check "and the log on stderr" "ADR Okundu" "$(grep -x 'ADR Okundu' "$dir/log")"

# The README's backup line, on a file that does not exist yet: the read makes what verify reads.
"$cli" --simulate --size 2M read "$dir/new.bin" verify "$dir/new.bin" >/dev/null 2>"$dir/err"
check "read new.bin verify new.bin exits 0" 0 $?
check "and verify compared the dump" 1 "$(grep -c "^zelvok-jtag-cli: verify: 2097152 bytes match" "$dir/err")"

# A reader that goes away, or a full device, ends the read at the block it cannot take.
(set -o pipefail; "$cli" --simulate --size 2M read - 2>"$dir/err" | head -c 100 >/dev/null)
check "read - | head -c 100 fails, as pipefail shows" 1 $?
check "with the broken pipe for reason" 1 "$(grep -c "^zelvok-jtag-cli: read: cannot write the dump to standard output: Broken pipe" "$dir/err")"
"$cli" --simulate --size 2M read /dev/full >/dev/null 2>"$dir/err"
check "read /dev/full fails" 1 $?
check "at its first block" "zelvok-jtag-cli: read: cannot write the dump to /dev/full: No space left on device" "$(cat "$dir/err")"
(set -o pipefail; "$cli" --simulate --sim-fault stuck0 read - 2>/dev/null | sha256sum >/dev/null)
check "a failed read - | sha256sum fails under pipefail" 1 $?

# An image through a real pipe, larger than the pipe's buffer, written and read back whole.
head -c 300000 /dev/urandom >"$dir/img.bin"
cat "$dir/img.bin" | "$cli" --simulate --size 2M connect erase write - read "$dir/back.bin" >/dev/null 2>&1
check "a piped image is written and proved" 0 $?
cmp -s -n 300000 "$dir/img.bin" "$dir/back.bin"
check "and the flash holds it whole" 0 $?

"$cli" --simulate --sim-fault stuck0 read "$dir/c.bin" >"$dir/log" 2>/dev/null
check "a board that does not answer exits 1" 1 $?
check "it says so" "CPU Yok " "$(sed -n 2p "$dir/log")"
check "and leaves no file" no "$( [ -e "$dir/c.bin" ] && echo yes || echo no)"

exit $((failures > 0))
