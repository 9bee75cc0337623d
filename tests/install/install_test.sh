#!/usr/bin/env bash
# install_test.sh BUILD SOURCE: installs BUILD into a temporary DESTDIR with prefix /usr and
# checks what was installed. Prints each failure; exits 1 when there was one.
set -uo pipefail
build=$1
source=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/linovex-install.XXXXXX")
sim=
monitor=
cleanup() {
  [ -n "$monitor" ] && kill "$monitor" 2>/dev/null && wait "$monitor" 2>/dev/null
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
dest=$tmp/dest
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# quiet: runs a checker; its exit code and anything it prints count as a failure.
quiet() {
  local what=$1; shift
  local out
  if ! out=$("$@" 2>&1) || [ -n "$out" ]; then fail "$what: $out"; fi
}

DESTDIR=$dest cmake --install "$build" --prefix /usr > "$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }

for f in usr/bin/linovex usr/bin/linovex-decode usr/bin/linovex-linesim usr/bin/linovex-report usr/libexec/linovex/linovex-capi-child \
         usr/share/linovex/scenarios/demo.frames \
         usr/share/linovex/help/LINOVEX.HTM usr/share/linovex/help/LINOVEXE.HTM usr/share/linovex/help/handbook.css \
         usr/share/linovex/help/desktop-tray-two-calls.png usr/share/linovex/lang/English.LX \
         usr/share/linovex/web/index.html usr/share/linovex/web/app.js usr/share/linovex/web/style.css \
         usr/share/man/man1/linovex.1.gz usr/share/man/man1/linovex-decode.1.gz usr/share/man/man1/linovex-linesim.1.gz usr/share/man/man1/linovex-report.1.gz \
         usr/share/man/man5/linovex-files.5.gz \
         usr/share/doc/linovex/copyright usr/share/doc/linovex/changelog.Debian.gz \
         usr/share/doc/liblinovex1/copyright usr/share/doc/liblinovex1/changelog.Debian.gz \
         usr/share/applications/org.linovex.Linovex.desktop \
         usr/share/icons/hicolor/scalable/apps/org.linovex.Linovex.svg \
         usr/share/metainfo/org.linovex.Linovex.metainfo.xml \
         usr/lib/systemd/user/linovex-headless.service; do
  [ -f "$dest/$f" ] || fail "not installed: $f"
done

# The example programs on call events, ready to run.
for f in notify-call.sh speak-caller.sh web-hook.sh pause-music.sh; do
  [ -x "$dest/usr/share/linovex/hooks/$f" ] || fail "not installed as a program: share/linovex/hooks/$f"
done

# The shared library under its soname, with the links beside it.
lib=$(find "$dest/usr/lib" -name 'liblinovex.so.1' -print -quit)
if [ -z "$lib" ]; then
  fail "liblinovex.so.1 not installed"
else
  objdump -p "$lib" | grep -Eq '^ *SONAME +liblinovex\.so\.1$' || fail "liblinovex.so.1 has not that soname"
  [ -e "$(dirname "$lib")/liblinovex.so" ] || fail "no liblinovex.so link"
fi

# The desktop entry, its icon, the AppStream data.
quiet "desktop-file-validate" desktop-file-validate "$dest/usr/share/applications/org.linovex.Linovex.desktop"
icon=$(sed -n 's/^Icon=//p' "$dest/usr/share/applications/org.linovex.Linovex.desktop")
[ -f "$dest/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "icon $icon not in hicolor/scalable"
xmllint --noout "$dest/usr/share/icons/hicolor/scalable/apps/$icon.svg" 2>/dev/null || \
  python3 -c 'import sys,xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
    "$dest/usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "icon is no well-formed SVG"
appstreamcli validate --no-net "$dest/usr/share/metainfo/org.linovex.Linovex.metainfo.xml" > "$tmp/as.log" 2>&1 || \
  fail "appstreamcli validate: $(cat "$tmp/as.log")"

# The user unit. This machine runs no user manager, so systemd-analyze gets a runtime folder
# of its own; the unit is checked as installed but with ExecStart pointing into DESTDIR,
# where the program is, and the man page it names is looked up there too.
unit=$dest/usr/lib/systemd/user/linovex-headless.service
grep -qx 'ExecStart=/usr/bin/linovex --headless --log' "$unit" || fail "ExecStart of the unit: $(grep "^ExecStart=" "$unit")"
# The start line naming the call log must reach the journal.
grep -qx 'StandardOutput=journal' "$unit" || fail "unit does not send standard output to the journal"
grep -qx 'Type=simple' "$unit" || fail "unit is not Type=simple"
grep -qx 'Restart=on-failure' "$unit" || fail "unit does not restart on failure"
mkdir -p "$tmp/unit" "$tmp/runtime" && chmod 700 "$tmp/runtime"
sed "s|^ExecStart=/usr/bin/|ExecStart=$dest/usr/bin/|" "$unit" > "$tmp/unit/linovex-headless.service"
quiet "systemd-analyze verify" env XDG_RUNTIME_DIR="$tmp/runtime" MANPATH="$dest/usr/share/man" \
  systemd-analyze --user verify "$tmp/unit/linovex-headless.service"

# The man pages: no warning from groff, and every option of a program's usage text documented.
for page in linovex linovex-decode linovex-linesim linovex-report; do
  quiet "man --warnings $page" sh -c "man --warnings -l '$dest/usr/share/man/man1/$page.1.gz' > /dev/null"
  usage=$("$dest/usr/bin/$page" --help 2>&1)
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$usage" | sort -u); do
    zgrep -qF -- "${option//-/\\-}" "$dest/usr/share/man/man1/$page.1.gz" || fail "$page(1) does not document $option"
  done
done
quiet "man --warnings linovex-files" sh -c "man --warnings -l '$dest/usr/share/man/man5/linovex-files.5.gz' > /dev/null"
# Compressed as Debian wants them (gzip -9n: no name or time in the header, the same bytes each build).
for gz in $(cd "$dest" && find usr/share/man usr/share/doc -name '*.gz'); do
  zcat "$dest/$gz" | gzip -9n | cmp -s - "$dest/$gz" || fail "$gz is not compressed with gzip -9n"
done

# The version, written once in CMake's project(): the programs print it, the manual pages
# carry it, and the AppStream data's newest release and the Debian changelog's newest entry are it.
version=$("$dest/usr/bin/linovex-decode" --version 2>&1 | sed -n 's/^linovex-decode //p')
[ -n "$version" ] || fail "linovex-decode --version printed no version"
for page in linovex linovex-decode linovex-linesim linovex-report; do
  zcat "$dest/usr/share/man/man1/$page.1.gz" | sed -n 1p | grep -F "\"Linovex $version\"" > /dev/null || fail "$page(1) does not carry version $version"
done
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$dest/usr/share/metainfo/org.linovex.Linovex.metainfo.xml" | head -1)
[ "$newest" = "$version" ] || fail "the AppStream data's newest release is $newest, the programs' version $version"
debian=$(zcat "$dest/usr/share/doc/linovex/changelog.Debian.gz" | sed -n '1s/^linovex (\([^)]*\)-[^-)]*).*/\1/p')
[ "$debian" = "$version" ] || fail "the Debian changelog's newest entry is for $debian, the programs' version $version"

# The installed linovex-decode replays the installed scenario as the built one does.
env LINOVEX_PROFILE=/nonexistent "$dest/usr/bin/linovex-decode" "$dest/usr/share/linovex/scenarios/demo.frames" \
  --folder "$tmp/installed" --controllers 2 > "$tmp/installed.out" || fail "installed linovex-decode failed"
env LINOVEX_PROFILE=/nonexistent "$build/tools/decode/linovex-decode" "$source/scenarios/demo.frames" \
  --folder "$tmp/built" --controllers 2 > "$tmp/built.out"
for f in TRACE.TXT LINOVEX.TXT; do
  [ -s "$tmp/installed/$f" ] && cmp -s "$tmp/installed/$f" "$tmp/built/$f" || fail "installed replay: $f differs"
done
cmp -s "$tmp/installed.out" "$tmp/built.out" || fail "installed replay: event lines differ"

# The installed monitor, started as the user unit starts it, takes its program folder from
# share/linovex/ and writes the trace, the call log and the capture into $XDG_DATA_HOME/linovex/,
# even where share/ is writable. The unit's --log keeps the call log on against the profile, and
# the start line (the journal's first) names where it goes.
mkdir -p "$tmp/home" "$tmp/xdg"
printf '[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=1\nZelSound=0\n[Linovex]\nCaptureFile=1\n' > "$tmp/profile.ini"
read -ra unit_args <<<"$(sed -n 's|^ExecStart=/usr/bin/linovex ||p' "$unit")"
(cd "$dest/usr/share/linovex" && find . -type f | sort) > "$tmp/share.before"
"$dest/usr/bin/linovex-linesim" --scenario "$dest/usr/share/linovex/scenarios/incoming_answered.frames" \
  --speed 20 --loop --write-rc "$tmp/home" > "$tmp/sim.out" 2>&1 &
sim=$!
for _ in $(seq 1 50); do [ -s "$tmp/home/.capi20rc" ] && break; sleep 0.1; done
env HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg" LINOVEX_PROFILE="$tmp/profile.ini" \
  "$dest/usr/bin/linovex" "${unit_args[@]}" > "$tmp/monitor.out" 2> "$tmp/monitor.err" &
monitor=$!
# The scenario's call ends after about 2.5 s at speed 20; the call log is the last file written.
for _ in $(seq 1 200); do [ -s "$tmp/xdg/linovex/LINOVEX.TXT" ] && break; sleep 0.1; done
kill -INT "$monitor" && wait "$monitor"
monitor=
for f in TRACE.TXT TRACE.PCAP LINOVEX.TXT; do
  [ -s "$tmp/xdg/linovex/$f" ] || fail "installed monitor: no $f in XDG_DATA_HOME/linovex ($(cat "$tmp/monitor.err"))"
done
start="Linovex (headless): call log $tmp/xdg/linovex/LINOVEX.TXT (on), trace $tmp/xdg/linovex/TRACE.TXT (on)"
[ "$(head -1 "$tmp/monitor.out")" = "$start" ] || fail "installed monitor's start line: $(head -1 "$tmp/monitor.out")"
extra=$(cd "$dest/usr/share/linovex" && find . -type f | sort | comm -13 "$tmp/share.before" -)
[ -z "$extra" ] || fail "installed monitor wrote into share/linovex: $extra"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "install tree: all checks passed"
