#!/usr/bin/python3
"""An independent tether session peer for the end-to-end test, written on
Debian's python3-dissononce from the wire layouts alone: frames of a 2-byte
big-endian length and a payload, Noise_IK_25519_ChaChaPoly_BLAKE2s with the
prologue "zorva-tether-v1" and the payload 0x01, then session messages (type
byte, big-endian integers).

Usage: noise_peer.py <backend url> <anon key> <session token> <device
fingerprint> <events file>. It announces itself to the backend's phone book
(label "Python Peer"), waits until the account's other device is listed,
then reads commands from standard input: "dial <port>" connects to
127.0.0.1:<port> as the initiator, answers Pings, sends a Text and a Ping
and waits for its Pong, offers one file and reads the answer; "quit" ends.
Each step is one JSON line in the events file.
"""
import base64
import json
import socket
import struct
import sys
import time
import urllib.request

from dissononce.cipher.chachapoly import ChaChaPolyCipher
from dissononce.dh.x25519.x25519 import X25519DH
from dissononce.hash.blake2s import Blake2sHash
from dissononce.processing.handshakepatterns.interactive.IK import IKHandshakePattern
from dissononce.processing.impl.cipherstate import CipherState
from dissononce.processing.impl.handshakestate import HandshakeState
from dissononce.processing.impl.symmetricstate import SymmetricState

url, anon, token, fingerprint, events_path = sys.argv[1:6]
events = open(events_path, "a", buffering=1)


def emit(event: dict) -> None:
    events.write(json.dumps(event) + "\n")


def tether(action: str, **fields) -> dict:
    body = dict(session_token=token, device_fingerprint=fingerprint, action=action, **fields)
    req = urllib.request.Request(url + "/functions/v1/tether", data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json", "apikey": anon,
                                          "Authorization": "Bearer " + anon, "x-session-token": token})
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read())


def frame_write(sock, payload: bytes) -> None:
    sock.sendall(struct.pack(">H", len(payload)) + payload)


def read_exact(sock, n: int) -> bytes:
    out = b""
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise EOFError("closed")
        out += chunk
    return out


def frame_read(sock) -> bytes:
    (n,) = struct.unpack(">H", read_exact(sock, 2))
    return read_exact(sock, n)


dh = X25519DH()
keys = dh.generate_keypair()
pubkey = base64.b64encode(keys.public.data).decode()
other = None
for _ in range(200):
    answer = tether("announce", lan_pubkey=pubkey, lan_label="Python Peer", os="linux")
    listed = [p for p in answer.get("peers", []) if p["device_fingerprint"] != fingerprint]
    if listed:
        other = listed[0]
        break
    time.sleep(0.1)
if other is None:
    emit({"event": "no peer"})
    sys.exit(1)
emit({"event": "announced", "peer": other["device_fingerprint"]})

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "quit":
        break
    if words[0] == "announce":
        tether("announce", lan_pubkey=pubkey, lan_label="Python Peer", os="linux")
        continue
    if words[0] != "dial":
        continue
    port = int(words[1])
    hs = HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), Blake2sHash()), dh)
    hs.initialize(IKHandshakePattern(), True, b"zorva-tether-v1", s=keys,
                  rs=dh.create_public(base64.b64decode(other["pubkey"])))
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    first = bytearray()
    hs.write_message(b"\x01", first)
    frame_write(sock, bytes(first))
    payload = bytearray()
    send_cs, recv_cs = hs.read_message(frame_read(sock), payload)
    emit({"event": "connected", "caps": payload[0] if payload else 0})

    def send(message: bytes) -> None:
        frame_write(sock, send_cs.encrypt_with_ad(b"", message))

    def receive() -> bytes:
        return recv_cs.decrypt_with_ad(b"", frame_read(sock))

    send(b"\x03" + "from python ✓".encode())
    send(b"\x01" + struct.pack(">Q", 7))
    offered = False
    while True:
        message = receive()
        kind = message[0]
        if kind == 1:  # Ping: answer it
            (seq,) = struct.unpack(">Q", message[1:9])
            send(b"\x02" + struct.pack(">Q", seq))
            emit({"event": "ping", "seq": seq})
        elif kind == 2:
            (seq,) = struct.unpack(">Q", message[1:9])
            emit({"event": "pong", "seq": seq})
            if seq == 7 and not offered:
                offered = True
                name = "notes.txt".encode()
                send(b"\x04" + struct.pack(">QQB", 42, 5, 0) + name)
        elif kind == 7:
            transfer, status = struct.unpack(">QB", message[1:10])
            emit({"event": "result", "id": transfer, "status": status})
            break
        else:
            emit({"event": "message", "type": kind})
    sock.close()
    emit({"event": "closed"})
