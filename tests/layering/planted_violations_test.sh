#!/usr/bin/env bash
# planted_violations_test.sh SOURCE: copies src/ and tools/ of SOURCE to a temporary tree, sees
# scripts/check-layers.sh pass on the copy, then plants one include at a time and sees the
# check fail on each violation (naming the planted file) and pass on each allowed include.
set -uo pipefail
source=$1
check=$source/scripts/check-layers.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/linovex-layers.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cp -r "$source/src" "$source/tools" "$tmp/"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

bash "$check" "$tmp" > "$tmp/out" 2>&1 || fail "the unplanted copy does not pass: $(cat "$tmp/out")"

# plant EXPECT FILE LINE: writes LINE into FILE (relative to the copy), runs the check, removes it.
plant() {
  local expect=$1 file=$2 line=$3
  mkdir -p "$(dirname "$tmp/$file")"
  printf '%s\n' "$line" > "$tmp/$file"
  if bash "$check" "$tmp" > "$tmp/out" 2>&1; then
    [ "$expect" = pass ] || fail "$file with '$line' passed the check"
  else
    if [ "$expect" = pass ]; then
      fail "$file with '$line' failed the check: $(cat "$tmp/out")"
    elif ! grep -qE "^($file:|$(dirname "$file")/:)" "$tmp/out"; then
      fail "the check failed but did not name $file: $(cat "$tmp/out")"
    fi
  fi
  rm -f "$tmp/$file"
}

# The core never sees the run time, nor the D-channel decoder the CAPI layer (their shared
# codes live in src/isdn), nor the CAPI layer the decoder.
plant fail src/dchannel/planted.cpp '#include "app/runtime/engine_bridge.h"'
plant fail src/dchannel/planted.h   '#include "capi/capi_texts.h"'
plant fail src/dchannel/planted.cpp '#include "capi/access/capi_driver.h"'
plant fail src/capi/planted.h       '#include "dchannel/engine.h"'
plant fail src/util/planted.cpp     '#include "lang/lang_store.h"'
plant fail src/app/runtime/planted.cpp '#include "app/desktop/t_main.h"'
plant fail src/app/runtime/planted.cpp '#include "app/headless/headless_monitor.h"'
plant fail src/dchannel/planted.cpp '#include "../app/runtime/ports.h"'
# Qt only where the table allows it.
plant fail src/dchannel/planted.cpp    '#include <QString>'
plant fail src/app/runtime/planted.h   '#include <QtCore/QObject>'
plant fail src/events/planted.cpp      '#include <qobject.h>'
plant pass src/listctl/planted.cpp     '#include <QString>'
plant pass src/app/platform/planted.h  '#include <QDBusConnection>'
# A new folder joins the table before it compiles in.
plant fail src/newlayer/planted.cpp    '#include "util/text.h"'
# Edges the table allows.
plant pass src/dchannel/planted.cpp    '#include "isdn/direction.h"'
plant pass src/capi/access/planted.cpp '#include "capi/capi_message.h"'
plant pass src/app/desktop/planted.cpp '#include "app/runtime/ports.h"'

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "the layer check passes the tree and fails on every planted violation"
