#!/usr/bin/env bash
# The cleanup pages' duplicate finder on a generated fixture, side by side
# with `jdupes -r` and `rdfind -dryrun true`: the sets each finds, the bytes
# each reads and its wall time. Warm cache; the three take turns for --runs
# rounds and each keeps its least time and least bytes.
#
# Bytes read are the kernel's count for the process (/proc/PID/io): `rchar`,
# every byte read() and its kind handed over, cache or not (read_bytes, what
# came from the disk, is about 0 with a warm cache and shown for honesty).
# Each tool is given the finder's 1 MiB lower bound. Sets are compared as
# sets of files (device and inode), since of several hard links each tool
# names whichever it met first.
#
# usage: bench/duplicates/run.sh [--data DIR] [--build DIR] [--runs R] [--keep]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/common.sh"

data=/work/bench-data/duplicates
build=build
runs=3
keep=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --files | --seed) taken=0 ;;  # the fixture is fixed
        *) shared_option "$@" ;;
    esac
    [[ $taken -eq 0 ]] || { shift "$taken"; continue; }
    echo "usage: $0 [--data DIR] [--build DIR] [--runs R] [--keep]" >&2
    exit 2
done

bench=$build/bench/duplicates/duplicates-bench
built "build the target duplicates-bench first" "$bench"
for tool in jdupes rdfind; do
    command -v $tool >/dev/null || { echo "missing $tool: apt-get install -y jdupes rdfind" >&2; exit 1; }
done

tree=$data/tree
rm -rf "$data"
mkdir -p "$data"
"$bench" fixture "$tree"
cleanup() { [[ $keep -eq 1 ]] || rm -rf "$data"; }
trap cleanup EXIT
find "$tree" -type f -exec cat {} + > /dev/null  # warm the cache once for everyone

min=1048576
least() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b + 0 < a + 0) a = b; print a }'; }
t_ours="" r_ours="" d_ours="" t_jd="" r_jd="" d_jd="" t_rd="" r_rd="" d_rd=""
for ((round = 0; round < runs; round++)); do
    read -r _ r _ d _ t < <("$bench" io "$data/ours.txt" "$bench" find "$tree" 2> "$data/ours.err")
    t_ours=$(least "$t_ours" "$t") r_ours=$(least "$r_ours" "$r") d_ours=$(least "$d_ours" "$d")
    read -r _ r _ d _ t < <("$bench" io "$data/jdupes.txt" jdupes -r -q -X "size+=:$min" "$tree")
    t_jd=$(least "$t_jd" "$t") r_jd=$(least "$r_jd" "$r") d_jd=$(least "$d_jd" "$d")
    read -r _ r _ d _ t < <("$bench" io "$data/rdfind.out" rdfind -dryrun true -minsize "$min" \
        -outputname "$data/rdfind.txt" "$tree")
    t_rd=$(least "$t_rd" "$t") r_rd=$(least "$r_rd" "$r") d_rd=$(least "$d_rd" "$d")
done

# Sets as sorted lists of files, each file named by the least of all its
# paths (hard links) relative to the tree, joined with " | "; one line a set,
# lines sorted.
canonical() {
    /usr/bin/python3 - "$tree" "$1" "$2" <<'PY'
import os, sys
tree, form, path = sys.argv[1:]
sets, cur = [], []
for line in open(path, encoding="utf-8", errors="surrogateescape"):
    line = line.rstrip("\n")
    if form == "rdfind":
        if line.startswith("#") or not line:
            continue
        f = line.split(" ", 7)
        sets.append((abs(int(f[1])), f[7]))
        continue
    if line:
        cur.append(line)
    elif cur:
        sets.append(cur)
        cur = []
if cur:
    sets.append(cur)
if form == "rdfind":
    by = {}
    for key, p in sets:
        by.setdefault(key, []).append(p)
    sets = list(by.values())
names = {}
for folder, _, files in os.walk(tree):
    for f in files:
        p = os.path.join(folder, f)
        st = os.lstat(p)
        rel = os.path.relpath(p, tree)
        k = (st.st_dev, st.st_ino)
        names[k] = min(names.get(k, rel), rel)
out = []
for s in sets:
    files = sorted({names[(os.lstat(p).st_dev, os.lstat(p).st_ino)] for p in s})
    if len(files) >= 2:
        out.append(" | ".join(files))
print("\n".join(sorted(out)))
PY
}
canonical blank "$data/ours.txt" > "$data/ours.sets"
canonical blank "$data/jdupes.txt" > "$data/jdupes.sets"
canonical rdfind "$data/rdfind.txt" > "$data/rdfind.sets"

same() { if cmp -s "$data/ours.sets" "$1"; then echo same; else echo DIFFERENT; fi; }
count_sets() { grep -c . "$1" || true; }
count_files() { awk -F' \\| ' 'NF { n += NF } END { print n + 0 }' "$1"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

cat <<OUT
Fixture: $(find "$tree" -type f | wc -l) files, $(mib "$(du -sb "$tree" | cut -f1)") MiB apparent, on $(stat -f -c %T "$tree"); $(nproc) logical CPUs; warm cache, best of $runs rounds; load average $(cut -d' ' -f1-3 /proc/loadavg).
Finder's own count of whole-content bytes: $(cat "$data/ours.err").

| Measure | finder | jdupes -r | rdfind -dryrun true | jdupes / finder | rdfind / finder |
|---|---|---|---|---|---|
| sets | $(count_sets "$data/ours.sets") | $(count_sets "$data/jdupes.sets") | $(count_sets "$data/rdfind.sets") | | |
| files in sets | $(count_files "$data/ours.sets") | $(count_files "$data/jdupes.sets") | $(count_files "$data/rdfind.sets") | | |
| same sets as the finder | - | $(same "$data/jdupes.sets") | $(same "$data/rdfind.sets") | | |
| bytes read (rchar), MiB | $(mib "$r_ours") | $(mib "$r_jd") | $(mib "$r_rd") | $(ratio "$r_jd" "$r_ours") | $(ratio "$r_rd" "$r_ours") |
| read from disk (read_bytes), MiB | $(mib "$d_ours") | $(mib "$d_jd") | $(mib "$d_rd") | | |
| wall, s | $t_ours | $t_jd | $t_rd | $(ratio "$t_jd" "$t_ours") | $(ratio "$t_rd" "$t_ours") |

Sets found by the finder:
$(sed 's/^/    /' "$data/ours.sets")
OUT
for peer in jdupes rdfind; do
    cmp -s "$data/ours.sets" "$data/$peer.sets" || { echo "finder against $peer:"; diff "$data/ours.sets" "$data/$peer.sets" || true; }
done
