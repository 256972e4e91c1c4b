#!/usr/bin/env bash
# Starts the window on the demo set (both ports running over the built-in null-modem cable)
# under a virtual X server and saves a picture of it, then one of the communication settings
# dialog (its Port 1 connection page, as the layout test draws it).
#   scripts/screenshot.sh [SECONDS] [ja|en]
#     SECONDS  traffic before the picture (default: 6)
#     ja       docs/screenshot.png and docs/commsettings.png (the default)
#     en       docs/screenshot_en.png and docs/commsettings_en.png
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-6}
language=${2:-ja}
case "$language" in
ja) suffix= ;;
en) suffix=_en ;;
*) echo "language: ja or en" >&2; exit 2 ;;
esac
program="$root/build/quellmar"
layout="$root/build/test_gui_layout"
[ -x "$program" ] || { echo "build the program first (scripts/setup.sh)" >&2; exit 1; }

# A directory of its own: the demo set as auto.vkr starts its ports at once, and the user's own
# settings and layout stay untouched.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/demo.vkr "$work/auto.vkr"
cd "$work"
XDG_CONFIG_HOME="$work/config" QUELLMAR_LANG="$language" QUELLMAR_SCREENSHOT="$work/shot.png:$seconds" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$program"
cp "$work/shot.png" "$root/docs/screenshot$suffix.png"
echo "docs/screenshot$suffix.png written"

if [ -x "$layout" ]; then
    mkdir "$work/shots"
    QUELLMAR_LANG="$language" QUELLMAR_LAYOUT_SHOTS="$work/shots" QT_QPA_PLATFORM=offscreen \
        "$layout" --gtest_filter='Layout.EveryDialogShowsItsTextsAtTheSizeItOpensWith' >/dev/null
    cp "$work/shots/CommSettingsDialog-1.png" "$root/docs/commsettings$suffix.png"
    echo "docs/commsettings$suffix.png written"
fi
