#!/usr/bin/env bash
# Usage: package_test.sh BUILD_DIR [WINDOWS_TOOLCHAIN_FILE]
# Installs the build, checks what the library exports and imports, and builds the example against it.
set -euo pipefail
build=$1 toolchain=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

expect() {
  [ "$2" = "$3" ] || {
    printf '%s: expected "%s", got "%s"\n' "$1" "$2" "$3" >&2
    exit 1
  }
}

cmake --install "$build" --prefix "$prefix"
cmake -S "$(dirname "$0")/../../examples" -B "$work/host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  ${toolchain:+--toolchain "$toolchain"}
cmake --build "$work/host"

if [ -z "$toolchain" ]; then
  exports=$(nm -D --defined-only --format=just-symbols "$prefix"/lib*/libtrovan.so | xargs)
  host=("$work/host/update_host")
else
  headers=$(x86_64-w64-mingw32-objdump -p "$prefix/bin/trovan.dll")
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[.*\] //p' <<<"$headers" | xargs)
  expect "imports beyond Windows' own" "" "$(sed -n 's/^\tDLL Name: //p' <<<"$headers" |
    grep -viE '^(advapi32|bcrypt|crypt32|kernel32|msvcrt|user32|ws2_32)\.dll$' | xargs)"
  expect "ASLR and DEP" 3 "$(grep -cE '^\s+(HIGH_ENTROPY_VA|DYNAMIC_BASE|NX_COMPAT)$' <<<"$headers")"
  expect "version resource" 1 "$(strings -el "$prefix/bin/trovan.dll" | grep -c VS_VERSION_INFO)"
  expect "licences" "curl.txt gcc-runtime.txt libxml2.txt mingw-w64.txt openssl.txt" \
    "$(cd "$prefix/share/licenses/trovan" && echo *)"
  cp "$prefix/bin/trovan.dll" "$work/host"
  host=("$TROVAN_WINE" "$work/host/update_host.exe")
fi
expect exports "CreateITrovan DestroyITrovan" "$exports"
expect "the host's last words" "The list cannot be fetched." \
  "$("${host[@]}" http://127.0.0.1:1/list http://127.0.0.1:1/ | tail -n 1 | tr -d '\r')"
