#!/usr/bin/env bash
# Configures and builds one configuration: "release" into build/, "asan" into build-asan/.
# Further arguments name the only targets to build (all of them by default).
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
shift || true
case "$config" in
  release) dir=build; extra=() ;;
  # Qt's libraries are not built with the sanitizers (their caches read as leaks): the desktop is
  # built and tested in the release configuration only.
  asan)    dir=build-asan; extra=(-DLINOVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DLINOVEX_DESKTOP=OFF) ;;
  *) echo "usage: $0 [release|asan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DLINOVEX_WERROR=ON "${extra[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
