"""Runs whole processes and measures them: wall time, CPU time and peak memory of each run."""

import os
import statistics
import subprocess
import time


class RunFailed(Exception):
    pass


def run_once(argv, cwd=None, env=None, stdout=subprocess.DEVNULL, check=True):
    """One run: wall seconds, user + system CPU seconds and peak RSS in KiB, as GNU time -v reports it."""
    started = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=stdout, stderr=subprocess.PIPE)
    stderr_data = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - started
    proc.returncode = os.waitstatus_to_exitcode(status)
    proc.stderr.close()
    if check and proc.returncode != 0:
        raise RunFailed(f"{argv[0]} exited {proc.returncode}: {stderr_data.decode(errors='replace')[-400:]}")
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss_kib": usage.ru_maxrss,
            "exit": proc.returncode, "stderr": stderr_data.decode(errors="replace")[-400:]}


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
        "walls": walls,
    }


def measure(argv, runs, cwd=None, env=None, prepare=None, warmup=1):
    """Warm-up runs, then timed runs; prepare() runs untimed before each one."""
    for _ in range(warmup):
        if prepare:
            prepare()
        run_once(argv, cwd=cwd, env=env)
    samples = []
    for _ in range(runs):
        if prepare:
            prepare()
        samples.append(run_once(argv, cwd=cwd, env=env))
    return summarise(samples)


def runs_for(seconds_per_run, budget_seconds, least=3, most=10):
    """As many runs as fit in the budget, within [least, most]."""
    if seconds_per_run <= 0:
        return most
    return max(least, min(most, int(budget_seconds / seconds_per_run)))


def time_v(argv, cwd=None, env=None):
    """GNU time -v's own report of one run, kept as a cross-check of the peak memory figures."""
    done = subprocess.run(["/usr/bin/time", "-v", *argv], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=False)
    for line in done.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.rsplit(":", 1)[1])
    return None


def sample_threads(argv, env=None, interval=0.0005):
    """Runs argv once and follows each of its threads through /proc: first and last time seen and CPU ns."""
    started = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    threads = {}
    task_dir = f"/proc/{proc.pid}/task"
    while proc.poll() is None:
        now = time.perf_counter() - started
        try:
            tids = os.listdir(task_dir)
        except OSError:
            break
        for tid in tids:
            try:
                with open(f"{task_dir}/{tid}/schedstat") as f:
                    cpu_ns = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
            seen = threads.setdefault(int(tid), {"first": now, "last": now, "cpu_ns": 0})
            seen["last"] = now
            seen["cpu_ns"] = cpu_ns
        time.sleep(interval)
    wall = time.perf_counter() - started
    return {"pid": proc.pid, "wall": wall, "exit": proc.returncode, "threads": threads}
