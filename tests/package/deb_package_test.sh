#!/usr/bin/env bash
# The Debian package as a user gets it: made by cpack from this build, then looked at the way
# dpkg, the desktop and man see it, and its command-line program run from the unpacked files.
#   deb_package_test.sh CPACK BUILD_DIR VERSION GUI(1|0)
# VERSION is the upstream one; the package's adds a Debian revision to it.
set -u
cpack=$1
build=$2
version=$3
gui=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    printf 'FAIL: %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
contains() {  # contains DESCRIPTION NEEDLE HAYSTACK
  case "$3" in
    *"$2"*) echo "ok: $1" ;;
    *) printf 'FAIL: %s\n  %s not in: %s\n' "$1" "$2" "$3"; failures=$((failures + 1)) ;;
  esac
}

# Into a directory of its own, so that neither the package nor cpack's staging tree lands in
# the build tree.
if ! "$cpack" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1
then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$work"/out/*.deb)
check "cpack made one package" 1 "${#debs[@]}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
field() { dpkg-deb -f "$deb" "$1"; }
deb_version=$(field Version)
# Upstream version, then the Debian revision: a number from 1 up.
check "Version is the upstream one with a Debian revision" yes \
  "$([[ $deb_version =~ ^${version//./\\.}-[1-9][0-9]*$ ]] && echo yes)"
check "package file name" "zelvok-jtag_${deb_version}_${arch}.deb" "$(basename "$deb")"

# --- contents
dpkg-deb -c "$deb" >"$work/contents" || { echo "FAIL: dpkg-deb -c"; exit 1; }
# Mode and path of every entry that is not a directory, and where a symbolic link points.
files=$(awk '$1 !~ /^d/ { sub(/^\./, "", $6); $2 = $3 = $4 = $5 = ""; print }' \
  "$work/contents" | tr -s ' ' | sort -k2)
expected="-rwxr-xr-x /usr/bin/zelvok-jtag-cli
-rw-r--r-- /usr/share/doc/zelvok-jtag/README.md
-rw-r--r-- /usr/share/doc/zelvok-jtag/copyright
-rw-r--r-- /usr/share/man/man1/zelvok-jtag-cli.1.gz
-rw-r--r-- /usr/share/zelvok-jtag/trap.bin"
if [ "$gui" = 1 ]; then
  expected+="
-rwxr-xr-x /usr/bin/zelvok-jtag
-rwxr-xr-x /usr/bin/zelvok-jtag-sim
-rw-r--r-- /usr/share/applications/zelvok-jtag-sim.desktop
-rw-r--r-- /usr/share/applications/zelvok-jtag.desktop
-rw-r--r-- /usr/share/icons/hicolor/scalable/apps/zelvok-jtag.svg
lrwxrwxrwx /usr/share/man/man1/zelvok-jtag-sim.1.gz -> zelvok-jtag.1.gz
-rw-r--r-- /usr/share/man/man1/zelvok-jtag.1.gz"
fi
expected=$(sort -k2 <<<"$expected")
check "files and their modes" "$expected" "$files"
# The trap handler once, where connect's search finds it ($XDG_DATA_DIRS, /usr/share by
# default), and nowhere else.
check "trap.bin only in /usr/share/zelvok-jtag/" "/usr/share/zelvok-jtag/trap.bin" \
  "$(awk '{ sub(/^\./, "", $6); print $6 }' "$work/contents" | grep -i 'trap\.bin')"

# --- control fields
check "Package" zelvok-jtag "$(field Package)"
check "Architecture" "$arch" "$(field Architecture)"
check "Section" electronics "$(field Section)"
check "Maintainer" "Zelvok Jtag developers <dev@zelvok.invalid>" "$(field Maintainer)"
description=$(field Description)
check "Description summary" "JTAG flash programmer for ST20 satellite-receiver boards" \
  "$(head -n 1 <<<"$description")"
check "Description has a long part" yes "$([ "$(wc -l <<<"$description")" -gt 2 ] && echo yes)"
contains "Description says the trap handler comes with it" "installed in /usr/share/zelvok-jtag/" \
  "$(tr -s ' \n' '  ' <<<"$description")"
check "Description does not call trap.bin missing" "" "$(grep -i 'not included' <<<"$description")"
depends=$(field Depends)
contains "Depends on the C++ runtime" "libstdc++6" "$depends"
if [ "$gui" = 1 ]; then
  contains "Depends on Qt 6 Widgets" "libqt6widgets6" "$depends"
  contains "Depends on Qt 6 Gui" "libqt6gui6" "$depends"
  contains "Depends on the Qt platform plugins" "qt6-qpa-plugins" "$depends"
else
  check "a package without the window needs no Qt" "" "$(grep -o 'qt6[^,]*' <<<"$depends")"
fi

# --- the unpacked files
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

help_out=$("$root/usr/bin/zelvok-jtag-cli" --help 2>"$work/help.err")
check "unpacked zelvok-jtag-cli --help exits 0" 0 $?
check "and prints its usage" "Usage: zelvok-jtag-cli" "$(head -n 1 <<<"$help_out" | cut -c1-22)"
check "and nothing on stderr" "" "$(cat "$work/help.err")"

# The very image the build assembled, unchanged by the package's stripping.
check "the packaged trap.bin is the build's bin/trap.bin" same \
  "$(cmp -s "$root/usr/share/zelvok-jtag/trap.bin" "$build/bin/trap.bin" && echo same)"

for program in "$root"/usr/bin/*; do
  check "$(basename "$program") finds every library it links" "" \
    "$(ldd "$program" | grep 'not found')"
done

for entry in "$root"/usr/share/applications/*.desktop; do
  [ -e "$entry" ] || continue
  name=$(basename "$entry")
  check "$name passes desktop-file-validate" "" "$(desktop-file-validate "$entry" 2>&1)"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  check "$name starts a program of the package" yes \
    "$([ -x "$root/usr/bin/$exec_name" ] && echo yes)"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  check "$name shows the package's icon" yes \
    "$([ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] && echo yes)"
done

# Manual pages as Debian ships them: gzip -9n, so no name or time inside (lintian's checks),
# each one formatting cleanly, an alias a relative link to a page of the package.
for page in "$root"/usr/share/man/man1/*; do
  name=$(basename "$page")
  check "$name is a compressed page" yes "$([[ $name == *.1.gz ]] && echo yes)"
  if [ -L "$page" ]; then
    link=$(readlink "$page")
    check "$name links to a page beside it" yes \
      "$([[ $link != */* ]] && [ -f "$root/usr/share/man/man1/$link" ] && echo yes)"
  else
    check "$name passes gzip -t" "" "$(gzip -t "$page" 2>&1)"
    # Header bytes 3..8: flags (FNAME is 0x08), modification time, extra flags (2: -9).
    header=$(od -An -tx1 -j3 -N6 "$page" | tr -d ' \n')
    check "$name holds no file name" 0 "$((0x${header:0:2} & 0x08))"
    check "$name holds no time" 00000000 "${header:2:8}"
    check "$name is compressed with -9" 02 "${header:10:2}"
  fi
  warnings=$(cd "$root/usr/share/man" &&
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "man1/$name" 2>&1 >/dev/null)
  check "$name formats without warnings" "" "$warnings"
  # The NAME line is what whatis and apropos index; an alias must be named in its page's.
  contains "$name has a NAME line for ${name%.1.gz}" "\"${name%.1.gz} - " "$(lexgrog "$page")"
done

# The machine-readable copyright format: its header paragraph, then one for every file.
copyright=$root/usr/share/doc/zelvok-jtag/copyright
check "copyright names its format" \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$(head -n 1 "$copyright")"
check "copyright names the upstream" "Upstream-Name: Zelvok Jtag" \
  "$(grep '^Upstream-Name:' "$copyright")"
# The paragraph after the first blank line: Files, Copyright and License, each with a value.
files_paragraph=$(awk 'NR > 1 && prev == "" { on = 1 } on && $0 == "" { exit } on; { prev = $0 }' \
  "$copyright" | grep -o '^[A-Za-z-]*: .' | cut -d: -f1 | tr '\n' ' ')
check "copyright has a Files: * paragraph" "Files: *" "$(grep -m 1 '^Files:' "$copyright")"
check "and it has Copyright and License" "Files Copyright License " "$files_paragraph"

exit $((failures > 0))
