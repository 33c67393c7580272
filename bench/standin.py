"""Stand-in companion for the benchmark: listens on 127.0.0.1:8765 and serves
one small page. It writes, as JSON, the CLOCK_MONOTONIC instants (ns) when the
script began (and its pid), when its socket listened, when it accepted its first connection
and when the first "GET /" arrived, to the file named by its first argument or
else by BENCH_RECORD.

Connections that close without a request (the launcher's readiness probes) and
connections that a browser opens ahead of need are served each on a thread of
their own, so that neither can hold up the real request."""

import json
import os
import socket
import sys
import threading
import time

STARTED_NS = time.monotonic_ns()

# The companion's page, in colours that neither the loading page nor a blank
# page has, so that paint_watch --look companion knows it is on screen: a pale
# blue background, a deep blue band and navy heading text.
PAGE = (
    b"<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Compagnon</title>"
    b"</head><body style=\"margin:0;padding:40px;background:#dceefb\">"
    b"<h1 style=\"margin:0 0 24px;font:bold 64px sans-serif;color:#0a2540\">Coucou !</h1>"
    b"<div style=\"width:480px;height:120px;background:#1e5aa0\"></div></body></html>"
)

record_path = sys.argv[1] if len(sys.argv) > 1 else os.environ["BENCH_RECORD"]
record = {"started_ns": STARTED_NS, "pid": os.getpid()}
record_lock = threading.Lock()


def write_record():
    temporary = record_path + ".tmp"
    with open(temporary, "w", encoding="ascii") as out:
        json.dump(record, out)
    os.replace(temporary, record_path)


def serve(connection):
    with connection:
        request = b""
        while b"\r\n" not in request and len(request) < 8192:
            chunk = connection.recv(4096)
            if not chunk:
                return
            request += chunk
        at = time.monotonic_ns()
        line = request.split(b"\r\n", 1)[0].split()
        if len(line) >= 2 and line[0] == b"GET" and line[1] == b"/":
            with record_lock:
                if "first_get_ns" not in record:
                    record["first_get_ns"] = at
                    write_record()
            status, body = b"200 OK", PAGE
        else:
            status, body = b"404 Not Found", b""
        connection.sendall(
            b"HTTP/1.1 " + status + b"\r\nContent-Type: text/html; charset=utf-8\r\n"
            b"Content-Length: " + str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body
        )


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 8765))
    listener.listen(64)
    record["listening_ns"] = time.monotonic_ns()
    with record_lock:
        write_record()
    while True:
        connection, _ = listener.accept()
        if "first_connection_ns" not in record:
            with record_lock:
                record["first_connection_ns"] = time.monotonic_ns()
                write_record()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
