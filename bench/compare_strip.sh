#!/bin/sh
# bench_Strip of two builds taking turns on the same machine in one run: OLD NEW [ROUNDS]. Prints
# each run's closing lines with the machine's load before it.
#
#   bench/compare_strip.sh /tmp/qv-old/build/bench/bench/bench_Strip build/bench/bench/bench_Strip 3
#   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb bench/compare_strip.sh OLD NEW 2
set -u
old=$1
new=$2
rounds=${3:-3}
i=1
while [ "$i" -le "$rounds" ]; do
    for which in old new; do
        if [ "$which" = old ]; then bench=$old; else bench=$new; fi
        echo "== round $i, $which ($bench); load:$(uptime | sed 's/.*load average://')"
        "$bench" 2>/dev/null | grep -E '^(strip of|camera document|program and its picture helpers|helpers of the)'
    done
    i=$((i + 1))
done
