#!/usr/bin/env python3
"""Drives an FTP service with Python's ftplib.

Reads one JSON line from stdin: {"host": ..., "port": ..., "ops": [...]}, runs the operations
in order on one connection and prints "RESULT " + a JSON list with one entry per operation.
An operation {"op": "sync"} prints "SYNC" and waits for one line on stdin before going on.
"""
import base64
import ftplib
import json
import sys


def run(ftp, op):
    kind = op["op"]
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
        return {"ok": True, "reply": ftp.storbinary(verb + op["path"], data)}
    if kind in ("list", "nlst"):
        lines = []
        verb = "LIST" if kind == "list" else "NLST"
        if op.get("path"):
            verb += " " + op["path"]
        reply = ftp.retrlines(verb, lines.append)
        return {"ok": True, "reply": reply, "lines": lines}
    if kind == "sync":
        print("SYNC", flush=True)
        sys.stdin.readline()
        return {"ok": True, "reply": ""}
    raise ValueError("unknown op " + kind)


def main():
    request = json.loads(sys.stdin.readline())
    results = []
    ftp = ftplib.FTP()
    ftp.encoding = "utf-8"
    try:
        welcome = ftp.connect(request["host"], request["port"], timeout=60)
        results.append({"ok": True, "reply": welcome})
    except Exception as e:  # noqa: BLE001 - the caller judges every outcome
        results.append({"ok": False, "reply": str(e)})
    for op in request["ops"]:
        try:
            results.append(run(ftp, op))
        except (ftplib.Error, OSError, EOFError) as e:
            results.append({"ok": False, "reply": str(e) or type(e).__name__})
    try:
        ftp.close()
    except OSError:
        pass
    print("RESULT " + json.dumps(results), flush=True)


if __name__ == "__main__":
    main()
