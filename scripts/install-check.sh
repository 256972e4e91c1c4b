#!/usr/bin/env bash
# Installs a build into a temporary prefix, lists what was installed, checks that nothing else
# was, validates the desktop's files (menu entry, software centre entry, file types, bash
# completion), and runs the installed program from another directory: the demo set on the
# virtual cable, and the example device library found in the installed extension directory.
#   scripts/install-check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
prefix=$(mktemp -d /tmp/quellmar-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
echo "== installed into $prefix"
(cd "$prefix" && find . -type f -o -type l | sort)

# Only these belong to an installation.
unexpected=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | grep -vE \
    '^(bin/quellmar|lib(/[^/]+)?/quellmar/(extensions|lua)/[^/]+\.so|include/quellmar/extension\.h|share/pkgconfig/quellmar-extension\.pc|share/quellmar/examples/.+|share/doc/quellmar/.+|share/man/man1/quellmar\.1|share/applications/org\.quellmar\.Quellmar\.desktop|share/icons/hicolor/[^/]+/apps/org\.quellmar\.Quellmar\.(svg|png)|share/metainfo/org\.quellmar\.Quellmar\.metainfo\.xml|share/mime/packages/org\.quellmar\.Quellmar\.xml|share/bash-completion/completions/quellmar)$' \
    || true)
if [ -n "$unexpected" ]; then
    echo "installed but not part of the product:"
    echo "$unexpected"
    exit 1
fi

id=org.quellmar.Quellmar
share="$prefix/share"
desktop="$share/applications/$id.desktop"
metainfo="$share/metainfo/$id.metainfo.xml"
mime="$share/mime/packages/$id.xml"
completion="$share/bash-completion/completions/quellmar"

echo "== the desktop entry"
desktop-file-validate "$desktop"
grep -qx "Icon=$id" "$desktop" || { echo "the desktop entry names another icon"; exit 1; }
[ -f "$share/icons/hicolor/scalable/apps/$id.svg" ] || { echo "no icon $id"; exit 1; }
# Every file type the entry opens is one that the installation defines.
types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d')
[ -n "$types" ] || { echo "the desktop entry opens no file types"; exit 1; }
for type in $types; do
    grep -q "<mime-type type=\"$type\">" "$mime" || { echo "$type is not defined in $mime"; exit 1; }
done
echo "valid; opens $(echo $types)"

echo "== the file types"
# The database built from the installed definitions knows sets by name and by their first
# bytes, and logs by name.
data=$(mktemp -d)
mimedb="$data/mime"
mkdir -p "$mimedb/packages"
cp "$mime" "$mimedb/packages/"
XDG_DATA_HOME="$data" XDG_DATA_DIRS="$data" update-mime-database "$mimedb"
for glob in 'application/x-quellmar-set:\*\.vkr' 'application/x-quellmar-log:\*\.vkl'; do
    grep -q ":$glob\$" "$mimedb/globs2" || { echo "no ${glob//\\/} in the database"; exit 1; }
done
grep -aq 'application/x-quellmar-set' "$mimedb/magic" ||
    { echo "sets are not known by their first bytes"; exit 1; }
rm -rf "$data"
echo "sets (*.vkr and by content) and logs (*.vkl) are known"

echo "== the software centre's entry (offline: its addresses are not fetched)"
appstreamcli validate --no-net "$metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    { echo "the entry does not launch $id.desktop"; exit 1; }
version=$("$prefix/bin/quellmar" --version | sed 's/^quellmar //')
release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | sed 's/.*="//; s/"$//')
[ "$release" = "$version" ] ||
    { echo "the newest release of the entry is \"$release\", the program is $version"; exit 1; }
echo "the newest release is the program's version $version"

echo "== the bash completion"
# COMPLETE WORD...: what the completion offers for the last word of the command line.
complete_words() {
    bash --norc --noprofile -c 'source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _quellmar
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
got=$(complete_words quellmar ru)
[ "$got" = run ] || { echo "quellmar ru completes to \"$got\", not run"; exit 1; }
echo "quellmar ru completes to run"
# Each sub-command's options, as the completion offers them after the words given, are the
# ones its help names.
check_options() { # COMMAND WORDS...
    local command=$1 words offered helped
    shift
    offered=$(for words in "$@"; do complete_words quellmar $words --; done | grep -- '^--' | sort -u)
    helped=$( ("$prefix/bin/quellmar" "$command" --help; echo --help) |
        grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
    if [ "$offered" != "$helped" ]; then
        echo "quellmar $command: the completion offers" $offered
        echo "its help names" $helped
        exit 1
    fi
}
check_options run "run x.vkr"
check_options log "log show x.vkl" "log export x.vkl" "log find x.vkl"
check_options set "set"
check_options ports "ports"
check_options info "info"
check_options doctor "doctor"
echo "every sub-command's options complete as its help names them"

examples="$prefix/share/quellmar/examples"
run_installed() { # SET SECONDS: the rows of the installed program, run in an empty directory
    local dir
    dir=$(mktemp -d)
    (cd "$dir" && env -u QUELLMAR_EXTENSION_PATH "$prefix/bin/quellmar" run "$1" --for "$2" </dev/null)
    rm -rf "$dir"
}

echo "== the installed demo set"
rows=$(run_installed "$examples/demo.vkr" 3)
grep -q '4845 4C4C 4F0D 0A' <<<"$rows" || { echo "no HELLO went over the cable:"; echo "$rows"; exit 1; }
echo "HELLO went over the cable and came back"

echo "== the installed example device library"
rows=$(run_installed "$examples/extension_device.vkr" 3)
if grep -q '504F 4E47 0D' <<<"$rows"; then
    echo "the library found in the installed extension directory answered PONG"
else
    echo "the example device library did not answer:"
    echo "$rows"
    exit 1
fi
