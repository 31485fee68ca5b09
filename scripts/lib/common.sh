# Shared by the scripts of this folder's parent, which source it.
# shellcheck shell=bash disable=SC2034
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
jobs=$(nproc)

build_packages=(g++ cmake ninja-build)
linux_packages=("${build_packages[@]}" libcurl4-openssl-dev libxml2-dev ca-certificates)
windows_packages=("${build_packages[@]}" g++-mingw-w64-x86-64-posix)

say() { printf '\n== %s\n' "$*"; }

die() {
  printf 'error: %s\n' "$*" >&2
  exit 1
}

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the named Debian packages that are missing.
need_packages() {
  local package missing=()
  for package in "$@"; do
    [ "$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null)" = installed ] ||
      missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  say "Installing ${missing[*]}"
  as_root apt-get update -qq || echo "Some package lists could not be updated; going on." >&2
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    die "cannot install ${missing[*]}"
  # Debian starts a server that it installs. The scripts start their own, on loopback.
  if [ -d /run/systemd/system ]; then
    for package in "${missing[@]}"; do
      case $package in
        nginx) as_root systemctl disable --now --quiet nginx ;;
        dante-server) as_root systemctl disable --now --quiet danted ;;
      esac
    done
  fi
}

# Runs a command and shows its output only if it fails.
quietly() {
  local output
  output=$("$@" 2>&1) || {
    printf '%s\n' "$output" | tail -n 60 >&2
    die "failed: $*"
  }
}

# Installs what a preset's build needs and configures it. Further arguments go to CMake.
configure() {
  local preset=$1 dependencies
  shift
  if [ "$preset" = windows ]; then
    need_packages "${windows_packages[@]}"
    # A builder who has Windows builds of libcurl, OpenSSL and libxml2 names their folder here.
    dependencies=${TROVAN_WINDOWS_DEPS:-$("$root/scripts/windows-deps")} ||
      die "the DLL cannot be built: its dependencies did not build"
    grep -qsx "CMAKE_PREFIX_PATH:PATH=$dependencies" "$root/build/windows/CMakeCache.txt" ||
      set -- --fresh "$@"
    set -- "$@" "-DCMAKE_PREFIX_PATH:PATH=$dependencies"
  else
    need_packages "${linux_packages[@]}"
  fi
  quietly cmake -S "$root" --preset "$preset" "$@"
}
