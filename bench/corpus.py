"""Builds the benchmark corpus from the font files of the installed Debian packages.

Layout: ROOT/full/h1/q1, full/h1/q2, full/h2/q3, full/h2/q4, so that q1 is a quarter, h1 a half and
full all of it; each quarter holds about the same bytes. Replica 1 is a byte copy of every installed
font file; replicas 2.. carry an 8-byte trailer (the same fonts, a different digest, like a later
build); every tenth file is copied once more under another name, an exact duplicate.
"""

import hashlib
import json
import os
import shutil
import struct

FONT_EXTENSIONS = {".ttf", ".otf", ".ttc", ".otc"}
QUARTERS = ("h1/q1", "h1/q2", "h2/q3", "h2/q4")
MIN_FILES = 2000
MIN_BYTES = 1 << 30
DUPLICATE_EVERY = 10


def installed_fonts(source):
    """Regular font files under source (no links), sorted by path."""
    found = []
    for folder, _, names in os.walk(source):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.splitext(name)[1].lower() in FONT_EXTENSIONS and os.path.isfile(path) \
                    and not os.path.islink(path):
                found.append((os.path.relpath(path, source), os.path.getsize(path)))
    return sorted(found)


def plan_items(fonts):
    """Every file to write: (relative target, source relative path, size, trailer or None)."""
    per_copy_files = len(fonts) * (1 + 1 / DUPLICATE_EVERY)
    per_copy_bytes = sum(size for _, size in fonts) * (1 + 1 / DUPLICATE_EVERY)
    replicas = 1
    while replicas * per_copy_files < MIN_FILES or replicas * per_copy_bytes < MIN_BYTES:
        replicas += 1
    items = []
    for replica in range(1, replicas + 1):
        for index, (rel, size) in enumerate(fonts):
            trailer = None if replica == 1 else struct.pack(">II", replica, index)
            items.append((os.path.join(f"r{replica}", rel), rel, size + (len(trailer) if trailer else 0), trailer))
            if index % DUPLICATE_EVERY == 0:
                stem, ext = os.path.splitext(rel)
                target = os.path.join(f"r{replica}-duplicates", f"{stem} copy{ext}")
                items.append((target, rel, items[-1][2], trailer))
    return replicas, items


def assign_quarters(items):
    """Largest first into the lightest quarter, so that each quarter is a fair sample of sizes."""
    load = [0] * len(QUARTERS)
    count = [0] * len(QUARTERS)
    placed = []
    for item in sorted(items, key=lambda it: (-it[2], it[0])):
        q = min(range(len(QUARTERS)), key=lambda i: (load[i], count[i]))
        load[q] += item[2]
        count[q] += 1
        placed.append((QUARTERS[q], item))
    return placed


def signature(source, fonts):
    digest = hashlib.sha256(source.encode())
    for rel, size in fonts:
        digest.update(f"{rel}\0{size}\n".encode())
    return digest.hexdigest()


def write_file(source_path, target_path, trailer):
    os.makedirs(os.path.dirname(target_path), exist_ok=True)
    shutil.copyfile(source_path, target_path)
    if trailer:
        with open(target_path, "ab") as out:
            out.write(trailer)


def build(root, source="/usr/share/fonts"):
    """Builds (or reuses) the corpus under root and returns its manifest."""
    fonts = installed_fonts(source)
    manifest_path = os.path.join(root, "manifest.json")
    sig = signature(source, fonts)
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            manifest = json.load(f)
        if manifest.get("signature") == sig:
            return manifest
    shutil.rmtree(root, ignore_errors=True)
    replicas, items = plan_items(fonts)
    quarters = {q: {"files": 0, "bytes": 0} for q in QUARTERS}
    for quarter, (target, rel, size, trailer) in assign_quarters(items):
        write_file(os.path.join(source, rel), os.path.join(root, "full", quarter, target), trailer)
        quarters[quarter]["files"] += 1
        quarters[quarter]["bytes"] += size
    manifest = {
        "signature": sig,
        "source": source,
        "installed_files": len(fonts),
        "installed_bytes": sum(size for _, size in fonts),
        "replicas": replicas,
        "files": len(items),
        "bytes": sum(it[2] for it in items),
        "exact_duplicates": sum(1 for it in items if "-duplicates" in it[0]),
        "quarters": quarters,
    }
    with open(manifest_path, "w") as f:
        json.dump(manifest, f, indent=2)
    return manifest


def scale_dirs(root):
    """The three corpus sizes, smallest first."""
    full = os.path.join(root, "full")
    return [("1/4", os.path.join(full, "h1", "q1")), ("1/2", os.path.join(full, "h1")), ("all", full)]
