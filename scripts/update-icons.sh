#!/usr/bin/env bash
# Copies the SVG files that the symbol table (src/style/symbols.cpp) names from
# the npm package lucide-static into resources/icons, with the package's
# licence. Files the table no longer names are removed. Needs npm.
#
#   scripts/update-icons.sh            # the pinned version below
#   LUCIDE_VERSION=x.y.z scripts/update-icons.sh
set -euo pipefail

version="${LUCIDE_VERSION:-1.87.0}"
root="$(cd "$(dirname "$0")/.." && pwd)"
table="$root/src/style/symbols.cpp"
dest="$root/resources/icons"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

npm install --silent --no-save --no-audit --no-fund --ignore-scripts --prefix "$work" "lucide-static@$version"
src="$work/node_modules/lucide-static"

# The second string of every {"name", "file"} row of the table.
mapfile -t files < <(sed -n 's/^ *{"[^"]*", *"\([a-z0-9-]*\)"},$/\1/p' "$table" | sort -u)
if [ "${#files[@]}" -eq 0 ]; then
    echo "no icon names found in $table" >&2
    exit 1
fi

mkdir -p "$dest"
find "$dest" -maxdepth 1 -name '*.svg' -delete
for f in "${files[@]}"; do
    if [ ! -f "$src/icons/$f.svg" ]; then
        echo "lucide-static $version has no icon \"$f\"" >&2
        exit 1
    fi
    cp "$src/icons/$f.svg" "$dest/$f.svg"
done
cp "$src/LICENSE" "$dest/LICENSE"
echo "copied ${#files[@]} icons from lucide-static $version into $dest"
