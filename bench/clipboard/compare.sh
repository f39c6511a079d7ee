#!/bin/sh
# Runs clipboard-bench on a private Xvfb, then measures the idle wake-ups of
# CopyQ's clipboard monitor (Debian's copyq) on the same server with pidstat
# (sysstat) when both are installed.
#   bench/clipboard/compare.sh build [display number]
set -eu
build=${1:-build}
display=:${2:-549}
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1
DISPLAY=$display "$build/bench/clipboard/clipboard-bench" 50 10
if command -v copyq >/dev/null && command -v pidstat >/dev/null; then
    home=$(mktemp -d)
    HOME=$home DISPLAY=$display copyq >/dev/null 2>&1 &
    copyq=$!
    sleep 5
    echo "CopyQ (idle, cswch/s and nvcswch/s per thread):"
    # Its server and clipboard monitor run as processes of their own: all named copyq.
    pidstat -w -t -p "$(pgrep -d, -x copyq)" 10 1 | grep -E "^Average"
    HOME=$home DISPLAY=$display copyq exit >/dev/null 2>&1 || kill "$copyq"
    rm -rf "$home"
else
    echo "CopyQ or pidstat (sysstat) missing: apt-get install copyq sysstat"
fi
