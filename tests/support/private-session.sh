#!/bin/sh
# Runs a test under a session bus of its own, which activates only the
# services tests start (support/bus-config.sh): nothing else installed on the
# machine answers on it. Services the bus starts take the bus's environment,
# so HOME and the XDG folders point into the test's folder first: the data
# server's calendars and tasks, for one, must never be the user's.
here=$(cd "$(dirname "$0")" && pwd)
base=${TOLVANE_TEST_HOME:-/tmp}
mkdir -p "$base" || exit 1
bus=$(mktemp -d "$base/bus-XXXXXX") || exit 1
conf=$("$here/bus-config.sh" "$bus") || exit 1
case $HOME in
"$base"*) ;;  # the test set its own already
*)
    HOME=$bus/home XDG_DATA_HOME=$bus/home/.local/share XDG_CONFIG_HOME=$bus/home/.config
    XDG_CACHE_HOME=$bus/home/.cache
    mkdir -p "$HOME" || exit 1
    export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
    ;;
esac
# The test keeps this bus (support/test_env.cpp).
export TOLVANE_TEST_PRIVATE_BUS=1
dbus-run-session --config-file="$conf" -- "$@"
status=$?
rm -rf "$bus"
exit $status
