"""Turns the raw measurements into bench/RESULTS.md: the ratios table first, then the figures behind it."""

MIB = 1024 * 1024
MEMORY_BASE = 100 * MIB


def ms(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds < 10 else f"{seconds:.1f} s"


def spread(entry):
    return f"{ms(entry['median'])} ({ms(entry['min'])}–{ms(entry['max'])}, n={entry['runs']})"


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def verdict(ok):
    return "—" if ok is None else ("met" if ok else "missed")


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def held_bytes(raw):
    """The most bytes the workers can hold at once: each slice's largest file, summed."""
    return sum(s["largest"] for s in raw["slices"]["plan"]["slices"])


def scan_phases(raw):
    """Milliseconds before the first worker starts, while workers run, and after the last one ends."""
    workers = raw["slices"]["workers"]
    if not workers:
        return None
    first = min(w["first"] for w in workers)
    last = max(w["last"] for w in workers)
    return {"before": first * 1000, "workers": (last - first) * 1000, "after": (raw["slices"]["wall"] - last) * 1000}


def growth_rows(raw):
    full = raw["corpus_scale"][-1]
    per_gb_full = full["timing"]["median"] / (full["bytes"] / 1e9)
    rows = []
    for s in raw["corpus_scale"]:
        per_gb = s["timing"]["median"] / (s["bytes"] / 1e9)
        rows.append([s["label"], s["files"], f"{s['bytes'] / 1e9:.2f} GB", spread(s["timing"]),
                     f"{per_gb * 1000:.0f} ms/GB", f"{per_gb / per_gb_full:.2f}", mib(s["timing"]["rss_kib"])])
    return rows


def linear_growth(raw):
    """Time per byte at every size within 25 % of that of the whole corpus."""
    full = raw["corpus_scale"][-1]
    per_full = full["timing"]["median"] / full["bytes"]
    return all(0.75 <= (s["timing"]["median"] / s["bytes"]) / per_full <= 1.25 for s in raw["corpus_scale"])


def core_rows(raw):
    one = raw["core_scale"][0]
    rows = []
    for c in raw["core_scale"]:
        scan_up = one["scan"]["median"] / c["scan"]["median"]
        limit_up = one["limit"]["median"] / c["limit"]["median"]
        rows.append([c["cores"], spread(c["scan"]), f"{scan_up:.2f}×", spread(c["limit"]), f"{limit_up:.2f}×",
                     f"{c['scan']['median'] / c['limit']['median']:.2f}", mib(c["scan"]["rss_kib"])])
    return rows


def near_linear_speedup(raw):
    """Each core count's scan speed-up reaches at least 80 % of the limit's own speed-up there."""
    one = raw["core_scale"][0]
    ok = True
    for c in raw["core_scale"][1:]:
        scan_up = one["scan"]["median"] / c["scan"]["median"]
        limit_up = one["limit"]["median"] / c["limit"]["median"]
        ok = ok and scan_up >= 0.8 * min(c["cores"], limit_up)
    return ok


def ratio_rows(raw):
    t = raw["timings"]
    scan = t["kernwell scan"]["median"]
    cores = raw["machine"]["cores"]
    bound_kib = (MEMORY_BASE + held_bytes(raw)) / 1024
    rows = []

    def add(label, mine, other, ratio, goal, ok):
        rows.append([label, mine, other, f"{ratio:.2f}", goal, verdict(ok)])

    limit = t["read+hash limit, all cores"]["median"]
    add("scan / all-core read+hash limit", ms(scan), ms(limit), scan / limit, "≤ 1.30", scan / limit <= 1.3)
    for peer, goal in (("fc-scan", "< 1"), (f"fc-scan x{cores} (xargs -P)", ""), ("jdupes -r", ""), ("rmlint", "")):
        other = t[peer]["median"]
        add(f"scan / {peer}", ms(scan), ms(other), scan / other, goal or "—", (scan < other) if goal else None)
    rss = t["kernwell scan"]["rss_kib"]
    add("scan peak memory / (100 MiB + files held at once)", mib(rss), mib(bound_kib), rss / bound_kib, "< 1",
        rss < bound_kib)
    full, quarter = raw["corpus_scale"][-1], raw["corpus_scale"][0]
    add("scan time all / ¼ corpus (bytes ratio in goal)", ms(full["timing"]["median"]),
        ms(quarter["timing"]["median"]), full["timing"]["median"] / quarter["timing"]["median"],
        f"≈ {full['bytes'] / quarter['bytes']:.2f}", linear_growth(raw))
    one, last = raw["core_scale"][0], raw["core_scale"][-1]
    scan_up = one["scan"]["median"] / last["scan"]["median"]
    limit_up = one["limit"]["median"] / last["limit"]["median"]
    add(f"scan speed-up {last['cores']} cores / limit speed-up", f"{scan_up:.2f}×", f"{limit_up:.2f}×",
        scan_up / limit_up, "≥ 0.80", near_linear_speedup(raw))
    ops = raw.get("operations", {}).get("modes", {})
    for mode, forward, back in (("copy", "cp -r", "rm -r"), ("move", "mv", "mv back")):
        entry = ops.get(mode, {})
        if "extract" not in entry:
            continue
        add(f"extract {mode} 1,000 fonts / {forward}", ms(entry["extract"]["median"]), ms(entry["peer"]["median"]),
            entry["extract"]["median"] / entry["peer"]["median"], "—", None)
        add(f"undo of the {mode} / {back}", ms(entry["undo"]["median"]), ms(entry["peer_back"]["median"]),
            entry["undo"]["median"] / entry["peer_back"]["median"], "—", None)
    return rows


def timing_rows(raw):
    rows = []
    for name, e in raw["timings"].items():
        rows.append([name, spread(e), f"{e['cpu']:.2f} s", mib(e["rss_kib"]), f"`{e['command']}`"])
    return rows


def slice_rows(raw):
    workers = raw["slices"]["workers"]
    plan = raw["slices"]["plan"]["slices"]
    if not workers:
        return []
    first = min(w["first"] for w in workers)
    last = max(w["last"] for w in workers)
    span = last - first
    rows = []
    for i, w in enumerate(workers):
        busy = w["cpu_ns"] / 1e9
        p = plan[i] if i < len(plan) and len(plan) == len(workers) else None
        rows.append([i + 1, p["files"] if p else "?", f"{p['bytes'] / MIB:.0f}" if p else "?",
                     f"{p['largest'] / MIB:.1f}" if p else "?", f"{busy * 1000:.0f}",
                     f"{max(0.0, span - busy) * 1000:.0f}", f"{max(0.0, span - busy) / span * 100:.0f} %"])
    return rows


def slice_summary(raw):
    workers = raw["slices"]["workers"]
    if not workers:
        return "No scan worker was seen (the scan ended before the first sample)."
    span = max(w["last"] for w in workers) - min(w["first"] for w in workers)
    busy = sum(w["cpu_ns"] for w in workers) / 1e9
    idle = len(workers) * span - busy
    phases = scan_phases(raw)
    return (f"{len(workers)} workers ran for {span * 1000:.0f} ms; together they were on a CPU for "
            f"{busy * 1000:.0f} ms of {len(workers) * span * 1000:.0f} core-ms, so **{idle / (len(workers) * span) * 100:.0f} %** "
            f"of the worker cores' time was idle ({idle * 1000:.0f} core-ms). With the same work spread evenly the "
            f"workers would have needed {busy / len(workers) * 1000:.0f} ms. Outside the workers the process spent "
            f"{phases['before']:.0f} ms before the first worker started (start-up and walk) and {phases['after']:.0f} ms "
            f"after the last one ended (grouping, sorting, JSON) of {raw['slices']['wall'] * 1000:.0f} ms.")


def operation_rows(raw):
    rows = []
    for mode, entry in raw.get("operations", {}).get("modes", {}).items():
        if "extract" in entry:
            rows.append([f"kernwell extract ({mode})", spread(entry["extract"]), mib(entry["extract"]["rss_kib"])])
            rows.append([f"kernwell undo ({mode})", spread(entry["undo"]), mib(entry["undo"]["rss_kib"])])
        else:
            rows.append([f"kernwell extract ({mode})", f"not measured: {entry.get('error', '')}", ""])
        forward, back = ("cp -r", "rm -r") if mode == "copy" else ("mv", "mv back")
        rows.append([forward, spread(entry["peer"]), mib(entry["peer"]["rss_kib"])])
        rows.append([back, spread(entry["peer_back"]), mib(entry["peer_back"]["rss_kib"])])
    return rows


def check_lines(raw):
    c = raw["check"]
    lines = [f"- The scan listed {c['report_fonts']} fonts; the limit tool hashed {c['limit_files']} files; "
             f"{c['hashed']} records carry a SHA-256, of which {c['digests_agree']} equal the limit tool's digest of the "
             f"same file. {c['parsed']} records carry parsed names or scripts, {c['corrupted']} are corrupted, "
             f"{c['duplicate_groups']} duplicate groups; the JSON report is {c['report_bytes'] / MIB:.1f} MiB."]
    if c["hashed"] == 0:
        lines.append("- **This build's scan neither hashes nor parses the files**: its figures are those of the walk "
                     "and file facts only, not of a full inspection.")
    return lines


def render(raw):
    m, c = raw["machine"], raw["corpus"]
    t = raw["timings"]
    speed = raw["openssl_speed"]["bytes_per_s"]
    one_core = t["read+hash limit, 1 core"]
    out = [
        "# Benchmark results",
        "",
        f"Measured {m['date']} on {m['cpu']}, {m['cores']} cores (SHA-NI: {'yes' if m['sha_ni'] else 'no'}), "
        f"{m['memory_gib']} GiB, Linux {m['kernel']}; kernwell at `{m['commit']}`, Release build. "
        f"Regenerate with `bench/run`. Every figure is a whole process, warm page cache: median (min–max, n runs).",
        "",
        f"Corpus: {c['files']} files, {c['bytes'] / 1e9:.2f} GB — {c['replicas']} replicas of the "
        f"{c['installed_files']} font files ({c['installed_bytes'] / 1e9:.2f} GB) of the installed Debian font "
        f"packages (Latin, CJK, Arabic, Hebrew, Indic, Thai, emoji, TrueType collections), the later replicas with a "
        f"distinct 8-byte trailer, plus {c['exact_duplicates']} exact duplicates.",
        "",
        "## Ratios",
        "",
        table(["comparison", "kernwell", "other", "ratio", "goal", "verdict"], ratio_rows(raw)),
        "",
        *check_lines(raw),
        f"- Single-core SHA-256: `openssl speed -evp sha256` reports {speed / 1e9:.2f} GB/s on 16 KiB blocks; the "
        f"limit tool on one core reads and hashes {c['bytes'] / one_core['median'] / 1e9:.2f} GB/s.",
        "",
        "## Whole-process timings",
        "",
        table(["run", "wall time", "CPU (user+sys)", "peak RSS", "command"], timing_rows(raw)),
        "",
        f"Peak RSS is the `ru_maxrss` of each run (the figure `/usr/bin/time -v` prints as Maximum resident set size; "
        f"its own report for one scan: {mib(raw['time_v_rss_kib'] or 0)}). Files the {m['cores']} workers can hold at "
        f"once: {held_bytes(raw) / MIB:.1f} MiB (the largest file of each fixed slice).",
        "",
        "## Growth with the corpus",
        "",
        table(["corpus", "files", "bytes", "scan time", "per GB", "per GB vs all", "peak RSS"], growth_rows(raw)),
        "",
        "## Growth with the cores (`taskset`)",
        "",
        table(["cores", "scan", "speed-up", "read+hash limit", "speed-up", "scan / limit", "scan peak RSS"],
              core_rows(raw)),
        "",
        "## Fixed slices: busy and idle time by worker",
        "",
        "One sampled scan of the whole corpus on all cores (each thread's CPU time from "
        "`/proc/PID/task/TID/schedstat`, sampled every 0.5 ms; not one of the timed runs). Idle is the workers' "
        "span minus the worker's own CPU time.",
        "",
        table(["worker", "files", "MiB", "largest MiB", "busy ms", "idle ms", "idle"], slice_rows(raw)),
        "",
        slice_summary(raw),
        "",
        f"## Extraction of {raw['operations']['files']:,} fonts ({raw['operations']['bytes'] / MIB:.0f} MiB) and undo",
        "",
        "`kernwell invoke cmd_extract_unused` (organised by language) and `cmd_undo_last`, each checked (every font "
        "processed, every source back); against `cp -r`/`rm -r` and `mv` of the same files in the same folders.",
        "",
        table(["run", "wall time", "peak RSS"], operation_rows(raw)),
        "",
    ]
    if "error" in raw["operations"]:
        out += [f"Operations not measured: {raw['operations']['error']}", ""]
    return "\n".join(out)
