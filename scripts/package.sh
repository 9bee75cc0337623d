#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) from a release build and checks its control data.
# With --install (CI does this) it also installs the package with dpkg, runs the installed
# programs, and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release linovex linovex-decode linovex-linesim linovex_shared
(cd build && cpack -G DEB > cpack.log) || { cat build/cpack.log; exit 1; }
deb=$(ls -t build/linovex_*.deb | head -1)
echo "package: $deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libcapi20-3 libpcap0.8 libstdc++6 libc6; do
  grep -q "$needed" <<<"$depends" || { echo "package does not depend on $needed" >&2; exit 1; }
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/linovex-decode ./usr/lib/systemd/user/linovex-headless.service ./usr/share/man/man1/linovex.1 \
         ./usr/share/applications/org.linovex.Linovex.desktop ./usr/share/linovex/scenarios/demo.frames; do
  grep -q " $f\( \|$\)" <<<"$contents" || { echo "package lacks $f" >&2; exit 1; }
done

if [ "${1:-}" = "--install" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO dpkg -i "$deb"
  /usr/bin/linovex-decode /usr/share/linovex/scenarios/demo.frames --folder "$(mktemp -d)" --controllers 2 > /dev/null
  /usr/bin/linovex --help > /dev/null
  /usr/bin/linovex-linesim --help > /dev/null
  man -w linovex-decode > /dev/null
  $SUDO dpkg -r linovex
  $SUDO dpkg -P linovex  # the maintainer scripts' state; no configuration files are shipped
  if [ -e /usr/bin/linovex-decode ] || [ -e /usr/lib/systemd/user/linovex-headless.service ]; then
    echo "the package did not go away cleanly" >&2
    exit 1
  fi
  echo "package installed, ran and was removed cleanly"
fi
