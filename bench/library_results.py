"""The generated libraries' part of bench/RESULTS.md: goal rows for the ratios table and a section of its own."""

MIB = 1024 * 1024
MEMORY_GOAL_BYTES = 300e6  # 300 MB
WALK_SHARE_GOAL = 0.05


def _ms(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds < 10 else f"{seconds:.1f} s"


def _spread(entry):
    return f"{_ms(entry['median'])} ({_ms(entry['min'])}–{_ms(entry['max'])}, n={entry['runs']})"


def _verdict(ok):
    return "—" if ok is None else ("met" if ok else "missed")


def _sizes(raw):
    return {e["name"]: e for e in raw.get("libraries", {}).get("sizes", [])}


def _per_file(entry):
    return entry["timings"]["scan"]["median"] / entry["marker"]["files"]


def ratio_rows(raw):
    """[comparison, kernwell, other, ratio, goal, verdict] rows for the ratios table."""
    sizes = _sizes(raw)
    rows = []

    def add(label, mine, other, ratio, goal, ok):
        rows.append([label, mine, other, f"{ratio:.2f}", goal, _verdict(ok)])

    for name, entry in sizes.items():
        t = entry["timings"]
        scan, fixed = t["scan"]["median"], t["fixed"]["median"]
        goal = name == "150k"
        add(f"library {name}: scan / fixed-slice read+hash limit", _ms(scan), _ms(fixed), scan / fixed,
            "≤ 1.20" if goal else "—", scan / fixed <= 1.20 if goal else None)
        balanced, fc_scan = t["balanced"]["median"], t["fc_scan"]["median"]
        add(f"library {name}: scan / balanced read+hash limit", _ms(scan), _ms(balanced), scan / balanced, "—", None)
        add(f"library {name}: scan / fc-scan on every core", _ms(scan), _ms(fc_scan), scan / fc_scan, "—", None)
    if "50k" in sizes and "150k" in sizes:
        big, mid = _per_file(sizes["150k"]), _per_file(sizes["50k"])
        add("scan time per file, library 150k / 50k", f"{big * 1e6:.1f} µs", f"{mid * 1e6:.1f} µs", big / mid,
            "≤ 1.15", big / mid <= 1.15)
    if "150k" in sizes:
        rss = sizes["150k"]["timings"]["scan"]["rss_kib"] * 1024
        add("library 150k: scan peak memory / 300 MB", f"{rss / 1e6:.0f} MB", "300 MB", rss / MEMORY_GOAL_BYTES,
            "≤ 1", rss <= MEMORY_GOAL_BYTES)
    for name, entry in sizes.items():
        t = entry["timings"]
        share = t["walk"]["median"] / t["scan"]["median"]
        add(f"library {name}: walk alone / scan", _ms(t["walk"]["median"]), _ms(t["scan"]["median"]), share,
            "< 0.05", share < WALK_SHARE_GOAL)
    cold = raw.get("libraries", {}).get("cold", {})
    if "scan" in cold:
        add(f"library {cold['name']}, cold cache: scan / fixed-slice limit", _ms(cold["scan"]["median"]),
            _ms(cold["limit"]["median"]), cold["scan"]["median"] / cold["limit"]["median"], "—", None)
    return rows


def section(raw, cores):
    """Markdown lines of the libraries section; empty when no library was measured."""
    libraries = raw.get("libraries", {})
    sizes = libraries.get("sizes", [])
    if not sizes:
        return []
    rows = []
    for e in sizes:
        m, t, c = e["marker"], e["timings"], e["check"]
        rows.append([e["name"], f"{m['files']:,}", f"{m['bytes'] / 1e9:.2f} GB", _spread(t["scan"]),
                     f"{_per_file(e) * 1e6:.0f} ms", f"{t['scan']['cpu']:.1f} s",
                     f"{t['scan']['rss_kib'] * 1024 / 1e6:.0f} MB", _spread(t["fixed"]), _spread(t["balanced"]),
                     _spread(t["fc_scan"]), _spread(t["walk"]), f"{c['report_bytes'] / 1e6:.0f} MB"])
    header = ["library", "files", "bytes", "scan", "per 1,000 files", "scan CPU", "scan peak", "limit, fixed slices",
              "limit, balanced", f"fc-scan x{cores}", "walk alone", "JSON"]
    lines = ["## Generated libraries", "",
             "Built by `bench/libraries.py` from the installed Debian fonts of up to 200 KB (each unique file re-tagged "
             "in its names and given its own trailer, 10 % exact copies, 1 % broken, 50 files per folder), under "
             f"`{libraries.get('root', '')}` (`$KERNWELL_BENCH_LIBRARIES`). Warm cache, interleaved runs. The limit "
             "reads and SHA-256-hashes every file with the scan's own walk, once with the scan's fixed slices and "
             "once balanced (largest first from a shared cursor); the walk alone is the scan's walk without opening "
             "a file.", "",
             "| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(v) for v in row) + " |" for row in rows]
    lines.append("")
    for e in sizes:
        c = e["check"]
        state = "matches" if c["agrees"] else "**does not match**"
        lines.append(f"- Library {e['name']}: the report {state} the library: {c['fonts']:,} fonts "
                     f"(expected {c['expected']['fonts']:,}), {c['corrupted']:,} corrupted "
                     f"({c['expected']['corrupted']:,} broken files), {c['content_groups']:,} content groups "
                     f"({c['expected']['content_groups']:,} exact copies), {c['name_groups']:,} name groups.")
    cold = libraries.get("cold", {})
    if "scan" in cold:
        lines.append(f"- Cold cache, library {cold['name']} (page cache dropped before every run): scan "
                     f"{_spread(cold['scan'])}, fixed-slice limit {_spread(cold['limit'])}.")
    elif "error" in cold:
        lines.append(f"- Cold cache not measured: {cold['error']}.")
    lines.append("")
    return lines
