#!/usr/bin/env bash
# Fails when a file of the core or of the Qt-free run time includes a Qt header.
# Usage: check-no-qt.sh [ROOT] (the source tree; the script's own tree by default).
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
folders=(src/util src/lang src/phonebook src/dchannel src/capi src/app/runtime src/app/headless src/capture src/events)
present=()
for f in "${folders[@]}"; do [ -d "$root/$f" ] && present+=("$root/$f"); done
# <QWidget>, <QtCore/...>, "qobject.h" and the like.
if hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/[^>"]*|q[a-z]+\.h)[>"]' \
            --include='*.h' --include='*.cpp' "${present[@]}"); then
  echo "Qt headers in the Qt-free part of the tree:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "no Qt header in: ${folders[*]}"
