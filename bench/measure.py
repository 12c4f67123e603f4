"""Runs every measurement of the benchmark suite and writes bench/RESULTS.md and raw output under bench/out."""

import argparse
import json
import os
import platform
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus  # noqa: E402
import libraries  # noqa: E402
import library_bench  # noqa: E402
import operations_bench  # noqa: E402
import processes  # noqa: E402
import results  # noqa: E402
import window_bench  # noqa: E402
import structure_results  # noqa: E402
import window_results  # noqa: E402

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)


def command_text(argv):
    """The command as a shell line, with paths inside the source tree relative to it."""
    words = [a.replace(ROOT + os.sep, "") for a in argv]
    return " ".join(w if w and " " not in w else f"'{w}'" for w in words)


def machine():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
                 platform.processor())
    mem_kib = next(int(line.split()[1]) for line in open("/proc/meminfo") if line.startswith("MemTotal"))
    commit = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%h %s"], capture_output=True, text=True).stdout
    flags = open("/proc/cpuinfo").read()
    return {"cpu": model, "cores": len(os.sched_getaffinity(0)), "memory_gib": round(mem_kib / 2**20, 1),
            "load_average": os.getloadavg()[0], "nice": os.nice(0),
            "kernel": platform.release(), "commit": commit.strip(), "sha_ni": " sha_ni" in flags,
            "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())}


def timed_group(title, commands, raw, budget):
    """Measures the commands as whole processes, interleaved; commands: name -> argv or (argv, cwd)."""
    print(title, flush=True)
    plan = {name: (c, None, None) if isinstance(c, list) else (c[0], c[1], None) for name, c in commands.items()}
    entries, others = processes.measure_group(plan, budget)
    raw.setdefault("other_load", {})[title] = others
    print(f"  (other work kept {others:.1f} cores busy meanwhile)", flush=True)
    for name, entry in entries.items():
        entry["command"] = command_text(plan[name][0])
        raw["timings"][name] = entry
        print(f"  {name:<34} {entry['median'] * 1000:9.1f} ms  ({entry['min'] * 1000:.1f}-{entry['max'] * 1000:.1f}, "
              f"{entry['runs']} runs)  peak {entry['rss_kib'] / 1024:.1f} MiB", flush=True)
    return entries


def openssl_speed():
    done = subprocess.run(["openssl", "speed", "-evp", "sha256", "-bytes", "16384", "-seconds", "3"],
                          capture_output=True, text=True, check=True)
    for line in done.stdout.splitlines():
        if line.lower().startswith("sha256"):
            kbytes_per_s = float(line.split()[-1].rstrip("k"))
            return {"bytes_per_s": kbytes_per_s * 1000, "line": line.strip()}
    raise processes.RunFailed("openssl speed printed no sha256 line")


def cores_text(count):
    return "1 core" if count == 1 else f"{count} cores"


def font_files(folder):
    found = []
    for parent, _, names in os.walk(folder):
        found.extend(os.path.join(parent, n) for n in names if os.path.splitext(n)[1].lower() in corpus.FONT_EXTENSIONS)
    return sorted(found)


def check_scan(kernwell, full, limit_tool, out):
    """Whether the scan's report lists the same files with the same SHA-256 as the limit tool hashed."""
    report_path = os.path.join(out, "scan-full.json")
    with open(report_path, "w") as f:
        processes.run_once([kernwell, "scan", full, "--json"], stdout=f)
    digests_path = os.path.join(out, "limit-digests.txt")
    processes.run_once([limit_tool, full, "--digests", digests_path])
    with open(report_path) as f:
        report = json.load(f)
    limit = dict(reversed(line.rstrip("\n").split("  ", 1)) for line in open(digests_path))
    fonts = report.get("fonts", [])
    hashed = [r for r in fonts if r.get("sha256")]
    agree = sum(1 for r in hashed if limit.get(r["path"]) == r["sha256"])
    parsed = sum(1 for r in fonts if r.get("postscript_name") or r.get("scripts"))
    return {"report_fonts": len(fonts), "limit_files": len(limit), "hashed": len(hashed), "digests_agree": agree,
            "parsed": parsed, "corrupted": report.get("corrupted_count", 0),
            "duplicate_groups": len(report.get("duplicate_groups", [])), "report_bytes": os.path.getsize(report_path)}


DAMAGED_FONTS, DAMAGE_SEED = 300, 1


def measure_health_checks(tools, root, raw, cores):
    """What the health checks find in seeded damaged copies of installed fonts, and what each step of the
    inspection costs over a quarter of the corpus on one core."""
    print("Health checks: damaged copies and the cost of each check", flush=True)
    found = subprocess.run([tools["damage"], "/usr/share/fonts", str(DAMAGED_FONTS), str(DAMAGE_SEED)],
                           check=True, capture_output=True, text=True).stdout
    raw["damage"] = json.loads(found)
    quarter = os.path.join(root, "full", "h1", "q1")
    cost = subprocess.run([tools["check_cost"], quarter], check=True, capture_output=True, text=True)
    raw["check_cost"] = json.loads(cost.stdout)
    raw["check_cost"]["load_average"] = os.getloadavg()[0]


def duplicate_sets(text):
    """Sets and files in fdupes-style output: one path a line, a blank line after each set."""
    sets = [block for block in text.split("\n\n") if block.strip()]
    return len(sets), sum(len(block.split("\n")) for block in sets)


def check_peers(full, report_path, rmlint_cwd):
    """Whether the peers saw the same files and the same exact duplicates as the scan."""
    scanned = subprocess.run(["fc-scan", "--format", "%{file}\n", full], capture_output=True, text=True).stdout
    jdupes = subprocess.run(["jdupes", "-r", "-q", full], capture_output=True, text=True).stdout
    rmlint = subprocess.run(["rmlint", "-o", "fdupes:stdout", full], capture_output=True, text=True,
                            cwd=rmlint_cwd).stdout
    with open(report_path) as f:
        groups = json.load(f).get("duplicate_groups", [])
    return {"fc_scan_files": len(set(scanned.splitlines())), "jdupes_sets": duplicate_sets(jdupes)[0],
            "rmlint_sets": duplicate_sets(rmlint)[0],
            "content_groups": sum(1 for g in groups if "SHA-256" in g.get("reason", ""))}


def measure_whole_corpus(tools, root, raw, cores, out):
    kernwell, limit_tool = tools["kernwell"], tools["limit"]
    full = os.path.join(root, "full")
    empty = os.path.join(root, "empty")
    os.makedirs(empty, exist_ok=True)
    list_path = os.path.join(out, "corpus-files.list")
    with open(list_path, "wb") as f:
        f.write(b"\0".join(p.encode() for p in font_files(full)) + b"\0")
    rmlint_cwd = os.path.join(out, "rmlint")  # rmlint writes nothing here with -o, but runs somewhere harmless
    os.makedirs(rmlint_cwd, exist_ok=True)
    processes.run_once([limit_tool, full])  # warms the page cache
    timed_group("Scan, limit and peers on the whole corpus (warm cache)", {
        "kernwell scan": [kernwell, "scan", full, "--json"],
        "kernwell scan of an empty folder": [kernwell, "scan", empty, "--json"],
        "kernwell scan, summary instead of JSON": [kernwell, "scan", full],
        "read+hash limit, all cores": [limit_tool, full],
        "read+hash limit, the scan's fixed slices": [limit_tool, full, "--fixed-slices"],
        "fc-scan": ["fc-scan", full],
        f"fc-scan x{cores} (xargs -P)": ["xargs", "-0", "-a", list_path, "-P", str(cores), "-n", "64", "fc-scan"],
        "jdupes -r": ["jdupes", "-r", "-q", full],
        # rmlint replaces its output file with a new one: given /dev/null, it leaves a plain root-owned file there.
        "rmlint": (["rmlint", "-o", "fdupes:" + os.path.join(rmlint_cwd, "fdupes.txt"), full], rmlint_cwd),
    }, raw, budget=60)
    raw["peers_check"] = check_peers(full, os.path.join(out, "scan-full.json"), rmlint_cwd)
    raw["openssl_speed"] = openssl_speed()
    print(f"  openssl speed -evp sha256 (16 KiB): {raw['openssl_speed']['bytes_per_s'] / 1e9:.2f} GB/s", flush=True)


def measure_growth(tools, root, raw, cores):
    kernwell, limit_tool = tools["kernwell"], tools["limit"]
    scales = corpus.scale_dirs(root)
    entries = timed_group("Growth with the corpus", {
        f"kernwell scan, corpus {label}": [kernwell, "scan", folder, "--json"] for label, folder in scales}, raw, 30)
    raw["corpus_scale"] = []
    for label, folder in scales:
        files = font_files(folder)
        raw["corpus_scale"].append({"label": label, "files": len(files),
                                    "bytes": sum(os.path.getsize(p) for p in files),
                                    "timing": entries[f"kernwell scan, corpus {label}"]})
    full = os.path.join(root, "full")
    counts = sorted({1, 2, cores})
    commands = {}
    for count in counts:
        cpus = "0" if count == 1 else f"0-{count - 1}"
        commands[f"kernwell scan, {cores_text(count)}"] = ["taskset", "-c", cpus, kernwell, "scan", full, "--json"]
        commands[f"read+hash limit, {cores_text(count)}"] = ["taskset", "-c", cpus, limit_tool, full]
    entries = timed_group("Growth with the cores", commands, raw, 60)
    raw["core_scale"] = [{"cores": n, "scan": entries[f"kernwell scan, {cores_text(n)}"],
                          "limit": entries[f"read+hash limit, {cores_text(n)}"]} for n in counts]


def measure_slices(tools, full, raw, cores, runs=3):
    """How long each fixed-slice worker of the scan is on a CPU, against the span in which workers run."""
    print("Fixed slices: busy and idle time of each worker", flush=True)
    plan = json.loads(subprocess.run([tools["plan"], full, "--threads", str(cores)], capture_output=True, text=True,
                                     check=True).stdout)
    samples = [processes.sample_threads([tools["kernwell"], "scan", full, "--json"]) for _ in range(runs)]
    sample = sorted(samples, key=lambda s: s["wall"])[len(samples) // 2]
    # Threads are numbered in the order they start, and the scan starts one worker per slice at once: the workers
    # are the run of that many threads that used the most CPU time. The threads that encode the report start
    # after them, each with a small part of the work.
    threads = [t for _, t in sorted(sample["threads"].items())]
    count = len(plan["slices"])
    workers, others = [], threads
    if 0 < count < len(threads):
        at = max(range(len(threads) - count + 1), key=lambda i: sum(t["cpu_ns"] for t in threads[i:i + count]))
        workers, others = threads[at:at + count], threads[:at] + threads[at + count:]
    raw["slices"] = {"plan": plan, "wall": sample["wall"], "workers": workers, "other_threads": others,
                     "samples": sample["samples"]}
    if workers:
        span = max(w["last"] for w in workers) - min(w["first"] for w in workers)
        print(f"  {len(workers)} workers over {span * 1000:.1f} ms of {sample['wall'] * 1000:.1f} ms", flush=True)


def measure_operations(tools, root, raw, out, runs):
    print("Extraction of 1,000 fonts and its undo", flush=True)
    work = os.path.join(root, "ops")
    raw["operations"] = operations_bench.run(tools["kernwell"], os.path.join(root, "full"), work, out, runs)
    for mode, entry in raw["operations"]["modes"].items():
        if "error" in entry:
            print(f"  {mode}: kernwell {entry['error']}", flush=True)
        else:
            print(f"  {mode}: extract {entry['extract']['median'] * 1000:.0f} ms, undo {entry['undo']['median'] * 1000:.0f} ms",
                  flush=True)
        print(f"  {mode}: peer {entry['peer']['median'] * 1000:.0f} ms, back {entry['peer_back']['median'] * 1000:.0f} ms",
              flush=True)
    durable = raw["operations"].get("durable_move")
    if durable:
        move, peer = durable["extract"]["median"], durable["peer"]["median"]
        print(f"  move {move * 1000:.0f} ms, durable copy (cp -r, sync, rm -r) {peer * 1000:.0f} ms: "
              f"{move / peer:.2f}x", flush=True)


def measure_operations_alone(tools, root, out, results_path):
    """The operations part only: its figures go to operations.json and replace its section of RESULTS.md."""
    raw = {"machine": machine(), "timings": {}}
    print("Building the corpus", flush=True)
    corpus.build(root)
    measure_operations(tools, root, raw, out, runs=3)
    with open(os.path.join(out, "operations.json"), "w") as f:
        json.dump({"machine": raw["machine"], "operations": raw["operations"]}, f, indent=1)
    text = open(results_path).read() if os.path.exists(results_path) else "# Benchmark results\n"
    with open(results_path, "w") as f:
        f.write(results.replace_operations(text, raw["operations"], raw["machine"]))
    print(results.render_operations(raw["operations"], raw["machine"]))
    print(f"Wrote {results_path}")


def measure_checks_alone(tools, root, out, results_path, cores):
    """The health checks only, with the scan and the fixed-slice limit side by side on the whole corpus: the
    figures go to checks.json and replace the health-check section of RESULTS.md."""
    raw = {"machine": machine(), "timings": {}}
    print("Building the corpus", flush=True)
    corpus.build(root)
    full = os.path.join(root, "full")
    measure_health_checks(tools, root, raw, cores)
    processes.run_once([tools["limit"], full])  # warms the page cache
    timed_group("Scan beside the fixed-slice limit on the whole corpus (warm cache)", {
        "kernwell scan": [tools["kernwell"], "scan", full, "--json"],
        "read+hash limit, the scan's fixed slices": [tools["limit"], full, "--fixed-slices"],
    }, raw, budget=60)
    with open(os.path.join(out, "checks.json"), "w") as f:
        json.dump(raw, f, indent=1)
    text = open(results_path).read() if os.path.exists(results_path) else "# Benchmark results\n"
    with open(results_path, "w") as f:
        f.write(results.replace_health_checks(text, raw))
    print("\n".join(results.health_check_lines(raw)))
    print(f"Wrote {results_path}")


def measure_structure(tools, raw, folder="/usr/share/fonts"):
    """Each structure check's cost over the installed fonts, and every font the checks call broken."""
    print("Structure checks", flush=True)
    run = subprocess.run([tools["structure"], folder], capture_output=True, text=True, check=True)
    raw["structure_checks"] = {"folder": folder, "output": run.stdout}
    print(run.stdout, flush=True)


def measure_structure_alone(tools, out, results_path):
    """The structure checks only: their section of RESULTS.md is replaced in place."""
    raw = {"machine": machine()}
    measure_structure(tools, raw)
    with open(os.path.join(out, "structure.json"), "w") as f:
        json.dump(raw, f, indent=1)
    text = open(results_path).read() if os.path.exists(results_path) else "# Benchmark results\n"
    with open(results_path, "w") as f:
        f.write(structure_results.replace_section(text, raw))
    print(f"Wrote the structure checks' section of {results_path}")


def write_results(raw, path):
    text = results.render(raw)
    with open(path, "w") as f:
        f.write(text)
    print(text)
    print(f"Wrote {path}")


def measure_window_only(kernwell, sizes, out, results_path):
    raw = {"machine": machine()}
    window_bench.run(kernwell, sizes, raw, out, reuse_only=True)
    text = open(results_path).read() if os.path.exists(results_path) else "# Benchmark results\n"
    with open(results_path, "w") as f:
        f.write(window_results.replace_section(text, raw))
    print("\n".join(window_results.section(raw)))
    print("\n".join(" | ".join(str(c) for c in row) for row in window_results.ratio_rows(raw)))
    print(f"Wrote the window section of {results_path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--results", default=os.path.join(BENCH, "RESULTS.md"))
    parser.add_argument("--libraries", default="10k,50k,150k",
                        help="generated library sizes to measure, comma-separated, or 'none' (default: all three)")
    parser.add_argument("--window", default="10k,50k,150k",
                        help="library sizes to measure the window at, comma-separated, or 'none' (default: all three)")
    parser.add_argument("--window-only", action="store_true",
                        help="measure only the window, with libraries already built, and replace its section of "
                             "RESULTS.md (raw figures in bench/out/window.json)")
    parser.add_argument("--render-only", metavar="RAW_JSON", nargs="?", const="", default=None,
                        help="write RESULTS.md again from a raw file of an earlier run (default bench/out/raw.json)")
    parser.add_argument("--only", choices=["operations", "checks", "structure"],
                        help="measure only this part and replace its section of RESULTS.md, keeping the rest "
                             "(checks: the health checks, with the scan beside the fixed-slice limit; structure: "
                             "each structure check's cost)")
    args = parser.parse_args()
    library_sizes = [] if args.libraries.strip() == "none" else libraries.parse_sizes(args.libraries)
    window_sizes = [] if args.window.strip() == "none" else libraries.parse_sizes(args.window)
    tools = {"kernwell": os.path.join(args.build, "app", "kernwell"),
             "limit": os.path.join(args.build, "bench", "kw_hash_limit"),
             "plan": os.path.join(args.build, "bench", "kw_slice_plan"),
             "check_cost": os.path.join(args.build, "bench", "kw_check_cost"),
             "damage": os.path.join(args.build, "bench", "kw_damage_rates"),
             "structure": os.path.join(args.build, "bench", "kw_structure_cost")}
    out = os.path.join(BENCH, "out")
    os.makedirs(out, exist_ok=True)
    root = os.path.join(BENCH, "corpus")
    if args.render_only is not None:
        with open(args.render_only or os.path.join(out, "raw.json")) as f:
            write_results(json.load(f), args.results)
        return
    if args.window_only:
        measure_window_only(tools["kernwell"], window_sizes, out, args.results)
        return
    started = time.time()

    if args.only == "operations":
        measure_operations_alone(tools, root, out, args.results)
        return
    if args.only == "checks":
        measure_checks_alone(tools, root, out, args.results, machine()["cores"])
        return
    if args.only == "structure":
        measure_structure_alone(tools, out, args.results)
        return
    raw = {"machine": machine(), "timings": {}}
    cores = raw["machine"]["cores"]
    print("Building the corpus", flush=True)
    raw["corpus"] = corpus.build(root)
    full = os.path.join(root, "full")
    print(f"  {raw['corpus']['files']} files, {raw['corpus']['bytes'] / 1e9:.2f} GB", flush=True)

    raw["check"] = check_scan(tools["kernwell"], full, tools["limit"], out)
    measure_health_checks(tools, root, raw, cores)
    measure_whole_corpus(tools, root, raw, cores, out)
    measure_growth(tools, root, raw, cores)
    measure_slices(tools, full, raw, cores)
    measure_operations(tools, root, raw, out, runs=3)
    measure_structure(tools, raw)
    if library_sizes:
        library_bench.run(tools, library_sizes, raw, cores, out, timed_group)
    if window_sizes:
        window_bench.run(tools["kernwell"], window_sizes, raw, out)
    raw["elapsed_s"] = time.time() - started

    for name in ("raw.json", time.strftime("raw-%Y%m%dT%H%M%S.json", time.gmtime(started))):
        with open(os.path.join(out, name), "w") as f:
            json.dump(raw, f, indent=1)
    write_results(raw, args.results)
    print(f"Raw figures in {out}/raw.json; the whole run took {raw['elapsed_s']:.0f} s")


if __name__ == "__main__":
    main()
