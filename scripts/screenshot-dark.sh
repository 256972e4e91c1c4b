#!/usr/bin/env bash
# Starts the window on the demo set under a virtual X server with a dark desktop palette and
# saves a picture of it, to look at how the window follows a dark theme. The palette comes the
# way a desktop gives it: Qt's KDE platform theme reads the colours of a dark colour scheme
# from kdeglobals (in a configuration directory of its own; the user's stays untouched).
#   scripts/screenshot-dark.sh [OUT.png] [SECONDS]   (default: screenshot-dark.png, 6 seconds)
# The environment goes through, so QUELLMAR_LANG and the like apply.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(realpath -m "${1:-screenshot-dark.png}")
seconds=${2:-6}
program="$root/build/quellmar"
[ -x "$program" ] || { echo "build the program first (scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"
cat >"$work/config/kdeglobals" <<'EOF'
[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
ForegroundInactive=161,169,177

[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241
ForegroundInactive=161,169,177
ForegroundLink=41,128,185
ForegroundVisited=127,140,141

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
ForegroundInactive=161,169,177

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=255,255,255

[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
EOF
cp examples/demo.vkr "$work/auto.vkr"
cd "$work"
XDG_CONFIG_HOME="$work/config" XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 \
    KDE_FULL_SESSION=true QUELLMAR_SCREENSHOT="$work/shot.png:$seconds" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$program" 2>/dev/null
cp "$work/shot.png" "$out"
echo "$out written"
