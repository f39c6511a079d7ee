#!/usr/bin/env bash
# The Disk Usage walk of one generated tree, side by side with ncdu -x, gdu -x
# and du -sx: wall time, peak RSS, item counts and totals. Warm cache; the
# commands take turns for --runs rounds; the first and the worst round are reported.
#
# Totals differ in meaning: the walk counts apparent sizes (allocated blocks
# only for files of 64 MiB or more) and every hard link at each place; ncdu,
# gdu and du -sx count allocated blocks and each inode once; du -sxb counts
# apparent sizes, each inode once.
#
# usage: bench/disk_usage/run.sh [--files N] [--seed S] [--data DIR] [--build DIR] [--runs R] [--keep]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/common.sh"

files=1000000
seed=1
data=/work/bench-data/disk-usage
build=build
runs=3
keep=0
while [[ $# -gt 0 ]]; do
    shared_option "$@"
    [[ $taken -eq 0 ]] || { shift "$taken"; continue; }
    echo "usage: $0 [--files N] [--seed S] [--data DIR] [--build DIR] [--runs R] [--keep]" >&2
    exit 2
done

walk=$build/bench/disk_usage/disk-usage-bench
gen=$build/tools/gen_tree/kestrin-gen-tree
built "build the targets disk-usage-bench and kestrin-gen-tree first" "$walk" "$gen"

install_peers ncdu:ncdu gdu:gdu

tree=$data/tree
mkdir -p "$data"
generated_tree "$gen" "$tree" "$files" "$seed"
cleanup() { [[ $keep -eq 1 ]] || rm -rf "$data"; }
trap cleanup EXIT

measured() {
    local times
    times=$(mktemp)
    /usr/bin/time -f '%e %M' -o "$times" "$@" > /dev/null
    awk '{ printf "%.3f %d\n", $1, $2 }' "$times"
    rm -f "$times"
}

find "$tree" -xdev > /dev/null  # warm the cache once for everyone
t_walk="" m_walk="" t_ncdu="" m_ncdu="" t_gdu="" m_gdu="" t_du="" m_du="" loads=""
for ((round = 0; round < runs; round++)); do
    loads+=" $(cut -d' ' -f1 /proc/loadavg)"
    read -r w m < <(measured "$walk" "$tree")
    t_walk+=" $w" m_walk+=" $m"
    read -r w m < <(measured ncdu -x -0 -o /dev/null "$tree")
    t_ncdu+=" $w" m_ncdu+=" $m"
    read -r w m < <(measured gdu -n -x -p "$tree")
    t_gdu+=" $w" m_gdu+=" $m"
    read -r w m < <(measured du -sx "$tree")
    t_du+=" $w" m_du+=" $m"
done

read -r _ items _ bytes _ unreadable _ _ _ nodes < <("$walk" "$tree")
found=$(( $(find "$tree" -xdev | wc -l) - 1 ))
apparent=$(du -sxb "$tree" | cut -f1)
allocated=$(( $(du -sx --block-size=1 "$tree" | cut -f1) ))
mib() { awk -v m="$1" 'BEGIN { printf "%.1f", m / 1024 }'; }
rss() { printf '%s / %s' "$(mib "$(first_of "$1")")" "$(mib "$(worst_of "$1")")"; }

cat <<OUT
Tree: $files files (seed $seed) on $(stat -f -c %T "$tree"); $(nproc) logical CPUs; warm cache; $runs rounds, each command once a round in a new process; load average at each round's start:$loads, after: $(cut -d' ' -f1-3 /proc/loadavg).
Each cell is the first round / the worst round; the ratios compare the worst rounds.
Items: walk $items, find -xdev $found. Bytes: walk $bytes (apparent below 64 MiB), du -sxb $apparent (apparent), du -sx $allocated (allocated). Unreadable folders: $unreadable. Nodes kept after pruning: $nodes.

| Measure | walk | ncdu -x | gdu -x | du -sx | ncdu / walk | gdu / walk |
|---|---|---|---|---|---|---|
| wall, s | $(first_worst "$t_walk") | $(first_worst "$t_ncdu") | $(first_worst "$t_gdu") | $(first_worst "$t_du") | $(worst_ratio "$t_ncdu" "$t_walk") | $(worst_ratio "$t_gdu" "$t_walk") |
| peak RSS, MiB | $(rss "$m_walk") | $(rss "$m_ncdu") | $(rss "$m_gdu") | $(rss "$m_du") | $(worst_ratio "$m_ncdu" "$m_walk") | $(worst_ratio "$m_gdu" "$m_walk") |
OUT
