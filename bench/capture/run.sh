#!/bin/sh
# Runs capture-bench on a private Xvfb (1920x1080x24, display :$1, default 99)
# with an xterm-free, plain root window. Usage: run.sh BUILD_DIR [DISPLAY_NUMBER] [ROUNDS]
set -eu
build=${1:?build folder}
n=${2:-99}
rounds=${3:-20}
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
i=0
while [ ! -S "/tmp/.X11-unix/X$n" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
DISPLAY=":$n" QT_QPA_PLATFORM=xcb "$build/bench/capture/capture-bench" "$rounds"
