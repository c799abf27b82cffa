# Installs the Debian packages of a list that are missing: as root with apt-get, otherwise it
# prints the one line to run and fails. Sourced, not run, by the scripts that need packages.
#   zelvok_install_missing [--no-recommends] PACKAGE...
# While another program holds the dpkg or apt lock (an unattended upgrade, a second shell), it
# waits up to ZELVOK_LOCK_WAIT seconds (default 300), trying again every ZELVOK_LOCK_POLL (5).

# True when PACKAGE is installed, also while its triggers are still to run: dpkg says
# "triggers-pending" or "triggers-awaited" of a package that is unpacked and configured.
zelvok_package_installed() {
  case "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" in
    installed | triggers-pending | triggers-awaited) return 0 ;;
    *) return 1 ;;
  esac
}

# apt-get ARG..., tried again while another program holds the lock, saying once that it waits.
zelvok_apt_get() {
  local limit=${ZELVOK_LOCK_WAIT:-300} poll=${ZELVOK_LOCK_POLL:-5} status errors retries
  # A poll of 0 (the test's) makes the limit a count of tries.
  retries=$((poll > 0 ? limit / poll : limit))
  errors=$(mktemp) || return 1
  while :; do
    if DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$errors"; then status=0; else status=$?; fi
    if [ "$status" -eq 0 ] || [ "$retries" -le 0 ] ||
      ! grep -qiE 'could not get lock|unable to acquire the dpkg frontend lock|unable to lock' \
        "$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ -z "${zelvok_said_waiting:-}" ]; then
      echo "Another program holds the dpkg lock; waiting for it (up to $limit s)..." >&2
      zelvok_said_waiting=1
    fi
    sleep "$poll"
    retries=$((retries - 1))
  done
}

zelvok_install_missing() {
  local recommends=()
  if [ "${1:-}" = --no-recommends ]; then
    recommends=(--no-install-recommends)
    shift
  fi
  local missing=() pkg
  for pkg in "$@"; do
    zelvok_package_installed "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run this once, then run this command again:" >&2
    echo "  sudo apt-get install -y ${recommends[*]:+${recommends[*]} }${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  zelvok_apt_get update -qq &&
    zelvok_apt_get install -y -qq "${recommends[@]}" "${missing[@]}" >/dev/null
}
