#!/usr/bin/python3
"""An independent multicast DNS peer for the responder's interop test.

Browses "_zorva._tcp.local." and writes one JSON line per event to the file
named by its argument; registers a fake peer "zorva-fake0000000000ff" at
127.0.0.1:4321 with the TXT property fp. Reads commands from standard input:
"unregister" withdraws the fake peer, "quit" (or the end of input) ends.
"""
import json
import socket
import sys

from zeroconf import IPVersion, ServiceBrowser, ServiceInfo, ServiceListener, Zeroconf

TYPE = "_zorva._tcp.local."
FAKE = "zorva-fake0000000000ff"


def main() -> None:
    out = open(sys.argv[1], "a", buffering=1)

    def emit(event: dict) -> None:
        out.write(json.dumps(event) + "\n")

    zc = Zeroconf(interfaces=["127.0.0.1"], ip_version=IPVersion.V4Only)

    class Listener(ServiceListener):
        def add_service(self, zc: Zeroconf, type_: str, name: str) -> None:
            info = zc.get_service_info(type_, name, timeout=3000)
            if info is None:
                emit({"event": "unresolved", "name": name})
                return
            fp = (info.properties or {}).get(b"fp", b"").decode()
            emit({"event": "resolved", "name": name, "port": info.port, "fp": fp,
                  "server": info.server, "addresses": info.parsed_addresses()})

        def update_service(self, zc: Zeroconf, type_: str, name: str) -> None:
            pass

        def remove_service(self, zc: Zeroconf, type_: str, name: str) -> None:
            emit({"event": "removed", "name": name})

    browser = ServiceBrowser(zc, TYPE, Listener())
    fake = ServiceInfo(TYPE, f"{FAKE}.{TYPE}", addresses=[socket.inet_aton("127.0.0.1")], port=4321,
                       properties={"fp": "fake0000000000ff"}, server=f"{FAKE}.local.")
    zc.register_service(fake)
    emit({"event": "registered"})
    for line in sys.stdin:
        command = line.strip()
        if command == "unregister":
            zc.unregister_service(fake)
            emit({"event": "unregistered"})
        elif command == "quit":
            break
    browser.cancel()
    zc.close()


if __name__ == "__main__":
    main()
