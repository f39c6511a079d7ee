#!/usr/bin/env bash
# Content search side by side with codesearch (cindex/csearch) and ripgrep on
# one corpus of real source code (corpus.sh: /usr/include plus unpacked Debian
# source packages), warm cache:
#   - index build: kestrin-content-bench build (wanted documents, segment
#     builds, merges) against cindex: wall time, CPU time, index bytes on disk,
#     peak RSS (/usr/bin/time -v); the commands take turns, each keeps its
#     worst round (the slowest: what a user may meet);
#   - grep: six patterns through Content::search_with (store opened once, no
#     budget, no result limit: the first search, and p50 of the --runs - 1
#     after it), the same bench as one process per
#     query, `rg -l` and `csearch -l` (hyperfine, --runs each), query by
#     query in --rounds rounds keeping each one's worst; the found file sets
#     are compared with `rg -l --hidden --no-ignore` restricted to the files
#     the content index holds, and csearch's likewise.
# Prints Markdown tables (ratios: peer time / kestrin time, above 1 means
# kestrin is faster).
#
# usage: bench/content/run.sh [--build DIR] [--data DIR] [--runs R] [--rounds N] [--build-runs R] [--packages "P ..."]
#   --build       the CMake build folder holding kestrin-cli and kestrin-content-bench (default ./build)
#   --data        corpus, indexes and result lists (default /work/bench-data/content); never the repository
#   --runs        searches per query and tool in one round (p50 of these); --rounds: rounds, worst kept
#   --packages    Debian source packages of the corpus (default: python3.11 git qtbase-opensource-src)
set -euo pipefail
export LC_ALL=C  # byte order for sort and comm

build=build
data=/work/bench-data/content
runs=10
rounds=3
build_runs=2
packages="python3.11 git qtbase-opensource-src"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --data) data=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --build-runs) build_runs=$2; shift 2 ;;
        --packages) packages=$2; shift 2 ;;
        *) echo "usage: $0 [--build DIR] [--data DIR] [--runs R] [--rounds N] [--build-runs R] [--packages \"P ...\"]" >&2; exit 2 ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
cli=$build/tools/kestrin_cli/kestrin-cli
bench=$build/bench/content/kestrin-content-bench
for tool in "$cli" "$bench"; do
    [[ -x $tool ]] || { echo "missing $tool: build kestrin-cli and kestrin-content-bench first" >&2; exit 1; }
done

# The peers are only needed here, so they are installed here rather than by the project's set-up.
need=()
command -v rg > /dev/null || need+=(ripgrep)
command -v cindex > /dev/null || need+=(codesearch)
command -v hyperfine > /dev/null || need+=(hyperfine)
[[ -x /usr/bin/time ]] || need+=(time)
if [[ ${#need[@]} -gt 0 ]]; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y "${need[@]}"
fi

"$here/corpus.sh" --data "$data" --packages "$packages"
corpus=$data/corpus
names=$data/names.bin
store=$data/kestrin
csindex=$data/csearchindex
lists=$data/lists
rm -rf "$lists"
rm -f "$data"/hf-*.csv "$data"/search-kestrin-*.tsv
mkdir -p "$lists/kestrin" "$lists/rg" "$lists/rg-all" "$lists/csearch"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

names_line=$("$cli" build --root "$corpus" --out "$names")

# ---- index build

# Field of /usr/bin/time -v output: wall seconds, user+system seconds, peak RSS KiB.
wall_of() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }' "$1"; }
cpu_of() { awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { printf "%.2f", u + s }' "$1"; }
rss_of() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }
worse() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a == "" || b > a) }'; }

# One build on a single thread, for the cost per core (cindex indexes on one).
rm -rf "$store"
/usr/bin/time -v -o "$data/time-kestrin-1.txt" "$bench" build --names "$names" --root "$corpus" --store "$store" \
    --threads 1 > /dev/null
k1_wall=$(wall_of "$data/time-kestrin-1.txt")
k_wall="" c_wall=""
for ((round = 0; round < build_runs; round++)); do
    rm -rf "$store"
    /usr/bin/time -v -o "$data/time-kestrin.txt" "$bench" build --names "$names" --root "$corpus" --store "$store" \
        --docs "$data/docs.txt" --bare "$data/bare.txt" > "$data/build-kestrin.txt"
    w=$(wall_of "$data/time-kestrin.txt")
    if worse "$k_wall" "$w"; then
        k_wall=$w k_cpu=$(cpu_of "$data/time-kestrin.txt") k_rss=$(rss_of "$data/time-kestrin.txt")
        cp "$data/build-kestrin.txt" "$data/build-kestrin-worst.txt"
    fi
    rm -f "$csindex"
    CSEARCHINDEX=$csindex /usr/bin/time -v -o "$data/time-cindex.txt" cindex "$corpus" 2> "$data/cindex.log"
    w=$(wall_of "$data/time-cindex.txt")
    if worse "$c_wall" "$w"; then
        c_wall=$w c_cpu=$(cpu_of "$data/time-cindex.txt") c_rss=$(rss_of "$data/time-cindex.txt")
    fi
done
kv() { awk -v k="$1" '$1 == k { print $2 }' "$data/build-kestrin-worst.txt"; }
k_bytes=$(du -sb "$store/content" | cut -f1)
c_bytes=$(stat -c %s "$csindex")
sort -o "$data/docs.txt" "$data/docs.txt"
sort -o "$data/bare.txt" "$data/bare.txt"
corpus_files=$(find "$corpus" -type f -not -path '*/.git/*' | wc -l)
corpus_bytes=$(du -sb --exclude=.git "$corpus" | cut -f1)
cs_data=$(awk '/data bytes/ { print $3 }' "$data/cindex.log")

# ---- grep

# One column per field: name, kestrin kind and case mode, pattern, rg's case flag, csearch's pattern.
keywords='fn|func|function|def|class|struct|enum|trait|interface|type|typealias|impl|let|const|var|val|static|module|mod|protocol|extension|macro_rules!|define|typedef|union|object|record|namespace|actor'
symbol=QString
# The expression the symbol kind searches for; csearch (Go syntax) takes \b for the ASCII boundary.
sym_rg="(?-u:\\b)(?:$keywords)(?:<[^>\\n]*>)?[ \\t*&]+(?:mut[ \\t]+)?$symbol(?-u:\\b)"
sym_cs="\\b(?:$keywords)(?:<[^>\\n]*>)?[ \\t*&]+(?:mut[ \\t]+)?$symbol\\b"
q_name=(rare-literal common-literal case-insensitive alternation trigram-less symbol)
q_kind=(literal literal literal regex regex symbol)
q_mode=(sensitive sensitive insensitive sensitive sensitive sensitive)
q_pat=(PyUnicode_DecodeFSDefaultAndSize return mutexlocker 'pthread_mutex_lock|pthread_cond_wait' '[0-9]{4}' "$symbol")
q_rg=(-s -s -i -s -s -s)
q_cs=(PyUnicode_DecodeFSDefaultAndSize return '(?i)mutexlocker' 'pthread_mutex_lock|pthread_cond_wait' '[0-9]{4}'
    "$sym_cs")

# The commands of one query: rg's arguments and the reference's (every file rg can read).
rg_cmd() { # index, extra flags...
    local i=$1; shift
    local pat=${q_pat[i]}
    [[ ${q_kind[i]} == symbol ]] && pat=$sym_rg
    local args=(rg -l "$@" "${q_rg[i]}")
    [[ ${q_kind[i]} == literal ]] && args+=(-F)
    args+=(-e "$pat" "$corpus")
    printf '%s\0' "${args[@]}"
}

# Timing, in --rounds rounds so that a change of machine load touches every
# tool alike; each cell keeps its worst round. Per round and query, one after
# the other: kestrin resident (one process opens the store once and runs the
# query --runs times), then kestrin as a process per query, rg -l and
# csearch -l under hyperfine.
hf() { # csv, command words...
    local csv=$1; shift
    CSEARCHINDEX=$csindex hyperfine -N --style none --warmup 1 --runs "$runs" -i --export-csv "$csv" \
        "$(printf '%q ' "$@")" > /dev/null 2>&1
}
for ((round = 0; round < rounds; round++)); do
    list_arg=()
    [[ $round -eq 0 ]] && list_arg=(--lists "$lists/kestrin")
    for i in "${!q_name[@]}"; do
        name=${q_name[i]}
        query=(--query "$name" "${q_kind[i]}" "${q_mode[i]}" "${q_pat[i]}")
        "$bench" search --store "$store" --root "$corpus" --runs "$runs" "${list_arg[@]}" "${query[@]}" \
            >> "$data/search-kestrin-$round.tsv" 2> "$data/search-kestrin.log"
        hf "$data/hf-$name-k-$round.csv" "$bench" search --store "$store" --root "$corpus" --runs 1 "${query[@]}"
        mapfile -d '' rg_args < <(rg_cmd "$i")
        hf "$data/hf-$name-rg-$round.csv" "${rg_args[@]}"
        hf "$data/hf-$name-cs-$round.csv" csearch -l "${q_cs[i]}"
    done
done

# Worst median of hyperfine's CSV files (seconds) in ms.
worst_median() { awk -F, 'FNR == 2 && (m == "" || $4 > m) { m = $4 } END { printf "%.2f", m * 1000 }' "$@"; }
# Worst of the rounds of one query's field of the resident bench's lines (2: p50 ms, 4: first ms).
worst_resident() { awk -F'\t' -v q="$1" -v f="$2" '$1 == q && (m == "" || $f + 0 > m + 0) { m = $f } END { printf "%.2f", m }' \
    "$data"/search-kestrin-*.tsv; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
# Lines of a sorted list file that are in the sorted documents list.
indexed() { comm -12 "$1" "$data/docs.txt"; }

rows=()
sets=()
for i in "${!q_name[@]}"; do
    name=${q_name[i]} kind=${q_kind[i]} mode=${q_mode[i]} pat=${q_pat[i]}
    # Result sets.
    sort -o "$lists/kestrin/$name.txt" "$lists/kestrin/$name.txt"
    mapfile -d '' rg_args < <(rg_cmd "$i")
    { "${rg_args[@]}" || true; } | sort > "$lists/rg/$name.txt"
    mapfile -d '' rg_all < <(rg_cmd "$i" --hidden --no-ignore)
    { "${rg_all[@]}" || true; } | sort > "$lists/rg-all/$name.txt"
    { CSEARCHINDEX=$csindex csearch -l "${q_cs[i]}" || true; } | sort > "$lists/csearch/$name.txt"

    IFS=$'\t' read -r _ _ _ _ k_files _ _ k_done < <(grep "^$name	" "$data/search-kestrin-0.tsv")
    k_p50=$(worst_resident "$name" 2)
    k_first=$(worst_resident "$name" 4)
    k_proc=$(worst_median "$data"/hf-"$name"-k-*.csv)
    rg_p50=$(worst_median "$data"/hf-"$name"-rg-*.csv)
    cs_p50=$(worst_median "$data"/hf-"$name"-cs-*.csv)
    indexed "$lists/rg-all/$name.txt" > "$lists/reference-$name.txt"
    ref_n=$(wc -l < "$lists/reference-$name.txt")
    comm -13 "$lists/kestrin/$name.txt" "$lists/reference-$name.txt" > "$lists/missing-$name.txt"
    missing=$(wc -l < "$lists/missing-$name.txt")
    missing_bare=$(comm -12 "$lists/missing-$name.txt" "$data/bare.txt" | wc -l)
    extra=$(comm -23 "$lists/kestrin/$name.txt" "$lists/reference-$name.txt" | wc -l)
    cs_in=$(indexed "$lists/csearch/$name.txt" | wc -l)
    cs_all=$(wc -l < "$lists/csearch/$name.txt")
    rg_n=$(wc -l < "$lists/rg/$name.txt")
    rg_out=$(comm -23 "$lists/rg/$name.txt" "$data/docs.txt" | wc -l)
    shown=$pat
    [[ $mode == insensitive ]] && shown="$pat (ignore case)"
    [[ $kind == symbol ]] && shown="definition of $pat"
    rows+=("| $name | \`${shown//|/\\|}\` | $k_first / $k_p50 | $k_proc | $rg_p50 | $cs_p50 | $(ratio "$rg_p50" "$k_p50") | $(ratio "$cs_p50" "$k_p50") |")
    sets+=("| $name | $k_files | $ref_n | $missing ($missing_bare without content) / $extra | $rg_n ($rg_out outside the index) | $cs_all ($cs_in in the index) |")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cpus=$(nproc)
model=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
fstype=$(findmnt -T "$corpus" -n -o FSTYPE 2> /dev/null || stat -f -c %T "$corpus")
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
cat <<EOF
Corpus: $(cat "$data/corpus.stamp") under $corpus: $corpus_files files, $(mib "$corpus_bytes") MiB (without .git folders).
Machine: $cpus logical CPUs, $model, $fstype; warm cache; load average before $load_before, after $load_after.
Versions: $(rg --version | sed -n 1p), codesearch $(dpkg-query -W -f='${Version}' codesearch), $(hyperfine --version).
Name index (kestrin-cli build): $names_line.
Content index: $(kv wanted_docs) wanted files of $(mib "$(kv wanted_bytes)") MiB, $(kv docs_without_content) kept without content, $(kv contents) distinct bodies; $(kv batches) batches, $(kv merges) merges, $(kv segments) segments; wanted $(kv wanted_s) s, build $(kv build_s) s, merge $(kv merge_s) s on $(kv threads) threads.
cindex: $(mib "$cs_data") MiB of file data indexed, as its log says. Bench $(sed -n 1p "$data/search-kestrin.log").

| Index build (worst of $build_runs) | kestrin | cindex | cindex / kestrin |
|---|---|---|---|
| wall, s | $k_wall | $c_wall | $(ratio "$c_wall" "$k_wall") |
| wall, kestrin on one thread, s | $k1_wall | $c_wall | $(ratio "$c_wall" "$k1_wall") |
| CPU (user + system), s | $k_cpu | $c_cpu | $(ratio "$c_cpu" "$k_cpu") |
| index on disk, MiB | $(mib "$k_bytes") | $(mib "$c_bytes") | $(ratio "$c_bytes" "$k_bytes") |
| peak RSS, MiB | $(mib "$((k_rss * 1024))") | $(mib "$((c_rss * 1024))") | $(ratio "$c_rss" "$k_rss") |

Grep, p50 of $runs runs, worst of $rounds rounds, ms. "resident": Content::search_with on a store opened once, its
first search and the p50 of the $((runs - 1)) after it (ratios use this p50); "process": the bench run once per query
(start, open the store, one search), like the peers.

| query | pattern | kestrin resident, first / p50 | kestrin process | rg -l | csearch -l | rg / resident | csearch / resident |
|---|---|---|---|---|---|---|---|
$(printf '%s\n' "${rows[@]}")

Files found. Reference: \`rg -l --hidden --no-ignore\` restricted to the files the content index holds; "missing / extra"
are kestrin's differences from it ("without content": files the index keeps by name only, as not text or too large).

| query | kestrin | reference | missing / extra | rg -l | csearch -l |
|---|---|---|---|---|---|
$(printf '%s\n' "${sets[@]}")
EOF
