#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher for tests, on the session bus.

  sni_watcher.py watch         owns org.kde.StatusNotifierWatcher; prints
                               "item SERVICE PATH" for each registered item
  sni_watcher.py dump SERVICE PATH [icons]
                               prints the item's tooltip title as "title: TEXT",
                               then its menu, one row per line: the label,
                               "-" for a separator, "[x] " before a checked row;
                               with "icons", " +icon" after a row with an image
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop

WATCHER = "org.kde.StatusNotifierWatcher"
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = "/StatusNotifierItem"
        if service.startswith("/"):
            path, service = service, sender
        self.items.append(service)
        print("item", service, path, flush=True)
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    # Qt's tray reads the properties through an introspected interface.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
        }


def watch():
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(WATCHER, bus)
    Watcher(bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


def rows(layout, out, icons=False):
    for child in layout[2]:
        _, props, _ = child
        if props.get("type", "") == "separator":
            out.append("-")
            continue
        if not props.get("visible", True):
            continue
        label = str(props.get("label", ""))
        checked = props.get("toggle-state", 0) == 1
        image = icons and (len(props.get("icon-data", b"")) > 0 or props.get("icon-name", ""))
        out.append(("[x] " if checked else "") + label + (" +icon" if image else ""))


def dump(service, path, icons=False):
    bus = dbus.SessionBus()
    item = bus.get_object(service, path)
    props = dbus.Interface(item, dbus.PROPERTIES_IFACE)
    tooltip = props.Get("org.kde.StatusNotifierItem", "ToolTip")
    print("title:", str(tooltip[2]))
    menu_path = props.Get("org.kde.StatusNotifierItem", "Menu")
    menu = dbus.Interface(bus.get_object(service, menu_path), "com.canonical.dbusmenu")
    menu.AboutToShow(0)
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    out = []
    rows(layout, out, icons)
    print("\n".join(out), flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "watch":
        watch()
    else:
        dump(sys.argv[2], sys.argv[3], len(sys.argv) > 4 and sys.argv[4] == "icons")
