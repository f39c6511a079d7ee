#!/bin/sh
# Runs the allocator benchmark with glibc's malloc, kestrin's allocator and
# (when installed) mimalloc, in turns, three times each. Each line: the first
# round of a fresh process, p50, p95 and p99 (from 100 rounds on) of the
# rounds after it, peak RSS, and the load average before and after the rounds.
#   bench/alloc/run.sh BUILD_DIR [ROUNDS]
set -eu
build=${1:?build folder}
rounds=${2:-5}
bin=$build/bench/alloc
mi=$(ls /usr/lib/*/libmimalloc.so.2 2>/dev/null | head -n1 || true)
echo "allocator	workload	first ms	p50 ms	p95 ms	p99 ms	peak RSS MiB	load average (1, 5, 15 min) before -> after"
for turn in 1 2 3; do
    for what in search churn; do
        "$bin/kestrin-alloc-bench-glibc" "$what" "$rounds"
        "$bin/kestrin-alloc-bench-kestrin" "$what" "$rounds"
        if [ -n "$mi" ]; then LD_PRELOAD=$mi "$bin/kestrin-alloc-bench-glibc" "$what" "$rounds"; fi
    done
done
"$bin/kestrin-alloc-bench-glibc" warm
