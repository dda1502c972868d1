#!/usr/bin/python3
"""The browser build's figures, measured in headless Chromium on this machine:

- download: the page's files (index.html, galaxy-idle.js, .wasm, .data) as served gzip-compressed
  (level 9), and raw;
- first frame: from navigation start to the first picture on the canvas (performance.now() when
  the game has drawn it), median of 5 fresh loads;
- frame time of the busiest page (the energy page with every facility working, bench/data/
  every_facility): 60 whole frames (a 1/60 s step, then drawing) timed inside the page, median and
  worst; beside it the same for the home page;
- idle CPU: the CPU time of every Chromium process over 10 s of the home page left alone, minus
  the same over 10 s of a blank page (the browser's own idle cost), as a share of one core; beside
  it the page's main-thread busy time (DevTools' TaskDuration) over the same 10 s.

Usage: bench/web_figures.py [WEB_DIR [SERVER_BINARY]]   (defaults build/web/site, build/release/galaxy-idle-server;
build the page with scripts/build_web)"""

import gzip
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "web"))
import browser_test as bt  # noqa: E402  (the driver's serving and browser helpers)

ENERGY_SAVE = os.path.join(HERE, "data", "every_facility")


def download(web_dir):
    raw = packed = 0
    for name in ("index.html", "galaxy-idle.js", "galaxy-idle.wasm", "galaxy-idle.data"):
        with open(os.path.join(web_dir, name), "rb") as f:
            data = f.read()
        raw += len(data)
        packed += len(gzip.compress(data, 9))
    return raw, packed


def process_tree_cpu(root_pid):
    """Seconds of CPU used so far by root_pid and every process below it."""
    children = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append((int(pid), int(fields[11]) + int(fields[12])))
        except OSError:
            pass
    total, todo = 0, [root_pid]
    while todo:
        for pid, ticks in children.get(todo.pop(), []):
            total += ticks
            todo.append(pid)
    return total / os.sysconf("SC_CLK_TCK")


def page_task_seconds(d):
    m = d.execute_cdp_cmd("Performance.getMetrics", {})
    return {x["name"]: x["value"] for x in m["metrics"]}["TaskDuration"]


def idle_cpu(d, url, seconds=10):
    """(all Chromium processes, the page's main thread) as shares of one core."""
    d.execute_cdp_cmd("Performance.enable", {})
    d.get(url)
    time.sleep(3)  # settle: start-up and the first requests are done
    root = d.service.process.pid
    t0, c0, p0 = time.time(), process_tree_cpu(root), page_task_seconds(d)
    time.sleep(seconds)
    wall = time.time() - t0
    return (process_tree_cpu(root) - c0) / wall, (page_task_seconds(d) - p0) / wall


def frame_times(d, base, profile, tab):
    d.get(bt.page_url(base, profile=profile, automation=1))
    bt.wait_for(d, "return !!(window.giFirstFrame && window.giLocate)", "the first frame", 30)
    if tab:
        bt.live(d, "click %s/导航栏/%s\nwait 1" % (bt.HOME, tab))
    times = d.execute_script("""var t = [];
        for (var i = 0; i < 10; ++i) _gi_web_timed_frame();  // warm: glyph widths, layouts
        for (var i = 0; i < 60; ++i) t.push(_gi_web_timed_frame());
        return t;""")
    return statistics.median(times), max(times)


def main():
    web_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/web/site")
    server_bin = sys.argv[2] if len(sys.argv) > 2 else "build/release/galaxy-idle-server"
    raw, packed = download(web_dir)
    print("download: %.2f MB compressed (gzip -9), %.2f MB raw" % (packed / 1e6, raw / 1e6))
    tmp = bt.tempfile.mkdtemp(prefix="gi-bench-")
    server, base = bt.start_game_server(server_bin, os.path.join(tmp, "srv"), bt.site(web_dir, tmp))
    d = bt.browser()
    try:
        firsts = []
        for i in range(5):
            bt.seed_profile(d, base, "first-%d" % i, bt.tempfile.mkdtemp())
            d.get(bt.page_url(base, profile="first-%d" % i))
            firsts.append(bt.wait_for(d, "return window.giFirstFrame", "the first frame", 30))
        print("first frame: %.0f ms median of 5 loads (from navigation start; each %s)"
              % (statistics.median(firsts), ", ".join("%.0f" % f for f in firsts)))
        bt.seed_profile(d, base, "busy", ENERGY_SAVE)
        med, worst = frame_times(d, base, "busy", "Toggle_能源")
        print("energy page, every facility working: %.2f ms median frame, %.2f ms worst of 60" % (med, worst))
        med, worst = frame_times(d, base, "busy", None)
        print("home page: %.2f ms median frame, %.2f ms worst of 60" % (med, worst))
        blank, _ = idle_cpu(d, base + "/blank.html")
        home, main_thread = idle_cpu(d, bt.page_url(base, profile="busy", fixed_dt=None, seed=None))
        print("idle home page: %.1f %% of one core over a blank page (all Chromium processes %.1f %%, "
              "blank page %.1f %%); the page's main thread %.1f %%"
              % (max(0.0, home - blank) * 100, home * 100, blank * 100, main_thread * 100))
    finally:
        d.quit()
        server.kill()
        bt.shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
