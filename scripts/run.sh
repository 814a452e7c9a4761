#!/usr/bin/env bash
# Starts the program from a build folder. With no display, it runs under Xvfb.
set -euo pipefail
BUILD=${1:-build}
shift || true
# Without a layout named, the demo layout opens.
if [ $# -eq 0 ]; then
  set -- "$(cd "$(dirname "$0")/.." && pwd)/examples/demo.dav"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${KOLV_PRESENTER:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/bin/kolvane" "$@"
fi
exec "$BUILD/bin/kolvane" "$@"
