#!/usr/bin/env bash
# Checks the layers of the tree against the table below: every file of a folder includes only
# its own folder and the folders its row allows, and Qt only where its row says so. Includes
# name a folder of src/ ("dchannel/engine.h"); one without a folder is the file's own folder's,
# and one that climbs ("../") is refused. The build gives each folder's library an include
# root of its own (cmake/LinovexLayers.cmake), which catches an upward include as well; this
# check is the table that says which edges are meant, and also sees those the build lets
# through with a library linked for another one's sake.
# Usage: check-layers.sh [ROOT] (the source tree; the script's own tree by default).
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
root="${root%/}"

# folder (under ROOT)  Qt   folders of src/ its files may include besides their own
table='
src/util               no
src/lang               no   util
src/isdn               no   lang util
src/phonebook          no   util
src/numbers            no   util
src/dchannel           no   isdn lang phonebook util
src/capi               no   isdn lang util
src/capi/access        no   capi isdn lang util
src/capi/child         no   capi capi/access isdn lang util
src/capture            no   dchannel isdn util
src/events             no   dchannel isdn lang numbers phonebook util
src/history            no   dchannel events isdn lang phonebook util
src/hooks              no   dchannel events isdn lang phonebook util
src/report             no   history isdn lang util
src/web                no   dchannel events history isdn lang numbers phonebook report util
src/x11                no
src/listctl            yes  util
src/app/runtime        no   capi capi/access capture dchannel events history hooks isdn lang numbers phonebook util web
src/app/headless       no   app/runtime capi capi/access capture dchannel events isdn lang phonebook util
src/app/platform       yes  app/runtime dchannel events history isdn lang numbers phonebook util
src/app/desktop/calllist yes history lang listctl report util
src/app/desktop        yes  app/desktop/calllist app/platform app/runtime capi capi/access capi/child capture dchannel events history isdn lang listctl phonebook report util x11
src/app                no   app/desktop app/headless app/runtime capi/access capi/child events util web
tools/decode           no   app/runtime capture dchannel isdn lang phonebook util
tools/linesim          no   dchannel isdn util
tools/report           no   app/runtime dchannel events history isdn lang numbers phonebook report util
'

cd "$root"
tops=()
for top in src tools; do [ -d "$top" ] && tops+=("$top"); done
[ "${#tops[@]}" -gt 0 ] || { echo "no src/ or tools/ under $root" >&2; exit 1; }
kinds=(-name '*.h' -o -name '*.cpp' -o -name '*.h.in')
count=$(find "${tops[@]}" -type f \( "${kinds[@]}" \) | wc -l)

# Each folder with sources as "folder<TAB>-" (every one must have a row), then every include
# line as "file<TAB>line<TAB>text".
listing=$(
  find "${tops[@]}" -type f \( "${kinds[@]}" \) -printf '%h\t-\n' | sort -u
  grep -rnE --include='*.h' --include='*.cpp' --include='*.h.in' '^[[:space:]]*#[[:space:]]*include' "${tops[@]}" |
    sed -E 's/^([^:]*):([0-9]+):/\1\t\2\t/'
)

violations=$(LAYER_TABLE="$table" awk -F'\t' '
BEGIN {
  n = split(ENVIRON["LAYER_TABLE"], rows, "\n")
  for (i = 1; i <= n; i++) {
    m = split(rows[i], w, /[ \t]+/)
    if (m < 2 || w[1] == "") continue
    known[w[1]] = 1; qt[w[1]] = w[2]
    if (w[1] ~ /^src\//) srcFolder[substr(w[1], 5)] = 1
    for (j = 3; j <= m; j++) allowed[w[1] SUBSEP "src/" w[j]] = 1
  }
}
function dirOf(path) { sub(/\/[^\/]*$/, "", path); return path }
function bad(msg) { printf "%s:%s: %s\n", $1, $2, msg; fails++ }
$2 == "-" {
  if (!($1 in known)) { printf "%s/: a folder not in the layer table\n", $1; fails++ }
  next
}
{
  folder = dirOf($1)
  if (!(folder in known)) next
  line = $3
  if (match(line, /[<"][^>"]*[>"]/) == 0) next
  name = substr(line, RSTART + 1, RLENGTH - 2)
  quoted = substr(line, RSTART, 1) == "\""
  # <QWidget>, <QtCore/...>, <qobject.h> and the like.
  if (name ~ /^(Q[A-Za-z]+|Qt[A-Za-z]*\/.*)$/ || (!quoted && name ~ /^q[a-z]+\.h$/)) {
    if (qt[folder] != "yes") bad(folder " includes Qt: " name)
    next
  }
  if (name ~ /(^|\/)\.\.\//) { bad("an include that climbs out of its folder: " name); next }
  if (index(name, "/") == 0) next
  target = dirOf(name)
  top = name; sub(/\/.*/, "", top)
  if (!(target in srcFolder)) {
    # A path into the tree that names no layer (a subfolder of one, or a new folder).
    if (quoted && (top in srcFolder)) bad("an include of a folder not in the layer table: " name)
    next
  }
  if ("src/" target == folder) next
  if (!((folder SUBSEP "src/" target) in allowed)) bad(folder " may not include " target ": " name)
}
END { exit (fails > 0) }
' <<<"$listing") || {
  echo "Includes against the layer table (scripts/check-layers.sh):" >&2
  echo "$violations" >&2
  exit 1
}
echo "layers kept: the $count files of src/ and tools/ include only what their folder's row allows"
