#!/usr/bin/env bash
# Makes the corpus of the content search benchmark outside the repository:
#   CORPUS/usr-include      a copy of /usr/include (symbolic links kept as links)
#   CORPUS/src/<package>    the unpacked Debian source of each package, with an
#                           empty git repository in it, as a developer's checkout
# Sources come from `apt-get source`, which needs deb-src lines in APT's
# sources. When none of the packages can be fetched, copies of the Python
# library and Perl modules on this machine take their place. Does nothing when
# the corpus stamp already names the same packages.
#
# usage: bench/content/corpus.sh [--data DIR] [--packages "P1 P2 ..."]
set -euo pipefail

data=/work/bench-data/content
packages="python3.11 git qtbase-opensource-src"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --data) data=$2; shift 2 ;;
        --packages) packages=$2; shift 2 ;;
        *) echo "usage: $0 [--data DIR] [--packages \"P1 P2 ...\"]" >&2; exit 2 ;;
    esac
done

corpus=$data/corpus
stamp=$data/corpus.stamp
want="usr-include $packages"
if [[ -d $corpus && "$(cat "$stamp" 2>/dev/null)" == "$want" ]]; then
    exit 0
fi
rm -rf "$corpus" "$stamp" "$data/apt-src"
mkdir -p "$corpus/src" "$data/apt-src"

cp -a /usr/include "$corpus/usr-include"

fetched=0
for pkg in $packages; do
    dl=$data/apt-src/$pkg
    mkdir -p "$dl"
    if (cd "$dl" && apt-get source -qq "$pkg" > /dev/null 2>&1); then
        tree=$(find "$dl" -mindepth 1 -maxdepth 1 -type d | head -1)
        if [[ -n $tree ]]; then
            mv "$tree" "$corpus/src/$pkg"
            git init -q "$corpus/src/$pkg"
            fetched=$((fetched + 1))
        fi
    else
        echo "apt-get source $pkg failed (deb-src lines missing?)" >&2
    fi
done
rm -rf "$data/apt-src"

if [[ $fetched -eq 0 ]]; then
    echo "no source package fetched: using the Python library and Perl modules on disk instead" >&2
    for dir in /usr/lib/python3 /usr/lib/python3.11 /usr/share/perl5 /usr/share/perl; do
        [[ -d $dir ]] && cp -a "$dir" "$corpus/src/$(basename "$dir")"
    done
    want="usr-include on-disk"
fi
echo "$want" > "$stamp"
