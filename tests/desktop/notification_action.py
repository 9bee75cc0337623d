#!/usr/bin/python3
"""The user's side of python3-dbusmock's notification service on a private bus.
  notification_action.py ADDRESS find PREFIX       the id of the newest notice with actions whose
                                                   summary begins with PREFIX (exit 1: none yet)
  notification_action.py ADDRESS invoke ID ACTION  the user chose ACTION on notification ID
"""
import sys

import dbus

SERVICE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
MOCK = "org.freedesktop.DBus.Mock"


def main():
    bus = dbus.bus.BusConnection(sys.argv[1])
    mock = dbus.Interface(bus.get_object(SERVICE, PATH), MOCK)
    if sys.argv[2] == "find":
        found = None
        for _, method, args in mock.GetCalls():
            # Notify(app, replaces_id, icon, summary, body, actions, hints, timeout)
            if method == "Notify" and str(args[3]).startswith(sys.argv[3]) and len(args[5]) > 0:
                found = int(args[1])
        if found is None:
            return 1
        print(found)
        return 0
    if sys.argv[2] == "invoke":
        mock.EmitSignal(SERVICE, "ActionInvoked", "us", [dbus.UInt32(int(sys.argv[3])), sys.argv[4]])
        return 0
    return 2


sys.exit(main())
