#!/usr/bin/env python3
"""Opens many FTP control connections that never log in, then checks that a real user still can.

    ftp_flood.py --port P [--host 127.0.0.1] [--sources 127.0.0.2,127.0.0.3] [--count N]
                 [--user U --password W] [--victim-source 127.0.0.1] [--hold SECONDS] [--sync]

The connections are spread round-robin over the source addresses (any 127.x.y.z works on
loopback). Each one reads the greeting and then stays silent. The script prints one line
"FLOOD {json}" with what the service did to them:
  greeted  - connections that got "220" and were still open after the greeting
  refused  - connections answered with "421" or closed before a greeting
  failed   - connections that could not even be opened
  victim   - the reply to USER/PASS of a fresh connection from --victim-source, and how long
             the login took in milliseconds (when --user is given)
With --sync it then prints "SYNC" and waits for a line on stdin (the caller measures the
service meanwhile). With --hold it then watches the silent connections for that many seconds
and prints "HOLD {json}": how many the service closed, and after how many seconds the first
and the last of them went.
"""
import argparse
import json
import select
import socket
import sys
import time


def open_one(host, port, source):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(5)
    s.bind((source, 0))
    s.connect((host, port))
    return s


def first_line(s, deadline):
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        s.settimeout(left)
        try:
            chunk = s.recv(4096)
        except socket.timeout:
            return None
        except OSError:
            return b""
        if not chunk:
            return data
        data += chunk
    return data


def still_open(s):
    """True while the service keeps the connection open (nothing more to read, no close)."""
    readable, _, _ = select.select([s], [], [], 0)
    if not readable:
        return True
    try:
        s.setblocking(False)
        data = s.recv(4096)
    except BlockingIOError:
        return True
    except OSError:
        return False
    finally:
        s.setblocking(True)
    if not data:
        return False
    # A "421" or anything else the service says now means it is closing the connection.
    return False


def victim_login(host, port, source, user, password):
    started = time.monotonic()
    s = None
    try:
        s = open_one(host, port, source)
        deadline = time.monotonic() + 10
        greeting = first_line(s, deadline) or b""
        if not greeting.startswith(b"220"):
            return {"reply": greeting.decode(errors="replace").strip() or "closed",
                    "ms": round((time.monotonic() - started) * 1000, 1)}
        s.sendall(("USER %s\r\n" % user).encode())
        first_line(s, deadline)
        s.sendall(("PASS %s\r\n" % password).encode())
        reply = first_line(s, deadline) or b""
        return {"reply": reply.decode(errors="replace").strip() or "closed",
                "ms": round((time.monotonic() - started) * 1000, 1)}
    except OSError as e:
        return {"reply": "error: %s" % e, "ms": round((time.monotonic() - started) * 1000, 1)}
    finally:
        if s:
            s.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--sources", default="127.0.0.2")
    parser.add_argument("--count", type=int, default=512)
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--victim-source", default="127.0.0.1")
    parser.add_argument("--hold", type=float, default=0)
    parser.add_argument("--sync", action="store_true")
    args = parser.parse_args()

    sources = args.sources.split(",")
    conns, failed = [], 0
    for i in range(args.count):
        try:
            conns.append(open_one(args.host, args.port, sources[i % len(sources)]))
        except OSError:
            failed += 1
    greeted, refused, silent = 0, 0, []
    deadline = time.monotonic() + 10
    for s in conns:
        line = first_line(s, deadline)
        if line and line.startswith(b"220") and still_open(s):
            greeted += 1
            silent.append(s)
        else:
            refused += 1
            s.close()
    # The service may have turned away older silent connections to make room for newer ones.
    time.sleep(0.2)
    open_now = [s for s in silent if still_open(s)]
    report = {"opened": len(conns), "greeted": greeted, "refused": refused, "failed": failed,
              "open": len(open_now)}
    if args.user:
        report["victim"] = victim_login(args.host, args.port, args.victim_source, args.user, args.password)
    print("FLOOD " + json.dumps(report), flush=True)

    if args.sync:
        print("SYNC", flush=True)
        sys.stdin.readline()

    if args.hold > 0:
        started = time.monotonic()
        closed_at = []
        watching = list(open_now)
        while watching and time.monotonic() - started < args.hold:
            readable, _, _ = select.select(watching, [], [], 0.2)
            for s in readable:
                if not still_open(s):
                    closed_at.append(time.monotonic() - started)
                    watching.remove(s)
                    s.close()
        hold = {"closed": len(closed_at), "remaining": len(watching),
                "first_s": round(min(closed_at), 2) if closed_at else None,
                "last_s": round(max(closed_at), 2) if closed_at else None}
        print("HOLD " + json.dumps(hold), flush=True)
    for s in conns:
        try:
            s.close()
        except OSError:
            pass


if __name__ == "__main__":
    main()
