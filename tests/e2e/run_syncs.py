#!/usr/bin/python3
"""Traces halvix-cli's generation runs with strace and checks how they reach the disk:
at most three sync calls per run, and a summary, latest copy or state file is renamed into
place only after its content (and for the summary every file of its run) was synced. The
run folder, made whole in the temporary folder, is renamed into the export folder after
that sync, and its archive copies reach all_midis only after that."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
MAX_SYNCS_PER_RUN = 3
SYNC_CALLS = ("fsync", "fdatasync", "syncfs", "sync", "sync_file_range", "msync")
CALL = re.compile(r"^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)")
FD_PATH = re.compile(r"^\d+<(.*)>")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def parse(trace_path):
    calls = []
    with open(trace_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = CALL.match(line)
            if not m or int(m.group(3)) < 0:
                continue
            name, args = m.group(1), m.group(2)
            if name in SYNC_CALLS:
                fd = FD_PATH.match(args)
                calls.append(("sync", name, fd.group(1) if fd else ""))
            elif name in ("open", "openat", "creat"):
                paths = QUOTED.findall(args)
                if paths:
                    calls.append(("open", paths[0], ""))
            elif name.startswith("rename"):
                paths = QUOTED.findall(args)
                if len(paths) == 2:
                    calls.append(("rename", paths[0], paths[1]))
    return calls


def split_runs(calls):
    """One list of calls per run: each run ends with the state file's rename."""
    runs, current = [], []
    for call in calls:
        current.append(call)
        if call[0] == "rename" and call[2].endswith("/.halvix_state.json"):
            runs.append(current)
            current = []
    return runs


def check_run(calls, failures, label):
    syncs = [c for c in calls if c[0] == "sync"]
    if len(syncs) > MAX_SYNCS_PER_RUN:
        failures.append(f"{label}: {len(syncs)} sync calls, at most {MAX_SYNCS_PER_RUN} allowed: {syncs}")

    def rename_index(suffix):
        found = [i for i, c in enumerate(calls) if c[0] == "rename" and c[2].endswith(suffix)]
        if len(found) != 1:
            failures.append(f"{label}: expected one rename onto *{suffix}, saw {len(found)}")
            return None
        return found[0]

    summary = rename_index("/progressions.json")
    if summary is not None:
        run_folder = os.path.dirname(calls[summary][2])
        last_file = max((i for i, c in enumerate(calls[:summary]) if c[0] == "rename"), default=-1)
        synced = [i for i, c in enumerate(calls[:summary])
                  if c[0] == "sync" and c[1] in ("syncfs", "sync") and i > last_file]
        if not synced:
            failures.append(f"{label}: the summary in {run_folder} was put in place before its run's files were synced")

    placed = [i for i, c in enumerate(calls) if c[0] == "rename" and "/.halvix_tmp/" in c[1] and "/.halvix_tmp/" not in c[2]
              and os.path.basename(c[1]) == os.path.basename(c[2]) and not c[2].endswith((".mid", ".json"))]
    if len(placed) != 1:
        failures.append(f"{label}: expected one run folder renamed into place, saw {len(placed)}")
    elif summary is not None:
        last_sync = max((i for i, c in enumerate(calls) if c[0] == "sync" and c[1] in ("syncfs", "sync")), default=-1)
        if not summary < placed[0] or not last_sync < placed[0]:
            failures.append(f"{label}: the run folder was put in place before its summary and the sync")
        archived = [i for i, c in enumerate(calls) if c[0] == "rename" and "/all_midis/" in c[2]]
        if len(archived) != 3 or min(archived) < placed[0]:
            failures.append(f"{label}: archive copies {archived} must follow the run folder's rename at {placed[0]}")

    for suffix in ("/halvix_latest.mid", "/.halvix_state.json"):
        index = rename_index(suffix)
        if index is None:
            continue
        temp = calls[index][1]
        written = max((i for i, c in enumerate(calls[:index]) if c[0] == "open" and c[1] == temp), default=-1)
        if not any(c[0] == "sync" and (c[2] == temp or c[1] in ("syncfs", "sync")) for c in calls[written + 1:index]):
            failures.append(f"{label}: {suffix[1:]} was renamed into place from an unsynced file {temp}")


def main():
    cli = sys.argv[1]
    strace = shutil.which("strace")
    if strace is None:
        print("SKIP: strace is not installed")
        return SKIP

    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, HOME=os.path.join(tmp, "home"))
        env.pop("DISPLAY", None)
        os.makedirs(env["HOME"])

        # The first start writes the state file; trace the runs of a later start only.
        subprocess.run([cli, "engines"], env=env, check=True, stdout=subprocess.DEVNULL)

        failures = []
        for engine in ("Zentri", "Tandu"):
            trace = os.path.join(tmp, f"{engine}.trace")
            result = subprocess.run(
                [strace, "-f", "-y", "-qq", "-o", trace, "-e", "trace=" + ",".join(SYNC_CALLS + ("open", "openat", "creat", "rename", "renameat", "renameat2")),
                 cli, "generate", "--engine", engine, "--key", "E minor", "--runs", "2"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if result.returncode != 0 and not os.path.exists(trace):
                print(f"SKIP: strace cannot trace here: {result.stderr.strip()}")
                return SKIP
            if result.returncode != 0:
                failures.append(f"{engine}: halvix-cli failed: {result.stderr.strip()}")
                continue

            runs = split_runs(parse(trace))
            if len(runs) != 2:
                failures.append(f"{engine}: expected two runs ending in a state file rename, saw {len(runs)}")
            for number, calls in enumerate(runs, 1):
                check_run(calls, failures, f"{engine} run {number}")

    for failure in failures:
        print("FAIL:", failure)
    print("run_syncs:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
