"""Scans of the generated libraries (bench/libraries.py) against the read-and-hash limit of the same files.

For each library: the scan (`kernwell scan DIR --json`), the limit with the scan's fixed slices, the balanced
limit (largest first, shared cursor), fc-scan on every core, and the walk alone, interleaved. Each library's
report is checked against its marker first (files, broken files, exact copies). The 50k library (or the
largest one below it) is also scanned cold, caches dropped before every run, against the cold limit.
"""

import json
import os
import statistics

import libraries
import processes

COLD_RUNS = 3


def font_list(folder, path):
    with open(path, "wb") as f:
        f.write(b"\0".join(p.encode() for p in library_files(folder)) + b"\0")


def library_files(folder):
    found = []
    for parent, _, names in os.walk(folder):
        found.extend(os.path.join(parent, n) for n in names if not n.startswith(".kernwell-library"))
    return sorted(found)


def check_report(kernwell, folder, marker, out, name):
    """The scan's report against what the generator wrote."""
    report_path = os.path.join(out, f"scan-library-{name}.json")
    with open(report_path, "w") as f:
        processes.run_once([kernwell, "scan", folder, "--json"], stdout=f)
    with open(report_path) as f:
        report = json.load(f)
    groups = report.get("duplicate_groups", [])
    found = {"fonts": report.get("total_fonts", 0), "corrupted": report.get("corrupted_count", 0),
             "content_groups": sum(1 for g in groups if "SHA-256" in g.get("reason", "")),
             "name_groups": sum(1 for g in groups if "SHA-256" not in g.get("reason", "")),
             "report_bytes": os.path.getsize(report_path)}
    expected = {"fonts": marker["files"], "corrupted": marker["broken"], "content_groups": marker["exact_copies"]}
    found["agrees"] = all(found[k] == v for k, v in expected.items())
    found["expected"] = expected
    os.remove(report_path)  # up to 130 MB each; the counts are what the results need
    return found


def can_drop_caches():
    return os.geteuid() == 0 and os.access("/proc/sys/vm/drop_caches", os.W_OK)


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def measure_cold(tools, folder):
    """Scan and fixed-slice limit, each run after the page cache was dropped, alternating."""
    runs = {"scan": [], "limit": []}
    for _ in range(COLD_RUNS):
        for what, argv in (("scan", [tools["kernwell"], "scan", folder, "--json"]),
                           ("limit", [tools["limit"], folder, "--fixed-slices"])):
            drop_caches()
            runs[what].append(processes.run_once(argv))
    return {what: processes.summarise(samples) for what, samples in runs.items()}


def run(tools, sizes, raw, cores, out, timed_group, budget=60):
    """Measures every library size; results go to raw["libraries"]."""
    raw["libraries"] = {"sizes": [], "root": libraries.default_root()}
    for name in sizes:
        print(f"Library {name}: building or reusing under {libraries.default_root()}", flush=True)
        folder, marker = libraries.build(name)
        entry = {"name": name, "folder": folder, "marker": marker}
        entry["check"] = check_report(tools["kernwell"], folder, marker, out, name)
        if not entry["check"]["agrees"]:
            print(f"  the scan's report does not match the library: {entry['check']}", flush=True)
        list_path = os.path.join(out, f"library-{name}.list")
        font_list(folder, list_path)
        processes.run_once([tools["limit"], folder])  # warms the page cache
        labels = {"scan": f"kernwell scan, library {name}",
                  "fixed": f"read+hash limit, fixed slices, library {name}",
                  "balanced": f"read+hash limit, balanced, library {name}",
                  "walk": f"walk only, library {name}",
                  "fc_scan": f"fc-scan x{cores} (xargs -P), library {name}"}
        commands = {labels["scan"]: [tools["kernwell"], "scan", folder, "--json"],
                    labels["fixed"]: [tools["limit"], folder, "--fixed-slices"],
                    labels["balanced"]: [tools["limit"], folder],
                    labels["walk"]: [tools["limit"], folder, "--walk-only"],
                    labels["fc_scan"]: ["xargs", "-0", "-a", list_path, "-P", str(cores), "-n", "64", "fc-scan"]}
        entries = timed_group(f"Library {name} ({marker['files']} files, warm cache)", commands, raw, budget)
        entry["timings"] = {key: entries[label] for key, label in labels.items()}
        os.remove(list_path)
        raw["libraries"]["sizes"].append(entry)
    cold_size = next((n for n in ("50k", "10k", "150k") if n in sizes), None)
    if cold_size is None:
        return
    if not can_drop_caches():
        raw["libraries"]["cold"] = {"error": "dropping the page cache needs root"}
        return
    folder = next(e["folder"] for e in raw["libraries"]["sizes"] if e["name"] == cold_size)
    print(f"Library {cold_size}: cold cache, {COLD_RUNS} runs each", flush=True)
    cold = measure_cold(tools, folder)
    cold["name"] = cold_size
    raw["libraries"]["cold"] = cold
    print(f"  scan {statistics.median(cold['scan']['walls']) * 1000:.0f} ms, limit "
          f"{statistics.median(cold['limit']['walls']) * 1000:.0f} ms", flush=True)
