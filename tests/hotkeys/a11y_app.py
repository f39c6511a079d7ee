#!/usr/bin/python3
"""A stand-in application for tests, on an accessibility bus (AT-SPI2).

  a11y_app.py ADDRESS URL

Owns org.a11y.atspi.Registry on the bus at ADDRESS, listing one application
(a second connection of this process) with two windows: an inactive one
whose document is file:///inactive-window.txt, and the active one, whose
document, two levels down, has the DocURL URL. Prints "ready" once serving.
"""
import sys

import dbus
import dbus.bus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop

ACCESSIBLE = "org.a11y.atspi.Accessible"
DOCUMENT = "org.a11y.atspi.Document"
ROOT = "/org/a11y/atspi/accessible/root"


class Node(dbus.service.Object):
    def __init__(self, bus, path, children=(), active=False, doc=None):
        super().__init__(bus, path)
        self.bus = bus
        self.children = children
        self.active = active
        self.doc = doc

    @dbus.service.method(ACCESSIBLE, out_signature="a(so)")
    def GetChildren(self):
        return [(self.bus.get_unique_name(), dbus.ObjectPath(c)) for c in self.children]

    @dbus.service.method(ACCESSIBLE, out_signature="au")
    def GetState(self):
        return dbus.Array([dbus.UInt32(2 if self.active else 0), dbus.UInt32(0)], signature="u")

    @dbus.service.method(ACCESSIBLE, out_signature="as")
    def GetInterfaces(self):
        return [ACCESSIBLE] + ([DOCUMENT] if self.doc is not None else [])

    @dbus.service.method(DOCUMENT, in_signature="s", out_signature="s")
    def GetAttributeValue(self, name):
        return self.doc if name == "DocURL" and self.doc is not None else ""


class Registry(dbus.service.Object):
    def __init__(self, bus, app_bus):
        super().__init__(bus, ROOT)
        self.app_bus = app_bus

    @dbus.service.method(ACCESSIBLE, out_signature="a(so)")
    def GetChildren(self):
        return [(self.app_bus.get_unique_name(), dbus.ObjectPath(ROOT))]


def main():
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    address, url = sys.argv[1], sys.argv[2]
    registry_bus = dbus.bus.BusConnection(address)
    app_bus = dbus.bus.BusConnection(address)
    nodes = [
        Node(app_bus, ROOT, ["/w1", "/w2"]),
        Node(app_bus, "/w1", ["/w1/doc"]),
        Node(app_bus, "/w1/doc", doc="file:///inactive-window.txt"),
        Node(app_bus, "/w2", ["/w2/panel"], active=True),
        Node(app_bus, "/w2/panel", ["/w2/panel/doc"]),
        Node(app_bus, "/w2/panel/doc", doc=url),
    ]
    name = dbus.service.BusName("org.a11y.atspi.Registry", registry_bus)
    Registry(registry_bus, app_bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, nodes


if __name__ == "__main__":
    main()
