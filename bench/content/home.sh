#!/usr/bin/env bash
# The first content scan of a developer's home folder: many git working trees
# whose .gitignore files mostly share their bytes, vendored libraries with
# ignore files of their own, notes outside any repository
# (`kestrin-content-bench home`). Times `kestrin-content-bench build` (the
# engine's first synchronisation: wanted documents under the indexing rules,
# segment builds, merges) against `cindex` over the same folder, each run a
# fresh process under /usr/bin/time, the tools taking turns; `--before BENCH`
# adds an older build of the bench to every turn. Prints, per tool, the first
# run and the p95 over the runs (nearest rank) of CPU seconds (user + system),
# wall seconds and peak RSS, with the load average before and after.
# `--files N` sizes the home by files instead (70 per repository, notes
# included). `--live S` then starts an engine on the home and greps it every
# second during its first content scan, asking it to stop after S seconds
# (`kestrin-content-bench live`): query latencies and the time to stop.
#
# usage: bench/content/home.sh [--build DIR] [--before BENCH] [--data DIR] [--repos N | --files N] [--runs R]
#            [--live S]
set -euo pipefail
export LC_ALL=C

build=build
before=""
data=/work/bench-data/content-home
repos=2000
runs=5
live=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --before) before=$2; shift 2 ;;
        --data) data=$2; shift 2 ;;
        --repos) repos=$2; shift 2 ;;
        --files) repos=$(( ($2 + 69) / 70 )); shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --live) live=$2; shift 2 ;;
        *) echo "usage: $0 [--build DIR] [--before BENCH] [--data DIR] [--repos N | --files N] [--runs R] [--live S]" >&2
           exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)
cli=$build/tools/kestrin_cli/kestrin-cli
bench=$build/bench/content/kestrin-content-bench
for tool in "$cli" "$bench" ${before:+"$before"}; do
    [[ -x $tool ]] || { echo "missing $tool: build kestrin-cli and kestrin-content-bench first" >&2; exit 1; }
done
need=()
command -v cindex > /dev/null || need+=(codesearch)
[[ -x /usr/bin/time ]] || need+=(time)
if [[ ${#need[@]} -gt 0 ]]; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y "${need[@]}"
fi

mkdir -p "$data"
home=$data/home
stamp=$data/home.stamp
if [[ ! -d $home || "$(cat "$stamp" 2> /dev/null)" != "repos $repos" ]]; then
    rm -rf "$home" "$stamp"
    "$bench" home --out "$home" --repos "$repos" > "$data/home.txt"
    echo "repos $repos" > "$stamp"
fi
names=$data/names.bin
"$cli" build --root "$home" --out "$names" > /dev/null

wall_of() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }' "$1"; }
cpu_of() { awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { printf "%.2f", u + s }' "$1"; }
rss_of() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$1"; }

tools=(kestrin cindex)
[[ -n $before ]] && tools=(before "${tools[@]}")
declare -A cpu wall rss extra
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 1; round <= runs; round++)); do
    for tool in "${tools[@]}"; do
        t=$data/time-$tool-$round.txt
        case $tool in
            kestrin | before)
                exe=$bench
                [[ $tool == before ]] && exe=$before
                rm -rf "$data/store-$tool"
                /usr/bin/time -v -o "$t" "$exe" build --names "$names" --root "$home" --store "$data/store-$tool" \
                    > "$data/build-$tool-$round.txt"
                extra[$tool]="$(awk '$1 == "wanted_s" || $1 == "rule_files" || $1 == "rule_sets" || $1 == "wanted_docs" { printf "%s %s  ", $1, $2 }' "$data/build-$tool-$round.txt")"
                ;;
            cindex)
                rm -f "$data/csearchindex"
                CSEARCHINDEX=$data/csearchindex /usr/bin/time -v -o "$t" cindex "$home" 2> "$data/cindex.log"
                ;;
        esac
        cpu[$tool]+="$(cpu_of "$t") "
        wall[$tool]+="$(wall_of "$t") "
        rss[$tool]+="$(rss_of "$t") "
    done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# First value and nearest-rank p95 of a list of numbers.
first() { echo "$1" | awk '{ print $1 }'; }
p95() { echo "$1" | tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { r = int(0.95 * NR); if (r < 0.95 * NR) r++; print v[r] }'; }

echo "Home: $(tr '\n' ' ' < "$data/home.txt")($repos repositories); $runs runs per tool in turns."
echo "Load average before: $load_before; after: $load_after."
for tool in "${tools[@]}"; do
    [[ -n ${extra[$tool]:-} ]] && echo "$tool (last run): ${extra[$tool]}"
done
echo
echo "| measure | $(printf '%s | ' "${tools[@]}")"
echo "|---$(printf '|---%.0s' "${tools[@]}")|"
for m in cpu wall rss; do
    for which in first p95; do
        row="| $m $which |"
        for tool in "${tools[@]}"; do
            case $m in
                cpu) list=${cpu[$tool]} ;;
                wall) list=${wall[$tool]} ;;
                rss) list=${rss[$tool]} ;;
            esac
            row+=" $($which "$list") |"
        done
        echo "$row"
    done
done

if [[ -n $live ]]; then
    rm -rf "$data/live"
    echo
    echo "Greps during the first content scan (one a second, stop asked after $live s);" \
        "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    "$bench" live --root "$home" --dir "$data/live" --names "$names" --stop-after "$live" 2> "$data/live.log"
    echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    rm -rf "$data/live"
fi
