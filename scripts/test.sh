#!/usr/bin/env bash
# Installs what is needed, builds the release and the sanitizer configuration, and runs
# every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for config in release asan; do
  bash scripts/build.sh "$config"
done
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Both halves run whatever the first one found, so one run tells everything that fails.
failed=()
ctest --test-dir build --output-on-failure -j "$(nproc)" || failed+=(release)
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" || failed+=(asan)
if [ "${#failed[@]}" -gt 0 ]; then
  echo "test.sh: tests failed in: ${failed[*]}" >&2
  exit 1
fi
