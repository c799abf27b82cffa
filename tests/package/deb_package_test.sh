#!/usr/bin/env bash
# The Debian package as a user gets it: made by cpack from this build, then looked at the way
# dpkg, the desktop and man see it, and its command-line program run from the unpacked files.
#   deb_package_test.sh CPACK BUILD_DIR VERSION GUI(1|0)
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
check "package file name" "zelvok-jtag_${version}_${arch}.deb" "$(basename "$deb")"

# --- contents
dpkg-deb -c "$deb" >"$work/contents" || { echo "FAIL: dpkg-deb -c"; exit 1; }
# Mode and path of every entry that is not a directory.
files=$(awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $1, $6 }' "$work/contents" | sort -k2)
expected="-rwxr-xr-x /usr/bin/zelvok-jtag-cli
-rw-r--r-- /usr/share/doc/zelvok-jtag/README.md
-rw-r--r-- /usr/share/man/man1/zelvok-jtag-cli.1"
if [ "$gui" = 1 ]; then
  expected+="
-rwxr-xr-x /usr/bin/zelvok-jtag
-rwxr-xr-x /usr/bin/zelvok-jtag-sim
-rw-r--r-- /usr/share/applications/zelvok-jtag-sim.desktop
-rw-r--r-- /usr/share/applications/zelvok-jtag.desktop
-rw-r--r-- /usr/share/icons/hicolor/scalable/apps/zelvok-jtag.svg
-rw-r--r-- /usr/share/man/man1/zelvok-jtag-sim.1
-rw-r--r-- /usr/share/man/man1/zelvok-jtag.1"
fi
expected=$(sort -k2 <<<"$expected")
check "files and their modes" "$expected" "$files"
# Loaded as target code on a real board: a package must never bring one, by any path.
check "no trap.bin in the package" "" "$(grep -i 'trap\.bin' "$work/contents")"

# --- control fields
field() { dpkg-deb -f "$deb" "$1"; }
check "Package" zelvok-jtag "$(field Package)"
check "Version" "$version" "$(field Version)"
check "Architecture" "$arch" "$(field Architecture)"
check "Section" electronics "$(field Section)"
check "Maintainer" "Zelvok Jtag developers <dev@zelvok.invalid>" "$(field Maintainer)"
description=$(field Description)
check "Description summary" "JTAG flash programmer for ST20 satellite-receiver boards" \
  "$(head -n 1 <<<"$description")"
check "Description has a long part" yes "$([ "$(wc -l <<<"$description")" -gt 2 ] && echo yes)"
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

# man resolves a .so page from the manual's root, as it does once installed.
for page in "$root"/usr/share/man/man1/*.1; do
  name=$(basename "$page")
  warnings=$(cd "$root/usr/share/man" &&
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "man1/$name" 2>&1 >/dev/null)
  check "$name formats without warnings" "" "$warnings"
  link=$(sed -n '1s/^\.so //p' "$page")
  if [ -n "$link" ]; then
    check "$name points at a page of the package" yes \
      "$([ -f "$root/usr/share/man/$link" ] && echo yes)"
  else
    # The NAME line is what whatis and apropos index.
    contains "$name has a NAME line for ${name%.1}" "\"${name%.1} - " "$(lexgrog "$page")"
  fi
done

exit $((failures > 0))
