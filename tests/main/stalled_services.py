#!/usr/bin/python3
"""Desktop services that take every call and never answer, on the session bus.

  stalled_services.py NAME...   owns each bus name, prints "ready" once it
                                owns them all, then swallows every method call
                                sent to it (Introspect included) until killed
"""
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

# Kept so that the calls stay open: an unanswered call waits for its timeout.
held = []


def swallow(connection, message):
    if isinstance(message, dbus.lowlevel.MethodCallMessage) and message.get_destination() != "org.freedesktop.DBus":
        held.append(message)
        return dbus.lowlevel.HANDLER_RESULT_HANDLED
    return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    bus.add_message_filter(swallow)
    for name in sys.argv[1:]:
        if bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
            print("couldn't own " + name, flush=True)
            return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
