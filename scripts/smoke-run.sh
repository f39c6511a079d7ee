#!/usr/bin/env bash
# Starts `./dev run FOLDER` on a private X server (with openbox), a private
# session bus and a private home, and checks that a window titled with the
# folder's name appears and that the program is still running a few seconds
# later. Exits non-zero with a message when either fails.
#   scripts/smoke-run.sh [SECONDS_TO_WAIT_FOR_THE_WINDOW]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deadline=${1:-120}

if [[ -z ${SMOKE_PRIVATE_BUS:-} ]]; then
    # A bus that activates only what the tests' buses do, not the desktop's
    # portals and keyrings installed on the machine.
    bus=$(mktemp -d)
    conf=$("$root/tests/support/bus-config.sh" "$bus")
    status=0
    SMOKE_PRIVATE_BUS=1 dbus-run-session --config-file="$conf" -- "$0" "$@" || status=$?
    rm -rf "$bus"
    exit $status
fi

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "smoke-run: $*" >&2
    if [[ -f $work/app.log ]]; then
        echo "--- program output ---" >&2
        tail -n 40 "$work/app.log" >&2
    fi
    exit 1
}

display=
for n in $(seq 90 139); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [[ -S /tmp/.X11-unix/X$n ]] && break
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -S /tmp/.X11-unix/X$n ]] && kill -0 "${pids[-1]}" 2>/dev/null; then
        display=:$n
        break
    fi
    unset 'pids[-1]'
done
[[ -n $display ]] || fail "no X server could be started"
export DISPLAY=$display

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache TOLVANE_SETTINGS=$work/home/settings TOLVANE_INDEX_DIR=$work/home/index
# The index keeps to the run's own folder, not the whole disk.
export TOLVANE_INDEX_ROOT=$work
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"
folder=$work/smoke-folder
mkdir -p "$folder/inner"
printf 'hello\n' >"$folder/notes.txt"

"$root/dev" run "$folder" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

name=$(basename "$folder")
end=$((SECONDS + deadline))
until xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1; do
    kill -0 "$app" 2>/dev/null || fail "./dev run ended before a window named \"$name\" appeared"
    ((SECONDS < end)) || fail "no window named \"$name\" within ${deadline}s"
    sleep 0.5
done
# Still running a few seconds after its window showed.
for _ in $(seq 6); do
    sleep 0.5
    kill -0 "$app" 2>/dev/null || fail "the program ended after its window showed"
done
echo "smoke-run: a window named \"$name\" is up and the program runs"
