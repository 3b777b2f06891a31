#!/bin/sh
# The test timeouts' factor for a table of machines: load average, processors, factor. A load
# between two whole factors rounds up, and an idle machine keeps the timeouts as they are.
set -u
script="$1"
failed=0
while read -r load n expected; do
  case "$load" in ''|'#'*) continue ;; esac
  got=$("$script" "$load" "$n" 2>/dev/null) || got="fails"
  if [ "$got" != "$expected" ]; then
    echo "load $load on $n processors: factor $got, expected $expected"
    failed=1
  fi
done <<'TABLE'
# load  processors  factor
0.00    4           1
1.50    1           1
2.00    1           1
2.01    1           2
8.00    4           1
8.01    4           2
11.99   4           2
20.00   4           2
20.50   4           3
64      32          1
95.30   32          2
400     8           17
TABLE
# What is not a load or a count of processors is refused, not taken for 0.
for bad in "x 4" "1.0 0" "1.0 y" "-1 4" "1.0"; do
  # shellcheck disable=SC2086
  if out=$("$script" $bad 2>/dev/null); then
    echo "accepted \"$bad\": $out"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "all factors as expected"
exit $failed
