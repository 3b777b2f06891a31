#!/bin/sh
# The whole factor every test's timeout is multiplied by (QV_TIMEOUT_SCALE), from the machine's
# load average and its number of processors. The timeouts hold while each core runs three jobs
# (the tests' own and two of other work); on a machine busier than that the factor grows to match,
# rounded up: a load just above three jobs a core is a factor of 2, never 1. Never below 1.
#
#   timeout-scale.sh LOAD PROCESSORS      e.g. timeout-scale.sh "$(cut -d' ' -f1 /proc/loadavg)" "$(nproc)"
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 LOAD PROCESSORS" >&2
  exit 2
fi
exec awk -v load="$1" -v n="$2" 'BEGIN {
  if (load !~ /^[0-9]+(\.[0-9]+)?$/ || n !~ /^[0-9]+$/ || n < 1) {
    print "timeout-scale.sh: a load (a number) and a count of processors (1 or more) are needed" > "/dev/stderr"
    exit 2
  }
  f = (load + n) / n / 3
  s = int(f)
  if (s < f) s++
  print (s < 1 ? 1 : s)
}'
