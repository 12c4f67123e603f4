"""Builds the generated font libraries (10k, 50k, 150k files) from the installed Debian font files.

Every library is a tree ROOT/SIZE/gNN/dNNN/ of 50 files per folder, written file by file (no links):
- about 89 % unique fonts: a real font whose name records (family, full, unique and PostScript names) end in
  a tag of its own, with an 8-byte trailer, so that every file has its own SHA-256 and its own names;
- 10 % exact copies of a unique font three places before them, in the same folder;
- 1 % broken files (a font cut short, a wrong signature, or a few bytes).
A marker file holds the parameters; a library whose marker matches is reused as it stands.

Run as a script to build the sizes given (default all): bench/libraries.py [--sizes 10k,50k,150k].
The root is $KERNWELL_BENCH_LIBRARIES, or bench/libraries beside this file.
"""

import argparse
import hashlib
import json
import multiprocessing
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus  # noqa: E402

SIZES = {"10k": 10_000, "50k": 50_000, "150k": 150_000}
FILES_PER_FOLDER = 50
FOLDERS_PER_GROUP = 100
COPY_EVERY = 10       # i % 10 == 9 is an exact copy of item i - 3
BROKEN_EVERY = 100    # i % 100 == 42 is broken
MAX_SOURCE_BYTES = 200_000  # keeps the three libraries near 15 GB together
MARKER = ".kernwell-library.json"
VERSION = 1
TAGGED_NAME_IDS = {1, 3, 4, 6, 16}
TAG_DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"
TAG_LENGTH = 5
BROKEN_TAGS = 50_000_000  # tags of broken files, apart from the unique ones


def default_root():
    return os.environ.get("KERNWELL_BENCH_LIBRARIES") or os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                       "libraries")


def sources(source="/usr/share/fonts"):
    """The installed font files that the libraries are made of, sorted by path."""
    return [(rel, size) for rel, size in corpus.installed_fonts(source) if size <= MAX_SOURCE_BYTES]


def tag_text(number):
    digits = []
    for _ in range(TAG_LENGTH):
        number, digit = divmod(number, len(TAG_DIGITS))
        digits.append(TAG_DIGITS[digit])
    return "".join(reversed(digits))


def name_tables(data):
    """(offset, length) of every name table of a font or of each face of a collection."""
    faces = [0]
    if data[:4] == b"ttcf" and len(data) >= 12:
        count = struct.unpack_from(">I", data, 8)[0]
        faces = [struct.unpack_from(">I", data, 12 + 4 * i)[0] for i in range(min(count, (len(data) - 12) // 4))]
    tables = set()
    for face in faces:
        if face + 12 > len(data):
            continue
        count = struct.unpack_from(">H", data, face + 4)[0]
        for i in range(count):
            record = face + 12 + 16 * i
            if record + 16 > len(data):
                break
            tag, _, offset, length = struct.unpack_from(">4sIII", data, record)
            if tag == b"name" and offset + length <= len(data):
                tables.add((offset, length))
    return sorted(tables)


def retag_names(data, tag):
    """Overwrites the end of each tagged name record's text with tag, in place; the table's layout stays."""
    for table, length in name_tables(data):
        if length < 6:
            continue
        _, count, storage = struct.unpack_from(">HHH", data, table)
        for i in range(count):
            record = table + 6 + 12 * i
            if record + 12 > table + length:
                break
            platform, _, _, name_id, text_length, text_offset = struct.unpack_from(">HHHHHH", data, record)
            start = table + storage + text_offset
            if name_id not in TAGGED_NAME_IDS or start + text_length > table + length:
                continue
            if platform in (0, 3):
                units = min(text_length // 2, len(tag))
                encoded = tag[len(tag) - units:].encode("utf-16-be")
            else:
                units = min(text_length, len(tag))
                encoded = tag[len(tag) - units:].encode("ascii")
            end = start + (text_length // 2 * 2 if platform in (0, 3) else text_length)
            data[end - len(encoded):end] = encoded


def broken_bytes(data, kind):
    if kind == 0:
        return bytes(data[:64])  # the table directory cut short
    if kind == 1:
        return b"wOFF" + bytes(data[4:4096])
    return bytes(data[:8])


def plan(files):
    """Every item of a library: (index, kind, source index or copied item), kind unique, copy or broken."""
    items = []
    unique = 0
    for i in range(files):
        if i % COPY_EVERY == COPY_EVERY - 1:
            items.append((i, "copy", i - 3))
        elif i % BROKEN_EVERY == 42:
            items.append((i, "broken", BROKEN_TAGS + i))
        else:
            items.append((i, "unique", unique))
            unique += 1
    return items


def item_folder(index):
    folder = index // FILES_PER_FOLDER
    return os.path.join(f"g{folder // FOLDERS_PER_GROUP:02d}", f"d{folder:04d}")


class Writer:
    """Writes one folder's items; holds each source font's bytes once per process."""

    def __init__(self, source, fonts, library_code):
        self.source = source
        self.fonts = fonts
        self.library_code = library_code
        self.cache = {}

    def font(self, number):
        rel = self.fonts[number % len(self.fonts)][0]
        if rel not in self.cache:
            with open(os.path.join(self.source, rel), "rb") as f:
                self.cache[rel] = f.read()
        return rel, self.cache[rel]

    def unique_item(self, number):
        rel, original = self.font(number)
        tag = tag_text(number)
        data = bytearray(original)
        retag_names(data, tag)
        data += struct.pack(">II", self.library_code, number)
        stem, ext = os.path.splitext(os.path.basename(rel))
        return f"{stem}-{tag}{ext}", bytes(data)

    def write_folder(self, root, items):
        written = 0
        by_index = {}
        for index, kind, ref in items:
            if kind == "unique":
                name, data = self.unique_item(ref)
                by_index[index] = (name, data)
            elif kind == "copy":
                name, data = by_index[ref]
                stem, ext = os.path.splitext(name)
                name = f"{stem} copy{ext}"
            else:
                name, data = self.unique_item(ref)
                data = broken_bytes(bytearray(data), index // BROKEN_EVERY % 3)
                stem, ext = os.path.splitext(name)
                name = f"{stem}-broken{ext}"
            folder = os.path.join(root, item_folder(index))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "xb") as f:
                f.write(data)
            written += len(data)
        return written


_writer = None


def _start(source, fonts, library_code):
    global _writer
    _writer = Writer(source, fonts, library_code)


def _write(job):
    root, items = job
    return _writer.write_folder(root, items)


def parameters(name, fonts, source):
    digest = hashlib.sha256(source.encode())
    for rel, size in fonts:
        digest.update(f"{rel}\0{size}\n".encode())
    return {"version": VERSION, "files": SIZES[name], "files_per_folder": FILES_PER_FOLDER,
            "copy_every": COPY_EVERY, "broken_every": BROKEN_EVERY, "max_source_bytes": MAX_SOURCE_BYTES,
            "sources": digest.hexdigest()}


def build(name, root=None, source="/usr/share/fonts", jobs=None):
    """Builds (or reuses) one library and returns its folder and marker."""
    root = root or default_root()
    folder = os.path.join(root, name)
    fonts = sources(source)
    wanted = parameters(name, fonts, source)
    marker_path = os.path.join(folder, MARKER)
    if os.path.exists(marker_path):
        with open(marker_path) as f:
            marker = json.load(f)
        if marker.get("parameters") == wanted:
            return folder, marker
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    items = plan(SIZES[name])
    jobs_list = [(folder, items[i:i + FILES_PER_FOLDER]) for i in range(0, len(items), FILES_PER_FOLDER)]
    code = list(SIZES).index(name) + 1
    with multiprocessing.Pool(jobs or min(8, os.cpu_count() or 1), _start, (source, fonts, code)) as pool:
        total = sum(pool.imap_unordered(_write, jobs_list, chunksize=4))
    kinds = [kind for _, kind, _ in items]
    marker = {"parameters": wanted, "files": len(items), "bytes": total, "unique": kinds.count("unique"),
              "exact_copies": kinds.count("copy"), "broken": kinds.count("broken"),
              "folders": len(jobs_list), "source_fonts": len(fonts)}
    with open(marker_path, "w") as f:
        json.dump(marker, f, indent=2)
    return folder, marker


def parse_sizes(text):
    names = [s.strip() for s in text.split(",") if s.strip()]
    unknown = [n for n in names if n not in SIZES]
    if unknown:
        raise SystemExit(f"unknown library sizes: {', '.join(unknown)} (choose from {', '.join(SIZES)})")
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default=",".join(SIZES), help="comma-separated: " + ",".join(SIZES))
    parser.add_argument("--root", default=None)
    args = parser.parse_args()
    for name in parse_sizes(args.sizes):
        folder, marker = build(name, args.root)
        print(f"{folder}: {marker['files']} files, {marker['bytes'] / 2**30:.2f} GiB, {marker['exact_copies']} copies, "
              f"{marker['broken']} broken", flush=True)


if __name__ == "__main__":
    main()
