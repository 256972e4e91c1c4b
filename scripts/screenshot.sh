#!/usr/bin/env bash
# Starts the window on the demo set (both ports running over the built-in null-modem cable)
# under a virtual X server and saves a picture of it as docs/screenshot.png.
#   scripts/screenshot.sh [SECONDS]      (default: 6 seconds of traffic before the picture)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-6}
program="$root/build/quellmar"
[ -x "$program" ] || { echo "build the program first (scripts/setup.sh)" >&2; exit 1; }

# A directory of its own: the demo set as auto.vkr starts its ports at once, and the user's own
# settings and layout stay untouched.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/demo.vkr "$work/auto.vkr"
cd "$work"
XDG_CONFIG_HOME="$work/config" QUELLMAR_SCREENSHOT="$work/shot.png:$seconds" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$program"
cp "$work/shot.png" "$root/docs/screenshot.png"
echo "docs/screenshot.png written"
