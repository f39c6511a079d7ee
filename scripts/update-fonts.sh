#!/usr/bin/env bash
# Refreshes resources/fonts from the npm package "geist" (SIL Open Font License 1.1):
# the four weights of Geist Sans the launcher offers.
set -euo pipefail
version=1.10.0
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack "geist@$version" --silent >/dev/null && tar xzf "geist-$version.tgz")
for weight in Regular Medium SemiBold Bold; do
    cp "$work/package/dist/fonts/geist-sans/Geist-$weight.ttf" "$root/resources/fonts/"
done
cp "$work/package/LICENSE.txt" "$root/resources/fonts/LICENSE.txt"
