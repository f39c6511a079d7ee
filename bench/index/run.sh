#!/usr/bin/env bash
# Index build and full walk of one generated tree, side by side with the Linux
# tools users know: kestrin-cli build vs updatedb.plocate, kestrin-cli walk vs
# fdfind -uu, and index bytes per entry vs plocate's database. Warm cache; the
# commands take turns for --runs rounds; the first and the worst round are reported.
# Prints a Markdown table with ratios (plocate or fd time, CPU time or peak
# RSS divided by kestrin's: above 1 means kestrin is faster or smaller).
#
# usage: bench/index/run.sh [--files N] [--seed S] [--data DIR] [--build DIR] [--runs R] [--keep] [--before CLI] [--tree DIR]
#   --data   where the tree and the databases go (default /work/bench-data/index); never the repository
#   --tree   an existing tree to use instead of generating one under --data; it is only read, never
#            deleted (--files and --seed then only label the results)
#   --build  the CMake build folder holding kestrin-cli and kestrin-gen-tree (default ./build)
#   --keep   keep the tree and databases afterwards (default: delete them)
#   --before another kestrin-cli (an older build) whose index build takes its turn too
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/common.sh"

files=1000000
seed=1
data=/work/bench-data/index
build=build
runs=3
keep=0
before=""
given_tree=""
while [[ $# -gt 0 ]]; do
    shared_option "$@"
    [[ $taken -eq 0 ]] || { shift "$taken"; continue; }
    case "$1" in
        --before) before=$2; shift 2 ;;
        --tree) given_tree=$2; shift 2 ;;
        *) echo "usage: $0 [--files N] [--seed S] [--data DIR] [--build DIR] [--runs R] [--keep] [--before CLI] [--tree DIR]" >&2; exit 2 ;;
    esac
done

cli=$build/tools/kestrin_cli/kestrin-cli
gen=$build/tools/gen_tree/kestrin-gen-tree
built "build the targets kestrin-cli and kestrin-gen-tree first" "$cli" "$gen"

install_peers updatedb.plocate:plocate fdfind:fd-find

# Outputs go to a folder beside the tree, so that writing them changes no mtime
# of the tree's ancestors (which the index holds).
out=$data/out
mkdir -p "$data"
if [[ -n $given_tree ]]; then
    tree=$(cd "$given_tree" && pwd)
else
    tree=$data/tree
    generated_tree "$gen" "$tree" "$files" "$seed"
fi
mkdir -p "$out"
# A given tree may lie under --data: then only the outputs go.
cleanup() {
    [[ $keep -eq 1 ]] && return
    if [[ -n $given_tree ]]; then rm -rf "$out"; else rm -rf "$data"; fi
}
trap cleanup EXIT

# One run of a command under GNU time: "wall cpu peak_kib" (seconds, user +
# system seconds, peak resident set in KiB).
measured() {
    local times
    times=$(mktemp -p "$out")
    /usr/bin/time -f '%e %U %S %M' -o "$times" "$@" > /dev/null
    awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$times"
    rm -f "$times"
}

find "$tree" > /dev/null  # warm the cache once for everyone
# The walk's statx calls look every name up in the dentry cache, whose hash
# chains grow with every tree the machine holds in memory; its size is printed
# with the results so that runs can be compared (plocate never looks names up).
dentries_before=$(cut -f1 /proc/sys/fs/dentry-state)

entries=$("$cli" walk --root "$tree" | awk '{ print $4 }')
# The four commands take turns in every round, so that a change of machine
# load touches all of them alike; each keeps every round's wall and CPU time
# and peak RSS, and the first and the worst are reported.
t_kwalk="" t_fd="" t_kbuild="" t_updatedb="" c_kbuild="" c_updatedb="" m_kbuild="" m_updatedb=""
t_before="" c_before="" m_before="" loads=""
for ((round = 0; round < runs; round++)); do
    loads+=" $(cut -d' ' -f1 /proc/loadavg)"
    read -r w _ _ < <(measured "$cli" walk --root "$tree")
    t_kwalk+=" $w"
    read -r w _ _ < <(measured fdfind -uu . "$tree")
    t_fd+=" $w"
    read -r w c m < <(measured "$cli" build --root "$tree" --out "$out/index.bin")
    t_kbuild+=" $w" c_kbuild+=" $c" m_kbuild+=" $m"
    # updatedb reads an existing database and keeps the entries of folders
    # whose time is unchanged without listing them again: remove it, so that
    # both programs build from nothing.
    rm -f "$out/plocate.db"
    read -r w c m < <(measured updatedb.plocate -U "$tree" -o "$out/plocate.db" -l 0 \
        --prunepaths "" --prunenames "" --prunefs "" --prune-bind-mounts no)
    t_updatedb+=" $w" c_updatedb+=" $c" m_updatedb+=" $m"
    if [[ -n $before ]]; then
        read -r w c m < <(measured "$before" build --root "$tree" --out "$out/before.bin")
        t_before+=" $w" c_before+=" $c" m_before+=" $m"
    fi
done
phases=$("$cli" build --root "$tree" --out "$out/index.bin" 2>/dev/null)
fd_count=$(fdfind -uu . "$tree" | wc -l)
plocate_count=$(plocate -d "$out/plocate.db" -c "$tree/")
b_kestrin=$(stat -c %s "$out/index.bin")
b_plocate=$(stat -c %s "$out/plocate.db")

cpus=$(nproc)
model=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
fstype=$(stat -f -c %T "$tree")
per() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
mib() { awk -v m="$1" 'BEGIN { printf "%.1f", m / 1024 }'; }
# Peak RSS as "first / worst" in MiB, and the worst per entry.
rss() { printf '%s / %s' "$(mib "$(first_of "$1")")" "$(mib "$(worst_of "$1")")"; }
rss_per() { per "$(($(worst_of "$1") * 1024))" "$entries"; }

cat <<EOF
Tree: $files files (seed $seed), $entries entries walked by kestrin, $fd_count paths printed by fd, $plocate_count in plocate's database.
Machine: $cpus logical CPUs, $model, $fstype; warm cache; $runs rounds, each command once a round in a new process; load average at each round's start:$loads, after: $(cut -d' ' -f1-3 /proc/loadavg); dentry cache $dentries_before entries before the rounds, $(cut -f1 /proc/sys/fs/dentry-state) after.
kestrin-cli build, one more run: $phases.

Each cell is the first round / the worst round; the ratios compare the worst rounds.

| Measure | kestrin | peer | peer / kestrin |
|---|---|---|---|
| Index build, s (walk + build + save) | $(first_worst "$t_kbuild") | updatedb.plocate $(first_worst "$t_updatedb") | $(worst_ratio "$t_updatedb" "$t_kbuild") |
| Full walk, s | $(first_worst "$t_kwalk") | fdfind -uu $(first_worst "$t_fd") | $(worst_ratio "$t_fd" "$t_kwalk") |
| Index build, CPU s (user + system) | $(first_worst "$c_kbuild") | updatedb.plocate $(first_worst "$c_updatedb") | $(worst_ratio "$c_updatedb" "$c_kbuild") |
| Index build, peak RSS MiB | $(rss "$m_kbuild") | updatedb.plocate $(rss "$m_updatedb") | $(worst_ratio "$m_updatedb" "$m_kbuild") |
| Index build, peak RSS bytes per entry (worst) | $(rss_per "$m_kbuild") | updatedb.plocate $(rss_per "$m_updatedb") | $(worst_ratio "$m_updatedb" "$m_kbuild") |
| Index bytes per entry | $(per "$b_kestrin" "$entries") | plocate $(per "$b_plocate" "$entries") | $(ratio "$b_plocate" "$b_kestrin") |
EOF

if [[ -n $before ]]; then
    # Bytes 1-136 are the header (with the build time and checksum). Other bytes
    # differ only where a fact changed between the runs: on a shared machine the
    # mtime of an ancestor such as /tmp, which the index holds.
    differ=$( { cmp -l "$out/index.bin" "$out/before.bin" || true; } | awk '$1 > 136' | wc -l)
    same="$differ bytes after the header differ"
    cat <<EOF

Against the older build \`$before\` in the same turns ($same); first round / worst round, and older / this build of the worst rounds:

| Index build | this build | older build | older / this |
|---|---|---|---|
| wall, s | $(first_worst "$t_kbuild") | $(first_worst "$t_before") | $(worst_ratio "$t_before" "$t_kbuild") |
| CPU (user + system), s | $(first_worst "$c_kbuild") | $(first_worst "$c_before") | $(worst_ratio "$c_before" "$c_kbuild") |
| peak RSS, MiB | $(rss "$m_kbuild") | $(rss "$m_before") | $(worst_ratio "$m_before" "$m_kbuild") |
| peak RSS, bytes per entry (worst) | $(rss_per "$m_kbuild") | $(rss_per "$m_before") | $(worst_ratio "$m_before" "$m_kbuild") |
EOF
fi
