#!/usr/bin/env bash
# Installs a build into a temporary prefix, lists what was installed, checks that nothing else
# was, and runs the installed program from another directory: the demo set on the virtual cable,
# and the example device library found in the installed extension directory.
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
    '^(bin/quellmar|lib(/[^/]+)?/quellmar/(extensions|lua)/[^/]+\.so|include/quellmar/extension\.h|share/pkgconfig/quellmar-extension\.pc|share/quellmar/examples/.+|share/doc/quellmar/.+|share/man/man1/quellmar\.1|share/applications/quellmar\.desktop|share/icons/hicolor/.+/apps/quellmar\.(svg|png)|share/metainfo/quellmar\.metainfo\.xml)$' \
    || true)
if [ -n "$unexpected" ]; then
    echo "installed but not part of the product:"
    echo "$unexpected"
    exit 1
fi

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
