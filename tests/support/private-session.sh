#!/bin/sh
# Runs a test under a session bus of its own. Services the bus starts take
# the bus's environment, so HOME and the XDG folders point into the test's
# folder first: the data server's calendars and tasks, for one, must never
# be the user's.
base=${TOLVANE_TEST_HOME:-/tmp}
case $HOME in
"$base"*) exec dbus-run-session -- "$@" ;;  # the test set its own already
esac
mkdir -p "$base" || exit 1
home=$(mktemp -d "$base/bus-home-XXXXXX") || exit 1
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
dbus-run-session -- "$@"
status=$?
rm -rf "$home"
exit $status
