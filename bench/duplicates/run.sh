#!/usr/bin/env bash
# The cleanup pages' duplicate finder on a generated fixture, side by side
# with `jdupes -r` and `rdfind -dryrun true`: the sets each finds, the bytes
# each reads and its wall time. Warm cache; the three take turns for --runs
# rounds; the first and the worst round are reported.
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
t_ours="" r_ours="" d_ours="" t_jd="" r_jd="" d_jd="" t_rd="" r_rd="" d_rd="" loads=""
for ((round = 0; round < runs; round++)); do
    loads+=" $(cut -d' ' -f1 /proc/loadavg)"
    read -r _ r _ d _ t < <("$bench" io "$data/ours.txt" "$bench" find "$tree" 2> "$data/ours.err")
    t_ours+=" $t" r_ours+=" $r" d_ours+=" $d"
    read -r _ r _ d _ t < <("$bench" io "$data/jdupes.txt" jdupes -r -q -X "size+=:$min" "$tree")
    t_jd+=" $t" r_jd+=" $r" d_jd+=" $d"
    read -r _ r _ d _ t < <("$bench" io "$data/rdfind.out" rdfind -dryrun true -minsize "$min" \
        -outputname "$data/rdfind.txt" "$tree")
    t_rd+=" $t" r_rd+=" $r" d_rd+=" $d"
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
mibs() { printf '%s / %s' "$(mib "$(first_of "$1")")" "$(mib "$(worst_of "$1")")"; }

cat <<OUT
Fixture: $(find "$tree" -type f | wc -l) files, $(mib "$(du -sb "$tree" | cut -f1)") MiB apparent, on $(stat -f -c %T "$tree"); $(nproc) logical CPUs; warm cache; $runs rounds, each tool once a round in a new process; load average at each round's start:$loads, after: $(cut -d' ' -f1-3 /proc/loadavg).
Times and bytes are the first round / the worst round; the ratios compare the worst rounds.
Finder's own count of whole-content bytes: $(cat "$data/ours.err").

| Measure | finder | jdupes -r | rdfind -dryrun true | jdupes / finder | rdfind / finder |
|---|---|---|---|---|---|
| sets | $(count_sets "$data/ours.sets") | $(count_sets "$data/jdupes.sets") | $(count_sets "$data/rdfind.sets") | | |
| files in sets | $(count_files "$data/ours.sets") | $(count_files "$data/jdupes.sets") | $(count_files "$data/rdfind.sets") | | |
| same sets as the finder | - | $(same "$data/jdupes.sets") | $(same "$data/rdfind.sets") | | |
| bytes read (rchar), MiB | $(mibs "$r_ours") | $(mibs "$r_jd") | $(mibs "$r_rd") | $(worst_ratio "$r_jd" "$r_ours") | $(worst_ratio "$r_rd" "$r_ours") |
| read from disk (read_bytes), MiB | $(mibs "$d_ours") | $(mibs "$d_jd") | $(mibs "$d_rd") | | |
| wall, s | $(first_worst "$t_ours") | $(first_worst "$t_jd") | $(first_worst "$t_rd") | $(worst_ratio "$t_jd" "$t_ours") | $(worst_ratio "$t_rd" "$t_ours") |

Sets found by the finder:
$(sed 's/^/    /' "$data/ours.sets")
OUT
for peer in jdupes rdfind; do
    cmp -s "$data/ours.sets" "$data/$peer.sets" || { echo "finder against $peer:"; diff "$data/ours.sets" "$data/$peer.sets" || true; }
done
