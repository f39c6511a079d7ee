'''BlueZ stand-in whose devices keep their Connected property after Connect
and Disconnect, as the real service does (the stock template only signals
the change, so a later full read would see the old value).'''

import dbus
import dbusmock.templates.bluez5 as stock
from dbusmock.templates.bluez5 import *  # noqa: F401,F403  the stock template's names and methods


def _keeping_state(method):
    def call(device):
        method(device)
        device.props[stock.DEVICE_IFACE]['Connected'] = dbus.Boolean(device.connected, variant_level=1)
    return call


stock.Connect = _keeping_state(stock.Connect)
stock.Disconnect = _keeping_state(stock.Disconnect)
