#!/usr/bin/env bash
# Name search against plocate and fzf on one generated tree: kestrin resident
# (index loaded once; p50/p95/p99 per query kind, first query after load, a
# word typed letter by letter), plocate over its database and `fzf --filter`
# over the path list, each run as a process per query; plus where a planted
# target file ranks in each tool. Prints Markdown tables with ratios (peer
# time / kestrin time: above 1 means kestrin is faster).
#
# usage: bench/query/compare.sh [--files N] [--seed S] [--data DIR] [--build DIR] [--runs R] [--peer-runs R] [--fzf-runs R] [--keep]
#   --data   where the tree, the index and the databases go (default /work/bench-data/query); never the repository
#   --build  the CMake build folder holding kestrin-cli, kestrin-gen-tree and kestrin-query-compare (default ./build)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/common.sh"

files=1000000
seed=1
data=/work/bench-data/query
build=build
runs=30
peer_runs=5
fzf_runs=""
keep=0
while [[ $# -gt 0 ]]; do
    shared_option "$@"
    [[ $taken -eq 0 ]] || { shift "$taken"; continue; }
    case "$1" in
        --peer-runs) peer_runs=$2; shift 2 ;;
        --fzf-runs) fzf_runs=$2; shift 2 ;;
        *) echo "usage: $0 [--files N] [--seed S] [--data DIR] [--build DIR] [--runs R] [--peer-runs R] [--fzf-runs R] [--keep]" >&2; exit 2 ;;
    esac
done

cli=$build/tools/kestrin_cli/kestrin-cli
gen=$build/tools/gen_tree/kestrin-gen-tree
cmp=$build/bench/query/kestrin-query-compare
built "build kestrin-cli, kestrin-gen-tree and kestrin-query-compare first" "$cli" "$gen" "$cmp"

install_peers updatedb.plocate:plocate fzf:fzf

tree=$data/tree
mkdir -p "$data"
cleanup() { [[ $keep -eq 1 ]] || rm -rf "$data"; }
trap cleanup EXIT
generated_tree "$gen" "$tree" "$files" "$seed"
# The planted target, a few folders down.
mkdir -p "$tree/Documents/work/2023"
target=$tree/Documents/work/2023/quarterly_invoice_2023.pdf
: > "$target"
touch -d '2023-04-01' "$target"

"$cli" build --root "$tree" --out "$data/index.bin" >&2
updatedb.plocate -U "$tree" -o "$data/plocate.db" -l 0 --prunepaths "" --prunenames "" --prunefs "" \
    --prune-bind-mounts no
find "$tree" > "$data/paths.txt"

cpus=$(nproc)
model=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
echo "Tree: $files files (seed $seed) plus the planted $target; $(wc -l < "$data/paths.txt") paths."
echo "Machine: $cpus logical CPUs, $model; load average before: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Versions: $(plocate --version | head -1), fzf $(fzf --version | cut -d' ' -f1)."
echo
"$cmp" --index "$data/index.bin" --tree "$tree" --plocate-db "$data/plocate.db" --paths "$data/paths.txt" \
    --target "$target" --runs "$runs" --peer-runs "$peer_runs" --fzf-runs "${fzf_runs:-$peer_runs}"
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)."
