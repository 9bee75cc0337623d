#!/usr/bin/env bash
# Builds the Debian packages (cpack -G DEB: linovex, and liblinovex1 with the shared library) from
# a release build and checks them: control data, contents, lintian without errors, and the
# installed AppStream data and desktop entry through their validators. With --install (CI does
# this) it also installs the packages with dpkg, runs the installed programs, and removes them.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "package.sh: $*" >&2; exit 1; }

bash scripts/build.sh release linovex linovex-decode linovex-linesim linovex_shared
rm -f build/*.deb
(cd build && cpack -G DEB > cpack.log) || { cat build/cpack.log; exit 1; }
# The packages' version is the project's with the Debian revision; the newest changelog entry
# must name it, or the file names below are not found.
version=$(sed -n '1s/^linovex (\([^)]*\)).*/\1/p' dist/debian/changelog)
arch=$(dpkg --print-architecture)
deb=build/linovex_${version}_${arch}.deb
lib=build/liblinovex1_${version}_${arch}.deb
for f in "$deb" "$lib"; do
  [ -f "$f" ] || fail "$f was not built (built: $(ls build/*.deb)); does dist/debian/changelog name this version?"
done
echo "packages: $deb $lib"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libcapi20-3 libpcap0.8 libpq5 libstdc++6 libc6; do
  grep -q "$needed" <<<"$depends" || fail "linovex does not depend on $needed"
done
# has PACKAGE FILE...: the package holds each file (or link).
has() {
  local package=$1 contents; shift
  contents=$(dpkg-deb -c "$package")
  for f in "$@"; do
    grep -q " $f\( \|$\)" <<<"$contents" || fail "$package lacks $f"
  done
}
has "$deb" ./usr/bin/linovex ./usr/bin/linovex-decode ./usr/libexec/linovex/linovex-capi-child \
    ./usr/lib/systemd/user/linovex-headless.service \
    ./usr/share/man/man1/linovex.1.gz ./usr/share/man/man5/linovex-files.5.gz \
    ./usr/share/applications/org.linovex.Linovex.desktop ./usr/share/linovex/scenarios/demo.frames \
    ./usr/share/doc/linovex/copyright ./usr/share/doc/linovex/changelog.Debian.gz
has "$lib" ./usr/lib/liblinovex.so.1 ./usr/share/doc/liblinovex1/copyright
dpkg-deb -I "$lib" triggers | grep -x 'activate-noawait ldconfig' > /dev/null || fail "liblinovex1 has no ldconfig trigger"

# What Debian checks: lintian (warnings are shown, errors fail), and the validators on the
# metadata as the package installs it.
lintian --fail-on error "$deb" "$lib" || fail "lintian found errors in the packages"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
appstreamcli validate --no-net "$tree/usr/share/metainfo/org.linovex.Linovex.metainfo.xml" ||
  fail "appstreamcli validate failed on the installed AppStream data"
out=$(desktop-file-validate "$tree/usr/share/applications/org.linovex.Linovex.desktop" 2>&1) && [ -z "$out" ] ||
  fail "desktop-file-validate on the installed desktop entry: $out"
echo "lintian, appstreamcli and desktop-file-validate accept the packages"

if [ "${1:-}" = "--install" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO dpkg -i "$lib" "$deb"
  /usr/bin/linovex-decode /usr/share/linovex/scenarios/demo.frames --folder "$(mktemp -d)" --controllers 2 > /dev/null
  /usr/bin/linovex --help > /dev/null
  /usr/bin/linovex-decode --help > /dev/null
  /usr/bin/linovex-linesim --help > /dev/null
  man -w linovex-decode > /dev/null
  # The trigger ran ldconfig: the loader finds the library by its soname.
  /sbin/ldconfig -p | grep 'liblinovex\.so\.1 ' > /dev/null || fail "the loader's cache lacks liblinovex.so.1 after the install"
  $SUDO dpkg -r linovex liblinovex1
  $SUDO dpkg -P linovex liblinovex1  # the maintainer scripts' state; no configuration files are shipped
  if [ -e /usr/bin/linovex-decode ] || [ -e /usr/lib/systemd/user/linovex-headless.service ] ||
     [ -e /usr/lib/liblinovex.so.1 ]; then
    fail "the packages did not go away cleanly"
  fi
  echo "packages installed, ran and were removed cleanly"
fi
