#!/usr/bin/python3
"""Plays the browser build in one headless Chromium session: a chosen set of the headless
automation scripts run inside the page (?script-url=), then what only a browser has: a phone-shaped
page driven by real touch events, saves across reloads, a save-all when the page is left, and a
second tab that must not take the save over.

Usage: browser_test.py WEB_DIR SERVER_BINARY --game DESKTOP_BINARY [--only NAME,...] [--screenshots DIR]
The page is served by the game's own server (--web), so its online services share its origin.
Needs Debian's chromium, chromium-driver and python3-selenium (for /usr/bin/python3).
Exit status 0 when every case passed."""

import argparse
import base64
import json
import os
import re
import shutil
import statistics
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(os.path.dirname(HERE), "e2e")
SCRIPT_TIMEOUT = 180  # seconds for one script; every wait below is bounded

# The headless scripts played in the page as they are, with their start-up arguments and save
# files: one per feature.
E2E_CASES = [
    "first_minutes",       # the first minutes through clicks, to the first colony
    "colony_click",        # colonisation
    "shop_refusals",       # shop
    "lottery_threshold",   # roulette
    "plunder_cycle",       # plunder
    "escape_closes",       # Esc closes the topmost window
]

HOME = "Canvas/Bot/游戏首页"
BOX = "Canvas/System/信息框/**/Text_具体内容"


# --- Serving ---------------------------------------------------------------------------------

def site(web_dir, tmp):
    """The folder the game server serves: the built page, the scripts under e2e/ and a blank page
    of the origin (for seeding a store and for leaving the game's page)."""
    root = os.path.join(tmp, "site")
    shutil.copytree(web_dir, root)
    shutil.copytree(E2E, os.path.join(root, "e2e"), ignore=shutil.ignore_patterns("*.sh"))
    with open(os.path.join(root, "blank.html"), "w") as f:
        f.write("<!doctype html><title>blank</title>")
    return root


def start_game_server(binary, data, web_root):
    """The real server on a free loopback port, serving the page and its five endpoints on one
    origin, with one redeem code."""
    subprocess.run([binary, "--data", data, "code", "add", "新春快乐", "--reward",
                    '[{"资源":"能源","数量":100000}]', "--max-uses", "5"], check=True,
                   stdout=subprocess.DEVNULL)
    port_file = os.path.join(data, "port")
    log = open(os.path.join(data, "server.log"), "w")
    proc = subprocess.Popen([binary, "--data", data, "--web", web_root, "--port", "0", "--port-file", port_file],
                            stdout=log, stderr=log)
    for _ in range(100):
        if os.path.exists(port_file) and open(port_file).read().strip():
            return proc, "http://127.0.0.1:%s" % open(port_file).read().strip()
        time.sleep(0.05)
    proc.kill()
    raise RuntimeError("the game server did not start")


# --- The browser -----------------------------------------------------------------------------

def browser():
    o = Options()
    for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=540,960", "--autoplay-policy=no-user-gesture-required",
              "--disable-background-timer-throttling", "--disable-renderer-backgrounding"]:
        o.add_argument(a)
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)


class Failure(Exception):
    pass


def page_url(base, **params):
    q = {"fixed-dt": "0.05", "seed": "1"}  # as the headless scripts play; None drops one
    for k, v in params.items():
        if v is None:
            q.pop(k.replace("_", "-"), None)
        else:
            q[k.replace("_", "-")] = str(v)
    return base + "/index.html?" + urllib.parse.urlencode(q, quote_via=urllib.parse.quote)


def wait_for(d, js, what, timeout=SCRIPT_TIMEOUT):
    end = time.time() + timeout
    while time.time() < end:
        v = d.execute_script(js)
        if v:
            return v
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


def wait_first_frame(d, what="the first frame"):
    """Waits until the page has drawn its first picture and its automation calls exist."""
    wait_for(d, "return !!(window.giFirstFrame && window.giLocate)", what, 30)


# The hydroponic farm started on the food page, and the check that it is working: a change a save
# must keep.
FARM_START = """click %s/导航栏/Toggle_粮食
frames 3
click %s/获取粮食/**/水培农场/Button_开始工作
frames 2""" % (HOME, HOME)
FARM_WORKING = """frames 3
click %s/导航栏/Toggle_粮食
frames 3
expect %s/获取粮食/**/水培农场/Button_开始工作/Text_状态 工作中""" % (HOME, HOME)


def script_result(d, timeout=SCRIPT_TIMEOUT):
    """Waits for the page's script to end; its lines, or a Failure showing them."""
    wait_for(d, "return window.giScript && window.giScript.exit !== undefined", "script exit", timeout)
    s = d.execute_script("return window.giScript")
    if s["exit"] != 0:
        raise Failure("script exit %s:\n  %s" % (s["exit"], "\n  ".join(s["lines"][-40:])))
    if not s["lines"] or s["lines"][-1] != "script exit 0":
        raise Failure("the last line is not 'script exit 0': %r" % s["lines"][-3:])
    return s["lines"]


def run_script(d, base, text, **params):
    d.get(page_url(base, script=text, **params))
    return script_result(d)


def live(d, text, timeout=SCRIPT_TIMEOUT):
    """Runs script text inside the game being played (?automation=1)."""
    d.execute_script("window.giScript = undefined; window.giRun(arguments[0]);", text)
    return script_result(d, timeout)


def locate(d, path, tap=True):
    r = d.execute_script("return window.giLocate(arguments[0])", path)
    if tap and "tapX" not in r:
        raise Failure("cannot tap %s: %s" % (path, r.get("error")))
    return r


def seed_profile(d, base, profile, folder):
    """Puts the save files of a folder into a profile's store before its first page load, in the
    layout the page's store loads (one IndexedDB record per path); no folder: an empty store."""
    files = {}
    for name in sorted(os.listdir(folder)) if folder else []:
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = base64.b64encode(f.read()).decode()
    d.get(base + "/blank.html")
    ok = d.execute_async_script("""
        var files = arguments[0], root = '/save/' + arguments[1], done = arguments[2];
        var req = indexedDB.open(root, 21);
        req.onupgradeneeded = function() {
            var s = req.result.createObjectStore('FILE_DATA');
            s.createIndex('timestamp', 'timestamp', {unique: false});
        };
        req.onerror = function() { done('open: ' + req.error); };
        req.onsuccess = function() {
            var db = req.result, tx = db.transaction(['FILE_DATA'], 'readwrite'), st = tx.objectStore('FILE_DATA');
            st.clear();
            Object.keys(files).forEach(function(name) {
                var bin = atob(files[name]), bytes = new Uint8Array(bin.length);
                for (var i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
                st.put({timestamp: new Date(), mode: 33206, contents: bytes}, root + '/' + name);
            });
            tx.oncomplete = function() { db.close(); done('ok'); };
            tx.onerror = function() { done('write: ' + tx.error); };
        };""", files, profile)
    if ok != "ok":
        raise Failure("seeding the save store: %s" % ok)


def e2e_case(name):
    path = os.path.join(E2E, name + ".script")
    with open(path, encoding="utf-8") as f:
        first = f.readline()
        rest = f.read()
    params = {}
    args = first[len("#! args:"):].split() if first.startswith("#! args:") else []
    for flag, value in zip(args[::2], args[1::2]):
        params[flag.lstrip("-").replace("-", "_")] = value
    data = None
    for line in (first + rest).splitlines():
        if line.startswith("#! data:"):
            data = os.path.join(E2E, line[len("#! data:"):].strip())
            break

    def run(d, base, ctx):
        profile = "e2e-" + name.replace("_", "-")
        if data:
            seed_profile(d, base, profile, data)
        else:
            seed_profile(d, base, profile, None)  # an empty store
        run_script_url(d, base, "/e2e/" + name + ".script", profile=profile, **params)
    return run


def run_script_url(d, base, url, **params):
    d.get(page_url(base, script_url=url, **params))
    return script_result(d)


# --- Browser-only cases ----------------------------------------------------------------------

def case_offline_reload(d, base, ctx):
    """Offline earnings across a reload: the quit time saved by the first page counts when the
    reloaded page starts two hours later (the clock moved with ?clock-offset=); the offline
    window opens by itself."""
    seed_profile(d, base, "offline", None)
    run_script(d, base, """frames 5
click %s/导航栏/Toggle_能源
frames 3
click %s/获取能源/**/太阳能帆板/Button_开始工作
frames 2
expect %s/获取能源/**/太阳能帆板/Button_开始工作/Text_状态 休息中
quit""" % (HOME, HOME, HOME), profile="offline")
    W = HOME + "/窗口大全/离线资源"
    run_script(d, base, """frames 10
expect %s/**/Text_离线时间 离线时间：72
expect %s/**/Text_能源离线效率 能源离线效率：6/1s【离线获得：4.3""" % (W, W),
               profile="offline", clock_offset=7200)


def case_redeem_server(d, base, ctx):
    """Settings: a redeem code against the real server on the page's own origin."""
    seed_profile(d, base, "redeem", None)
    S = HOME + "/窗口大全/设置窗口"
    run_script(d, base, "\n".join([
        "frames 5",
        "click %s/一直存在/Button_设置" % HOME,
        "frames 2",
        "type %s/**/InputField_兑换码 新春快乐" % S,
        "click %s/**/Button_一键兑换" % S] + ["frames 5"] * 200 + [
        "expect %s 能源" % BOX,
        "click Canvas/System/信息框/**/Button_关闭",
        "wait 1",
        "click %s/**/Button_一键兑换" % S,
        "frames 2",
        "expect %s 抱歉，这个兑换码已经使用过了！" % BOX]), profile="redeem")


def tap(d, x, y):
    """A real touch: touchStart and touchEnd at a page point, through the browser's input."""
    point = [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
    d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
    d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    time.sleep(0.15)  # a few frames of the real clock


def swipe(d, x, y0, y1, steps=12):
    d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart",
                                                   "touchPoints": [{"x": x, "y": y0, "id": 1}]})
    for i in range(1, steps + 1):
        y = y0 + (y1 - y0) * i / steps
        d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchMove",
                                                       "touchPoints": [{"x": x, "y": y, "id": 1}]})
        time.sleep(0.02)
    d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    time.sleep(0.3)


def phone(d, on):
    if on:
        d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                          {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    else:
        d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def shot(d, ctx, name):
    if ctx.screenshots:
        os.makedirs(ctx.screenshots, exist_ok=True)
        d.save_screenshot(os.path.join(ctx.screenshots, name))


def case_phone_touch(d, base, ctx):
    """A phone-shaped page (390 x 844 CSS pixels at 3 device pixels each) played by real touch
    events: a tap opens a tab, taps colonise, a swipe scrolls a list."""
    seed_profile(d, base, "phone", os.path.join(E2E, "data", "colony_androids"))
    phone(d, True)
    try:
        d.get(page_url(base, profile="phone", automation=1, fixed_dt=None))
        wait_first_frame(d)
        size = d.execute_script("var c = document.getElementById('canvas'); return [c.width, c.height]")
        # Two canvas pixels a CSS pixel at most: the browser scales the canvas up to the screen.
        if size != [780, 1688]:
            raise Failure("the canvas is %s pixels, wanted 780 x 1688 (two a CSS pixel)" % size)
        time.sleep(0.5)
        shot(d, ctx, "web_phone_home.png")
        p = locate(d, HOME + "/导航栏/Toggle_能源")
        tap(d, p["tapX"], p["tapY"])
        live(d, "expect %s/获取能源/**/太阳能帆板/Text_等级 Lv" % HOME)
        # The energy list: a swipe up moves its rows up.
        row = HOME + "/获取能源/**/光伏阵列"
        start = locate(d, row, tap=False)
        swipe(d, start["x"], 600, 250)
        after = locate(d, row, tap=False)["y"]
        if not after < start["y"] - 50:
            raise Failure("a swipe up did not scroll the list (row at %s, then %s)" % (start["y"], after))
        shot(d, ctx, "web_phone_energy.png")
        p = locate(d, HOME + "/导航栏/Toggle_殖民")
        tap(d, p["tapX"], p["tapY"])
        progress = "print %s/殖民页面/Text_殖民进度" % HOME
        before = live(d, progress)
        colonise = locate(d, HOME + "/殖民页面/点击殖民")
        for _ in range(3):
            tap(d, colonise["tapX"], colonise["tapY"])
            time.sleep(0.25)  # past the button's lock after a press
        after = live(d, progress)
        if before == after:
            raise Failure("taps on 点击殖民 changed nothing: %s" % after)
        # The music is not in the data file: it is fetched after the first frame, and plays (sound
        # starts with the first tap).
        music = wait_for(d, """var m = performance.getEntriesByType('resource').filter(function(e) {
                return decodeURIComponent(e.name).indexOf('休闲游戏背景音乐') >= 0; })[0];
            var a = Module.giAudio, decoded = a && Object.keys(a.clips).some(function(k) {
                return a.clips[k].buffer && a.clips[k].buffer.duration > 30; });
            return m && decoded && {start: m.startTime, first: window.giFirstFrame}""", "the music", 30)
        if music["start"] < music["first"]:
            raise Failure("the music was fetched before the first frame: %s" % music)
        time.sleep(0.8)  # the floating texts have gone
        shot(d, ctx, "web_phone_colony.png")
        p = locate(d, HOME + "/导航栏/Toggle_首页")
        tap(d, p["tapX"], p["tapY"])
        p = locate(d, HOME + "/**/Button_星际商店")
        tap(d, p["tapX"], p["tapY"])
        time.sleep(0.6)
        live(d, "frames 1")
        shot(d, ctx, "web_phone_shop.png")
    finally:
        phone(d, False)


def check_repaint(d, when):
    """The canvas after partial repaints equals a whole repaint of the same frame."""
    differ = d.execute_script("return _gi_web_repaint_check()")
    if differ != 0:
        raise Failure("%s: %s pixels differ from a whole repaint" % (when, differ))


def case_partial_repaint(d, base, ctx):
    """Pages, a list scrolled, boxes opened and closed, floating texts: after each, what partial
    repaints left on the canvas is what a whole repaint draws."""
    seed_profile(d, base, "repaint", os.path.join(E2E, "data", "colony_androids"))
    phone(d, True)
    try:
        d.get(page_url(base, profile="repaint", automation=1, fixed_dt=None))
        wait_first_frame(d)
        time.sleep(1.2)  # the resource bar's second
        check_repaint(d, "the home page")
        for tab in ("Toggle_能源", "Toggle_殖民", "Toggle_仓库", "Toggle_首页"):
            p = locate(d, HOME + "/导航栏/" + tab)
            tap(d, p["tapX"], p["tapY"])
            time.sleep(0.4)
            check_repaint(d, tab)
            if tab == "Toggle_能源":
                p = locate(d, HOME + "/获取能源/**/太阳能帆板/Button_开始工作")
                tap(d, p["tapX"], p["tapY"])
                time.sleep(0.6)
                check_repaint(d, "a facility started")
                row = locate(d, HOME + "/获取能源/**/光伏阵列", tap=False)
                swipe(d, row["x"], 600, 300)
                check_repaint(d, "the energy list scrolled")
        p = locate(d, HOME + "/**/Button_星际商店")
        tap(d, p["tapX"], p["tapY"])
        time.sleep(0.6)
        check_repaint(d, "the shop opened")
        live(d, "key escape\nframes 30")
        time.sleep(0.4)
        check_repaint(d, "the shop closed")
    finally:
        phone(d, False)


def case_colony_taps(d, base, ctx):
    """Taps on 点击殖民 move the ring without making pictures: the frames after the first press
    (which makes the ring's two small pictures) create no texture, and every tap is a press."""
    seed_profile(d, base, "colony-taps", os.path.join(E2E, "data", "colony_androids"))
    phone(d, True)
    try:
        d.get(page_url(base, profile="colony-taps", automation=1, fixed_dt=None))
        wait_first_frame(d)
        p = locate(d, HOME + "/导航栏/Toggle_殖民")
        tap(d, p["tapX"], p["tapY"])
        colonise = locate(d, HOME + "/殖民页面/点击殖民")
        tap(d, colonise["tapX"], colonise["tapY"])
        time.sleep(0.3)
        made = d.execute_script("var f = window.giFrames; return f[f.length - 1][3]")
        progress = "print %s/殖民页面/**/Text_进度百分比" % HOME
        before = live(d, progress)[-2]
        first = d.execute_script("return window.giFrames.length")
        for _ in range(8):
            tap(d, colonise["tapX"], colonise["tapY"])
            time.sleep(0.1)  # past the button's lock after a press
        time.sleep(0.3)
        after = live(d, progress)[-2]
        now = d.execute_script("var f = window.giFrames; return f[f.length - 1][3]")
        if now != made:
            raise Failure("8 taps made %d textures (the ring must not make a picture per fill)" % (now - made))
        if before == after:
            raise Failure("the taps did not move the ring: %s" % after)
        # Each tap repainted a part of the canvas only (a layer's clip a rounding error off the
        # canvas's edge, or a change at the top and one in the middle, once made it all), and left
        # it as a whole repaint would.
        shares = d.execute_script("return window.giFrames.slice(arguments[0]).filter(function(f) { return f[2]; })"
                                  ".map(function(f) { return f[4]; })", first)
        if not shares or max(shares) > 0.5:
            raise Failure("frames of the taps painted most of the canvas: %s" % ["%.2f" % s for s in shares])
        check_repaint(d, "after the taps")
    finally:
        phone(d, False)


def case_phone_first_minute(d, base, ctx):
    """The first minute on a 390 x 844 phone page, by touch: the 下一步 line under the resource
    bar, the cost of a colonise press on its page, a tap inside the press lock answered, the
    upgrade window's rates, the statistics window; each painted on the phone's canvas."""
    seed_profile(d, base, "first_minute", os.path.join(E2E, "data", "colony_androids"))
    phone(d, True)
    try:
        d.get(page_url(base, profile="first_minute", automation=1, fixed_dt=None))
        wait_first_frame(d)
        time.sleep(1.2)
        live(d, "expect-drawn 下一步：到【粮食】开始水培农场")
        shot(d, ctx, "web_phone_next_step.png")
        tap_at(d, HOME + "/导航栏/Toggle_殖民")
        live(d, "expect-drawn 每次消耗仿生人 10")
        colonise = locate(d, HOME + "/殖民页面/点击殖民")
        point = [{"x": colonise["tapX"], "y": colonise["tapY"], "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
        for _ in range(2):  # two taps 50 ms apart: the second falls inside the press lock
            d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
            d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            time.sleep(0.05)
        live(d, "expect-drawn 太快了")
        shot(d, ctx, "web_phone_colony_lock.png")
        time.sleep(1)
        shot(d, ctx, "web_phone_colony_cost.png")
        tap_at(d, HOME + "/导航栏/Toggle_能源")
        tap_at(d, HOME + "/获取能源/**/太阳能帆板/Button_升级设施", settle=0.6)
        live(d, "expect-drawn 现在Lv1：生产能源")
        shot(d, ctx, "web_phone_upgrade_rates.png")
        tap_at(d, HOME + "/窗口大全/一键升级窗口/**/Button_关闭", settle=0.5)
        tap_at(d, HOME + "/导航栏/Toggle_首页")
        tap_at(d, HOME + "/窗口页面/范围/Button_统计", settle=0.6)
        live(d, "expect-drawn 点击殖民次数：1")
        shot(d, ctx, "web_phone_statistics.png")
    finally:
        phone(d, False)


def case_reload_keeps_state(d, base, ctx):
    """Play, reload: the state is back."""
    seed_profile(d, base, "reload", None)
    d.get(page_url(base, profile="reload", automation=1))
    wait_first_frame(d)
    # The game's lines reach the console at their level: its start is information, not a warning.
    levels = [e["level"] for e in d.get_log("browser") if "starting (web)" in e["message"]]
    if not levels or set(levels) != {"INFO"}:
        raise Failure("the start line is logged as %s" % levels)
    live(d, FARM_START + "\nsave")
    d.refresh()
    wait_first_frame(d, "the first frame after the reload")
    live(d, FARM_WORKING)


def case_pagehide_saves(d, base, ctx):
    """Leaving the page is the app's pause: its save-all reaches the store without any other save."""
    seed_profile(d, base, "pagehide", None)
    d.get(page_url(base, profile="pagehide", automation=1))
    wait_first_frame(d)
    # Whatever start-up saved is in; from here on only the pause may save.
    live(d, "frames 2")
    live(d, FARM_START)
    d.get(base + "/blank.html")  # leave: pagehide
    run_script(d, base, FARM_WORKING, profile="pagehide")


def case_second_tab(d, base, ctx):
    """A second tab of the same save says the game is open elsewhere and writes nothing."""
    seed_profile(d, base, "tabs", None)
    d.get(page_url(base, profile="tabs", automation=1))
    wait_first_frame(d)
    live(d, FARM_START + "\nsave")
    first = d.current_window_handle
    d.switch_to.new_window("tab")
    try:
        d.get(page_url(base, profile="tabs", automation=1))
        text = wait_for(d, """var m = document.getElementById('gi-message');
            return m && m.style.display !== 'none' && m.textContent""", "the open-elsewhere message", 20)
        if "另一个标签页" not in text:
            raise Failure("the second tab says: %s" % text)
        # Opaque: nothing of the loading text or the page shows through it.
        colour = d.execute_script("return getComputedStyle(document.getElementById('gi-message')).backgroundColor")
        if colour != "rgb(5, 8, 16)":
            raise Failure("the open-elsewhere box is not opaque: %s" % colour)
        if d.execute_script("return !!window.giFirstFrame"):
            raise Failure("the second tab started a game")
    finally:
        d.close()
        d.switch_to.window(first)
    live(d, "expect %s/获取粮食/**/水培农场/Button_开始工作/Text_状态 工作中" % HOME)


def case_long_box_scroll(d, base, ctx):
    """A long box scrolls under the real mouse wheel: an announcement of eighty lines from a server
    of its own (another origin, so no other case sees the box)."""
    data = os.path.join(ctx.tmp, "srv-announcement")
    os.makedirs(data)
    with open(os.path.join(data, "announcement.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join("第%d行：银河放置的公告，向下滚动可以看到更多。" % i for i in range(1, 81)) + "\n")
    server, other = start_game_server(ctx.server, data, ctx.site_root)
    try:
        d.get(page_url(other, profile="longbox", automation=1))
        wait_first_frame(d)
        text = "Canvas/System/确定框/**/Text_具体内容"
        live(d, "wait-until %s 第80行 10" % text)
        before = locate(d, text, tap=False)
        view = locate(d, "Canvas/System/确定框/**/Viewport", tap=False)  # the wheel goes over the box
        for _ in range(3):
            d.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": view["x"],
                                                           "y": view["y"], "deltaX": 0, "deltaY": 300})
            time.sleep(0.1)
        time.sleep(0.3)
        after = locate(d, text, tap=False)
        if not after["y"] < before["y"] - 50:
            raise Failure("the wheel did not scroll the box (text at %s, then %s)" % (before["y"], after["y"]))
        shot(d, ctx, "web_long_box.png")
    finally:
        server.kill()


def case_back_button(d, base, ctx):
    """The back button (a phone's, or the browser's) closes the topmost window as Esc does and
    keeps the page; with nothing left open it leaves the page as usual."""
    seed_profile(d, base, "back", None)
    d.get("data:text/html,<title>before</title>")
    d.get(page_url(base, profile="back", automation=1))
    wait_first_frame(d)
    game = d.current_url
    p = locate(d, HOME + "/窗口页面/范围/Button_星际掠夺")
    tap(d, p["tapX"], p["tapY"])  # a real tap: the page's history entry comes with it
    live(d, "frames 10\nexpect %s/窗口大全/星际掠夺/**/Text_开始掠夺 开始掠夺" % HOME)
    d.back()
    time.sleep(0.3)
    if d.current_url != game:
        raise Failure("back with a window open left the page for %s" % d.current_url)
    live(d, "frames 10\nexpect-hidden %s/窗口大全/星际掠夺" % HOME)
    d.back()
    wait_for(d, "return document.title === 'before'", "back with nothing open to leave the page", 10)


def stock_energy(folder):
    """The energy in stock in a save folder, as a whole number."""
    with open(os.path.join(folder, "库存数据.qdat"), encoding="utf-8") as f:
        s = json.load(f)["库存数据"].get("能源", {}).get("当前库存")
    return int(s["coefficient"] * 10000 ** s["magnitude"]) if s else 0


def desktop(ctx, folder, text, server=None):
    """Plays a script in the desktop binary on a folder (against a server when given); its output."""
    path = os.path.join(ctx.tmp, "desktop.script")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text + "\n")
    extra = ["--server", server] if server else []
    r = subprocess.run([ctx.game, "--headless", "--data-dir", folder, "--fixed-dt", "0.05", "--seed", "1",
                        "--script", path] + extra, capture_output=True, text=True, timeout=120,
                       env=dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy"))
    if r.returncode != 0:
        raise Failure("the desktop game failed (%d):\n%s%s" % (r.returncode, r.stdout[-2000:], r.stderr[-2000:]))
    return r.stdout


SETTINGS = HOME + "/窗口大全/设置窗口"
OPEN_SETTINGS = "frames 5\nclick %s/一直存在/Button_设置\nframes 2" % HOME
CONFIRM_IMPORT = """frames 5
expect Canvas/System/确定框/**/Text_具体内容 确定导入这个存档吗
click-text 确定
frames 10"""


def case_export_import(d, base, ctx):
    """A save exported by the desktop binary imports into the page (through the page's file
    chooser), and the page's export (its download) imports into the desktop binary."""
    if not ctx.game:
        raise Failure("no desktop binary given (--game)")
    a = os.path.join(ctx.tmp, "desktop-a")
    shutil.copytree(os.path.join(E2E, "data", "backup_start"), a)  # 100 000 energy
    desktop(ctx, a, OPEN_SETTINGS + "\nclick %s/**/Button_导出存档\nframes 2\nquit" % SETTINGS)
    exported = os.path.join(a, "银河放置存档.txt")
    seed_profile(d, base, "import", None)
    d.get(page_url(base, profile="import", automation=1))
    wait_first_frame(d)
    live(d, OPEN_SETTINGS + "\nclick %s/**/Button_导入存档\nframes 2" % SETTINGS)
    chooser = wait_for(d, "return document.getElementById('gi-file')", "the file chooser", 10)
    chooser.send_keys(exported)
    live(d, CONFIRM_IMPORT + """
click %s/导航栏/Toggle_仓库
frames 3
expect %s/仓库页面/**/Text_数量 10""" % (HOME, HOME))
    # Back: the page's export lands in the desktop's folder; the desktop imports it.
    live(d, OPEN_SETTINGS + "\nclick %s/**/Button_导出存档\nframes 2" % SETTINGS)
    offered = d.execute_script("return window.giOffered")
    if not offered or "银河放置存档" not in offered["text"]:
        raise Failure("the page offered no export: %r" % offered)
    b = os.path.join(ctx.tmp, "desktop-b")
    os.makedirs(b)
    with open(os.path.join(b, "银河放置存档.txt"), "w", encoding="utf-8") as f:
        f.write(offered["text"])
    desktop(ctx, b, OPEN_SETTINGS + "\nclick %s/**/Button_导入存档\nframes 2\n" % SETTINGS + CONFIRM_IMPORT + "\nsave\nquit")
    if stock_energy(b) < 100000:
        raise Failure("the page's export did not bring the energy to the desktop: %d" % stock_energy(b))


# The build tree beside the staged site: none of it may be served.
BUILD_TREE_NAMES = ["CMakeCache.txt", "compile_commands.json", "build.ninja", "libgi_app.a",
                    "CMakeFiles/galaxy-idle.dir/game/web_main.cpp.o", "CMakeFiles/", "gi-pathfind.js",
                    "gi-pathfind.wasm", "build_web.log", "icons/icon-512.png", "../CMakeCache.txt",
                    "%2e%2e/CMakeCache.txt"]
PAGE_NAMES = ["", "index.html", "galaxy-idle.js", "galaxy-idle.wasm", "galaxy-idle.data", "manifest.json",
              "sw.js", "icon-192.png", "icon-512.png", "icon-maskable-512.png", "favicon.ico"]


def fetch(url, **headers):
    """(status, headers) of a GET."""
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers=headers), timeout=10) as r:
            r.read()
            return r.status, r.headers
    except urllib.error.HTTPError as e:
        return e.code, e.headers


def case_served_folder(d, base, ctx):
    """The folder the server is given holds the page's files and nothing of the build tree: the
    build's cache, compile database, ninja file, libraries, objects and the unused tools answer
    404 from a server on the staged folder itself, the page's files 200, brotli-compressed where
    the browser accepts it."""
    data = os.path.join(ctx.tmp, "srv-staged")
    os.makedirs(data)
    server, own = start_game_server(ctx.server, data, ctx.web_dir)
    try:
        served = [n for n in BUILD_TREE_NAMES if fetch(own + "/" + n)[0] != 404]
        if served:
            raise Failure("the staged folder serves build-tree files: %s" % served)
        missing = [n for n in PAGE_NAMES if fetch(own + "/" + n)[0] != 200]
        if missing:
            raise Failure("the staged folder does not serve: %s" % missing)
        for name in ("galaxy-idle.wasm", "galaxy-idle.data", "galaxy-idle.js", "index.html"):
            status, h = fetch(own + "/" + name, **{"Accept-Encoding": "br, gzip"})
            if h.get("Content-Encoding") != "br":
                raise Failure("%s is not sent brotli-compressed: %s %s" % (name, status, h.get("Content-Encoding")))
    finally:
        server.kill()


def page_errors(d):
    """The page's own errors logged since the last call: uncaught exceptions and the runtime's
    aborts (a resource the page could not fetch is no fault of the game's)."""
    return [e["message"] for e in d.get_log("browser")
            if e["level"] == "SEVERE" and "Failed to load resource" not in e["message"]]


def tap_at(d, path, settle=0.3):
    p = locate(d, path)
    tap(d, p["tapX"], p["tapY"])
    time.sleep(settle)


def case_switch_taps(d, base, ctx):
    """Import and restore with real taps on 确定: the game scene reloads after the tap, with no
    error in the page, and the reloaded game's boxes still open and close."""
    seed_profile(d, base, "switch", os.path.join(E2E, "data", "backup_start"))  # 100 000 energy
    d.get(page_url(base, profile="switch", automation=1, fixed_dt=None))
    wait_first_frame(d)
    page_errors(d)  # what came before the game started
    confirm = "Canvas/System/确定框/**/Button_确定"
    # The page's own export is the text imported.
    tap_at(d, HOME + "/一直存在/Button_设置")
    tap_at(d, SETTINGS + "/**/Button_导出存档")
    offered = d.execute_script("return window.giOffered")
    if not offered or "银河放置存档" not in offered["text"]:
        raise Failure("the page offered no export: %r" % offered)
    exported = os.path.join(ctx.tmp, "switch-export.txt")
    with open(exported, "w", encoding="utf-8") as f:
        f.write(offered["text"])
    tap_at(d, "Canvas/System/信息框/**/Button_关闭", 0.8)
    # A tap is a gesture: the page's file chooser would open as a dialog. The driver takes the
    # dialog's place and hands the file to the chooser element.
    d.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": True})
    try:
        tap_at(d, SETTINGS + "/**/Button_导入存档")
        chooser = wait_for(d, "return document.getElementById('gi-file')", "the file chooser", 10)
        chooser.send_keys(exported)
    finally:
        d.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": False})
    wait_for(d, "return window.giLocate(%s).tapX !== undefined" % json.dumps(confirm),
             "the import's confirmation", 10)

    def confirmed(step):
        tap_at(d, confirm, 1.0)
        errors = page_errors(d)
        if errors:
            raise Failure("errors in the page after the %s:\n  %s" % (step, "\n  ".join(errors)))

    confirmed("import")
    step = "import"
    # Twice a restore of the newest backup, each time from the reloaded scene.
    for n in range(2):
        live(d, "expect-hidden Canvas/System/确定框")
        tap_at(d, HOME + "/一直存在/Button_设置")
        tap_at(d, SETTINGS + "/**/Button_恢复备份", 0.5)
        lines = live(d, 'dump "%s/悬浮窗口模板/内容/备份列表/Scroll View/Viewport/Content"' % SETTINGS)
        rows = [l.split()[0] for l in lines if l.strip().startswith("备份_")]
        if not rows:
            raise Failure("no backup listed after the %s:\n  %s" % (step, "\n  ".join(lines)))
        tap_at(d, SETTINGS + "/**/" + rows[0])
        step = "restore %d" % (n + 1)
        confirmed(step)
    # The reloaded game: a box opens over the settings window and a tap closes it.
    tap_at(d, HOME + "/一直存在/Button_设置")
    tap_at(d, SETTINGS + "/**/Button_导出存档")
    live(d, "expect %s 存档已导出" % BOX)
    tap_at(d, "Canvas/System/信息框/**/Button_关闭", 0.8)
    live(d, "expect-hidden Canvas/System/信息框\nexpect %s/**/Button_导出存档 导出存档" % SETTINGS)
    errors = page_errors(d)
    if errors:
        raise Failure("errors in the page:\n  " + "\n  ".join(errors))


TRANSFER_CODE = re.compile(r"\b([0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4})\b")
UPLOAD = OPEN_SETTINGS + """
click %s/**/Button_上传存档
wait-until log "transfer: uploaded" 20
frames 2
print %s/**/Text_转移码""" % (SETTINGS, SETTINGS)


def download(code):
    return OPEN_SETTINGS + """
click %s/**/Button_下载存档
frames 2
type %s/**/InputField_转移码 %s
click %s/**/Button_开始下载
wait-until Canvas/System/确定框/**/Text_具体内容 上传于 20
""" % (SETTINGS, SETTINGS, code, SETTINGS) + CONFIRM_IMPORT


def case_transfer(d, base, ctx):
    """A save moves through the server with a transfer code typed by hand: uploaded by the desktop
    binary and downloaded into the page, then uploaded by the page and downloaded by the desktop
    binary, both against the server that serves the page."""
    if not ctx.game:
        raise Failure("no desktop binary given (--game)")
    a = os.path.join(ctx.tmp, "transfer-a")
    shutil.copytree(os.path.join(E2E, "data", "backup_start"), a)  # 100 000 energy
    found = TRANSFER_CODE.findall(desktop(ctx, a, UPLOAD + "\nquit", server=base))
    if not found:
        raise Failure("the desktop showed no transfer code")
    seed_profile(d, base, "transfer", tempfile.mkdtemp())
    d.get(page_url(base, profile="transfer", automation=1))
    wait_first_frame(d)
    live(d, download(found[-1].lower().replace("-", " ")) + """
click %s/导航栏/Toggle_仓库
frames 3
expect %s/仓库页面/**/Text_数量 10""" % (HOME, HOME), timeout=60)
    # Back: the page uploads, the desktop downloads into an empty folder.
    found = TRANSFER_CODE.findall("\n".join(live(d, UPLOAD, timeout=60)))
    if not found:
        raise Failure("the page showed no transfer code")
    b = os.path.join(ctx.tmp, "transfer-b")
    os.makedirs(b)
    desktop(ctx, b, download(found[-1]) + "\nsave\nquit", server=base)
    if stock_energy(b) < 100000:
        raise Failure("the page's upload did not bring the energy to the desktop: %d" % stock_energy(b))


def own_site(ctx, name):
    """A copy of the staged site served by a server of its own (another origin: its own service
    worker and storage), for the cases that stop the server or change the files under the page."""
    root = os.path.join(ctx.tmp, "site-" + name)
    shutil.copytree(ctx.web_dir, root)
    data = os.path.join(ctx.tmp, "srv-" + name)
    os.makedirs(data)
    server, origin = start_game_server(ctx.server, data, root)
    return root, server, origin


def wait_controlled(d, what="the service worker to control the page"):
    """Waits until the page is served by its service worker with every file of the build cached."""
    wait_for(d, """var c = navigator.serviceWorker && navigator.serviceWorker.controller;
        return !!c && c.state === 'activated'""", what, 30)


def case_install_offline(d, base, ctx):
    """The page can be installed (Chromium reports no installability error: manifest, icons,
    service worker) and, once opened, reloads and plays with its server stopped."""
    root, server, origin = own_site(ctx, "offline")
    try:
        d.get(page_url(origin, profile="offline-sw", automation=1))
        wait_first_frame(d)
        wait_controlled(d)
        errors = d.execute_cdp_cmd("Page.getInstallabilityErrors", {}).get("installabilityErrors")
        if errors:
            raise Failure("Chromium says the page cannot be installed: %s" % errors)
        manifest = d.execute_cdp_cmd("Page.getAppManifest", {})
        if manifest.get("errors"):
            raise Failure("manifest errors: %s" % manifest["errors"])
        live(d, FARM_START + "\nsave")
    finally:
        server.kill()
        server.wait()
    d.refresh()
    wait_first_frame(d, "the first frame with the server stopped")
    live(d, FARM_WORKING)
    if "载入失败" in d.execute_script("return document.body.innerText"):
        raise Failure("the page says it failed to load")


def case_new_version_asks(d, base, ctx):
    """A new build served over an old one installs in the background and the game asks before it
    takes over; 确定 saves, then the page reloads into the new build with the save kept."""
    root, server, origin = own_site(ctx, "update")
    try:
        d.get(page_url(origin, profile="update", automation=1))
        wait_first_frame(d)
        wait_controlled(d)
        live(d, FARM_START)
        d.execute_script("window.giOldPage = true")
        # The new build: another page and another version of the worker.
        for name in ("index.html", "sw.js"):
            for ext in (".gz", ".br"):
                os.remove(os.path.join(root, name + ext))
        with open(os.path.join(root, "index.html"), encoding="utf-8") as f:
            page = f.read()
        with open(os.path.join(root, "index.html"), "w", encoding="utf-8") as f:
            f.write(page.replace("<title>", '<meta name="gi-build" content="next"><title>'))
        with open(os.path.join(root, "sw.js"), encoding="utf-8") as f:
            worker = f.read()
        with open(os.path.join(root, "sw.js"), "w", encoding="utf-8") as f:
            f.write(worker.replace("const VERSION = '", "const VERSION = 'next-"))
        d.execute_script("navigator.serviceWorker.getRegistration().then(function(r) { r.update(); })")
        box = "Canvas/System/确定框/**/Text_具体内容"
        live(d, "wait-until %s 发现新版本，是否重新载入？ 20" % box)
        if not d.execute_script("return window.giOldPage === true"):
            raise Failure("the page reloaded before the player answered")
        p = locate(d, "Canvas/System/确定框/**/Button_确定")
        tap(d, p["tapX"], p["tapY"])
        wait_for(d, "return !window.giOldPage && !!document.querySelector('meta[name=gi-build]')",
                 "the reload into the new build", 30)
        wait_first_frame(d, "the first frame of the new build")
        live(d, FARM_WORKING)
    finally:
        server.kill()


def case_landscape_hint(d, base, ctx):
    """A phone held sideways shows "请竖屏游玩" over the game; upright, or on a computer's wide
    window (no touch screen), the game shows."""
    seed_profile(d, base, "landscape", tempfile.mkdtemp())
    hint = "var h = document.getElementById('gi-rotate'); return getComputedStyle(h).display !== 'none' && h.innerText"
    try:
        for width, height, touch, wanted in [(844, 390, True, "请竖屏游玩"), (390, 844, True, False),
                                             (1280, 720, False, False)]:
            d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                                     "deviceScaleFactor": 3 if touch else 1,
                                                                     "mobile": touch})
            d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})
            d.get(page_url(base, profile="landscape", automation=1))
            wait_first_frame(d)
            shown = d.execute_script(hint)
            if shown != wanted:
                raise Failure("%d x %d%s: the hint is %r, wanted %r" % (width, height, " touch" if touch else "",
                                                                        shown, wanted))
            if wanted:
                shot(d, ctx, "web_phone_landscape.png")
    finally:
        phone(d, False)


def case_group_link_asks(d, base, ctx):
    """一键加群 opens an outside site only after the player agrees to leave for it."""
    seed_profile(d, base, "group", tempfile.mkdtemp())
    d.get(page_url(base, profile="group", automation=1))
    wait_first_frame(d)
    tabs = len(d.window_handles)
    live(d, OPEN_SETTINGS + "\nclick %s/**/Button_一键加群\nwait-until Canvas/System/确定框/**/Text_具体内容 "
         "即将在新标签页中打开外部网站 10" % SETTINGS)
    if len(d.window_handles) != tabs:
        raise Failure("a tab opened before the player agreed")
    p = locate(d, "Canvas/System/确定框/**/Button_确定")
    first = d.current_window_handle
    tap(d, p["tapX"], p["tapY"])
    end = time.time() + 10
    while len(d.window_handles) == tabs and time.time() < end:
        time.sleep(0.1)
    opened = len(d.window_handles) - tabs
    for h in d.window_handles:
        if h != first:
            d.switch_to.window(h)
            d.close()
    d.switch_to.window(first)
    if opened != 1:
        raise Failure("确定 opened %d tabs, wanted 1" % opened)


STORE_MATCHES_FOLDER = """
    var s = Module.giStore, done = arguments[0];
    var req = indexedDB.open(s.folder);
    req.onsuccess = function() {
        var all = {}, tx = req.result.transaction(['FILE_DATA'], 'readonly'), st = tx.objectStore('FILE_DATA');
        st.openCursor().onsuccess = function(e) {
            var c = e.target.result;
            if (c) { all[c.key] = c.value; c.continue(); return; }
            var wrong = [], files = s.walk();
            Object.keys(files).forEach(function(path) {
                var a = files[path].contents, b = all[path] && all[path].contents;
                if (!a) return;
                if (!b || a.length !== b.length || a.some(function(x, i) { return x !== b[i]; })) wrong.push(path);
            });
            Object.keys(all).forEach(function(path) { if (!files[path]) wrong.push('gone: ' + path); });
            req.result.close();
            done(wrong);
        };
    };
    req.onerror = function() { done(['open: ' + req.error]); };"""


def case_store_writes_changes(d, base, ctx):
    """A save copies into the browser's database only the files that changed since the last copy:
    backups are written once, when made; the database still holds exactly the folder's files."""
    seed_profile(d, base, "writes", os.path.join(E2E, "data", "backup_start"))
    d.get(page_url(base, profile="writes", automation=1))
    wait_first_frame(d)
    live(d, FARM_START + "\nsave")
    d.execute_script("window.giStoreWrites.paths = {}")
    live(d, "frames 40\nsave")  # two seconds of production
    written = list(d.execute_script("return window.giStoreWrites.paths"))
    files = d.execute_script("return Object.keys(Module.giStore.walk()).length")
    if not written or len(written) >= files:
        raise Failure("a save with little changed wrote %d of %d records: %s" % (len(written), files, written))
    if not d.execute_script("return Object.keys(Module.giStore.walk()).some(function(p) { return p.indexOf('/备份/') >= 0; })"):
        raise Failure("the first save made no backup")
    backups = [p for p in written if "/备份/" in p]
    if backups:
        raise Failure("a save without a new backup wrote backup files: %s" % backups)
    wrong = d.execute_async_script(STORE_MATCHES_FOLDER)
    if wrong:
        raise Failure("the database differs from the save folder: %s" % wrong)
    d.refresh()
    wait_first_frame(d, "the first frame after the reload")
    live(d, FARM_WORKING)


HIDE_AND_RETURN = """
    var folder = '/save/' + arguments[0], away = arguments[1];
    function stock() {
        var s = JSON.parse(FS.readFile(folder + '/库存数据.qdat', {encoding: 'utf8'}));
        var e = s['库存数据']['能源'] && s['库存数据']['能源']['当前库存'];
        return e ? e.coefficient * Math.pow(10000, e.magnitude) : 0;
    }
    function files() {
        var out = {};
        FS.readdir(folder).forEach(function(name) {
            var p = folder + '/' + name;
            if (FS.isFile(FS.stat(p).mode)) out[name] = btoa(String.fromCharCode.apply(null, FS.readFile(p)));
        });
        return out;
    }
    _gi_web_visibility(1);  // hidden: the game pauses and saves
    var before = stock(), saved = files();
    giShiftClock(away);
    _gi_web_visibility(0);  // back after `away` seconds
    _gi_web_visibility(1);  // and hidden once more, to save what it has now
    var after = stock();
    _gi_web_visibility(0);
    return [before, after, saved];"""


def case_hidden_time(d, base, ctx):
    """A hidden page gets no frames; on return the seconds away are produced: 60 s hidden give the
    stock that 60 s of the desktop game in front give from the same save, within one second's
    production. Five minutes or more away open the offline window with the time away."""
    seed_profile(d, base, "hidden", tempfile.mkdtemp())
    d.get(page_url(base, profile="hidden", automation=1))
    wait_first_frame(d)
    live(d, "frames 30")  # a new game: the solar panel works from the start
    before, after, saved = d.execute_script(HIDE_AND_RETURN, "hidden", 60)
    folder = os.path.join(ctx.tmp, "hidden-desktop")
    os.makedirs(folder)
    for name, data in saved.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(base64.b64decode(data))
    desktop(ctx, folder, "wait 60\nsave\nquit")
    in_front = stock_energy(folder) - before
    hidden = after - before
    if in_front <= 0 or abs(hidden - in_front) > in_front / 59:
        raise Failure("60 s hidden made %s energy, 60 s in front %s" % (hidden, in_front))
    d.execute_script("_gi_web_visibility(1); giShiftClock(400); _gi_web_visibility(0);")
    live(d, "frames 5\nexpect %s/窗口大全/离线资源/**/Text_离线时间 离线时间：400" % HOME)


# --- The size rule on a phone ----------------------------------------------------------------

# On a 390 x 844 phone every text is drawn at 12 CSS px or more and every control a finger presses
# is at least 44 CSS px in its smaller side (engine/render/theme.hpp: minTextSize 34 and
# minTouchSize 122 in the 1 080-wide canvas).
MIN_TEXT_CSS = 12
MIN_TOUCH_CSS = 44

# The screens the rule is checked on: a name, the script that opens it from the home page, and the
# page or window that is that screen (it must be showing).
SIZE_SCREENS = [
    ("home", "", "窗口页面"),
    ("energy", "click %s/导航栏/Toggle_能源" % HOME, "获取能源"),
    ("food", "click %s/导航栏/Toggle_粮食" % HOME, "获取粮食"),
    ("androids", "click %s/导航栏/Toggle_仿生人" % HOME, "获取仿生人"),
    ("ore", "click %s/导航栏/Toggle_矿石" % HOME, "挖取矿石"),
    ("synthesis", "click %s/导航栏/Toggle_合成" % HOME, "合成矿石"),
    ("colonisation", "click %s/导航栏/Toggle_殖民" % HOME, "殖民页面"),
    ("warehouse", "click %s/导航栏/Toggle_仓库" % HOME, "仓库页面"),
    ("shop", "click %s/窗口页面/范围/Button_星际商店" % HOME, "窗口大全/星际商店"),
    ("roulette", "click %s/窗口页面/范围/Button_抽奖轮盘" % HOME, "窗口大全/轮盘抽奖"),
    ("plunder", "click %s/窗口页面/范围/Button_星际掠夺" % HOME, "窗口大全/星际掠夺"),
    ("settings", "click %s/一直存在/Button_设置" % HOME, "窗口大全/设置窗口"),
    ("offline", "click %s/窗口页面/范围/Button_离线资源" % HOME, "窗口大全/离线资源"),
    ("upgrade", "click %s/导航栏/Toggle_能源\nframes 2\nclick %s/获取能源/**/太阳能帆板/Button_升级设施"
     % (HOME, HOME), "窗口大全/一键升级窗口"),
    ("liver", "click %s/导航栏/Toggle_能源\nframes 2\nclick %s/获取能源/Button_我是肝帝" % (HOME, HOME),
     "窗口大全/我是肝帝"),
    ("double", "click %s/导航栏/Toggle_能源\nframes 2\nclick %s/获取能源/Button_双倍效率" % (HOME, HOME),
     "窗口大全/双倍效率"),
    ("statistics", "click %s/窗口页面/范围/Button_统计" % HOME, "窗口大全/统计"),
    ("colony_menu", "click %s/导航栏/Toggle_殖民\nframes 2\nclick %s/殖民页面/Button_殖民菜单" % (HOME, HOME),
     "窗口大全/殖民功能"),
]

# What may stay under the rule: (screen, "text" or "control", the text or the control's path
# ending, why). A screen or a text or path of "*" is any.
SIZE_EXCEPTIONS = [
]

# Every fillText of the canvas from now on: its text, font size in device pixels and position.
RECORD_TEXTS = """
    var c = CanvasRenderingContext2D.prototype;
    if (!c.giFillText) {
        c.giFillText = c.fillText;
        c.fillText = function(text, x, y) {
            if (window.giTexts)
                window.giTexts.push([String(text), parseFloat(this.font.replace('bold ', '')), x, y]);
            return c.giFillText.apply(this, arguments);
        };
    }
    window.giTexts = [];"""


def screen_sizes(d, opening):
    """Opens a screen on the phone page being played and paints it whole: every text drawn
    (text, CSS px, x, y in CSS px) and every control a tap reaches (giControls: path, x, y, w, h)."""
    if opening:
        live(d, opening + "\nwait 1")
    d.execute_script(RECORD_TEXTS)
    d.execute_script("_gi_web_timed_frame(1)")  # a whole repaint draws every text on the screen
    # Canvas pixels a CSS pixel: the canvas has fewer than the screen's device pixels.
    dpr = d.execute_script("var c = document.getElementById('canvas'); return c.width / c.clientWidth")
    texts = [(t, px / dpr, x / dpr, y / dpr) for t, px, x, y in d.execute_script("return window.giTexts")
             if t.strip()]
    d.execute_script("window.giTexts = undefined")
    return texts, d.execute_script("return window.giControls()")


def size_exception(screen, kind, name):
    for s, k, pattern, _ in SIZE_EXCEPTIONS:
        if (s == "*" or s == screen) and k == kind and (pattern in ("*", name) or name.endswith("/" + pattern)):
            return True
    return False


def size_faults(screen, texts, controls):
    """What on one screen breaks the size rule, as lines naming it and its size."""
    out = []
    for t, px, x, y in texts:
        if px < MIN_TEXT_CSS - 1e-3 and not size_exception(screen, "text", t):
            out.append("%s: text %r is %.1f CSS px (at %.0f, %.0f)" % (screen, t, px, x, y))
    for c in controls:
        if min(c["w"], c["h"]) < MIN_TOUCH_CSS - 1e-3 and not size_exception(screen, "control", c["path"]):
            out.append("%s: control %s is %.1f x %.1f CSS px" % (screen, c["path"], c["w"], c["h"]))
    # Neighbouring touch areas never overlap (a control inside another is the other's part).
    for i, a in enumerate(controls):
        for b in controls[i + 1:]:
            if a["path"].startswith(b["path"] + "/") or b["path"].startswith(a["path"] + "/"):
                continue
            ox = min(a["x"] + a["w"], b["x"] + b["w"]) - max(a["x"], b["x"])
            oy = min(a["y"] + a["h"], b["y"] + b["h"]) - max(a["y"], b["y"])
            if ox > 0.5 and oy > 0.5:
                out.append("%s: the touch areas of %s and %s overlap by %.0f x %.0f CSS px"
                           % (screen, a["path"], b["path"], ox, oy))
    return out


# The saves the size rule is checked on: every facility unlocked and working (every card's full
# state, rates on every row), and a late game with amounts of the longest Latin names.
SIZE_SAVES = [
    ("every_facility", os.path.join(os.path.dirname(os.path.dirname(HERE)), "bench", "data", "every_facility")),
    ("late_game", os.path.join(E2E, "data", "late_game")),
]


def case_size_rule(d, base, ctx):
    """On a 390 x 844 phone, every screen's texts are at least 12 CSS px and its controls' touch
    areas at least 44 CSS px in their smaller side, none overlapping another; screenshots of each
    screen with every facility working: phone_NAME.png."""
    faults = {}  # the fault's line: the saves that show it
    phone(d, True)
    try:
        for save, folder in SIZE_SAVES:
            for name, opening, shown in SIZE_SCREENS:
                seed_profile(d, base, "sizes", folder)
                d.get(page_url(base, profile="sizes", automation=1))
                wait_first_frame(d)
                texts, controls = screen_sizes(d, opening)
                if "no active object" in locate(d, HOME + "/" + shown, tap=False).get("error", ""):
                    raise Failure("%s: %s is not showing" % (name, shown))
                if not texts or not controls:
                    raise Failure("%s: nothing measured (%d texts, %d controls)" % (name, len(texts), len(controls)))
                for f in size_faults(name, texts, controls):
                    if save not in faults.setdefault(f, []):
                        faults[f].append(save)
                if save == SIZE_SAVES[0][0]:
                    shot(d, ctx, "phone_%s.png" % name)
    finally:
        phone(d, False)
    if faults:
        raise Failure("%d under the size rule:\n  %s" % (
            len(faults), "\n  ".join("%s [%s]" % (f, ", ".join(s)) for f, s in faults.items())))


CASES = [(n, e2e_case(n)) for n in E2E_CASES] + [
    ("served_folder", case_served_folder),
    ("export_import", case_export_import),
    ("switch_taps", case_switch_taps),
    ("transfer", case_transfer),
    ("long_box_scroll", case_long_box_scroll),
    ("offline_reload", case_offline_reload),
    ("redeem_server", case_redeem_server),
    ("phone_touch", case_phone_touch),
    ("colony_taps", case_colony_taps),
    ("partial_repaint", case_partial_repaint),
    ("phone_first_minute", case_phone_first_minute),
    ("reload_keeps_state", case_reload_keeps_state),
    ("pagehide_saves", case_pagehide_saves),
    ("second_tab", case_second_tab),
    ("back_button", case_back_button),
    ("install_offline", case_install_offline),
    ("new_version_asks", case_new_version_asks),
    ("landscape_hint", case_landscape_hint),
    ("group_link_asks", case_group_link_asks),
    ("store_writes_changes", case_store_writes_changes),
    ("hidden_time", case_hidden_time),
    ("size_rule", case_size_rule),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("web_dir")
    ap.add_argument("server")
    ap.add_argument("--only", default="")
    ap.add_argument("--screenshots", default="")
    ap.add_argument("--game", default="", help="the desktop binary, for the export/import round trip")
    ctx = ap.parse_args()
    only = set(filter(None, ctx.only.split(",")))
    ctx.tmp = tmp = tempfile.mkdtemp(prefix="gi-web-")
    ctx.site_root = site(ctx.web_dir, tmp)
    server, base = start_game_server(ctx.server, os.path.join(tmp, "srv"), ctx.site_root)
    d = browser()
    failed = []
    try:
        for name, case in CASES:
            if only and name not in only:
                continue
            t0 = time.time()
            try:
                case(d, base, ctx)
                print("ok   %-22s %5.1f s" % (name, time.time() - t0), flush=True)
            except Exception as e:  # every case runs; each failure is reported
                failed.append(name)
                print("FAIL %-22s %5.1f s\n%s" % (name, time.time() - t0, e), flush=True)
                for entry in d.get_log("browser")[-int(os.environ.get("GI_CONSOLE_LINES", "12")):]:
                    print("  console:", entry["message"][:300])
                for h in d.window_handles[1:]:
                    d.switch_to.window(h)
                    d.close()
                d.switch_to.window(d.window_handles[0])
    finally:
        d.quit()
        server.kill()
        shutil.rmtree(tmp, ignore_errors=True)
    if failed:
        print("browser tests failed: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
