#!/bin/sh
# The login to the painted catalogue window with the picture helpers against the same login with
# none (the helper's program named as one that does not exist, so none starts), taking turns over
# one archive in one run, each login in a fresh process as a user's is. Prints every figure, then
# the medians and their ratio.
#
#   bench/login_helpers.sh BUILD/bench/bench_Login [ROUNDS] [bench_Login options...]
#   xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb bench/login_helpers.sh ...
set -eu
bench=$1
rounds=${2:-5}
shift
[ $# -gt 0 ] && shift
opts="$*"   # bench_Login's own options (no spaces in them)
helper=$(dirname "$bench")/../quorvane-picture
[ -x "$helper" ] || { echo "no picture helper beside $bench" >&2; exit 2; }
helper=$(cd "$(dirname "$helper")" && pwd)/quorvane-picture

# One archive for every login: made by a first run that keeps it.
archive=$(QV_BENCH_KEEP=1 QV_PICTURE_HELPER=$helper "$bench" $opts 2>/dev/null | sed -n 's/^archive kept in //p')
[ -d "$archive" ] || { echo "the archive was not made" >&2; exit 2; }
trap 'rm -rf "$archive"' EXIT

login() {   # $1: the helper's program; prints the seconds to the painted window
    QV_PICTURE_HELPER=$1 "$bench" $opts --archive="$archive" 2>/dev/null |
        sed -n 's/.*login to the catalogue window painted \([0-9.]*\) s.*/\1/p'
}

with=""
without=""
i=0
while [ $i -lt "$rounds" ]; do
    a=$(login "$helper")
    b=$(login /nonexistent/quorvane-picture)
    echo "round $((i + 1)): with helpers ${a:-?} s, without ${b:-?} s"
    with="$with $a"
    without="$without $b"
    i=$((i + 1))
done
median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mw=$(median "$with")
mo=$(median "$without")
echo "login to the painted catalogue, median of $rounds: with helpers $mw s, without $mo s, ratio $(echo "$mw $mo" | awk '{ printf "%.3f", $1 / $2 }') (goal 1.05); load: $(uptime)"
