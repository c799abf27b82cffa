#!/usr/bin/env bash
# The Windows builds under wine, 64-bit and 32-bit. For each: builds the test programs (against
# Debian's googletest sources), the three programs and the window's probe; runs each test
# program directly under wine; checks every program's imports against the reviewed list of
# Windows 7; drives the window through the probe on a virtual X display (the form's controls
# and help text as rows, connect, erase, write and read on the simulated board through the
# real dialogs with the command line's log lines and bytes, the port dialog and the greyed
# buttons without a port-I/O DLL); and makes the ZIP package. The 64-bit build also runs the
# command line as a script runs it: a flash image full of CR, LF and 0x1A bytes written and read
# back through files and through pipes, a dump into NUL, the port reached through the stand-in
# port-I/O DLL (every call it saw, the lines left low), no DLL at all, trap.bin's places; and
# the window's one-command-at-a-time rules (a second click and a close during a read).
# Screenshots of the windows land in build-windows*/screenshots/. Ends with one line
# "windows: N passed, N failed"; exit 0 only when none failed.
#   scripts/test-windows.sh [64|32]...    (default: 64 32)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/windows-setup.sh"
zelvok_windows_install
[ $# -gt 0 ] || set -- 64 32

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

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A virtual display of its own for the windows: Xvfb picks a free number and writes it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

# The prefix's settings for the window: wine has no "Courier New", so the metric-compatible
# face that Debian ships stands in for it, and for "Courier" in the Central European character
# set (wine's own Courier is Western only); wine draws the frames itself (Xvfb has no window
# manager), so that the caption and the close box show.
cat >"$work/window.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Courier New"="Liberation Mono"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"Courier,238"="Liberation Mono,238"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"
"Managed"="N"
REG

# A 1 MB window's worth of the bytes text mode would change: CR, LF, 0x1A (the end of a text
# file for the C runtime), and the rest of the byte values between them.
python3 -c '
import sys
bytes_ = bytearray()
for i in range(1 << 20):
    bytes_.append((13, 10, 26, i * 7 % 256)[i % 4] if i % 5 else 26)
sys.stdout.buffer.write(bytes_)' >"$work/img.bin"

test_programs() {  # each test program whole: a wine start per test would cost more than the tests
  local program log
  while read -r program; do
    [ -n "$program" ] || continue
    log=$build/$(basename "$program" .exe).log
    if "$wine" "$program" --gtest_brief=1 >"$log" 2>&1; then
      check "$arch: $(basename "$program") ($(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$log" | head -1))" true
    else
      tail -n 40 "$log" | sed 's/^/  | /'
      check "$arch: $(basename "$program")" false
    fi
  done <"$build/windows-test-programs.txt"
}

cli_checks() {  # the command line as scripts run it, on img.bin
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
  cp "$cli" "$build/port-standin/$inpout" standin/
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
  check "detect reaches the port through $inpout, one call per access, lines low at the end" \
    standin_run
  no_dll() {
    set +e
    "$wine" "$cli" detect >/dev/null 2>no-dll.err
    local status=$?
    set -e
    [ "$status" -eq 1 ] && grep -q "neither $inpout nor $winring0" no-dll.err &&
      grep -q 'Zelvok Jtag ships neither' no-dll.err
  }
  check "without either DLL one reason names both and exit 1" no_dll

  # trap.bin as connect looks for it: beside the .exe, %LOCALAPPDATA%, %PROGRAMDATA% (wine sets
  # both from its prefix); read before the port is opened, so its failure comes after it.
  # A copy of the program alone in a folder: beside the build's own it finds the build's.
  mkdir alone
  cp "$cli" alone/
  trap_search() {
    local places local_place unix_place
    set +e
    "$wine" alone/zelvok-jtag-cli.exe connect 2>missing.err
    set -e
    places=$(sed -n 's/.*searched, in order: \(.*\); the board was not touched.*/\1/p' missing.err)
    local_place=$(printf '%s' "$places" | awk -F', ' '{print $2}')
    [[ "$places" == *'\alone\trap.bin, '*'\AppData\Local\Zelvok Jtag\trap.bin, '*'\ProgramData\Zelvok Jtag\trap.bin' ]] ||
      return 1
    unix_place=$("$wine" winepath.exe -u "$local_place" 2>/dev/null | tr -d '\r')
    mkdir -p "$(dirname "$unix_place")"
    printf 'trap' >"$unix_place"
    set +e
    "$wine" alone/zelvok-jtag-cli.exe -v connect 2>found.err
    set -e
    rm -f "$unix_place"
    grep -qF "trap image $local_place, 4 bytes" found.err
  }
  check "trap.bin is looked for beside the .exe, in %LOCALAPPDATA% and %PROGRAMDATA%" trap_search
  # The build's own, assembled from trap/handler.s, lies beside the build's programs.
  trap_beside() {
    set +e
    "$wine" "$cli" -v connect 2>beside.err
    set -e
    grep -qF "\\bin\\trap.bin, $(stat -c %s "$build/bin/trap.bin") bytes" beside.err
  }
  check "the build's trap.bin beside the .exe is the one connect finds" trap_beside
}

# --- The window, read and driven from outside by the probe ---------------------------------

probe() { "$wine" "$build/bin/window_probe.exe" "$@"; }
# The full Windows name of a file in the work folder, as a user types it into a file dialog
# (a bare name would land in the folder the dialog opens in, the program's own).
in_work() { local path="Z:$work/$1"; printf '%s' "${path//\//\\}"; }

window_pid=
start_window() {  # start_window PROGRAM.exe: the window of the build, its output in window.log
  (cd "$work" && exec "$wine" "$build/bin/$1" >"$work/window.log" 2>&1) &
  window_pid=$!
}
end_window() {  # waits for the window's process; a window left open is ended and fails
  local status=0
  if [ -n "$window_pid" ]; then
    for _ in $(seq 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$window_pid" 2>/dev/null; then
      kill "$window_pid" 2>/dev/null || true
      status=1
    fi
    wait "$window_pid" 2>/dev/null || true
    window_pid=
  fi
  return $status
}

screenshot() {  # screenshot NAME: the form as it shows now, frame included
  local outer
  outer=$(probe outer | tr -d '\r' | cut -d'|' -f2)
  IFS=, read -r x y w h <<<"$outer"
  mkdir -p "$build/screenshots"
  import -window root -crop "${w}x${h}+${x}+${y}" "$build/screenshots/$1.png" 2>/dev/null || true
}

# The form as its users know it: the window, then every control of the table with its class,
# place in its parent, parent, caption, state at start and kind; the status bar's one panel.
form_rows() {
  printf '%s\n' \
    'TForm1| ZELVOK   Jtag Prog |client 262,370|caption, system menu|centred' \
    'GroupBox1|Button|1,0,260,65|Form1|Flash Kapasitesi|enabled|-|group box' \
    'F1|Button|8,16,125,17|GroupBox1|1MB(7FF00000)|enabled|checked|radio, starts a group' \
    'F2|Button|8,40,125,17|GroupBox1|2MB(7FE00000)|enabled|-|radio' \
    'GroupBox2|Button|1,65,260,75|Form1|LPT Sec ve CPU ya Baglan |enabled|-|group box' \
    'L1|Button|8,18,49,17|GroupBox2|LPT1|enabled|checked|radio, starts a group' \
    'L2|Button|8,42,49,17|GroupBox2|LPT2|enabled|-|radio' \
    "Button5|Button|70,18,178,17|GroupBox2|  CPU ya Baglan   |$1|-|push" \
    'Button1|Button|70,42,178,17|GroupBox2|CPU Baglantisini kes|enabled|-|push' \
    'GroupBox3|Button|1,140,260,75|Form1|Flash islemleri |enabled|-|group box' \
    "Button8|Button|12,18,75,17|GroupBox3| OKU |$1|-|push" \
    "Button7|Button|92,18,75,17|GroupBox3| YAZ |$1|-|push" \
    "Button6|Button|172,18,75,17|GroupBox3| SIL |$1|-|push" \
    'Label1|Static|75,44,104,23|GroupBox3|00000000|enabled|-|text' \
    'Memo1|Edit|0,220,260,130|Form1|CPU 55xx  Islemcili Uydu Alici Flash Programlayicisi \r\n\r\n1. Flash kapasitesini seciniz.   \r\n2. PC Lpt baglantisini seciniz... \r\n3. Cpu ya Baglan                 \r\n4. Islemciyi otomatik olarak tanir programlama aktif olur\r\n      \r\n                  |enabled|-|edit, multi-line, read-only, vertical scroll bar, flat' \
    'pasek|msctls_statusbar32|0,351,262,19|Form1||enabled|-|' \
    'Image1|Static|260,7,90,88|Form1||enabled|-|picture' \
    'pasek|parts 1|50|'
}
help_rows() {
  printf 'log|%s\n' 'CPU 55xx  Islemcili Uydu Alici Flash Programlayicisi ' '' \
    '1. Flash kapasitesini seciniz.   ' '2. PC Lpt baglantisini seciniz... ' \
    '3. Cpu ya Baglan                 ' \
    '4. Islemciyi otomatik olarak tanir programlama aktif olur' '      ' '                  '
}

window_form() {
  start_window zelvok-jtag-sim.exe
  probe wait-window wait-visible form controls status-parts log | tr -d '\r' >"$work/form.txt" &&
    screenshot "zelvok-jtag-sim" && probe close wait-gone && end_window &&
    diff <(form_rows enabled; help_rows) "$work/form.txt"
}

# The command line's simulated run of the same commands gives the lines the window must show.
cli_lines() {  # cli_lines ARG...: its log lines as the probe prints them
  (cd "$work" && "$wine" "$cli" --simulate --no-progress "$@" 2>/dev/null) | tr -d '\r' |
    sed 's/^/log|/'
}

window_commands() {
  rm -f "$work/window-out.bin" "$work/cli-out.bin"
  local separator=---------------------
  start_window zelvok-jtag-sim.exe
  probe wait-window wait-visible \
    click Button5 wait-count "$separator" 1 log \
    click Button6 wait-count "$separator" 2 \
    click Button7 file "$(in_work img.bin)" wait-count "$separator" 4 \
    click Button8 file "$(in_work window-out.bin)" wait-count "$separator" 5 log label |
    tr -d '\r' >"$work/commands.txt" || { end_window; return 1; }
  screenshot "zelvok-jtag-sim-after-read"
  probe close wait-gone && end_window || return 1
  cli_lines connect >"$work/cli-connect.txt"
  # The window's write reads the flash back, with its own separator, as the command line's does.
  cli_lines connect erase write img.bin read cli-out.bin >"$work/cli-all.txt"
  local connect_count
  connect_count=$(wc -l <"$work/cli-connect.txt")
  # After connect the log holds connect's lines alone; after read, the four commands' lines.
  diff "$work/cli-connect.txt" <(head -n "$connect_count" "$work/commands.txt") &&
    diff "$work/cli-all.txt" <(tail -n +$((connect_count + 1)) "$work/commands.txt" | grep '^log|') &&
    cmp "$work/cli-out.bin" "$work/window-out.bin" &&
    cmp "$work/img.bin" "$work/window-out.bin"
}

# Without a port-I/O DLL: the dialog before the window, then the four buttons greyed, Button1
# not; a click that reaches a command anyway gets the preamble's dialog.
window_no_port() {
  start_window zelvok-jtag.exe
  probe wait-window wait-dialog Error dialog-texts dialog-press OK wait-visible controls \
    command Button8 wait-dialog Error dialog-texts dialog-press OK log close wait-gone |
    tr -d '\r' >"$work/no-port.txt" || { end_window; return 1; }
  end_window || return 1
  grep -qx 'dialog|Static|parelel port tanimlanamadi kontrol et|shown' "$work/no-port.txt" &&
    grep -qx 'dialog|Static|LPT Baglanamadi!...                  |shown' "$work/no-port.txt" &&
    grep -q "^dialog|.*neither $inpout nor $winring0" "$work/no-port.txt" &&
    grep -q '^dialog|Button|Show Details...|shown' "$work/no-port.txt" &&
    diff <(form_rows disabled | sed -n '2,17p') <(grep -v -e '^dialog|' -e '^log|' "$work/no-port.txt") &&
    diff <(help_rows) <(grep '^log|' "$work/no-port.txt") &&
    grep -q "^zelvok-jtag: .*neither $inpout nor $winring0" "$work/window.log"
}

# One command at a time: a second click during a read is ignored (connect would clear the log
# and start over on the link the read uses), and a close during a read waits for its end.
window_one_at_a_time() {
  rm -f "$work/second.bin" "$work/closed.bin"
  local separator=---------------------
  start_window zelvok-jtag-sim.exe
  probe wait-window wait-visible click F2 click Button5 wait-count "$separator" 1 \
    click Button8 file "$(in_work second.bin)" wait-label-not 00000000 click Button5 click Button8 \
    wait-log 'ADR Okundu' wait-count "$separator" 2 log \
    click Button8 file "$(in_work closed.bin)" wait-label-not 00000000 count 'ADR Okundu' close alive \
    wait-gone | tr -d '\r' >"$work/one.txt" || { end_window; return 1; }
  end_window || return 1
  # The log after the first read: connect's lines and one read's, nothing of the second click
  # (connect would have cleared the log, a second read added its lines); the close came while
  # the second read ran (one "ADR Okundu" then) and the window stayed until it ended: the whole
  # 2 MB are in the file.
  [ "$(grep -c '^log|Init JTAG$' "$work/one.txt")" -eq 2 ] &&
    [ "$(grep -c '^log|ADR Okundu$' "$work/one.txt")" -eq 1 ] &&
    grep -qx 'count|ADR Okundu|1' "$work/one.txt" && grep -qx 'alive|yes' "$work/one.txt" &&
    [ "$(stat -c %s "$work/second.bin")" -eq $((2 << 20)) ] &&
    [ "$(stat -c %s "$work/closed.bin")" -eq $((2 << 20)) ] &&
    cmp "$work/second.bin" "$work/closed.bin"
}

# The window programs' own command line: --version on stdout, an unknown option a usage error.
window_options() {
  local program
  for program in zelvok-jtag zelvok-jtag-sim; do
    [ "$("$wine" "$build/bin/$program.exe" --version | tr -d '\r')" = "$program 0.1" ] || return 1
    "$wine" "$build/bin/$program.exe" --help | tr -d '\r' | grep -qx 'Usage: '"$program" || return 1
    set +e
    "$wine" "$build/bin/$program.exe" --bogus >/dev/null 2>"$work/options.err"
    local status=$?
    set -e
    [ "$status" -eq 2 ] && grep -q "^$program: unknown option --bogus" "$work/options.err" ||
      return 1
  done
}

# --- One architecture ------------------------------------------------------------------------

imports() {
  bash "$ZELVOK_ROOT/scripts/check-windows-imports.sh" "$arch" "$build/bin/zelvok-jtag.exe" \
    "$build/bin/zelvok-jtag-sim.exe" "$build/bin/zelvok-jtag-cli.exe"
}

# The check itself: a list without one import the window has must fail, naming it.
imports_refused() {
  grep -v '^kernel32.dll!GetTickCount64$' "$ZELVOK_ROOT/scripts/windows-7-imports.txt" \
    >"$work/imports-less.txt"
  ! ZELVOK_WINDOWS_IMPORTS=$work/imports-less.txt bash "$ZELVOK_ROOT/scripts/check-windows-imports.sh" \
    "$arch" "$build/bin/zelvok-jtag.exe" 2>"$work/imports.err" &&
    grep -qx '  kernel32.dll!GetTickCount64' "$work/imports.err"
}

package() {
  (cd "$build" && cpack -G ZIP >/dev/null) &&
    local zip=$build/zelvok-jtag-0.1-$suffix.zip &&
    python3 - "$zip" "$build/bin/trap.bin" <<'PY'
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = sorted(n.split("/", 1)[1] for n in archive.namelist())
wanted = ["README.txt", "copyright.txt", "trap.bin", "zelvok-jtag-cli.exe", "zelvok-jtag-cli.txt",
          "zelvok-jtag-sim.exe", "zelvok-jtag.exe"]
if names != wanted:
    sys.exit(print(names) or 1)
# The trap handler as the build assembled it.
trap_bin = next(n for n in archive.namelist() if n.endswith("/trap.bin"))
if archive.read(trap_bin) != open(sys.argv[2], "rb").read():
    sys.exit(print("trap.bin differs from the build's") or 1)
# Windows' own text: every line ends with CR LF.
for name in archive.namelist():
    if name.endswith(".txt"):
        text = archive.read(name)
        if text.count(b"\n") != text.count(b"\r\n") or not text.endswith(b"\r\n"):
            sys.exit(print(name, "has line ends that are not CR LF") or 1)
PY
}

# wine32 is an i386 program: on a kernel that runs none (no IA-32 emulation, or a sandbox that
# refuses them) the 32-bit build cannot be tested here, which the run says instead of failing.
runs_i386() {
  /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

for arch_bits in "$@"; do
  if [ "$arch_bits" = 32 ] && ! runs_i386; then
    echo "SKIP  win32: this machine's kernel runs no i386 programs, so wine32 cannot start;" \
      "the 32-bit build is not tested here"
    continue
  fi
  zelvok_windows_setup "$arch_bits"
  zelvok_windows_build windows-tests
  build=$ZELVOK_WINDOWS_BUILD
  cli=$build/bin/zelvok-jtag-cli.exe
  wine=$(sed -n 's/^ZELVOK_WINE:FILEPATH=//p' "$build/CMakeCache.txt")
  "$wine" regedit.exe /S "$(cd "$work" && "$wine" winepath.exe -w window.reg 2>/dev/null | tr -d '\r')" 2>/dev/null
  if [ "$arch_bits" = 32 ]; then
    arch=win32 suffix=win32 inpout=inpout32.dll winring0=WinRing0.dll
  else
    arch=win64 suffix=win64 inpout=inpoutx64.dll winring0=WinRing0x64.dll
  fi
  cd "$work"
  test_programs
  check "$arch: every imported function is on the reviewed list of Windows 7" imports
  check "$arch: an import missing from the list fails the check, named" imports_refused
  check "$arch: the window programs answer --version and --help, refuse an unknown option" \
    window_options
  check "$arch: the window shows the form's controls, captions, places and the help text" window_form
  check "$arch: connect, erase, write, read through the dialogs: the command line's lines and bytes" \
    window_commands
  check "$arch: without a port-I/O DLL the port dialog comes first, then four greyed buttons" \
    window_no_port
  if [ "$arch_bits" = 64 ]; then
    check "$arch: a second click during a read is ignored, a close during a read waits for it" \
      window_one_at_a_time
    cli_checks
  fi
  check "$arch: cpack -G ZIP makes zelvok-jtag-0.1-$suffix.zip with the three programs, trap.bin and CRLF texts" \
    package
  wineserver -k 2>/dev/null || true
done

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
