#!/usr/bin/env python3
"""Bursts of requests on kept-alive connections to galaxy-idle-server, each answer awaited.

Usage: bench/server_bursts.py BINARY [--rounds N] [--threads T] [--path PATH] [COUNTS...]

Starts BINARY on a free loopback port (SQLite store, caps and budgets lifted, an unlimited code
BENCH), then for each connection count (default 127 128 255 256) opens that many connections
and plays N rounds (default 200): one request on every connection at once, then every answer
awaited for at most 2 s. A round in which some answer does not come in time is a stalled round;
the script prints the stalled rounds per count and exits 1 when there was any. Every round is
bounded (2 s), so a run takes at most N x 2 s per count. Run under `taskset -c CPU` (the server
inherits it), client and server share one core: the server's thread then waits while a whole
round of requests arrives, the case a stall needs, instead of catching them one by one.
"""
import argparse
import os
import selectors
import socket
import subprocess
import sys
import tempfile
import time


def start_server(binary, work, threads):
    data = os.path.join(work, "data")
    os.makedirs(data)
    with open(os.path.join(data, "version.txt"), "w") as f:
        f.write("1.3\n")
    subprocess.run([binary, "--data", data, "code", "add", "BENCH", "--max-uses", "1000000000",
                    "--reward", '[{"资源":"能源","数量":1}]'], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(work, "port")
    proc = subprocess.Popen([binary, "--data", data, "--port", "0", "--port-file", port_file,
                             "--threads", str(threads), "--rate", "0", "--redeem-rate", "0",
                             "--max-connections", "0", "--max-network", "0", "--max-total", "8192",
                             "--log", os.path.join(work, "server.log")],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(port_file) and os.path.getsize(port_file) > 0:
            with open(port_file) as f:
                return proc, int(f.read())
        time.sleep(0.05)
    proc.kill()
    sys.exit("the server did not start")


def burst_rounds(port, count, rounds, request):
    """Plays the rounds on `count` connections; returns (stalled rounds, slowest round in s)."""
    socks = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
    sel = selectors.DefaultSelector()
    for s in socks:
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ)
    stalled, slowest = 0, 0.0
    for _ in range(rounds):
        pending = {}
        for s in socks:
            s.sendall(request)
            pending[s] = b""
        start = time.monotonic()
        deadline = start + 2.0
        while pending and time.monotonic() < deadline:
            for key, _ in sel.select(timeout=max(0.0, deadline - time.monotonic())):
                s = key.fileobj
                if s not in pending:
                    continue
                try:
                    data = s.recv(65536)
                except BlockingIOError:
                    continue
                if not data:
                    sys.exit("the server closed a connection")
                got = pending[s] + data
                head_end = got.find(b"\r\n\r\n")
                if head_end >= 0:
                    length = 0
                    for line in got[:head_end].split(b"\r\n"):
                        if line.lower().startswith(b"content-length:"):
                            length = int(line.split(b":")[1])
                    if len(got) >= head_end + 4 + length:
                        del pending[s]
                        continue
                pending[s] = got
        took = time.monotonic() - start
        slowest = max(slowest, took)
        if pending:
            stalled += 1
            # Start the next round on a clean slate: the late answers would be read as the next.
            for s in socks:
                sel.unregister(s)
                s.close()
            socks = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
            for s in socks:
                s.setblocking(False)
                sel.register(s, selectors.EVENT_READ)
    for s in socks:
        s.close()
    return stalled, slowest


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binary")
    ap.add_argument("counts", nargs="*", type=int, default=[127, 128, 255, 256])
    ap.add_argument("--rounds", type=int, default=200)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--path", default="/duihuanma/yinhekenhuang/BENCH")
    args = ap.parse_intermixed_args()
    request = f"GET {args.path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
    any_stalled = False
    with tempfile.TemporaryDirectory() as work:
        proc, port = start_server(args.binary, work, args.threads)
        try:
            for count in args.counts:
                stalled, slowest = burst_rounds(port, count, args.rounds, request)
                any_stalled |= stalled > 0
                print(f"{count:4d} connections, {args.threads} event thread(s), {args.path}: "
                      f"{stalled} of {args.rounds} rounds stalled, slowest round {slowest * 1000:.1f} ms")
        finally:
            proc.terminate()
            proc.wait(timeout=10)
    sys.exit(1 if any_stalled else 0)


if __name__ == "__main__":
    main()
