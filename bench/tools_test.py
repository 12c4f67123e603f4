"""Checks the benchmark tools against Python's own SHA-256 and the scan's slice rule on a small real folder.

Usage: tools_test.py KW_HASH_LIMIT KW_SLICE_PLAN
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

HASH_LIMIT, SLICE_PLAN = sys.argv[1], sys.argv[2]

# Sizes around the tool's 128 KiB read chunk, an empty file, and a file that is not a font.
FILES = {"empty.ttf": 0, "one.otf": 1, "chunk.ttf": 128 * 1024, "chunk-plus-one.TTC": 128 * 1024 + 1,
         "sub/three-chunks.otc": 3 * 128 * 1024 + 7, "sub/deeper/small.ttf": 5000, "notes.txt": 10}


class BenchTools(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.expected = {}
        for i, (name, size) in enumerate(FILES.items()):
            path = os.path.join(self.dir.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            data = bytes((i * 31 + k * 7) % 251 for k in range(size))
            with open(path, "wb") as f:
                f.write(data)
            if not name.endswith(".txt"):
                self.expected[path] = hashlib.sha256(data).hexdigest()

    def tearDown(self):
        self.dir.cleanup()

    def test_digests_equal_hashlib_for_every_font_file_and_only_those(self):
        for threads, mode in (("1", []), ("3", []), ("4", ["--fixed-slices"]), ("16", ["--fixed-slices"])):
            with self.subTest(threads=threads, mode=mode):
                listing = os.path.join(self.dir.name, "digests.list")
                done = subprocess.run([HASH_LIMIT, self.dir.name, "--threads", threads, *mode, "--digests", listing],
                                      capture_output=True, text=True, check=True)
                summary = json.loads(done.stdout)
                with open(listing) as f:
                    found = {path: digest for digest, path in (line.rstrip("\n").split("  ", 1) for line in f)}
                self.assertEqual(found, self.expected)
                self.assertEqual(summary["bytes"], sum(s for n, s in FILES.items() if not n.endswith(".txt")))

    def test_walk_only_lists_the_font_files_and_hashes_none(self):
        done = subprocess.run([HASH_LIMIT, self.dir.name, "--walk-only"], capture_output=True, text=True, check=True)
        self.assertEqual(json.loads(done.stdout)["files"], len(self.expected))

    def test_slice_plan_covers_every_file_in_ceiling_sized_slices(self):
        cases = [("1", [6]), ("4", [2, 2, 2]), ("6", [1] * 6), ("16", [1] * 6)]
        for threads, files_per_slice in cases:
            with self.subTest(threads=threads):
                done = subprocess.run([SLICE_PLAN, self.dir.name, "--threads", threads], capture_output=True,
                                      text=True, check=True)
                plan = json.loads(done.stdout)
                self.assertEqual([s["files"] for s in plan["slices"]], files_per_slice)
                self.assertEqual(sum(s["bytes"] for s in plan["slices"]),
                                 sum(s for n, s in FILES.items() if not n.endswith(".txt")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
