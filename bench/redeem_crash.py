#!/usr/bin/env python3
"""Players redeeming while PostgreSQL crashes; prints how many answered redeems are gone.

Usage: bench/redeem_crash.py PORT CODE SECONDS CRASH_AFTER COMMAND...

CONNECTIONS threads (environment, default 64) redeem CODE on 127.0.0.1:PORT for SECONDS, each
request for an installation of its own; CRASH_AFTER seconds in, COMMAND is run (pg_ctl restart
-m immediate). Afterwards the installations recorded for CODE are read with psql (libpq's
environment) and compared with those answered 200: "answered N, rows M, lost K".
"""
import http.client
import os
import subprocess
import sys
import threading
import time


def main():
    port, code, secs, crash_after = int(sys.argv[1]), sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
    command = sys.argv[5:]
    conns = int(os.environ.get("CONNECTIONS", "64"))
    answered, lock = set(), threading.Lock()
    end = time.monotonic() + secs
    statuses = {}

    def player(t):
        n = 0
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        while time.monotonic() < end:
            n += 1
            ident = "c%d-%d" % (t, n)
            try:
                c.request("GET", "/duihuanma/yinhekenhuang/" + code, headers={"X-Galaxy-Installation": ident})
                r = c.getresponse()
                r.read()
                status = r.status
            except (OSError, http.client.HTTPException):
                status = "error"
                c.close()
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            with lock:
                statuses[status] = statuses.get(status, 0) + 1
                if status == 200:
                    answered.add(ident)

    threads = [threading.Thread(target=player, args=(t,)) for t in range(conns)]
    for t in threads:
        t.start()
    time.sleep(crash_after)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for t in threads:
        t.join()
    out = subprocess.run(["psql", "-At", "-c", "SELECT installation FROM redemptions WHERE code = '%s'" % code],
                         check=True, capture_output=True, text=True).stdout.split()
    rows = set(out)
    lost = len(answered - rows)
    print("answered %d, rows %d, lost %d; answers by status: %s" % (
        len(answered), len(rows), lost, ", ".join("%s %d" % (k, v) for k, v in sorted(statuses.items(), key=str))))


if __name__ == "__main__":
    main()
