# Installs the Debian packages of a list that are missing: as root with apt-get, otherwise it
# prints the one line to run and fails. Sourced, not run, by the scripts that need packages.
#   zelvok_install_missing [--no-recommends] PACKAGE...
zelvok_install_missing() {
  local recommends=()
  if [ "${1:-}" = --no-recommends ]; then
    recommends=(--no-install-recommends)
    shift
  fi
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run this once, then run this command again:" >&2
    echo "  sudo apt-get install -y ${recommends[*]:+${recommends[*]} }${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${recommends[@]}" "${missing[@]}" \
      >/dev/null
}
