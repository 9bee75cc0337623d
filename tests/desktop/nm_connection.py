#!/usr/bin/python3
"""Walks a dial-up connection of the NetworkManager stand-in (python3-dbusmock's
networkmanager template) on a private bus.
  nm_connection.py ADDRESS add ID STATE   an active pppoe connection with that id (NM state 1 or 2)
  nm_connection.py ADDRESS state STATE    its state changed
  nm_connection.py ADDRESS remove         the connection gone
"""
import sys

import dbus

SERVICE = "org.freedesktop.NetworkManager"
MANAGER = "/org/freedesktop/NetworkManager"
ACTIVE = "/org/freedesktop/NetworkManager/ActiveConnection/0"
ACTIVE_IFACE = "org.freedesktop.NetworkManager.Connection.Active"
PROPS = "org.freedesktop.DBus.Properties"


def main():
    bus = dbus.bus.BusConnection(sys.argv[1])
    manager = bus.get_object(SERVICE, MANAGER)
    command = sys.argv[2]
    if command == "add":
        props = {"Type": "pppoe", "Id": sys.argv[3], "State": dbus.UInt32(int(sys.argv[4])),
                 "Devices": dbus.Array([], signature="o"), "Vpn": False}
        dbus.Interface(manager, "org.freedesktop.DBus.Mock").AddObject(
            ACTIVE, ACTIVE_IFACE, props, dbus.Array([], signature="(ssss)"))
        dbus.Interface(manager, PROPS).Set("org.freedesktop.NetworkManager", "ActiveConnections",
                                           dbus.Array([dbus.ObjectPath(ACTIVE)], signature="o"))
    elif command == "state":
        active = bus.get_object(SERVICE, ACTIVE)
        dbus.Interface(active, PROPS).Set(ACTIVE_IFACE, "State", dbus.UInt32(int(sys.argv[3])))
    elif command == "remove":
        dbus.Interface(manager, PROPS).Set("org.freedesktop.NetworkManager", "ActiveConnections",
                                           dbus.Array([], signature="o"))
        dbus.Interface(manager, "org.freedesktop.DBus.Mock").RemoveObject(ACTIVE)
    else:
        sys.exit("unknown command " + command)


main()
