#!/usr/bin/env bash
# The figures of the call history in BENCHMARKS.md, in one run:
#   - the import of a 1 000 000-line call log into an empty store (linovex-report --import);
#   - --summary day over those 1 000 000 calls, against awk counting the same from the same
#     LINOVEX.TXT (calls, incoming, outgoing, missed, seconds per day);
#   - the call list of one month (8 640 calls) and of one day, as text;
#   - the store's size per 1 000 000 calls.
#
#   bash bench/history_report.sh BUILD_DIR WORK [RUNS]
#
# BUILD_DIR holds tools/report/linovex-report (a release build). Times are hyperfine's means
# when it is installed, else the medians of RUNS runs timed with date +%s%N.
set -euo pipefail

build="${1:?usage: history_report.sh BUILD_DIR WORK [RUNS]}"
work="${2:?usage: history_report.sh BUILD_DIR WORK [RUNS]}"
runs="${3:-10}"
report="$(realpath "$build/tools/report/linovex-report")"
lines=1000000

mkdir -p "$work"
cd "$work"
export LC_ALL=C.UTF-8 TZ=Europe/Berlin

# One call every 5 minutes from 2016-01-01 on (nine and a half years, two channels busy): the
# call log's line as the monitor writes it (Windows-1252, CR LF): date, time, duration MM:SS,
# CIP service, direction, own number (with the controller in front on two), remote number,
# and a name for a third of the calls. Every fifth incoming call is missed (00:00).
if [[ ! -s LINOVEX.TXT ]] || [[ "$(wc -l <LINOVEX.TXT)" -ne "$lines" ]]; then
    awk -v n="$lines" 'BEGIN {
        split("31 28 31 30 31 30 31 31 30 31 30 31", length_of, " ")
        year = 2016; month = 1; day = 1; last = -1
        for (i = 0; i < n; i++) {
            t = i * 300
            d = int(t / 86400); s = t % 86400
            while (last < d) {  # one day on
                if (last >= 0) {
                    days = length_of[month] + (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
                    if (++day > days) { day = 1; if (++month > 12) { month = 1; year++ } }
                }
                last++
            }
            incoming = (i % 3) != 0
            missed = incoming && (i % 5) == 0
            secs = missed ? 0 : (i * 7919) % 600
            own = (i % 2) ? "1-4711" : "2-4712"
            remote = sprintf("030%07d", (i * 104729) % 10000000)
            line = sprintf("%02d.%02d.%04d,%02d:%02d:%02d,%02d:%02d,%d,%s,%s,%s", day, month, year, int(s / 3600),
                           int(s % 3600 / 60), s % 60, int(secs / 60), secs % 60, (i % 4) ? 16 : 1,
                           incoming ? "<" : ">", own, remote)
            if (i % 3 == 1) line = line sprintf(",Kunde %d", i % 9973)
            printf "%s\r\n", line
        }
    }' >LINOVEX.TXT
fi

now_ns() { date +%s%N; }

# timed: the mean (hyperfine) or median (repeated runs) of a command, in milliseconds.
timed() {
    local label="$1" count="$2"
    shift 2
    if command -v hyperfine >/dev/null; then
        hyperfine --style none --warmup 1 --runs "$count" --export-json "$label.json" "$*" >/dev/null 2>&1
        python3 -c "import json,sys; r=json.load(open('$label.json'))['results'][0]; print(f\"{r['mean']*1000:.1f} {r['stddev']*1000:.1f}\")"
    else
        local times=()
        for _ in $(seq 1 "$count"); do
            local t0 t1
            t0=$(now_ns)
            bash -c "$*" >/dev/null
            t1=$(now_ns)
            times+=($(((t1 - t0) / 1000)))
        done
        printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f 0\n", a[int((NR+1)/2)]/1000}'
    fi
}

# The import, each run into a new store.
import_ms=()
for _ in 1 2 3; do
    rm -f import.sqlite import.sqlite-wal import.sqlite-shm
    t0=$(now_ns)
    "$report" --db import.sqlite --import LINOVEX.TXT >/dev/null
    t1=$(now_ns)
    import_ms+=($(((t1 - t0) / 1000000)))
done
import_median=$(printf '%s\n' "${import_ms[@]}" | sort -n | sed -n 2p)
db=import.sqlite
size=$(stat -c %s "$db")
log_size=$(stat -c %s LINOVEX.TXT)

# The same counts per day from the same file: awk is given the fields as the log has them.
cat >perday.awk <<'EOF'
BEGIN { FS = "," }
{
    day = substr($1, 7, 4) "-" substr($1, 4, 2) "-" substr($1, 1, 2)
    split($3, d, ":"); secs = d[1] * 60 + d[2]
    calls[day]++; seconds[day] += secs
    if ($5 == "<") { incoming[day]++; if (secs == 0) missed[day]++ } else outgoing[day]++
}
END { for (day in calls) print day, calls[day], incoming[day] + 0, outgoing[day] + 0, missed[day] + 0, seconds[day] }
EOF

# Both give the same figures.
"$report" --db "$db" --summary day --format csv | tail -n +2 | tr -d '\r' | tr ',' ' ' | sort >summary.ours
awk -f perday.awk LINOVEX.TXT | sort >summary.awk
if ! cmp -s summary.ours summary.awk; then
    echo "linovex-report --summary day and awk disagree:" >&2
    diff summary.ours summary.awk | head >&2
    exit 1
fi

read -r summary_ms summary_sd < <(timed summary "$runs" "$report --db $db --summary day --format csv")
read -r awk_ms awk_sd < <(timed awk "$runs" "awk -f perday.awk LINOVEX.TXT")
read -r month_ms month_sd < <(timed month "$runs" "$report --db $db --from 2024-06-01 --to 2024-06-30")
read -r day_ms day_sd < <(timed day "$runs" "$report --db $db 2024-06-15")
month_calls=$("$report" --db "$db" --from 2024-06-01 --to 2024-06-30 --format csv | tail -n +2 | wc -l)

echo "machine: $(nproc) cores, $(awk '/model name/ {sub(/.*: /, ""); print; exit}' /proc/cpuinfo)"
echo "call log: $lines lines, $log_size bytes"
echo "import of $lines lines (median of 3, ms): $import_median (runs: ${import_ms[*]})"
echo "store size: $size bytes ($(python3 -c "print(f'{$size / 1048576:.1f}')") MiB per $lines calls)"
echo "--summary day over $lines calls (ms): $summary_ms ± $summary_sd"
echo "awk over LINOVEX.TXT, the same counts (ms): $awk_ms ± $awk_sd"
echo "ratio awk / linovex-report: $(python3 -c "print(f'{$awk_ms / $summary_ms:.1f}')")"
echo "call list of one month, $month_calls calls, text (ms): $month_ms ± $month_sd"
echo "call list of one day, text (ms): $day_ms ± $day_sd"
