#!/usr/bin/env bash
# Fails when a source file includes a folder above its own. The folders from the bottom up come
# as the arguments (the build's QUELLMAR_LAYERS); a folder may include itself and the folders
# before it. Also fails when anything but gui/ includes a Qt Widgets or Qt Gui header, and when a
# file of gui/ other than the program's entry point (gui/app/main.cpp, which hands sub-commands
# to the headless main) includes cli/: the window shares with the headless run through session/.
set -uo pipefail
root=$1
shift
layers=("$@")

rank() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

status=0
for folder in "${layers[@]}"; do
    [ -d "$root/$folder" ] || continue
    own=$(rank "$folder")
    while IFS=: read -r file line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+)\/.*/\1/' <<<"$text")
        theirs=$(rank "$target")
        [ "$theirs" -lt 0 ] && continue
        if [ "$theirs" -gt "$own" ]; then
            echo "$file:$line: $folder/ includes $target/, a folder above it: $text"
            status=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$root/$folder" \
                 --include='*.h' --include='*.cpp' --include='*.c')
    if [ "$folder" = gui ]; then
        while IFS=: read -r file line text; do
            [ "$file" = "$root/gui/app/main.cpp" ] && continue
            echo "$file:$line: gui/ includes cli/ outside the entry point gui/app/main.cpp: $text"
            status=1
        done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"cli/' "$root/gui" \
                     --include='*.h' --include='*.cpp')
    fi
    if [ "$folder" != gui ]; then
        if grep -rnE '#[[:space:]]*include[[:space:]]*<(QtWidgets|QtGui|QWidget|QApplication|QMainWindow|QDialog|QPainter|QColor|QIcon)' \
               "$root/$folder" --include='*.h' --include='*.cpp'; then
            echo "$folder/ includes a Qt Widgets or Qt Gui header: only gui/ may"
            status=1
        fi
    fi
done
[ $status -eq 0 ] && echo "layers: every include points down (${layers[*]})"
exit $status
