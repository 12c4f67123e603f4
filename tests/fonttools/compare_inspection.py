#!/usr/bin/python3
"""Checks kernwell's reading of real fonts against fontTools' reading of the same name and cmap records, and its
verdict on cut files and table checksums against fontTools' reading of the same table directories.

Usage: compare_inspection.py KERNWELL_BINARY [FOLDER | --cmap-formats]   (FOLDER defaults to /usr/share/fonts)
--cmap-formats compares a real font whose character map fontTools rewrote in each subtable format instead.
Prints one line per disagreement and a closing "N passed, N failed" line; exits 1 on any disagreement.
"""
import array
import io
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

from fontTools.misc import sstruct
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.sfnt import SFNTDirectoryEntry, readTTCHeader, sfntDirectoryFormat, sfntDirectorySize
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

WHITE_SPACE = set(map(chr, [*range(0x09, 0x0E), 0x20, 0x85, 0xA0, 0x1680, *range(0x2000, 0x200B), 0x2028, 0x2029,
                            0x202F, 0x205F, 0x3000]))


def chars(*ranges, without=()):
    out = []
    for r in ranges:
        lo, hi = (r, r) if isinstance(r, int) else r
        out += [c for c in range(lo, hi + 1) if c not in without]
    return out


# The samples rebuilt from their code-point ranges, in probing order: (label, code points, threshold).
SAMPLES = [
    ("Latin", chars((0x41, 0x4F), (0x61, 0x6F)), 16),
    ("Arabic", chars(0x627, 0x628, (0x62A, 0x63A), (0x641, 0x648), 0x64A), 18),
    ("Hebrew", chars((0x5D0, 0x5EA), without=(0x5DA, 0x5DD, 0x5DF, 0x5E3, 0x5E5)), 14),
    ("Cyrillic", chars((0x410, 0x42F), without=(0x42A, 0x42C)), 18),
    ("Greek", chars((0x391, 0x3A9), without=(0x3A2,)), 14),
    ("Japanese", [ord(c) for c in "あいうえおかきくけこさしすせそアイウエオカキクケコ"], 14),
    ("Chinese", [ord(c) for c in "的一是不了人我在有他这为之大来以个中上们"], 12),
    ("Korean", [ord(c) for c in "가나다라마바사아자차카타파하한글민족"], 10),
    ("Devanagari", chars((0x905, 0x90A), 0x90F, 0x910, 0x913, 0x914, (0x915, 0x939),
                         without=(0x919, 0x91E, 0x923, 0x929, 0x931, 0x933, 0x934)), 16),
    ("Thai", chars((0xE01, 0xE2B), without=(0xE03, 0xE05, 0xE24, 0xE26)), 16),
]
REPORT_ORDER = ["Arabic", "Japanese", "Chinese", "Korean", "Cyrillic", "Greek", "Hebrew", "Devanagari", "Thai", "Latin"]
STYLE_WORDS = ["extra light", "ultra light", "semi bold", "demi bold", "extra bold", "ultra bold", "extra black",
               "ultra black", "hairline", "thin", "extralight", "ultralight", "light", "regular", "medium", "semibold",
               "demibold", "demi", "bold", "extrabold", "ultrabold", "heavy", "black", "extrablack", "italic",
               "oblique", "slanted", "condensed", "narrow", "compressed", "extended", "expanded", "variable", "vf"]


def strip(text):
    return text.strip("".join(WHITE_SPACE))


def names(font, stem):
    slots = {}
    if "name" in font:
        for rec in font["name"].names:
            if not (rec.platformID == 0 or (rec.platformID == 3 and rec.platEncID in (0, 1))):
                continue
            if rec.nameID not in (1, 2, 6, 16, 17):
                continue
            try:
                text = strip(rec.string.decode("utf-16-be"))
            except UnicodeDecodeError:
                continue
            if text and (rec.langID == 0x409 or rec.nameID not in slots):
                slots[rec.nameID] = text
    return (slots.get(16) or slots.get(1) or stem, slots.get(17) or slots.get(2) or "Regular", slots.get(6, ""))


def scripts(font):
    num_glyphs = font["maxp"].numGlyphs
    font.setGlyphOrder([f"g{i}" for i in range(num_glyphs)])
    unicode_tables = [t for t in font["cmap"].tables
                      if t.platformID == 0 or (t.platformID == 3 and (t.platEncID == 1 or (
                          t.platEncID == 10 and t.format in (12, 13))))]

    def glyph(c):
        for table in unicode_tables:
            name = table.cmap.get(c)
            if name is not None:
                return font.getGlyphID(name)
        return 0

    detected = {label for label, sample, threshold in SAMPLES if sum(1 for c in sample if glyph(c)) >= threshold}
    found = [label for label in REPORT_ORDER if label in detected]
    candidates = [s for s in found if s != "Latin" and not (s == "Chinese" and "Japanese" in detected)]
    if not found:
        return ["Symbols"], "Symbols"
    if not candidates:
        return found, "Latin"
    if len(candidates) == 1:
        return found, candidates[0]
    if candidates == ["Cyrillic", "Greek"]:
        return found, "European_Multi"
    return found, "Multi-Script"


def canonical(family):
    name = strip(family).replace("_", " ").replace("  ", " ")
    if not name:
        return "Unknown Family"
    for _ in range(4):
        lowered = name.lower()
        for word in STYLE_WORDS:
            cut = next((sep + word for sep in " -" if lowered.endswith(sep + word)
                        and len(name.encode()) > len(word) + 3), None)
            if cut:
                name = name[:-len(cut)].rstrip("- ")
                break
        else:
            break
    return strip(name) or strip(family)


def expected(record):
    path = record["path"]
    stem = os.path.splitext(os.path.basename(path))[0] or "Unknown"
    font = TTFont(path, fontNumber=0, lazy=True)
    family, subfamily, postscript = names(font, stem)
    found, language = scripts(font)
    protection = "Linux Distribution System Font" if path.lower().startswith("/usr/share/fonts/") else None
    return {"family_name": family, "subfamily_name": subfamily, "postscript_name": postscript,
            "canonical_family": canonical(family), "scripts": found, "primary_language": language,
            "protection_reason": protection}


# Tables whose checksums healthy fonts let go stale; a checksum of 0 is not recorded either.
UNJUDGED = {"head", "name", "OS/2", "post", "DSIG"}


def faces(data):
    """Each face's directory entries in directory order, face 0 first; None when a directory is cut short."""
    stream = io.BytesIO(data)
    offsets = readTTCHeader(stream).offsetTable if data[:4] == b"ttcf" else [0]
    found = []
    for offset in offsets:
        stream.seek(offset)
        header = stream.read(sfntDirectorySize)
        if len(header) != sfntDirectorySize:
            return None
        entries = []
        for _ in range(sstruct.unpack(sfntDirectoryFormat, header)["numTables"]):
            raw = stream.read(16)
            if len(raw) != 16:
                return None
            entry = SFNTDirectoryEntry()
            entry.fromString(raw)
            entries.append(entry)
        found.append(entries)
    return found


def word_sum(data):
    """The sum of the big-endian 32-bit words, the last one padded with zeros (fontTools' calcChecksum, at C speed)."""
    words = array.array("I", data + b"\0" * (-len(data) % 4))
    if sys.byteorder == "little":
        words.byteswap()
    return sum(words) & 0xFFFFFFFF


def directory_verdict(path):
    """fontTools' reading of the directories: a cut file, no head table, or the first table that fails its
    checksum with zero padding and with the file's own padding; None when none of these."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        listed = faces(data)
    except Exception:
        listed = None
    if listed is None or any(e.offset + e.length > len(data) for face in listed for e in face):
        return "Corrupted font tables: MalformedFont"
    if not any(e.tag == "head" for e in listed[0]):
        return "Corrupted font tables: NoHeadTable"
    for entry in (e for face in listed for e in face):
        if entry.tag in UNJUDGED or entry.checkSum == 0:
            continue
        end = entry.offset + entry.length
        sums = {word_sum(data[entry.offset:end]), word_sum(data[entry.offset:(end + 3) // 4 * 4])}
        if entry.checkSum not in sums:
            return f"Damaged font data: the {entry.tag} table does not match its checksum"
    return None


def compare(record):
    verdict = directory_verdict(record["path"])
    if record["corrupted"] or verdict:
        if record["corruption_reason"] == verdict:
            return []
        return [f"{record['path']}: kernwell says {record['corruption_reason']!r}, fontTools {verdict!r}"]
    try:
        want = expected(record)
    except Exception as e:  # fontTools could not read what kernwell read
        return [f"{record['path']}: fontTools failed: {e!r}"]
    return [f"{record['path']}: {key}: kernwell {record[key]!r}, fontTools {value!r}"
            for key, value in want.items() if record[key] != value]


BASE_FONT = "/usr/share/fonts/truetype/noto/NotoSansOgham-Regular.ttf"
def sample(label):
    return next(codes for name, codes, _ in SAMPLES if name == label)


# (name, [(format, platform, encoding, code points, maps to glyph 0)]): each font's subtables in table order.
CMAP_FONTS = [
    ("format0-unicode", [(0, 0, 3, sample("Latin"), False)]),
    ("format0-macintosh", [(0, 1, 0, sample("Latin"), False)]),
    ("format2", [(2, 3, 1, sample("Latin") + [0x8140, 0x8141], False)]),
    ("format4", [(4, 3, 1, sample("Latin") + sample("Cyrillic") + sample("Greek"), False)]),
    ("format4-symbol", [(4, 3, 0, sample("Latin"), False)]),
    ("format6", [(6, 0, 3, list(range(0x410, 0x430)), False)]),
    ("format12", [(12, 3, 10, sample("Latin") + sample("Japanese") + sample("Chinese"), False)]),
    ("format12-platform0", [(12, 0, 4, sample("Hebrew") + sample("Thai"), False)]),
    ("format13", [(13, 0, 6, sample("Latin") + sample("Korean"), False)]),
    ("format4-under-windows-full-repertoire", [(4, 3, 10, sample("Latin"), False)]),
    ("glyph-zero-only", [(4, 3, 1, sample("Latin"), True)]),
    ("later-subtable-answers", [(4, 0, 3, sample("Cyrillic"), False), (12, 3, 10, sample("Latin"), False)]),
]
# Not compared here: a first subtable mapping a character to glyph 0 before a later one that maps it elsewhere.
# fontTools drops glyph-0 entries when it decodes, so it cannot tell that the first subtable decides.


def write_cmap_fonts(folder):
    for name, subtables in CMAP_FONTS:
        font = TTFont(BASE_FONT)
        order = font.getGlyphOrder()
        cmap = newTable("cmap")
        cmap.tableVersion, cmap.tables = 0, []
        for fmt, platform, encoding, codes, to_zero in subtables:
            subtable = CmapSubtable.newSubtable(fmt)
            subtable.platformID, subtable.platEncID, subtable.language = platform, encoding, 0
            subtable.cmap = {c: order[0] if to_zero else order[1 + c % (len(order) - 1)] for c in codes}
            cmap.tables.append(subtable)
        font["cmap"] = cmap
        font.save(os.path.join(folder, name + ".ttf"))


def scan(binary, folder):
    result = subprocess.run([binary, "invoke", "cmd_scan_fonts", json.dumps({"customDir": folder})],
                            check=True, capture_output=True, text=True)
    return json.loads(result.stdout)["fonts"]


def packaged_files(package_list):
    """The files of the Debian packages named one a line in package_list, from dpkg's own lists."""
    files = set()
    with open(package_list, encoding="utf-8") as names:
        for name in filter(None, (line.strip() for line in names)):
            try:
                with open(f"/var/lib/dpkg/info/{name}.list", encoding="utf-8") as listed:
                    files.update(line.rstrip("\n") for line in listed)
            except FileNotFoundError:
                pass
    return files


def main():
    binary = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/fonts"
    if folder == "--cmap-formats":
        with tempfile.TemporaryDirectory() as temporary:
            write_cmap_fonts(temporary)
            records = scan(binary, temporary)
            with ProcessPoolExecutor() as pool:
                results = list(pool.map(compare, records))
    else:
        records = scan(binary, folder)
        if len(sys.argv) > 4 and sys.argv[3] == "--packages":
            packaged = packaged_files(sys.argv[4])
            records = [r for r in records if r["path"] in packaged]
        with ProcessPoolExecutor() as pool:
            results = list(pool.map(compare, records, chunksize=8))
    failed = 0
    for problems in results:
        for line in problems:
            print(line)
        failed += bool(problems)
    print(f"{len(records) - failed} passed, {failed} failed")
    return 1 if failed or not records else 0


if __name__ == "__main__":
    sys.exit(main())
