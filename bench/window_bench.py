"""The window at 10k, 50k and 150k fonts: runs bench/window_bench.mjs on the real program under Xvfb.

For each generated library (bench/libraries.py) it measures, in the same run, the command-line scan and then, in
fresh windows driven through WebKitWebDriver, the page's own scan of the library (report on screen, the back end's
answer, the longest wait of the page's event loop), each review dialog (open time, elements, scroll steps, memory
of the web process open and after closing) and the peaks of the window program and of its web process. Then the
same libraries installed in a benchmark HOME's ~/.local/share/fonts (window_bench.mjs --installed): the first start
before fontconfig's caches exist, and starts with the caches built, from launch, beside the command-line system scan.
"""

import json
import os
import shutil
import subprocess

import libraries

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
SCREEN = "-screen 0 1920x1080x24"


def missing_tools():
    """What the window run needs and the machine lacks (scripts/setup installs all of it)."""
    missing = [tool for tool in ("xvfb-run", "node", "WebKitWebDriver") if shutil.which(tool) is None]
    if not os.path.isdir(os.path.join(ROOT, "tests", "e2e", "node_modules", "selenium-webdriver")):
        missing.append("tests/e2e/node_modules (npm ci)")
    return missing


def run(kernwell, sizes, raw, out, reuse_only=False):
    """Measures the window at each library size; results (or the reason there are none) go to raw["window"]."""
    missing = missing_tools()
    if missing:
        raw["window"] = {"error": "missing " + ", ".join(missing)}
        print(f"The window: not measured, {raw['window']['error']}", flush=True)
        return
    folders = []
    for name in sizes:
        if reuse_only:
            folder = os.path.join(libraries.default_root(), name)
            if not os.path.exists(os.path.join(folder, libraries.MARKER)):
                raise SystemExit(f"library {name} is not built under {libraries.default_root()}")
        else:
            folder, _ = libraries.build(name)
        folders.append(folder)
    result_path = os.path.join(out, "window.json")
    argv = ["xvfb-run", "-a", "-s", SCREEN, "node", os.path.join(BENCH, "window_bench.mjs"), "--out", result_path,
            *folders]
    print(f"The window at {', '.join(sizes)} fonts (Xvfb, WebKitWebDriver)", flush=True)
    done = subprocess.run(argv, env={**os.environ, "KERNWELL_BINARY": kernwell}, stdin=subprocess.DEVNULL)
    if done.returncode != 0 or not os.path.exists(result_path):
        raw["window"] = {"error": f"window_bench.mjs ended with status {done.returncode}"}
        return
    with open(result_path) as f:
        raw["window"] = json.load(f)
    for entry, name in zip(raw["window"]["results"], sizes):
        entry["name"] = name
    installed_path = os.path.join(out, "window_installed.json")
    print(f"The window with {', '.join(sizes)} fonts installed in the user's font folder", flush=True)
    done = subprocess.run([*argv[:5], os.path.join(BENCH, "window_bench.mjs"), "--installed", "--out", installed_path,
                           *folders], env={**os.environ, "KERNWELL_BINARY": kernwell}, stdin=subprocess.DEVNULL)
    if done.returncode != 0 or not os.path.exists(installed_path):
        raw["window_installed"] = {"error": f"window_bench.mjs --installed ended with status {done.returncode}"}
        return
    with open(installed_path) as f:
        raw["window_installed"] = json.load(f)
    for entry, name in zip(raw["window_installed"]["results"], sizes):
        entry["name"] = name
