#!/usr/bin/env bash
# The Windows build under wine: builds the test programs for Windows (against Debian's
# googletest sources) and the program into build-windows/, runs each test program directly
# under wine, then the program itself as a script runs it: a flash image full of CR, LF and
# 0x1A bytes written and read back through files and through pipes, a dump into NUL, the port
# reached through the stand-in port-I/O DLL (every call it saw, the lines left low), no DLL at
# all, and the ZIP package. Ends with one line "windows: N passed, N failed"; exit 0 only when
# none failed.
#   scripts/test-windows.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/windows-setup.sh"
zelvok_windows_setup
zelvok_windows_build windows-tests

build=$ZELVOK_WINDOWS_BUILD
cli=$build/bin/zelvok-jtag-cli.exe
wine=$(sed -n 's/^ZELVOK_WINE:FILEPATH=//p' "$build/CMakeCache.txt")
passed=0
failed=0
check() {  # check NAME COMMAND...: one line per check
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "PASS  $name"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
  fi
}

# Each test program whole: a wine start per test would cost more than the tests.
while read -r program; do
  [ -n "$program" ] || continue
  log=$build/$(basename "$program" .exe).log
  if "$wine" "$program" --gtest_brief=1 >"$log" 2>&1; then
    check "$(basename "$program") ($(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$log" | head -1))" true
  else
    tail -n 40 "$log" | sed 's/^/  | /'
    check "$(basename "$program")" false
  fi
done <"$build/windows-test-programs.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A 1 MB window's worth of the bytes text mode would change: CR, LF, 0x1A (the end of a text
# file for the C runtime), and the rest of the byte values between them.
python3 -c '
import sys
bytes_ = bytearray()
for i in range(1 << 20):
    bytes_.append((13, 10, 26, i * 7 % 256)[i % 4] if i % 5 else 26)
sys.stdout.buffer.write(bytes_)' >img.bin

files() {
  "$wine" "$cli" --simulate --no-progress connect erase write img.bin read out.bin >files.log 2>&1 &&
    cmp img.bin out.bin
}
check "write img.bin read out.bin: out.bin equals an image of CR, LF and 0x1A" files
# CNG's SHA-256 in read's result line, against sha256sum's of the dump.
checksum() {
  [ "$(sed -n 's/^zelvok-jtag-cli: read: .*, SHA-256 \([0-9a-f]\{64\}\)\r\{0,1\}$/\1/p' files.log)" = \
    "$(sha256sum out.bin | cut -d' ' -f1)" ]
}
check "read's result line ends with the SHA-256 sha256sum gives the dump" checksum
replaced() {
  printf 'old\r\n' >old.bin
  "$wine" "$cli" --simulate -q connect erase write img.bin read old.bin && cmp img.bin old.bin &&
    [ -z "$(ls -A | grep '^\.zj-')" ]
}
check "read over an existing file replaces it whole, nothing left beside" replaced
pipes() {
  cat img.bin | "$wine" "$cli" --simulate -q connect erase write - read - | cat >piped.bin &&
    cmp img.bin piped.bin
}
check "write - read - through pipes gives the image back" pipes
verify_pipe() {
  cat img.bin | "$wine" "$cli" --simulate -q connect erase write - verify - 2>verify.err &&
    [ ! -s verify.err ]
}
check "write - verify - reads the piped image once" verify_pipe
check "read NUL takes the dump as a stream" "$wine" "$cli" --simulate -q read NUL

# The port through the stand-in DLL, beside a copy of the program as a user would put it.
mkdir standin
cp "$cli" "$build/port-standin/inpoutx64.dll" standin/
standin_run() {
  set +e
  ZELVOK_STANDIN_RECORD=$work/record.txt "$wine" standin/zelvok-jtag-cli.exe detect \
    >detect.log 2>detect.err
  local status=$?
  set -e
  # No board answers the stand-in: TDO reads stuck high. Every access is the data register
  # written or the status register read, the first call asks whether the driver is open, and
  # the run ends with TCK and TRST low.
  [ "$status" -eq 1 ] && grep -q '^zelvok-jtag-cli: detect: no CPU on LPT1 (0x378)' detect.err &&
    [ "$(head -n 1 record.txt)" = IsInpOutDriverOpen ] &&
    [ -z "$(tail -n +2 record.txt | grep -v -e '^Out32 0378 ' -e '^Inp32 0379$')" ] &&
    [ "$(grep '^Out32' record.txt | tail -n 1)" = "Out32 0378 00" ]
}
check "detect reaches the port through inpoutx64.dll, one call per access, lines low at the end" \
  standin_run
no_dll() {
  set +e
  "$wine" "$cli" detect >/dev/null 2>no-dll.err
  local status=$?
  set -e
  [ "$status" -eq 1 ] && grep -q 'neither inpoutx64.dll nor WinRing0x64.dll' no-dll.err &&
    grep -q 'Zelvok Jtag ships neither' no-dll.err
}
check "without either DLL one reason names both and exit 1" no_dll

# trap.bin as connect looks for it: beside the .exe, %LOCALAPPDATA%, %PROGRAMDATA% (wine sets
# both from its prefix); read before the port is opened, so its failure comes after it.
trap_search() {
  local places local_place unix_place
  set +e
  "$wine" "$cli" connect 2>missing.err
  set -e
  places=$(sed -n 's/.*searched, in order: \(.*\); the board was not touched.*/\1/p' missing.err)
  local_place=$(printf '%s' "$places" | awk -F', ' '{print $2}')
  [[ "$places" == *'\bin\trap.bin, '*'\AppData\Local\Zelvok Jtag\trap.bin, '*'\ProgramData\Zelvok Jtag\trap.bin' ]] ||
    return 1
  unix_place=$("$wine" winepath.exe -u "$local_place" 2>/dev/null | tr -d '\r')
  mkdir -p "$(dirname "$unix_place")"
  printf 'trap' >"$unix_place"
  set +e
  "$wine" "$cli" -v connect 2>found.err
  set -e
  rm -f "$unix_place"
  grep -qF "trap image $local_place, 4 bytes" found.err
}
check "trap.bin is looked for beside the .exe, in %LOCALAPPDATA% and %PROGRAMDATA%" trap_search

package() {
  (cd "$build" && cpack -G ZIP >/dev/null) &&
    local zip=$build/zelvok-jtag-cli-0.1-win64.zip &&
    python3 - "$zip" <<'PY'
import sys, zipfile
names = sorted(n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist())
wanted = ["README.md", "copyright.txt", "zelvok-jtag-cli.exe", "zelvok-jtag-cli.txt"]
sys.exit(0 if names == wanted else print(names) or 1)
PY
}
check "cpack -G ZIP makes zelvok-jtag-cli-0.1-win64.zip with the program, README, copyright, manual" \
  package

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
