#!/usr/bin/env bash
# scripts/packages.sh against stand-ins for dpkg-query, apt-get and id on PATH: what it takes
# for installed, and how it waits while another program holds the dpkg lock.
#   packages_test.sh PATH_TO_scripts/packages.sh
set -u
packages=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1 (expected '$2', got '$3')"; failures=$((failures + 1)); fi
}

mkdir "$dir/bin"
# dpkg-query answers from $dir/status: lines "PACKAGE STATUS".
cat >"$dir/bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
status=$(awk -v p="${!#}" '$1 == p { print $2 }' "$ZT_DIR/status")
[ -n "$status" ] || exit 1
printf '%s' "$status"
SH
# apt-get fails with apt's lock message the first $ZT_LOCKED times, then succeeds.
cat >"$dir/bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$ZT_DIR/calls"
n=$(wc -l <"$ZT_DIR/calls")
if [ "$n" -le "$ZT_LOCKED" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 42 (apt-get)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
exit "${ZT_FAIL:-0}"
SH
printf '#!/bin/sh\necho 0\n' >"$dir/bin/id"
chmod +x "$dir/bin/"*

run() {  # run LOCKED PACKAGE...: zelvok_install_missing with the stand-ins; stderr in $dir/err
  rm -f "$dir/calls"
  touch "$dir/calls"
  PATH="$dir/bin:$PATH" ZT_DIR=$dir ZT_LOCKED=$1 ZELVOK_LOCK_POLL=0 ZELVOK_LOCK_WAIT=5 \
    bash -c 'source "$0"; zelvok_install_missing "$@"' "$packages" "${@:2}" \
    >/dev/null 2>"$dir/err"
}

printf 'a installed\nb triggers-pending\nc triggers-awaited\nd half-configured\n' >"$dir/status"
run 0 a b c
check "installed and triggers pending or awaited count as installed" "0 0" "$? $(wc -l <"$dir/calls")"
run 0 a d missing
check "half-configured and unknown packages get installed" "0" "$?"
check "in one apt-get install" "install -y -qq d missing" "$(tail -n 1 "$dir/calls")"

run 2 missing
check "a lock held twice is waited for" "0 4" "$? $(wc -l <"$dir/calls")"
check "saying so once" 1 "$(grep -c 'holds the dpkg lock; waiting for it' "$dir/err")"
check "without apt's lock errors of the tries that waited" 0 "$(grep -c 'Could not get lock' "$dir/err")"

run 100 missing
check "a lock never released fails with apt's status" 100 "$?"
check "after the tries the limit allows, with apt's reason" "6 1" \
  "$(wc -l <"$dir/calls") $(grep -c 'Could not get lock' "$dir/err")"

ZT_FAIL=100 run 0 missing
check "any other failure is not tried again" "100 1" "$? $(wc -l <"$dir/calls")"

exit $((failures > 0))
