#!/usr/bin/env bash
# Sets up, builds and starts Quorvane. The program folder (settings, database, media, pictures,
# working folder) is ./home unless QUORVANE_HOME names another; the first start fills it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF
home="${QUORVANE_HOME:-$here/home}"
mkdir -p "$home"
exec "$here/build/release/quorvane" --home "$home" "$@"
