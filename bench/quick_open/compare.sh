#!/bin/sh
# The files leg of the launcher against fzf --filter and plocate on the same
# paths: each prefix of the corpus as one search, three times; the first and
# the worst of the three, in ms.
#   bench/quick_open/compare.sh TREE
set -eu
tree=${1:?usage: compare.sh TREE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$tree" > "$work/paths"
updatedb.plocate -U "$tree" -o "$work/plocate.db" -l 0 --prune-bind-mounts no
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
for q in report "holiday photo" budget_2 "summer beach" invoice.pdf; do
    n=1
    while [ $n -le ${#q} ]; do
        p=$(printf %s "$q" | cut -c1-$n)
        first_f=; first_l=; worst_f=0; worst_l=0
        for _ in 1 2 3; do
            t=$(date +%s%N); fzf --filter "$p" < "$work/paths" | head -n 13 > /dev/null; f=$(ms "$t")
            t=$(date +%s%N); plocate -d "$work/plocate.db" -i -l 13 "$p" > /dev/null || true; l=$(ms "$t")
            [ -n "$first_f" ] || { first_f=$f; first_l=$l; }
            [ "$f" -gt "$worst_f" ] && worst_f=$f
            [ "$l" -gt "$worst_l" ] && worst_l=$l
        done
        printf '%-16s fzf %5s / %5s ms  plocate %5s / %5s ms\n' "$p" "$first_f" "$worst_f" "$first_l" "$worst_l"
        n=$((n + 1))
    done
done
