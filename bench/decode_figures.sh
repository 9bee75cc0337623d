#!/usr/bin/env bash
# The figures of linovex-decode in BENCHMARKS.md, in one run:
#   - instructions per frame of the engine with trace and log off (callgrind, bench_dchannel);
#   - instructions per frame of the whole linovex-decode program (callgrind, first 20 000 frames);
#   - the wall time of linovex-decode on the 200 000-frame mix against tshark -V on the same
#     frames (its capture), runs alternating, medians and their ratio;
#   - the outputs of that mix (TRACE.TXT, LINOVEX.TXT, the event lines, the capture) in WORK/out.
#
#   bash bench/decode_figures.sh BUILD_DIR WORK [RUNS [OTHER_DECODE]]
#
# BUILD_DIR holds tools/decode/linovex-decode and bench/bench_dchannel (or both side by side).
# OTHER_DECODE, another build's linovex-decode, is timed in the same runs for a fair before/after.
set -euo pipefail

build="${1:?usage: decode_figures.sh BUILD_DIR WORK [RUNS]}"
work="${2:?usage: decode_figures.sh BUILD_DIR WORK [RUNS]}"
runs="${3:-7}"
other="${4:-}"
start="2004-03-05 14:05:00"

find_program() {
    if [[ -x "$build/$1" ]]; then echo "$build/$1"; else echo "$build/$(basename "$1")"; fi
}
decode="$(find_program tools/decode/linovex-decode)"
bench="$(find_program bench/bench_dchannel)"
decode="$(realpath "$decode")"
bench="$(realpath "$bench")"

mkdir -p "$work"
cd "$work"
"$bench" --write-frames mix200k.frames 200000 >/dev/null
head -20001 mix200k.frames >mix20k.frames  # the comment line and the first 20000 frames

# inclusive: the inclusive instructions of the first function of a callgrind profile matching $2.
inclusive() {
    callgrind_annotate --inclusive=yes "$1" 2>/dev/null >"$1.annotated" || return 0
    awk -v pattern="$2" '$0 ~ pattern {gsub(",", "", $1); print $1; exit}' "$1.annotated"
}
per_frame() { python3 -c "print(f'{$1 / $2:.1f}')"; }

valgrind --tool=callgrind --callgrind-out-file=cg.off "$bench" --decode-once 46000 >/dev/null 2>cg.off.log
valgrind --tool=callgrind --callgrind-out-file=cg.intake "$bench" --intake-once 46000 >/dev/null 2>cg.intake.log || true
rm -rf out20k
valgrind --tool=callgrind --callgrind-out-file=cg.decode \
    "$decode" mix20k.frames --folder out20k --start "$start" >/dev/null 2>cg.decode.log

off="$(inclusive cg.off 'frame_decoder.cpp:linovex::DChannelEngine::DecodeDChannelFrame')"
intake="$(inclusive cg.intake 'linovex::DChannelEngine::receiveFrame')"
total="$(inclusive cg.decode 'PROGRAM TOTALS')"
main="$(inclusive cg.decode 'decode_main.cpp:main ')"
echo "trace and log off, DecodeDChannelFrame inclusive: $(per_frame "$off" 46000) instructions per frame"
if [[ -n "$intake" ]]; then
    echo "trace and log off, receiveFrame inclusive: $(per_frame "$intake" 46000) instructions per frame"
fi
echo "linovex-decode, whole program: $(per_frame "$total" 20000) instructions per frame" \
    "(main: $(per_frame "$main" 20000), before main and after it: $(( total - main )) in all)"

# The outputs of the 200 000-frame mix, kept for comparison between builds.
rm -rf out && mkdir out
"$decode" mix200k.frames --folder out --start "$start" --capture out/capture.pcap >out/events.txt 2>out/errors.txt

# Wall time, runs alternating so that both see the same load.
: >times.txt
for ((i = 0; i < runs; i++)); do
    rm -rf run
    t0=$(date +%s%N)
    "$decode" mix200k.frames --folder run --start "$start" >/dev/null
    t1=$(date +%s%N)
    tshark -V -r out/capture.pcap >/dev/null 2>&1
    t2=$(date +%s%N)
    t3=$t2
    if [[ -n "$other" ]]; then
        rm -rf run
        "$other" mix200k.frames --folder run --start "$start" >/dev/null
        t3=$(date +%s%N)
    fi
    echo "$(( (t1 - t0) / 1000 )) $(( (t2 - t1) / 1000 )) $(( (t3 - t2) / 1000 ))" >>times.txt
done
python3 - "$runs" "$other" <<'EOF'
import statistics, sys
rows = [tuple(int(x) for x in line.split()) for line in open("times.txt")]
def show(name, column):
    times = sorted(r[column] / 1e6 for r in rows)
    m = statistics.median(times)
    print(f"{name}: best {times[0]:.3f} s, median {m:.3f} s ({200000 / m:,.0f} frames/s), max {times[-1]:.3f} s")
    return m
print(f"{sys.argv[1]} runs each, alternating; 200 000 frames")
md = show("linovex-decode", 0)
mt = show("tshark -V     ", 1)
print(f"ratio of the medians: linovex-decode {mt / md:.1f} times as fast as tshark -V")
if sys.argv[2]:
    mo = show(f"{sys.argv[2]}", 2)
    print(f"ratio of the medians: {sys.argv[2]} {mt / mo:.1f} times as fast as tshark -V")
EOF
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
