#!/usr/bin/python3
"""The browser build's figures, measured in headless Chromium on this machine:

- download: what the server sends for the first frame (index.html, galaxy-idle.js, .wasm, .data,
  each as the browser gets it: the brotli sibling), and the music fetched after the first frame;
- first frame: from navigation start to the first picture on the canvas (performance.now() when
  the game has drawn it), median of 5 loads, cold (a new browser profile each time: no HTTP
  cache, no service worker) and warm (reloads of a page its service worker serves); and cold on an
  emulated slow phone: the CPU slowed 4 times, 1.6 Mbit/s down, 750 kbit/s up, 150 ms round trip;
- frame time of the busiest page (the energy page with every facility working, bench/data/
  every_facility): 60 whole frames (a 1/60 s step, then drawing) timed inside the page, median and
  worst; beside it the same for the home page;
- colonisation taps: a 390 x 844 phone (touch, 3 device pixels a CSS pixel, the canvas at 2) taps 点击殖民 every
  150 ms for 10 s with real touch events, at the machine's speed and with the CPU slowed 4x
  (DevTools throttling, a stand-in for a mid-range phone): the work of each frame that follows a
  tap against the page's own redraws without taps in the same run, frame intervals while tapping,
  textures made, and how many taps became presses (--canvas-dpr N: the page's canvas at N pixels
  a CSS pixel instead of its own most, 2, to compare);
- storage: the bytes the page writes into IndexedDB over 60 s of real play (every facility
  working, the autosave every 10 s), as bytes per hour;
- idle CPU: the CPU time of every Chromium process over 10 s of the home page left alone, minus
  the same over 10 s of a blank page (the browser's own idle cost), as a share of one core; beside
  it the page's main-thread busy time (DevTools' TaskDuration) over the same 10 s; without and
  with the blinking plunder marker on the home page;
- sizes: on a 390 x 844 phone (3 device pixels each), every text drawn and every pressable
  control on the main screens, against the size rule (text at least 12 CSS px, a control's touch
  area at least 44 CSS px in its smaller side): how many are under it.

Usage: bench/web_figures.py [WEB_DIR [SERVER_BINARY]] [--only taps|sizes] [--canvas-dpr N]   (defaults build/web/site, build/release/galaxy-idle-server;
build the page with scripts/build_web)"""

import json
import os
import shutil
import statistics
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "web"))
import browser_test as bt  # noqa: E402  (the driver's serving and browser helpers)

ENERGY_SAVE = os.path.join(HERE, "data", "every_facility")
FIRST_FRAME_FILES = ("index.html", "galaxy-idle.js", "galaxy-idle.wasm", "galaxy-idle.data")
MUSIC = "assets/Resources/Music/BK/休闲游戏背景音乐.ogg"


def served_bytes(base, name):
    req = urllib.request.Request(base + "/" + urllib.request.quote(name),
                                 headers={"Accept-Encoding": "br, gzip"})
    with urllib.request.urlopen(req, timeout=10) as r:
        return len(r.read()), r.headers.get("Content-Encoding") or "none"


def download(base, web_dir):
    first = sum(served_bytes(base, n)[0] for n in FIRST_FRAME_FILES)
    raw = sum(os.path.getsize(os.path.join(web_dir, n)) for n in FIRST_FRAME_FILES)
    music = served_bytes(base, MUSIC)[0]
    return first, raw, music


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
    bt.wait_first_frame(d)
    if tab:
        bt.live(d, "click %s/导航栏/%s\nwait 1" % (bt.HOME, tab))
    times = d.execute_script("""var t = [];
        for (var i = 0; i < 10; ++i) _gi_web_timed_frame(1);  // warm: glyph widths, layouts
        for (var i = 0; i < 60; ++i) t.push(_gi_web_timed_frame(1));
        return t;""")
    return statistics.median(times), max(times)


COLONY_SAVE = os.path.join(os.path.dirname(HERE), "tests", "e2e", "data", "colony_androids")
TAP_RECORDER = """window.giTaps = [];
    document.getElementById('canvas').addEventListener('pointerup',
        function() { window.giTaps.push(performance.now()); }, true);"""


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))] if v else float("nan")


def colony_presses(d):
    """The planet's colonised population and the galaxy's count of colonised planets."""
    line = bt.live(d, "print %s/殖民页面/Text_殖民进度" % bt.HOME)
    return " ".join(line[:-1])


def tap_figures(d, base, throttle, seconds=10, every=0.15, canvas_dpr=None):
    bt.seed_profile(d, base, "taps-%d" % throttle, COLONY_SAVE)
    bt.phone(d, True)
    try:
        d.get(bt.page_url(base, profile="taps-%d" % throttle, automation=1, fixed_dt=None, canvas_dpr=canvas_dpr))
        bt.wait_first_frame(d)
        d.execute_script(TAP_RECORDER)
        p = bt.locate(d, bt.HOME + "/导航栏/Toggle_殖民")
        bt.tap(d, p["tapX"], p["tapY"])
        colonise = bt.locate(d, bt.HOME + "/殖民页面/点击殖民")
        before = colony_presses(d)
        d.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": throttle})
        # A frame that paints the whole page: what a tap's frame is compared with.
        whole = d.execute_script("""var t = [];
            for (var i = 0; i < 15; ++i) t.push(_gi_web_timed_frame(1));
            return t;""")
        # The page left alone first: its own redraws (the resource bar's second) are the baseline.
        time.sleep(3.5)
        d.execute_script("window.giFrames = []; window.giTaps = [];")
        point = {"x": colonise["tapX"], "y": colonise["tapY"], "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}
        start = time.time()
        taps = 0
        while time.time() - start < seconds:
            due = start + taps * every
            if time.time() < due:
                time.sleep(due - time.time())
            d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
            d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            taps += 1
        time.sleep(0.5)
        frames = d.execute_script("return window.giFrames")
        tap_times = d.execute_script("return window.giTaps")
        d.execute_script("window.giFrames = [];")
        time.sleep(3.5)  # no taps again: the page's own redraws
        quiet = d.execute_script("return window.giFrames")
        d.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
        after = colony_presses(d)
        # Bytes of every texture the page holds, tinted copies included.
        memory = d.execute_script("""var t = Module.giCanvas.tex, n = 0;
            for (var k in t) n += t[k].w * t[k].h * 4 * (1 + t[k].tinted.size);
            return n;""")
    finally:
        bt.phone(d, False)
    # The frame after each tap carries the tap's handling and its first drawing.
    tap_work = []
    for t in tap_times:
        nxt = [f for f in frames if f[0] >= t]
        if nxt:
            tap_work.append(nxt[0][1])
    redraws = [f[1] for f in quiet if f[2]]
    drawn = [f[0] for f in frames if f[2] and f[0] <= (tap_times[-1] if tap_times else 0) + 200]
    intervals = [b - a for a, b in zip(drawn, drawn[1:])]
    textures = (frames[-1][3] - frames[0][3]) if frames else 0
    return {"taps": taps, "seen": len(tap_times), "tap_work": tap_work, "redraws": redraws,
            "intervals": intervals, "textures": textures, "before": before, "after": after,
            "memory": memory, "whole": statistics.median(whole)}


def print_taps(d, base, canvas_dpr=None):
    for throttle in (1, 4):
        r = tap_figures(d, base, throttle, canvas_dpr=canvas_dpr)
        tap = statistics.median(r["tap_work"] or [0])
        print("colonisation taps at CPU x%d: %d taps sent, %d reached the page; tap frame work median "
              "%.2f ms, p95 %.2f ms; the page's own redraws without a tap median %.2f ms; a frame painting "
              "the whole page %.2f ms (tap/whole %.2f); frame intervals while tapping median %.1f ms, "
              "p95 %.1f ms; %d textures made while tapping"
              % (throttle, r["taps"], r["seen"], tap, percentile(r["tap_work"], 95),
                 statistics.median(r["redraws"] or [0]), r["whole"], tap / max(1e-9, r["whole"]),
                 statistics.median(r["intervals"] or [0]), percentile(r["intervals"], 95), r["textures"]))
        print("  colonisation before: %s; after: %s; the page's textures %.1f MB"
              % (r["before"], r["after"], r["memory"] / 1e6))


SLOW_PHONE = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8, "uploadThroughput": 750e3 / 8}


def first_frames(base, runs, slow=False):
    """First-frame times of fresh browsers (cold: nothing cached), each its own profile."""
    out = []
    for i in range(runs):
        d = bt.browser()
        try:
            if slow:
                d.execute_cdp_cmd("Network.enable", {})
                d.execute_cdp_cmd("Network.emulateNetworkConditions", SLOW_PHONE)
                d.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
            d.get(bt.page_url(base, profile="cold-%d" % i))
            out.append(bt.wait_for(d, "return window.giFirstFrame", "the first frame", 120))
        finally:
            d.quit()
    return out


def warm_first_frames(d, base, runs):
    d.get(bt.page_url(base, profile="warm"))
    bt.wait_for(d, "return window.giFirstFrame", "the first frame", 30)
    bt.wait_for(d, "return !!(navigator.serviceWorker && navigator.serviceWorker.controller)",
                "the service worker", 30)
    out = []
    for _ in range(runs):
        d.refresh()
        out.append(bt.wait_for(d, "return window.giFirstFrame", "the first frame", 30))
    return out


def storage_per_hour(d, base, seconds=60):
    d.get(bt.page_url(base, profile="busy", fixed_dt=None, seed=None))
    bt.wait_for(d, "return window.giFirstFrame", "the first frame", 30)
    time.sleep(2)
    b0 = d.execute_script("return window.giStoreWrites.bytes")
    time.sleep(seconds)
    b1 = d.execute_script("return window.giStoreWrites.bytes")
    return (b1 - b0) * 3600 / seconds


def sizes(d, base):
    """Per screen of the browser suite's size rule (bt.SIZE_SCREENS): (name, texts, under 12 CSS px,
    controls, under 44 CSS px), each screen painted whole as the suite measures it."""
    out = []
    bt.phone(d, True)
    try:
        for name, opening, _ in bt.SIZE_SCREENS:
            d.get(bt.page_url(base, profile="sizes", automation=1))
            bt.wait_first_frame(d)
            texts, controls = bt.screen_sizes(d, opening)
            small_t = [t for t in texts if t[1] < bt.MIN_TEXT_CSS - 1e-3]
            small_c = [c for c in controls if min(c["w"], c["h"]) < bt.MIN_TOUCH_CSS - 1e-3]
            out.append((name, len(texts), len(small_t), len(controls), len(small_c)))
    finally:
        bt.phone(d, False)
    return out


def print_sizes(d, base):
    bt.seed_profile(d, base, "sizes", ENERGY_SAVE)
    for name, nt, st, nc, sc in sizes(d, base):
        print("sizes, %-13s texts under 12 CSS px: %3d of %3d (%4.1f %%); controls under 44 CSS px: "
              "%2d of %2d (%4.1f %%)" % (name + ":", st, nt, 100.0 * st / max(1, nt), sc, nc,
                                         100.0 * sc / max(1, nc)))


def plundering_save(tmp):
    """The busy save with a plunder running: the home page shows its blinking marker."""
    folder = os.path.join(tmp, "plundering")
    shutil.copytree(ENERGY_SAVE, folder)
    with open(os.path.join(folder, "星际掠夺.qdat"), "w", encoding="utf-8") as f:
        json.dump({"星际掠夺": {"资源获取等级": 1, "资源获取最大等级": 200, "加速剩余时间": 0, "多少秒获得资源": 20,
                               "是否在掠夺": True, "Dict_中转空间": {}}}, f, ensure_ascii=False)
    return folder


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    only = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else ""
    canvas_dpr = sys.argv[sys.argv.index("--canvas-dpr") + 1] if "--canvas-dpr" in sys.argv else None
    args = [a for a in args if a not in (only, canvas_dpr)]
    web_dir = os.path.abspath(args[0] if args else "build/web/site")
    server_bin = args[1] if len(args) > 1 else "build/release/galaxy-idle-server"
    if only in ("taps", "sizes"):
        tmp = bt.tempfile.mkdtemp(prefix="gi-bench-")
        server, base = bt.start_game_server(server_bin, os.path.join(tmp, "srv"), bt.site(web_dir, tmp))
        d = bt.browser()
        try:
            if only == "taps":
                print_taps(d, base, canvas_dpr)
            else:
                print_sizes(d, base)
        finally:
            d.quit()
            server.kill()
            bt.shutil.rmtree(tmp, ignore_errors=True)
        return
    tmp = tempfile.mkdtemp(prefix="gi-bench-")
    server, base = bt.start_game_server(server_bin, os.path.join(tmp, "srv"), bt.site(web_dir, tmp))
    try:
        first, raw, music = download(base, web_dir)
        print("download before the first frame: %.2f MB as served (brotli), %.2f MB raw; the music after it: "
              "%.2f MB" % (first / 1e6, raw / 1e6, music / 1e6))
        cold = first_frames(base, 5)
        print("first frame, cold (new profile each): %.0f ms median of 5 (%s)"
              % (statistics.median(cold), ", ".join("%.0f" % f for f in cold)))
        slow = first_frames(base, 3, slow=True)
        print("first frame, cold on a slow phone (CPU / 4, 1.6 Mbit/s, 150 ms): %.0f ms median of 3 (%s)"
              % (statistics.median(slow), ", ".join("%.0f" % f for f in slow)))
        d = bt.browser()
        try:
            warm = warm_first_frames(d, base, 5)
            print("first frame, warm (reload, service worker): %.0f ms median of 5 (%s)"
                  % (statistics.median(warm), ", ".join("%.0f" % f for f in warm)))
            bt.seed_profile(d, base, "busy", ENERGY_SAVE)
            med, worst = frame_times(d, base, "busy", "Toggle_能源")
            print("energy page, every facility working: %.2f ms median frame, %.2f ms worst of 60" % (med, worst))
            med, worst = frame_times(d, base, "busy", None)
            print("home page: %.2f ms median frame, %.2f ms worst of 60" % (med, worst))
            print_taps(d, base, canvas_dpr)
            bt.seed_profile(d, base, "busy", ENERGY_SAVE)
            print("IndexedDB writes, every facility working: %.2f MB an hour" % (storage_per_hour(d, base) / 1e6))
            blank, _ = idle_cpu(d, base + "/blank.html")
            for label, save in [("home page", ENERGY_SAVE), ("home page with the plunder marker", plundering_save(tmp))]:
                bt.seed_profile(d, base, "idle", save)
                home, main_thread = idle_cpu(d, bt.page_url(base, profile="idle", fixed_dt=None, seed=None))
                print("idle %s: %.1f %% of one core over a blank page (all Chromium processes %.1f %%, "
                      "blank page %.1f %%); the page's main thread %.1f %%"
                      % (label, max(0.0, home - blank) * 100, home * 100, blank * 100, main_thread * 100))
            print_sizes(d, base)
        finally:
            d.quit()
    finally:
        server.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
