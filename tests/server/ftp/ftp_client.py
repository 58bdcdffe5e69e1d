#!/usr/bin/env python3
"""Drives an FTP service with Python's ftplib.

Reads one JSON line from stdin: {"host": ..., "port": ..., "ops": [...]}, runs the operations
in order and prints "RESULT " + a JSON list: the greeting, then one entry per operation.
Operations run on connection 0 unless they name another ("conn": n); further connections
open on first use. {"op": "sync"} prints "SYNC" and waits for one line on stdin.
{"op": "begin_stor"} starts an upload and leaves its data connection open until "end_stor";
{"op": "drop_stor"} starts one and resets its connections midway.
"""
import base64
import ftplib
import json
import sys


OPEN_UPLOADS = {}


def run(ftp, op):
    kind = op["op"]
    if kind == "begin_stor":
        sock = ftp.transfercmd("STOR " + op["path"])
        sock.sendall(base64.b64decode(op.get("data", "")))
        OPEN_UPLOADS[id(ftp)] = sock
        return {"ok": True, "reply": "150"}
    if kind == "drop_stor":
        # Starts an upload, sends part of it, then resets both connections as a crashing
        # client or a pulled cable would; nothing more runs on this connection.
        import socket
        import struct
        sock = ftp.transfercmd("STOR " + op["path"])
        sock.sendall(base64.b64decode(op.get("data", "")))
        for s in (sock, ftp.sock):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.close()
        return {"ok": True, "reply": "dropped"}
    if kind == "end_stor":
        OPEN_UPLOADS.pop(id(ftp)).close()
        return {"ok": True, "reply": ftp.voidresp()}
    if kind == "login":
        return {"ok": True, "reply": ftp.login(op["user"], op["pass"])}
    if kind == "cmd":
        return {"ok": True, "reply": ftp.sendcmd(op["line"])}
    if kind == "pasv":
        ftp.set_pasv(op["on"])
        return {"ok": True, "reply": ""}
    if kind == "retr":
        chunks = []
        reply = ftp.retrbinary("RETR " + op["path"], chunks.append)
        return {"ok": True, "reply": reply, "data": base64.b64encode(b"".join(chunks)).decode()}
    if kind == "stor":
        import io
        verb = "APPE " if op.get("append") else "STOR "
        data = io.BytesIO(base64.b64decode(op.get("data", "")))
        try:
            return {"ok": True, "reply": ftp.storbinary(verb + op["path"], data)}
        except OSError:
            # The service cut the data connection; its reply on the control connection says why.
            try:
                return {"ok": False, "reply": ftp.getresp()}
            except (ftplib.Error, OSError, EOFError) as e:
                return {"ok": False, "reply": str(e) or type(e).__name__}
    if kind in ("list", "nlst"):
        lines = []
        verb = "LIST" if kind == "list" else "NLST"
        if op.get("path"):
            verb += " " + op["path"]
        reply = ftp.retrlines(verb, lines.append)
        return {"ok": True, "reply": reply, "lines": lines}
    if kind == "wait_close":
        # Reads until the service closes the connection; the reply is its last line.
        last = ""
        ftp.sock.settimeout(120)
        try:
            while True:
                last = ftp.getline()
        except EOFError:
            return {"ok": True, "reply": last}
    if kind == "sync":
        print("SYNC", flush=True)
        sys.stdin.readline()
        return {"ok": True, "reply": ""}
    raise ValueError("unknown op " + kind)


def main():
    request = json.loads(sys.stdin.readline())
    request.setdefault("host", "127.0.0.1")
    results = []
    conns = {}

    def connection(n):
        if n not in conns:
            ftp = ftplib.FTP()
            ftp.encoding = "utf-8"
            conns[n] = ftp
            welcome = ftp.connect(request["host"], request["port"], timeout=60)
            if n == 0:
                results.append({"ok": True, "reply": welcome})
        return conns[n]

    try:
        connection(0)
    except Exception as e:  # noqa: BLE001 - the caller judges every outcome
        results.append({"ok": False, "reply": str(e)})
    for op in request["ops"]:
        try:
            results.append(run(connection(op.get("conn", 0)), op))
        except (ftplib.Error, OSError, EOFError) as e:
            results.append({"ok": False, "reply": str(e) or type(e).__name__})
    for ftp in conns.values():
        try:
            ftp.close()
        except (OSError, AttributeError):
            pass
    print("RESULT " + json.dumps(results), flush=True)


if __name__ == "__main__":
    main()
