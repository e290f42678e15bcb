#!/usr/bin/python3
"""A stand-in for the desktop portal's file chooser on the session bus, for the dialog tests.

Each OpenFile or SaveFile call is appended to $FAKE_PORTAL_LOG as one JSON line (method, title,
options), and answered with the first line of $FAKE_PORTAL_ANSWERS, taken out of the file: a URI
to return, or "cancel".
The answer comes as the Response signal of the request object named by the caller's handle_token.
"""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
IFACE = "org.freedesktop.portal.FileChooser"


def plain(value):
    """D-Bus values as JSON: byte arrays as text, structures as lists."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(value).rstrip(b"\0").decode("utf-8", "replace")
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.UInt32, dbus.Int32, dbus.Byte)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Chooser(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus

    @staticmethod
    def next_answer():
        """The first line of the answers file, taken out of it; "cancel" when it is empty."""
        path = os.environ["FAKE_PORTAL_ANSWERS"]
        with open(path) as f:
            lines = f.read().splitlines()
        with open(path, "w") as f:
            f.write("".join(line + "\n" for line in lines[1:]))
        return lines[0] if lines else "cancel"

    def answer(self, method, title, options, sender):
        with open(os.environ["FAKE_PORTAL_LOG"], "a") as log:
            log.write(json.dumps({"method": method, "title": str(title),
                                  "options": plain(options)}) + "\n")
        token = str(options.get("handle_token", "t"))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)
        reply = self.next_answer()

        def respond():
            if reply == "cancel":
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            else:
                request.Response(dbus.UInt32(0), dbus.Dictionary(
                    {"uris": dbus.Array([reply], signature="s")}, signature="sv"))
            return False

        GLib.timeout_add(20, respond)
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self.answer("OpenFile", title, options, sender)

    @dbus.service.method(IFACE, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self.answer("SaveFile", title, options, sender)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus)  # noqa: F841 (held while running)
    Chooser(bus)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
