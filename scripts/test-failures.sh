#!/usr/bin/env bash
# Prints what each failed test of the last ctest run in BUILD_DIR said about
# its failure: gtest's failure lines and sanitizer reports, a few lines each.
# ctest prints whole outputs as tests end; this brings the failures together
# at the end of a long log.
set -uo pipefail
dir=${1:-.}/Testing/Temporary
[[ -s $dir/LastTestsFailed.log && -f $dir/LastTest.log ]] || exit 0
echo "== what the failed tests said =="
cut -d: -f2- "$dir/LastTestsFailed.log" | while IFS= read -r name; do
    echo "-- $name"
    awk -v name="$name" '
        $0 ~ "^[0-9]+/[0-9]+ Testing: " { inside = ($3 == name); next }
        !inside { next }
        /: Failure$|ERROR: [A-Za-z]*Sanitizer|runtime error:|^\[  FAILED  \]|Segmentation fault|Aborted/ { more = /Sanitizer/ ? 14 : 7 }
        more > 0 && shown < 80 { print; more--; shown++ }' "$dir/LastTest.log"
done
