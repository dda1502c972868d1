#!/usr/bin/python3
"""Stages the website: exactly the files the page needs, in a folder of their own, which is what
the game's server is given to serve (`--web`). Nothing of the build tree beside them (its cache,
objects, compile database, libraries) can be reached through it.

Usage: stage.py BUILD_DIR SOURCE_DIR OUT_DIR

OUT_DIR gets the page (index.html), the game (galaxy-idle.js, .wasm, .data), the assets the page
fetches after its first frame (the background music under assets/), the web app manifest, its
icons and favicon (drawn by icons.py, kept in BUILD_DIR/icons between builds), and the service
worker with the build's version and file list written into it. Every compressible file gets a
gzip (-9) and a brotli (-q 11) sibling, which the server sends to browsers that accept them.
Anything else found in OUT_DIR is removed. Prints nothing unless something fails."""

import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys

GAME = ["galaxy-idle.js", "galaxy-idle.wasm", "galaxy-idle.data"]
PAGE = ["index.html", "manifest.json"]
ICONS = ["icon-192.png", "icon-512.png", "icon-maskable-512.png", "icon-32.png", "favicon.ico"]
LATE = os.path.join("Resources", "Music", "BK")  # under assets/: fetched after the first frame
COMPRESSIBLE = (".html", ".js", ".json", ".wasm", ".data")


def icons(build, source):
    """The drawn icons, redrawn only when the drawing script changed."""
    script = os.path.join(source, "web", "icons.py")
    with open(script, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    folder = os.path.join(build, "icons")
    stamp = os.path.join(folder, "drawn-by")
    try:
        with open(stamp) as f:
            fresh = f.read() == digest and all(os.path.exists(os.path.join(folder, n)) for n in ICONS)
    except OSError:
        fresh = False
    if not fresh:
        subprocess.run([sys.executable, script, folder], check=True)
        with open(stamp, "w") as f:
            f.write(digest)
    return folder


def copy(src, dst):
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    shutil.copyfile(src, dst)


def main():
    build, source, out = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(out, exist_ok=True)
    files = []  # paths under OUT_DIR, "/"-separated
    for name in GAME:
        copy(os.path.join(build, name), os.path.join(out, name))
        files.append(name)
    for name in PAGE:
        copy(os.path.join(source, "web", name), os.path.join(out, name))
        files.append(name)
    # The page's loading bar counts the game's bytes against their sizes, written in here.
    sizes = ", ".join('"%s": %d' % (n, os.path.getsize(os.path.join(out, n))) for n in GAME)
    page = os.path.join(out, "index.html")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    if "/*GI_FILE_SIZES*/" not in text:
        sys.exit("stage.py: index.html has no /*GI_FILE_SIZES*/ mark")
    with open(page, "w", encoding="utf-8") as f:
        f.write(text.replace("/*GI_FILE_SIZES*/", sizes))
    drawn = icons(build, source)
    for name in ICONS:
        copy(os.path.join(drawn, name), os.path.join(out, name))
        files.append(name)
    late_dir = os.path.join(source, "assets", LATE)
    late = []
    for name in sorted(os.listdir(late_dir)) if os.path.isdir(late_dir) else []:
        rel = "/".join(["assets", LATE.replace(os.sep, "/"), name])
        copy(os.path.join(late_dir, name), os.path.join(out, rel))
        late.append(rel)

    # The service worker caches the page's files (the late assets too) under the build's version:
    # a digest of every file, so any change makes a new version and nothing else does.
    digest = hashlib.sha256()
    for rel in files + late:
        digest.update(rel.encode() + b"\0")
        with open(os.path.join(out, rel), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    version = digest.hexdigest()[:16]
    with open(os.path.join(source, "web", "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    worker = worker.replace("__GI_BUILD_VERSION__", version).replace(
        "__GI_BUILD_FILES__", json.dumps(files + late, ensure_ascii=False))
    with open(os.path.join(out, "sw.js"), "w", encoding="utf-8") as f:
        f.write(worker)
    files.append("sw.js")

    keep = set()
    brotli = shutil.which("brotli")
    if not brotli:
        sys.exit("stage.py: Debian's brotli is missing (scripts/setup installs it)")
    for rel in files + late:
        keep.add(rel)
        if not rel.endswith(COMPRESSIBLE):
            continue
        path = os.path.join(out, rel)
        with open(path, "rb") as f:
            data = f.read()
        with open(path + ".gz", "wb") as f:
            f.write(gzip.compress(data, 9, mtime=0))
        keep.add(rel + ".gz")
        subprocess.run([brotli, "-f", "-q", "11", "-o", path + ".br", path], check=True)
        keep.add(rel + ".br")
    # What an older build left behind (or anything put there by hand) goes.
    for root, dirs, names in os.walk(out, topdown=False):
        for name in names:
            rel = os.path.relpath(os.path.join(root, name), out).replace(os.sep, "/")
            if rel not in keep:
                os.remove(os.path.join(root, name))
        for name in dirs:
            path = os.path.join(root, name)
            if not os.listdir(path):
                os.rmdir(path)


if __name__ == "__main__":
    main()
