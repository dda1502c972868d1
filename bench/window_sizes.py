#!/usr/bin/python3
"""The windows and boxes against the phone size rule, measured in headless Chromium on a 390 x 844
phone (3 device pixels a CSS pixel): for each window, opened from the home page with a save that
fills it, the texts it draws under 12 CSS px and the controls a tap reaches (window.giControls()
with ?automation=1) whose touch area is under 44 CSS px in its smaller side. The page behind a
window is left out: a text counts as the window's when it is not drawn on the same page without
the window (numbers ignored, since amounts tick). The canvas is resized for a moment before the
count, so that it is drawn whole and every text on the screen is drawn again.

Usage: bench/window_sizes.py [WEB_DIR [SERVER_BINARY]] [--only NAME,NAME] [--screenshots DIR]
(defaults build/web/site, build/release/galaxy-idle-server; DIR gets phone_NAME.png, in 256
colours where Pillow is installed)"""

import argparse
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "web"))
sys.path.insert(0, HERE)
import browser_test as bt  # noqa: E402
import web_figures as wf  # noqa: E402

H = bt.HOME
W = H + "/窗口大全"
DATA = os.path.join(os.path.dirname(HERE), "tests", "e2e", "data")
BUSY = wf.ENERGY_SAVE  # every facility working, energy for a draw
STOCK = os.path.join(DATA, "late_game")  # goods in the warehouse: the shop's rows
TRANSFER = os.path.join(DATA, "plunder_transfer")  # the plunder's transfer store holds goods
RICH = os.path.join(DATA, "rich_energy")
SHOP = "click %s/窗口页面/范围/Button_星际商店" % H
PLUNDER = "click %s/窗口页面/范围/Button_星际掠夺" % H
SETTINGS = "click %s/一直存在/Button_设置" % H
OFFLINE = "click %s/窗口页面/范围/Button_离线资源" % H
ROULETTE = "click %s/窗口页面/范围/Button_抽奖轮盘" % H
ENERGY = "click %s/导航栏/Toggle_能源\nframes 3" % H
COLONY = "click %s/导航栏/Toggle_殖民\nframes 3" % H

# name, the save (None: a new game), the script that opens the window from the home page
WINDOWS = [
    ("shop", STOCK, SHOP),
    ("shop_empty", None, SHOP),
    ("shop_buy", STOCK, SHOP + "\nframes 3\nclick %s/星际商店/**/Button_购买" % W),
    ("shop_sell", STOCK, SHOP + "\nframes 3\nclick %s/星际商店/**/Button_出售" % W),
    ("roulette", BUSY, ROULETTE),
    ("roulette_result", BUSY, ROULETTE + "\nframes 3\nclick %s/轮盘抽奖/**/Button_抽奖x1\nwait 3" % W),
    ("plunder", BUSY, PLUNDER),
    ("plunder_speed", BUSY, PLUNDER + "\nframes 3\nclick %s/星际掠夺/**/Button_加速掠夺" % W),
    ("plunder_store", TRANSFER, PLUNDER + "\nframes 3\nclick %s/星际掠夺/**/Button_中转空间" % W),
    ("settings", BUSY, SETTINGS),
    ("settings_backups", BUSY, SETTINGS + "\nframes 3\nclick %s/设置窗口/**/Button_恢复备份" % W),
    ("settings_download", BUSY, SETTINGS + "\nframes 3\nclick %s/设置窗口/**/Button_下载存档" % W),
    ("confirm", BUSY, SETTINGS + "\nframes 3\nclick %s/设置窗口/**/Button_清空存档" % W),
    ("offline", BUSY, OFFLINE),
    ("self_closing", BUSY, OFFLINE + "\nframes 3\nclick %s/离线资源/**/Button_正常领取\nwait 0.5" % W),
    ("upgrade", BUSY, OFFLINE + "\nframes 3\nclick %s/离线资源/**/Button_能源离线效率升级" % W),
    ("upgrade_rates", RICH, "click %s/导航栏/Toggle_仿生人\nframes 3\n"
                            "click %s/获取仿生人/**/仿生人孵化舱/Button_升级设施" % (H, H)),
    ("double", BUSY, ENERGY + "\nclick %s/获取能源/**/Button_双倍效率" % H),
    ("grinder", BUSY, ENERGY + "\nclick %s/获取能源/**/Button_我是肝帝" % H),
    ("colony_menu", BUSY, COLONY + "\nclick %s/殖民页面/Button_殖民菜单" % H),
    ("info", None, COLONY + "\nclick %s/殖民页面/点击殖民" % H),
    ("statistics", BUSY, "click %s/窗口页面/范围/Button_统计" % H),
]


def drawn(d, base, save, opening):
    """The texts (text, CSS px) drawn on the whole screen and the controls a tap reaches, after
    the opening script and a second of play."""
    profile = "w%d" % int(time.time() * 1000)
    bt.seed_profile(d, base, profile, save)
    d.get(bt.page_url(base, profile=profile, automation=1))
    bt.wait_first_frame(d)
    bt.live(d, "frames 5\n" + opening + "\nwait 1" if opening else "frames 5")
    metrics = {"width": 390, "height": 845, "deviceScaleFactor": 3, "mobile": True}
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
    bt.live(d, "frames 3")
    d.execute_script(bt.RECORD_TEXTS)
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", dict(metrics, height=844))
    time.sleep(0.3)
    bt.live(d, "frames 3")
    # Canvas pixels a CSS pixel: the canvas has fewer than the screen's device pixels.
    dpr = d.execute_script("var c = document.getElementById('canvas'); return c.width / c.clientWidth")
    texts = [(t, px / dpr) for t, px, *_ in d.execute_script("return window.giTexts") if t.strip()]
    return texts, d.execute_script("return window.giControls()")


def small_png(path):
    """The screenshot in 256 colours, a third of the bytes, where Pillow is installed."""
    try:
        from PIL import Image
    except ImportError:
        return
    Image.open(path).convert("RGB").quantize(colors=256, method=Image.Quantize.MEDIANCUT,
                                             dither=Image.Dither.NONE).save(path, optimize=True)


def shape(text):
    return re.sub(r"[0-9.,]+", "#", text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("web_dir", nargs="?", default="build/web/site")
    ap.add_argument("server", nargs="?", default="build/release/galaxy-idle-server")
    ap.add_argument("--only", default="")
    ap.add_argument("--screenshots", default="")
    args = ap.parse_args()
    only = set(filter(None, args.only.split(",")))
    tmp = bt.tempfile.mkdtemp(prefix="gi-bench-")
    server, base = bt.start_game_server(args.server, os.path.join(tmp, "srv"),
                                        bt.site(os.path.abspath(args.web_dir), tmp))
    d = bt.browser()
    try:
        bt.phone(d, True)
        pages = {}
        for name, save, opening in WINDOWS:
            if only and name not in only:
                continue
            if save not in pages:
                pages[save] = {shape(t) for t, _ in drawn(d, base, save, "")[0]}
            try:
                texts, controls = drawn(d, base, save, opening)
            except bt.Failure as e:
                print("%-18s could not be opened: %s" % (name, str(e).splitlines()[0]))
                continue
            own = [(t, px) for t, px in texts if shape(t) not in pages[save]]
            small = [(t, px) for t, px in own if px < 12 - 1e-3]
            small_c = [c for c in controls if min(c["w"], c["h"]) < 44 - 1e-3]
            print("%-18s texts %3d, under 12 CSS px %2d; controls %2d, under 44 CSS px %2d"
                  % (name, len(own), len(small), len(controls), len(small_c)))
            for t, px in small:
                print("    text %4.1f px  %s" % (px, t[:40]))
            for c in small_c:
                print("    control %3.0f x %3.0f  %s" % (c["w"], c["h"], c["path"].replace(W + "/", "")))
            if args.screenshots:
                os.makedirs(args.screenshots, exist_ok=True)
                path = os.path.join(args.screenshots, "phone_%s.png" % name)
                d.save_screenshot(path)
                small_png(path)
    finally:
        d.quit()
        server.kill()
        bt.shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
