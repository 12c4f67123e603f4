"""Runs whole processes and measures them: wall time, CPU time and peak memory of each run."""

import os
import random
import statistics
import subprocess
import tempfile
import time


class RunFailed(Exception):
    pass


def run_once(argv, cwd=None, env=None, stdout=subprocess.DEVNULL, check=True):
    """One run under GNU time: wall seconds, user + system CPU seconds, peak RSS in KiB and minor page faults."""
    # GNU time is the parent so that the peak RSS is the program's own, not that of a forked copy of this script.
    with tempfile.NamedTemporaryFile("r", prefix="kw-time-") as rss_file:
        started = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M %R", "-o", rss_file.name, *argv], cwd=cwd, env=env,
                                stdout=stdout, stderr=subprocess.PIPE)
        stderr_data = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - started
        proc.returncode = os.waitstatus_to_exitcode(status)
        proc.stderr.close()
        lines = rss_file.read().split()
    stderr_text = stderr_data.decode(errors="replace")[-400:]
    if check and proc.returncode != 0:
        raise RunFailed(f"{argv[0]} exited {proc.returncode}: {stderr_text}")
    rss_kib, minor_faults = (int(v) for v in lines[-2:]) if len(lines) >= 2 else (0, 0)
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss_kib": rss_kib, "minor_faults": minor_faults,
            "exit": proc.returncode, "stderr": stderr_text}


def summarise(samples):
    walls = [s["wall"] for s in samples]
    return {
        "runs": len(samples),
        "median": statistics.median(walls),
        "min": min(walls),
        "max": max(walls),
        "stdev": statistics.stdev(walls) if len(walls) > 1 else 0.0,
        "cpu": statistics.median(s["cpu"] for s in samples),
        "rss_kib": max(s["rss_kib"] for s in samples),
        "minor_faults": statistics.median(s["minor_faults"] for s in samples),
        "walls": walls,
    }


def machine_busy_seconds():
    """CPU seconds all processes of the machine have used since boot, from /proc/stat."""
    with open("/proc/stat") as f:
        fields = [int(v) for v in f.readline().split()[1:]]
    user, nice, system, _idle, _iowait, irq, softirq, steal = fields[:8]
    return (user + nice + system + irq + softirq + steal) / os.sysconf("SC_CLK_TCK")


def measure_group(commands, budget_seconds, least=3, most=15):
    """Runs each command once to warm up, then round after round, one run of each command per round in a shuffled
    order, so that a change in the machine's load falls on every command alike. commands: name -> (argv, cwd, env).
    Also gives how many cores other work on the machine kept busy meanwhile, on average."""
    busy_before, started = machine_busy_seconds(), time.perf_counter()
    probe = {name: run_once(argv, cwd=cwd, env=env) for name, (argv, cwd, env) in commands.items()}
    runs = runs_for(sum(p["wall"] for p in probe.values()), budget_seconds, least, most)
    samples = {name: [] for name in commands}
    order = list(commands)
    for round_number in range(runs):
        # A new order each round, so that no command always runs after the same one (rmlint slows the next scan).
        random.Random(round_number).shuffle(order)
        for name in order:
            argv, cwd, env = commands[name]
            samples[name].append(run_once(argv, cwd=cwd, env=env))
    ours = sum(p["cpu"] for p in probe.values()) + sum(s["cpu"] for found in samples.values() for s in found)
    others = max(0.0, machine_busy_seconds() - busy_before - ours) / (time.perf_counter() - started)
    return {name: summarise(found) for name, found in samples.items()}, others


def runs_for(seconds_per_run, budget_seconds, least=3, most=10):
    """As many runs as fit in the budget, within [least, most]."""
    if seconds_per_run <= 0:
        return most
    return max(least, min(most, int(budget_seconds / seconds_per_run)))


def sample_threads(argv, env=None, interval=0.0005):
    """Runs argv once and follows each of its threads through /proc: first and last time seen, ns on a CPU
    and ns waiting in a run queue for one."""
    started = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    threads = {}
    samples = 0
    task_dir = f"/proc/{proc.pid}/task"
    while proc.poll() is None:
        samples += 1
        now = time.perf_counter() - started
        try:
            tids = os.listdir(task_dir)
        except OSError:
            break
        for tid in tids:
            try:
                with open(f"{task_dir}/{tid}/schedstat") as f:
                    cpu_ns, wait_ns = (int(v) for v in f.read().split()[:2])
            except (OSError, ValueError, IndexError):
                continue
            seen = threads.setdefault(int(tid), {"first": now, "last": now, "cpu_ns": 0, "wait_ns": 0})
            seen["last"] = now
            seen["cpu_ns"], seen["wait_ns"] = cpu_ns, wait_ns
        time.sleep(interval)
    wall = time.perf_counter() - started
    return {"pid": proc.pid, "wall": wall, "exit": proc.returncode, "threads": threads, "samples": samples}
