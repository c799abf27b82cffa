#!/usr/bin/env bash
# Fails when a Windows program imports a function that is not on the reviewed list of what
# Windows 7 offers (scripts/windows-7-imports.txt): a newer call would keep the program from
# starting there ("The procedure entry point ... could not be located"), and no wine run shows
# it. Prints each import that is not on the list as DLL!FUNCTION. The list holds the imports
# of both architectures' programs; a function that is added there must be checked against
# Windows 7's own DLLs first.
#   scripts/check-windows-imports.sh win64|win32 PROGRAM.exe...
# ZELVOK_WINDOWS_IMPORTS names another list (the check's own test uses one with a line left out).
set -euo pipefail
arch=$1
shift
case $arch in
  win64) objdump=x86_64-w64-mingw32-objdump ;;
  win32) objdump=i686-w64-mingw32-objdump ;;
  *) echo "check-windows-imports: win64 or win32, not $arch" >&2; exit 2 ;;
esac
list=${ZELVOK_WINDOWS_IMPORTS:-$(dirname "${BASH_SOURCE[0]}")/windows-7-imports.txt}

# objdump's import table: a "DLL Name:" line, then one line per function: vma, hint, name.
imports() {
  "$objdump" -p "$1" | awk '
    /^\tDLL Name: / { dll = tolower($3); next }
    /^[^\t]/ { dll = "" }
    dll != "" && /^\t[0-9a-f]+\t/ && NF >= 3 && $2 ~ /^[0-9]+$/ { print dll "!" $3 }'
}

status=0
for program in "$@"; do
  found=$(imports "$program" | sort -u)
  if [ -z "$found" ]; then
    echo "check-windows-imports: no import table read from $program" >&2
    status=1
    continue
  fi
  unknown=$(comm -23 <(printf '%s\n' "$found") <(grep -v '^#' "$list" | sort -u))
  if [ -n "$unknown" ]; then
    echo "check-windows-imports: $(basename "$program") imports what is not on $list:" >&2
    printf '  %s\n' $unknown >&2
    status=1
  fi
done
exit $status
