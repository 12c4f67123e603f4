"""Extraction of 1,000 fonts in copy and in move mode and its undo, against cp -r, rm -r and mv of the same files,
and the move against a durable copy of the same files (cp -r, sync, rm -r of the sources).

Works only on its own copies under the corpus folder, with HOME pointed at a folder of its own.
"""

import json
import os
import shutil

import processes

FONT_COUNT = 1000
ARGUMENT_LIMIT = 128 * 1024 - 1  # MAX_ARG_STRLEN: one argument of argv cannot be longer


def pick_fonts(corpus_full, count=FONT_COUNT):
    """count files spread evenly over the first replica of the corpus, so sizes and scripts mix."""
    files = []
    for folder, _, names in os.walk(corpus_full):
        if os.sep + "r1" + os.sep not in folder + os.sep:
            continue
        files.extend(os.path.join(folder, n) for n in names)
    files.sort()
    if len(files) < count:
        raise processes.RunFailed(f"the corpus has only {len(files)} first-replica files")
    step = len(files) / count
    return [files[int(i * step)] for i in range(count)]


class Workspace:
    def __init__(self, root, fonts):
        self.root = root = os.path.abspath(root)
        self.pristine = os.path.join(root, "pristine")
        self.src = os.path.join(root, "src")
        self.home = os.path.join(root, "home")
        self.export = os.path.join(root, "export")
        self.peer = os.path.join(root, "peer")
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(self.pristine)
        os.makedirs(os.path.join(self.home, "Documents"))
        self.names = []
        for i, path in enumerate(fonts):
            name = f"{i:04d}-{os.path.basename(path)}"
            shutil.copyfile(path, os.path.join(self.pristine, name))
            self.names.append(name)
        self.bytes = sum(os.path.getsize(os.path.join(self.pristine, n)) for n in self.names)
        self.restore_sources()

    def env(self):
        env = dict(os.environ, HOME=self.home)
        env.pop("XDG_DATA_HOME", None)
        return env

    def restore_sources(self):
        shutil.rmtree(self.src, ignore_errors=True)
        shutil.copytree(self.pristine, self.src)

    def source_paths(self):
        return [os.path.join(self.src, n) for n in self.names]

    def clear_outputs(self, snapshots_dir):
        for folder in (self.export, self.peer, snapshots_dir):
            shutil.rmtree(folder, ignore_errors=True)

    def count_files(self, folder):
        return sum(len(names) for _, _, names in os.walk(folder)) if os.path.isdir(folder) else 0

    def sources_intact(self):
        return all(os.path.getsize(os.path.join(self.src, n)) == os.path.getsize(os.path.join(self.pristine, n))
                   for n in self.names if os.path.exists(os.path.join(self.src, n))) \
            and self.count_files(self.src) == len(self.names)


def settle():
    """Writes out what the set-up left dirty, so that no timed run pays for flushing another's files."""
    os.sync()


def invoke(kernwell, name, args, env, stdout_path):
    argv = [kernwell, "invoke", name] + ([json.dumps(args)] if args is not None else [])
    if any(len(a.encode()) > ARGUMENT_LIMIT for a in argv):
        raise processes.RunFailed(f"the {name} arguments exceed one argv string's limit")
    with open(stdout_path, "w") as out:
        sample = processes.run_once(argv, env=env, stdout=out, check=False)
    with open(stdout_path) as f:
        text = f.read().strip()
    if sample["exit"] != 0:
        raise processes.RunFailed(f"{name} failed: {sample['stderr'].strip()}")
    return sample, json.loads(text)


def snapshots_dir(kernwell, env, out_dir):
    _, defaults = invoke(kernwell, "cmd_get_defaults", None, env, os.path.join(out_dir, "defaults.json"))
    return defaults["snapshots_dir"]


def kernwell_round(ws, kernwell, mode, snaps, out_dir):
    """One extraction and its undo, checked: every font processed, then every source back as it was."""
    ws.clear_outputs(snaps)
    args = {"paths": ws.source_paths(), "destinationDir": ws.export, "mode": mode, "organizeBy": "language"}
    settle()
    extract, result = invoke(kernwell, "cmd_extract_unused", args, ws.env(), os.path.join(out_dir, f"extract-{mode}.json"))
    exported = ws.count_files(ws.export)
    processed = result.get("processed_count")
    # A font whose family is on the protection list is skipped by design; every other one must be exported.
    if processed is None or processed + result.get("skipped_protected_count", 0) != len(ws.names) \
            or result.get("failed_count") != 0 or exported != processed:
        raise processes.RunFailed(f"extract {mode}: processed {processed}, failed {result.get('failed_count')}, "
                                  f"{exported} files in the export folder, notes {result.get('notes')}")
    extract["processed"], extract["skipped_protected"] = processed, result.get("skipped_protected_count", 0)
    settle()
    undo, undone = invoke(kernwell, "cmd_undo_last", None, ws.env(), os.path.join(out_dir, f"undo-{mode}.json"))
    left = ws.count_files(ws.export)
    if undone.get("processed_count") != processed or left != 0 or not ws.sources_intact():
        raise processes.RunFailed(f"undo {mode}: restored {undone.get('processed_count')}, {left} files left "
                                  f"in the export folder, notes {undone.get('notes')}")
    return extract, undo


def peer_round(ws, mode, snaps):
    ws.clear_outputs(snaps)
    if mode == "copy":
        settle()
        forward = processes.run_once(["cp", "-r", ws.src, ws.peer])
        settle()
        back = processes.run_once(["rm", "-r", ws.peer])
    else:
        os.makedirs(ws.peer)
        settle()
        forward = processes.run_once(["mv", "-t", ws.peer, "--", *ws.names], cwd=ws.src)
        settle()
        back = processes.run_once(["mv", "-t", ws.src, "--", *ws.names], cwd=ws.peer)
    if not ws.sources_intact():
        raise processes.RunFailed(f"the {mode} peer did not leave the sources as they were")
    return forward, back


def combined(samples):
    """One sample for commands run one after another: their times add up, the peak memory is the largest."""
    return {"wall": sum(s["wall"] for s in samples), "cpu": sum(s["cpu"] for s in samples),
            "rss_kib": max(s["rss_kib"] for s in samples), "minor_faults": sum(s["minor_faults"] for s in samples),
            "exit": 0, "stderr": ""}


def durable_copy_round(ws, snaps):
    """What a careful move by hand costs: copy the files, flush them to disk, then delete the sources."""
    ws.clear_outputs(snaps)
    settle()
    sample = combined([processes.run_once(["cp", "-r", ws.src, ws.peer]), processes.run_once(["sync"]),
                       processes.run_once(["rm", "-r", ws.src])])
    if ws.count_files(ws.peer) != len(ws.names):
        raise processes.RunFailed("the durable copy did not copy every file")
    ws.restore_sources()
    return sample


def run(kernwell, corpus_full, work_root, out_dir, runs=3):
    ws = Workspace(work_root, pick_fonts(corpus_full))
    result = {"files": len(ws.names), "bytes": ws.bytes, "modes": {}}
    try:
        snaps = snapshots_dir(kernwell, ws.env(), out_dir)
    except (processes.RunFailed, KeyError, ValueError) as e:
        result["error"] = f"cmd_get_defaults: {e}"
        return result
    for mode in ("copy", "move"):
        entry = {}
        try:
            rounds = [kernwell_round(ws, kernwell, mode, snaps, out_dir) for _ in range(runs)]
            entry["extract"] = processes.summarise([r[0] for r in rounds])
            entry["processed"] = rounds[0][0]["processed"]
            entry["skipped_protected"] = rounds[0][0]["skipped_protected"]
            entry["undo"] = processes.summarise([r[1] for r in rounds])
        except (processes.RunFailed, ValueError) as e:
            entry["error"] = str(e)
            ws.restore_sources()
        peers = [peer_round(ws, mode, snaps) for _ in range(runs)]
        entry["peer"] = processes.summarise([p[0] for p in peers])
        entry["peer_back"] = processes.summarise([p[1] for p in peers])
        result["modes"][mode] = entry
    if "extract" in result["modes"]["move"]:
        # Side by side: each round times the move, then the durable copy of the same restored sources.
        moves, durable = [], []
        for _ in range(runs):
            moves.append(kernwell_round(ws, kernwell, "move", snaps, out_dir)[0])
            durable.append(durable_copy_round(ws, snaps))
        result["durable_move"] = {"extract": processes.summarise(moves), "peer": processes.summarise(durable)}
    ws.clear_outputs(snaps)
    return result
