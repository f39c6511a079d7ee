#!/bin/sh
# Writes FOLDER/bus.conf: a private session bus that activates only the
# services copied into FOLDER/services (dconf and Evolution Data Server, the
# ones tests start), never the rest of what the machine has installed, such
# as a desktop portal. Prints the configuration's path.
#   conf=$(tests/support/bus-config.sh FOLDER) && dbus-run-session --config-file="$conf" -- PROGRAM
# support/bus_config.h writes the same file from C++.
set -eu
folder=$1
mkdir -p "$folder/services"
# An abstract socket: nothing on disk that a bus killed with its test leaves
# behind. Named after this process and the folder.
socket=tolvane-test-bus-$$-$(printf %s "$(cd "$folder" && pwd)" | cksum | cut -d' ' -f1)
for name in ca.desrt.dconf org.gnome.evolution.dataserver.Sources5 org.gnome.evolution.dataserver.Calendar8 \
    org.gnome.evolution.dataserver.AddressBook10 org.gnome.evolution.dataserver.UserPrompter0; do
    for dir in /usr/share/dbus-1/services /usr/local/share/dbus-1/services; do
        if [ -f "$dir/$name.service" ]; then
            cp "$dir/$name.service" "$folder/services/"
            break
        fi
    done
done
cat >"$folder/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:abstract=$socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$folder/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">120000</limit>
  <limit name="max_replies_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
</busconfig>
CONF
echo "$folder/bus.conf"
