"""Turns the raw measurements into bench/RESULTS.md: the ratios table first, then the figures behind it."""

import library_results
import structure_results
import window_results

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


def growth_line(raw, key="median"):
    """Seconds per GB from ¼ to ½ and from ½ to all of the corpus, and the fixed cost of the line through the ends;
    key "median" for wall time, "cpu" for CPU time, which other work on the machine disturbs less."""
    q, h, a = raw["corpus_scale"]
    first = (h["timing"][key] - q["timing"][key]) / ((h["bytes"] - q["bytes"]) / 1e9)
    second = (a["timing"][key] - h["timing"][key]) / ((a["bytes"] - h["bytes"]) / 1e9)
    slope = (a["timing"][key] - q["timing"][key]) / ((a["bytes"] - q["bytes"]) / 1e9)
    return {"first": first, "second": second, "fixed": q["timing"][key] - slope * q["bytes"] / 1e9}


def linear_growth(raw, key="median"):
    """Each added GB costs the same within 25 %: no term that grows faster than the corpus."""
    g = growth_line(raw, key)
    return g["first"] > 0 and 0.75 <= g["second"] / g["first"] <= 1.25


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
    fixed = t["read+hash limit, the scan's fixed slices"]["median"]
    add("limit with the scan's fixed slices / limit", ms(fixed), ms(limit), fixed / limit, "—", None)
    add("scan / read+hash limit with the scan's fixed slices", ms(scan), ms(fixed), scan / fixed, "≤ 1.20",
        scan / fixed <= 1.20)
    start = t["kernwell scan of an empty folder"]["median"]
    add("(scan − scan of an empty folder) / limit", ms(scan - start), ms(limit), (scan - start) / limit, "—", None)
    for peer, goal in (("fc-scan", "< 1"), (f"fc-scan x{cores} (xargs -P)", ""), ("jdupes -r", ""), ("rmlint", "")):
        other = t[peer]["median"]
        add(f"scan / {peer}", ms(scan), ms(other), scan / other, goal or "—", (scan < other) if goal else None)
    rss = t["kernwell scan"]["rss_kib"]
    add("scan peak memory / (100 MiB + files held at once)", mib(rss), mib(bound_kib), rss / bound_kib, "< 1",
        rss < bound_kib)
    for key, what in (("median", "time"), ("cpu", "CPU time")):
        g = growth_line(raw, key)
        add(f"scan {what} per added GB, ½→all / ¼→½", f"{g['second'] * 1000:.0f} ms", f"{g['first'] * 1000:.0f} ms",
            g["second"] / g["first"], "0.75–1.25", linear_growth(raw, key))
    one, last = raw["core_scale"][0], raw["core_scale"][-1]
    scan_up = one["scan"]["median"] / last["scan"]["median"]
    limit_up = one["limit"]["median"] / last["limit"]["median"]
    add(f"scan speed-up {last['cores']} cores / limit speed-up", f"{scan_up:.2f}×", f"{limit_up:.2f}×",
        scan_up / limit_up, "≥ 0.80", near_linear_speedup(raw))
    rows += library_results.ratio_rows(raw)
    rows += window_results.ratio_rows(raw)
    return rows


DURABLE_MOVE_GOAL = 1.5


def operation_ratio_rows(ops):
    rows = []

    def add(label, mine, other, goal=None):
        ratio = mine / other
        rows.append([label, ms(mine), ms(other), f"{ratio:.2f}", f"≤ {goal:.2f}" if goal else "—",
                     verdict(ratio <= goal if goal else None)])

    durable = ops.get("durable_move")
    if durable:
        add("extract move 1,000 fonts / durable copy (cp -r, sync, rm -r)", durable["extract"]["median"],
            durable["peer"]["median"], DURABLE_MOVE_GOAL)
    for mode, forward, back in (("copy", "cp -r", "rm -r"), ("move", "mv", "mv back")):
        entry = ops.get("modes", {}).get(mode, {})
        if "extract" not in entry:
            continue
        add(f"extract {mode} 1,000 fonts / {forward}", entry["extract"]["median"], entry["peer"]["median"])
        add(f"undo of the {mode} / {back}", entry["undo"]["median"], entry["peer_back"]["median"])
    return rows


def timing_rows(raw):
    rows = []
    for name, e in raw["timings"].items():
        rows.append([name, spread(e), f"{e['cpu']:.2f} s", mib(e["rss_kib"]), f"{e.get('minor_faults', 0):,.0f}",
                     f"`{e['command']}`"])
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
    for i, (w, p) in enumerate(zip(workers, plan)):
        busy = w["cpu_ns"] / 1e9
        waiting = w["wait_ns"] / 1e9
        idle = max(0.0, span - busy - waiting)
        rows.append([i + 1, p["files"], f"{p['bytes'] / MIB:.0f}", f"{p['largest'] / MIB:.1f}", f"{busy * 1000:.0f}",
                     f"{waiting * 1000:.0f}", f"{idle * 1000:.0f}", f"{idle / span * 100:.0f} %"])
    return rows


def slice_summary(raw):
    workers = raw["slices"]["workers"]
    if not workers:
        return "The scan's workers could not be told apart from its other threads in this run."
    span = max(w["last"] for w in workers) - min(w["first"] for w in workers)
    busy = sum(w["cpu_ns"] + w["wait_ns"] for w in workers) / 1e9
    idle = max(0.0, len(workers) * span - busy)
    slowest = max(w["cpu_ns"] + w["wait_ns"] for w in workers) / 1e9
    phases = scan_phases(raw)
    return (f"{len(workers)} workers ran for {span * 1000:.0f} ms; their cores were idle for {idle * 1000:.0f} of "
            f"{len(workers) * span * 1000:.0f} core-ms (**{idle / (len(workers) * span) * 100:.0f} %**). Spread "
            f"evenly, the same work would have taken {busy / len(workers) * 1000:.0f} ms instead of the slowest "
            f"slice's {slowest * 1000:.0f} ms. Outside the workers the process spent {phases['before']:.0f} ms before "
            f"the first worker started (start-up and walk) and {phases['after']:.0f} ms after the last one ended "
            f"(grouping, sorting, JSON), of {raw['slices']['wall'] * 1000:.0f} ms in all.")


def operation_rows(ops):
    rows = []
    for mode, entry in ops.get("modes", {}).items():
        if "extract" in entry:
            rows.append([f"kernwell extract ({mode}; {entry['processed']} processed, {entry['skipped_protected']} "
                         f"skipped as protected)", spread(entry["extract"]), mib(entry["extract"]["rss_kib"])])
            rows.append([f"kernwell undo ({mode})", spread(entry["undo"]), mib(entry["undo"]["rss_kib"])])
        else:
            rows.append([f"kernwell extract ({mode})", f"not measured: {entry.get('error', '')}", ""])
        forward, back = ("cp -r", "rm -r") if mode == "copy" else ("mv", "mv back")
        rows.append([forward, spread(entry["peer"]), mib(entry["peer"]["rss_kib"])])
        rows.append([back, spread(entry["peer_back"]), mib(entry["peer_back"]["rss_kib"])])
    durable = ops.get("durable_move")
    if durable:
        rows.append(["kernwell extract (move), timed beside the durable copy", spread(durable["extract"]),
                     mib(durable["extract"]["rss_kib"])])
        rows.append(["cp -r, then sync, then rm -r of the sources", spread(durable["peer"]),
                     mib(durable["peer"]["rss_kib"])])
    return rows


OPERATIONS_HEADING = "## Extraction of "


def render_operations(ops, machine):
    """The operations' own section; `bench/run --only operations` measures it again and replaces it in place."""
    out = [
        f"{OPERATIONS_HEADING}{ops['files']:,} fonts ({ops['bytes'] / MIB:.0f} MiB) and undo",
        "",
        f"Measured {machine['date']}, load average {machine['load_average']:.1f} at the start; kernwell at "
        f"`{machine['commit']}`. "
        "`kernwell invoke cmd_extract_unused` (organised by language) and `cmd_undo_last`, each checked (every font "
        "processed, every source back); against `cp -r`/`rm -r` and `mv` of the same files in the same folders, and "
        "the move against a durable copy of the same files (`cp -r`, `sync`, `rm -r` of the sources), a round of "
        "each in turn.",
        "",
    ]
    if "error" in ops:
        return "\n".join(out + [f"Operations not measured: {ops['error']}", ""])
    out += [
        table(["comparison", "kernwell", "other", "ratio", "goal", "verdict"], operation_ratio_rows(ops)),
        "",
        table(["run", "wall time", "peak RSS"], operation_rows(ops)),
        "",
        "- Extraction in move mode: each file is copied, and the copies, their folders and the journal are flushed "
        "to disk once per batch before that batch's sources are deleted (never a rename), where `mv` within one "
        "file system renames; copy mode and `cp -r` both copy.",
        "",
    ]
    return "\n".join(out)


def replace_operations(text, ops, machine):
    """RESULTS.md with its operations section measured again and everything before it as it was."""
    start = text.find(OPERATIONS_HEADING)
    head = text[:start] if start >= 0 else text.rstrip("\n") + "\n\n"
    return head + render_operations(ops, machine)


def check_lines(raw):
    c = raw["check"]
    lines = [f"- The scan listed {c['report_fonts']} fonts; the limit tool hashed {c['limit_files']} files; "
             f"{c['hashed']} records carry a SHA-256, of which {c['digests_agree']} equal the limit tool's digest of the "
             f"same file. {c['parsed']} records carry parsed names or scripts, {c['corrupted']} are corrupted, "
             f"{c['duplicate_groups']} duplicate groups; the JSON report is {c['report_bytes'] / MIB:.1f} MiB."]
    p = raw.get("peers_check")
    if p:
        lines.append(f"- The peers saw the same files: fc-scan listed {p['fc_scan_files']} files; jdupes found "
                     f"{p['jdupes_sets']} and rmlint {p['rmlint_sets']} sets of exact duplicates, the scan "
                     f"{p['content_groups']} groups of identical content.")
    if c["hashed"] == 0:
        lines.append("- **This build's scan neither hashes nor parses the files**: its figures are those of the walk "
                     "and file facts only, not of a full inspection.")
    return lines


HEALTH_CHECKS_HEADING = "## Health checks"


def health_check_lines(raw):
    """The damage the checks find and what each step of the inspection costs."""
    damage, cost = raw.get("damage"), raw.get("check_cost")
    if not damage or not cost:
        return []
    rows = [[k["damage"], k["copies"], k["corrupted"], k["required"], k["required_right"], k["directory_hit"]]
            for k in damage["kinds"]]
    hashed = cost["hash_s"]

    def step(key):
        return f"{cost[key] * 1000:.0f} CPU-ms ({cost[key] / hashed:.2f}× the digest alone)"

    lines = [
        HEALTH_CHECKS_HEADING,
        "",
        f"Seeded damage (seed {damage['seed']}) to {damage['fonts']} installed fonts spread evenly over the sorted "
        f"font files of `/usr/share/fonts` ({damage['skipped_corrupted']} picked fonts already corrupted were left "
        "out), one copy per font and kind, inspected in memory by `kw_damage_rates`. A copy must be reported when it "
        "is cut, or when bytes changed inside a table held to its checksum while every directory stayed intact; "
        "\"right reason\" means the reason names a changed table (or a cut file).",
        "",
        table(["damage", "copies", "reported corrupted", "must be reported", "of these, with the right reason",
               "directory hit"], rows),
        "",
        f"Cost of each step (`kw_check_cost`, {cost['files']} files, {cost['bytes'] / 1e9:.2f} GB of corpus ¼, "
        f"{cost['threads']} thread, files already in memory, the least of 3 runs of each step, load average "
        f"{cost['load_average']:.1f}): "
        f"SHA-256 alone {cost['hash_s'] * 1000:.0f} CPU-ms; the parse (every face's directory with the cut-file "
        f"rule, head, hhea, maxp, cmap) {cost['parse_s'] * 1000:.0f} CPU-ms; the digest with the judged tables "
        f"summed in the same chunked pass {step('hash_and_sums_one_pass_s')}; the digest, then the sums in a second "
        f"pass {step('hash_then_sums_s')}; the whole inspection {step('inspect_s')}. The checksums cost "
        f"{(cost['hash_and_sums_one_pass_s'] - hashed) * 1000:.0f} CPU-ms in the digest's pass, "
        f"{(cost['hash_then_sums_s'] - hashed) * 1000:.0f} CPU-ms as a pass of their own; "
        f"{cost['checksum_mismatches']} files failed a checksum.",
        "",
    ]
    t = raw.get("timings", {})
    if "other_load" in raw and list(t) == ["kernwell scan", "read+hash limit, the scan's fixed slices"]:
        scan, fixed = t["kernwell scan"], t["read+hash limit, the scan's fixed slices"]
        load = next(iter(raw["other_load"].values()))
        lines[-1:-1] = [
            "",
            f"Measured on its own (`bench/run --only checks`, {raw['machine']['date']}, load average "
            f"{raw['machine']['load_average']:.1f} at the start, other work keeping {load:.1f} cores busy), the scan "
            f"of the whole corpus with every check takes {spread(scan)} against {spread(fixed)} for the read+hash "
            f"limit with the scan's fixed slices: {scan['median'] / fixed['median']:.2f}× (goal ≤ 1.20).",
        ]
    return lines


def replace_health_checks(text, raw):
    """text with its health-check section replaced by raw's, or with one added before the timings."""
    section = "\n".join(health_check_lines(raw))
    start = text.find(HEALTH_CHECKS_HEADING)
    if start < 0:
        at = text.find("## Whole-process timings")
        at = at if at >= 0 else len(text)
        return text[:at] + section + "\n" + text[at:]
    end = text.find("\n## ", start + 1)
    return text[:start] + section + (text[end + 1:] if end >= 0 else "")


def reading_lines(raw):
    """Where the scan's time and memory go, from the figures above."""
    t = raw["timings"]
    scan, limit = t["kernwell scan"], t["read+hash limit, all cores"]
    start = t["kernwell scan of an empty folder"]
    lines = [f"- CPU: the scan uses {scan['cpu']:.2f} CPU-s where the limit uses {limit['cpu']:.2f} "
             f"({scan['cpu'] / limit['cpu']:.2f}×); the rest of the wall-time gap is time in which cores wait.",
             f"- Start-up: a scan of an empty folder takes {start['median'] * 1000:.0f} ms and "
             f"{start['rss_kib'] / 1024:.0f} MiB, before any font is touched.",
             f"- Report: the scan printing its readable summary instead of the JSON report takes "
             f"{t['kernwell scan, summary instead of JSON']['median'] * 1000:.0f} ms against "
             f"{scan['median'] * 1000:.0f} ms.",
             f"- Page faults: {scan.get('minor_faults', 0):,.0f} minor faults per scan against "
             f"{limit.get('minor_faults', 0):,.0f} for the limit tool, which reuses one buffer per thread."]
    workers = raw["slices"]["workers"]
    if workers:
        phases = scan_phases(raw)
        busy = [w["cpu_ns"] + w["wait_ns"] for w in workers]
        lines.append(f"- Phases of the sampled scan ({raw['slices']['wall'] * 1000:.0f} ms): {phases['before']:.0f} ms "
                     f"until the first worker starts, {phases['workers']:.0f} ms of workers, {phases['after']:.0f} ms "
                     f"after the last worker (one thread). Fixed slices: the slowest worker needed "
                     f"{max(busy) / 1e6:.0f} ms, the mean {sum(busy) / len(busy) / 1e6:.0f} ms.")
    core = raw["core_scale"]
    lines.append(f"- Cores: on one core the scan takes {core[0]['scan']['median'] / core[0]['limit']['median']:.2f}× "
                 f"the limit, on {core[-1]['cores']} cores {core[-1]['scan']['median'] / core[-1]['limit']['median']:.2f}×.")
    rss = [s["timing"]["rss_kib"] / 1024 for s in raw["corpus_scale"]]
    lines.append(f"- Memory grows with the corpus: {', '.join(f'{r:.0f}' for r in rss)} MiB at ¼, ½ and all of it.")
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
        f"{m['memory_gib']} GiB, Linux {m['kernel']}, load average {m['load_average']:.1f} at the start (other work on "
        f"the machine shows in the spread), benchmark at nice {m.get('nice', 0)}; kernwell at `{m['commit']}`, Release build. "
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
        *health_check_lines(raw),
        "## Whole-process timings",
        "",
        table(["run", "wall time", "CPU (user+sys)", "peak RSS", "minor page faults", "command"], timing_rows(raw)),
        "",
        f"Peak RSS is GNU time's maximum resident set size (`/usr/bin/time -f %M`) of each run, the largest over the "
        f"runs. Files the {m['cores']} workers can hold at once: {held_bytes(raw) / MIB:.1f} MiB (the largest file of "
        f"each fixed slice). Timed runs of a group of commands are interleaved, one run of each per round, in a new order each round.",
        "",
        "Other work on the machine during each group of runs (cores kept busy on average, from `/proc/stat` less "
        "the benchmark's own CPU time): " + "; ".join(f"{k.split(' (')[0].lower()}: {v:.1f}"
                                                       for k, v in raw.get("other_load", {}).items()) + ".",
        "",
        *library_results.section(raw, m["cores"]),
        *window_results.section(raw),
        *structure_results.section(raw),
        "## Growth with the corpus",
        "",
        table(["corpus", "files", "bytes", "scan time", "per GB", "per GB vs all", "peak RSS"], growth_rows(raw)),
        "",
        f"Each added GB costs {growth_line(raw)['first'] * 1000:.0f} ms from ¼ to ½ and "
        f"{growth_line(raw)['second'] * 1000:.0f} ms from ½ to all; the line through the two ends starts at a fixed "
        f"{growth_line(raw)['fixed'] * 1000:.0f} ms (the scan of an empty folder takes "
        f"{raw['timings']['kernwell scan of an empty folder']['median'] * 1000:.0f} ms). In CPU time each added GB "
        f"costs {growth_line(raw, 'cpu')['first']:.2f} s and {growth_line(raw, 'cpu')['second']:.2f} s.",
        "",
        "## Growth with the cores (`taskset`)",
        "",
        table(["cores", "scan", "speed-up", "read+hash limit", "speed-up", "scan / limit", "scan peak RSS"],
              core_rows(raw)),
        "",
        "## Fixed slices: busy and idle time by worker",
        "",
        "One sampled scan of the whole corpus on all cores (each thread's CPU time from "
        f"`/proc/PID/task/TID/schedstat`, {raw['slices'].get('samples', 0)} samples in "
        f"{raw['slices']['wall'] * 1000:.0f} ms; not one of the timed runs). Idle is the span from "
        "the first worker's start to the last worker's end, less the worker's own time on a CPU and in a run queue: "
        "the time its core had nothing of the scan to do.",
        "",
        table(["worker", "files", "MiB", "largest MiB", "on CPU ms", "waiting for a CPU ms", "idle ms", "idle"],
              slice_rows(raw)),
        "",
        slice_summary(raw),
        "",
        "## Reading the figures",
        "",
        *reading_lines(raw),
        "",
        render_operations(raw["operations"], m),
    ]
    return "\n".join(out)
