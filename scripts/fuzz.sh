#!/usr/bin/env bash
# Builds the fuzz targets under fuzz/ with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (in build-fuzz/) and runs them.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Each target runs SECONDS (default 60) starting from its seed corpus
# (fuzz/corpus/TARGET); new inputs collect in build-fuzz/corpus/TARGET and
# crashing inputs in build-fuzz/findings/TARGET. Exits 1 when any target
# found something. Needs clang and libclang-rt-14-dev (scripts/debian-packages.txt).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${TOLVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true

targets=("$@")
if ((${#targets[@]} == 0)); then
    for c in "$root"/fuzz/corpus/*/; do
        targets+=("$(basename "$c")")
    done
fi

if [[ ! -f $dir/build.ninja ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_FUZZ=ON \
        -DTOLVANE_BUILD_UI=OFF -DTOLVANE_BUILD_BENCH=OFF
fi
cmake --build "$dir" --parallel "${TOLVANE_FUZZ_JOBS:-4}" --target "${targets[@]/#/fuzz_}"

# The targets never need the real home folder.
export HOME=$dir/fuzz-home XDG_DATA_HOME=$dir/fuzz-home/data TMPDIR=$dir/fuzz-home
mkdir -p "$HOME"
status=0
for t in "${targets[@]}"; do
    mkdir -p "$dir/corpus/$t" "$dir/findings/$t"
    echo "== $t: ${seconds}s"
    "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/findings/$t/" \
        "$dir/corpus/$t" "$root/fuzz/corpus/$t" || status=1
done
exit $status
