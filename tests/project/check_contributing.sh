#!/usr/bin/env bash
# Fails when CONTRIBUTING.md names a folder or file that is not in the source tree: every path in
# its folder lists (the fenced blocks) and in its backquoted names must exist.
set -uo pipefail
root=$1
guide="$root/CONTRIBUTING.md"

# Paths are words of lower-case letters, digits, '_', '.' and '-' with at least one '/'.
paths() {
    awk '/^```/ { fenced = !fenced; next } fenced { print }' "$guide" |
        grep -oE '(^|[[:space:](])[a-z_][a-z0-9_.-]*/[A-Za-z0-9_./-]*' | sed -E 's/^[[:space:](]//'
    grep -oE '`[a-z_][a-z0-9_.-]*/[A-Za-z0-9_./-]*`' "$guide" | tr -d '`'
}

status=0
count=0
while read -r path; do
    count=$((count + 1))
    if [ ! -e "$root/${path%/}" ]; then
        echo "CONTRIBUTING.md names $path, which does not exist"
        status=1
    fi
done < <(paths | sort -u)
if [ "$count" -lt 10 ]; then
    echo "CONTRIBUTING.md: only $count paths found; the folder list was not read"
    status=1
fi
exit $status
