#!/usr/bin/python3
"""halvix-cli's runs on an unhealthy machine: a run is whole or absent, and a run that
could not write everything fails with exit 1 and says why.

usage: run_faults.py HALVIX_CLI disk_full|kills|signals|refused

disk_full  Small tmpfs mounts (root only): the free space swept a page at a time from
           none to enough, a run at each step, after an earlier run and as a first run;
           then the same with free inodes.
kills      100 SIGKILLs at random moments of `generate --runs` in a plain temporary folder.
signals    SIGINT, SIGTERM and SIGHUP during `generate --runs` (plain temporary folder).
refused    A read-only tmpfs mount (root only), a folder a non-root user may not write
           (root only, through runuser), all_midis a plain file, the state file a folder,
           an export folder under /proc.

After every step the export folder is checked: every .mid outside .halvix_tmp parses
with mido, every run folder holds a summary that parses and names files in it, the
state file is valid, the archive holds copies of finished runs only, and earlier runs'
bytes are unchanged.
"""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
PAGE = 4096

try:
    import mido
except ImportError:
    print("SKIP: mido is not installed for " + sys.executable)
    sys.exit(SKIP)


class Checker:
    """Checks an export folder; parses each file once (by path, size and mtime)."""

    def __init__(self, exports):
        self.exports = exports
        self.parsed = set()
        self.kept = {}  # path -> (stat stamp, bytes) of files of finished runs seen so far

    def run_folders(self):
        return sorted(n for n in os.listdir(self.exports)
                      if n not in ("all_midis", ".halvix_tmp") and os.path.isdir(os.path.join(self.exports, n)))

    def check(self, label, allow_short_archive=0):
        problems = []
        runs = self.run_folders()
        for run in runs:
            folder = os.path.join(self.exports, run)
            summary_path = os.path.join(folder, "progressions.json")
            if not os.path.isfile(summary_path):
                problems.append(f"run folder without its summary: {run}")
                continue
            try:
                summary = json.load(open(summary_path, encoding="utf-8"))
                for v in summary["variations_ranked"]:
                    if os.path.dirname(v["midi_file"]) != folder or not os.path.isfile(v["midi_file"]):
                        problems.append(f"{run}: summary names {v['midi_file']}")
            except (ValueError, KeyError) as error:
                problems.append(f"{run}: summary does not parse: {error}")

        for root, dirs, names in os.walk(self.exports):
            if ".halvix_tmp" in dirs:
                dirs.remove(".halvix_tmp")
            for name in names:
                path = os.path.join(root, name)
                if "_temp" in name:
                    problems.append(f"temporary file outside .halvix_tmp: {path}")
                if not name.endswith(".mid"):
                    continue
                st = os.stat(path)
                key = (path, st.st_size, st.st_mtime_ns)
                if key in self.parsed:
                    continue
                try:
                    mido.MidiFile(path)
                    self.parsed.add(key)
                except Exception as error:
                    problems.append(f"does not parse with mido: {path}: {error}")

        state_path = os.path.join(self.exports, ".halvix_state.json")
        try:
            state = json.load(open(state_path, encoding="utf-8"))
            if not isinstance(state.get("total_generations"), int):
                problems.append(f"state file without a counter: {state}")
        except (OSError, ValueError) as error:
            problems.append(f"state file not valid: {error}")

        archive_dir = os.path.join(self.exports, "all_midis")
        archive = os.listdir(archive_dir) if os.path.isdir(archive_dir) else []
        short = 0
        for name in archive:
            if not any(name.startswith(run + "_") for run in runs):
                problems.append(f"archive copy of no finished run: {name}")
        for run in runs:
            copies = len([a for a in archive if a.startswith(run + "_")])
            if copies != 3:
                short += 1
        if short > allow_short_archive:
            problems.append(f"{short} finished runs without their three archive copies")

        # Files of finished runs never change afterwards.
        for run in runs:
            folder = os.path.join(self.exports, run)
            if not os.path.isfile(os.path.join(folder, "progressions.json")):
                continue
            for name in os.listdir(folder):
                path = os.path.join(folder, name)
                st = os.stat(path)
                stamp = (st.st_ino, st.st_size, st.st_mtime_ns)
                if path not in self.kept:
                    self.kept[path] = (stamp, open(path, "rb").read())
                elif self.kept[path][0] != stamp and self.kept[path][1] != open(path, "rb").read():
                    problems.append(f"an earlier run's file changed: {path}")
        for path in list(self.kept):
            if not os.path.exists(path):
                problems.append(f"an earlier run's file is gone: {path}")

        return [f"{label}: {p}" for p in problems]


def environment(exports, home):
    env = dict(os.environ, HALVIX_EXPORT_ROOT=exports, HOME=home)
    env.pop("DISPLAY", None)
    return env


def generate(cli, env, *extra, runs=1):
    return subprocess.run([cli, "generate", "--engine", "Orvell", "--key", "A minor", "--runs", str(runs), *extra],
                          env=env, capture_output=True, text=True, timeout=120)


def mount_tmpfs(where, size, options=""):
    os.makedirs(where, exist_ok=True)
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}{options}", "tmpfs", where],
                            capture_output=True, text=True)
    return result.returncode == 0


def root_only(what):
    if os.geteuid() != 0:
        print(f"SKIP: {what} needs root (a tmpfs mount or another user)")
        return False
    return True


def disk_full(cli, tmp):
    """Uses a tmpfs mount of 1 MiB: the sweep leaves 0, 1, 2, ... pages free until a run fits."""
    if not root_only("the disk-full sweep"):
        return SKIP
    mnt = os.path.join(tmp, "mnt")
    if not mount_tmpfs(mnt, "1m"):
        print("SKIP: cannot mount a tmpfs here")
        return SKIP
    problems = []
    try:
        exports = os.path.join(mnt, "exports")
        env = environment(exports, tmp)
        checker = Checker(exports)
        first = generate(cli, env, "--seed", "1")
        if first.returncode != 0:
            return fail([f"first run failed: {first.stderr}"])
        problems += checker.check("first run")

        filler = os.path.join(mnt, "filler")

        def leave_free(pages):
            if os.path.exists(filler):
                os.unlink(filler)
            if pages is None:
                return
            free = os.statvfs(mnt).f_bavail * os.statvfs(mnt).f_frsize
            fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o644)
            try:
                os.posix_fallocate(fd, 0, max(free - pages * PAGE, PAGE))
            except OSError:
                pass
            os.close(fd)

        inodes = os.path.join(tmp, "inodes")
        fillers = os.path.join(inodes, "fillers")

        def leave_free_inodes(count):
            shutil.rmtree(fillers, ignore_errors=True)
            if count is None:
                return
            os.makedirs(fillers)
            for n in range(os.statvfs(inodes).f_favail - count):
                open(os.path.join(fillers, str(n)), "w").close()

        def sweep(name, exports, checker, fresh, leave=leave_free, unit="pages"):
            """Runs once per free-page (or inode) count until two runs in a row succeed."""
            outcomes = []
            for pages in range(0, 40):
                if fresh:
                    # A first run in a new export folder: no older latest copy whose
                    # replacement frees a page for the state file. It starts with room.
                    leave(None)
                    shutil.rmtree(exports, ignore_errors=True)
                    subprocess.run([cli, "engines"], env=environment(exports, tmp), check=True, capture_output=True)
                    checker = Checker(exports)
                leave(pages)
                before = checker.run_folders()
                result = generate(cli, environment(exports, tmp), "--seed", str(pages + 2))
                label = f"{name}, {pages} {unit} free"
                outcomes.append(result.returncode)
                print(f"{label}: exit {result.returncode}: {result.stderr.strip()}")
                if result.returncode == 0:
                    if len(checker.run_folders()) != len(before) + 1:
                        problems.append(f"{label}: exit 0 without a new run folder")
                elif result.returncode == 1:
                    if "No space left on the disk holding " + exports not in result.stderr:
                        problems.append(f"{label}: exit 1 without the cause: {result.stderr.strip()}")
                    saved = "the run itself is saved in" in result.stderr
                    if len(checker.run_folders()) != len(before) + (1 if saved else 0):
                        problems.append(f"{label}: run folders {len(before)} -> {len(checker.run_folders())}: {result.stderr.strip()}")
                else:
                    problems.append(f"{label}: exit {result.returncode}: {result.stderr.strip()}")
                problems.extend(checker.check(label))
                if outcomes[-2:] == [0, 0]:
                    break
            print(f"{name}: exit codes by free {unit}: {outcomes}")
            if 1 not in outcomes or 0 not in outcomes:
                problems.append(f"{name}: the sweep never went from failure to success: {outcomes}")

        sweep("after a run", exports, checker, fresh=False)
        sweep("first run", os.path.join(mnt, "fresh"), None, fresh=True)

        # Free inodes instead of pages, on a second tmpfs mount: this also reaches the
        # folders a run makes, which take no pages on tmpfs.
        if not mount_tmpfs(inodes, "4m", ",nr_inodes=400"):
            return fail(problems + ["cannot mount a tmpfs with an inode limit"])
        try:
            sweep("first run", os.path.join(inodes, "exports"), None, fresh=True, leave=leave_free_inodes, unit="inodes")
        finally:
            subprocess.run(["umount", inodes])
    finally:
        subprocess.run(["umount", mnt])
    return fail(problems)


def kills(cli, tmp):
    exports = os.path.join(tmp, "exports")
    env = environment(exports, tmp)
    checker = Checker(exports)
    problems = []
    rng = random.Random(22)
    subprocess.run([cli, "engines"], env=env, check=True, capture_output=True)
    started = time.monotonic()
    for kill in range(100):
        process = subprocess.Popen([cli, "generate", "--engine", rng.choice(["Orvell", "Tandu", "Zentri", "Brisko"]),
                                    "--random", "--runs", "50", "--seed", str(kill)],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0.0, 0.35))
        process.send_signal(signal.SIGKILL)
        process.wait()
        # A kill between the run folder's rename and its last archive copy leaves that
        # one finished run short of copies; never more than one per kill.
        problems += checker.check(f"kill {kill + 1}", allow_short_archive=kill + 1)
        if problems:
            break
    runs = checker.run_folders()
    archive = os.listdir(os.path.join(exports, "all_midis"))
    short = [r for r in runs if len([a for a in archive if a.startswith(r + "_")]) != 3]
    print(f"100 kills in {time.monotonic() - started:.1f} s: {len(runs)} finished runs, "
          f"{len(archive)} archive copies, {len(short)} runs short of archive copies")
    return fail(problems)


def signals(cli, tmp):
    problems = []
    for number, sig in enumerate((signal.SIGINT, signal.SIGTERM, signal.SIGHUP)):
        exports = os.path.join(tmp, f"exports_{number}")
        env = environment(exports, tmp)
        process = subprocess.Popen([cli, "generate", "--engine", "Tandu", "--key", "C minor", "--runs", "100000"],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Wait for the first finished run, then interrupt the batch.
        line = process.stdout.readline()
        while line and not line.startswith("Done"):
            line = process.stdout.readline()
        process.send_signal(sig)
        out, err = process.communicate(timeout=60)
        label = signal.Signals(sig).name
        if process.returncode != 128 + sig:
            problems.append(f"{label}: exit {process.returncode}, expected {128 + sig}: {err.strip()}")
        if "stopped after" not in err:
            problems.append(f"{label}: no word of the stop: {err.strip()}")
        problems += Checker(exports).check(label)
    return fail(problems)


def refused(cli, tmp):
    problems = []
    cases = []

    def case(label, exports, prepare, expected, user=None):
        cases.append((label, exports, prepare, expected, user))

    plain = os.path.join(tmp, "plain")

    def archive_is_a_file(exports):
        shutil.rmtree(os.path.join(exports, "all_midis"))
        open(os.path.join(exports, "all_midis"), "w").write("not a folder")

    def state_is_a_folder(exports):
        os.unlink(os.path.join(exports, ".halvix_state.json"))
        os.makedirs(os.path.join(exports, ".halvix_state.json", "keep"))

    case("all_midis a file", plain + "1", archive_is_a_file, plain + "1/all_midis is a file, not a folder")
    case("state file a folder", plain + "2", state_is_a_folder, plain + "2/.halvix_state.json is a folder, not a file")

    if os.geteuid() == 0:
        # A tmpfs mount made read-only after the first run.
        ro = os.path.join(tmp, "ro")
        if mount_tmpfs(ro, "4m"):
            def remount_read_only(exports):
                subprocess.run(["mount", "-o", "remount,ro", ro], check=True)
            case("read-only mount", os.path.join(ro, "exports"), remount_read_only, os.path.join(ro, "exports") + " is read-only")
        else:
            print("note: no tmpfs mount here, the read-only case is left out")

        # A folder of root's that the user "nobody" may not write in, through runuser.
        others = os.path.join(tmp, "others")
        os.chmod(tmp, 0o755)

        def hand_to_nobody(exports):
            os.chmod(exports, 0o755)
            for root, dirs, names in os.walk(exports):
                for name in dirs + names:
                    os.chmod(os.path.join(root, name), 0o755)

        case("not writable for a non-root user", others, hand_to_nobody, "No permission to write in " + others, user="nobody")
    else:
        print("note: not root: the read-only mount and the other user's folder are left out")

    for label, exports, prepare, expected, user in cases:
        env = environment(exports, tmp)
        checker = Checker(exports)
        first = generate(cli, env, "--seed", "7")
        if first.returncode != 0:
            problems.append(f"{label}: the first run failed: {first.stderr.strip()}")
            continue
        problems += checker.check(f"{label}, before")
        prepare(exports)
        before = sorted(os.listdir(exports))
        command = [cli, "generate", "--engine", "Orvell", "--key", "A minor", "--runs", "1"]
        if user:
            command = ["runuser", "-u", user, "--"] + command
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
        if result.returncode != 1 or expected not in result.stderr:
            problems.append(f"{label}: exit {result.returncode}, stderr {result.stderr.strip()!r}, expected {expected!r}")
        if sorted(os.listdir(exports)) != before:
            problems.append(f"{label}: the export folder changed: {before} -> {sorted(os.listdir(exports))}")
        # The folder or file put in the way is not checked as the archive or state file.
        in_the_way = {"state file a folder": "state file", "all_midis a file": "archive copies"}.get(label, "-")
        problems += [p for p in checker.check(f"{label}, after") if in_the_way not in p]
        print(f"{label}: exit {result.returncode}: {result.stderr.strip()}")
        if label == "read-only mount":
            subprocess.run(["umount", os.path.dirname(exports)])

    # An export folder where nothing can be made.
    result = subprocess.run([cli, "generate", "--runs", "1"], env=environment("/proc/halvix_exports", tmp),
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 1 or "Cannot create the export folder /proc/halvix_exports" not in result.stderr:
        problems.append(f"/proc: exit {result.returncode}, stderr {result.stderr.strip()!r}")

    return fail(problems)


def fail(problems):
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


def main():
    cli, mode = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp(prefix="halvix_run_faults_")
    try:
        code = {"disk_full": disk_full, "kills": kills, "signals": signals, "refused": refused}[mode](cli, tmp)
    finally:
        for mnt in ("mnt", "ro", "inodes"):
            if os.path.ismount(os.path.join(tmp, mnt)):
                subprocess.run(["umount", os.path.join(tmp, mnt)])
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"run_faults {mode}:", {0: "passed", SKIP: "skipped"}.get(code, "FAILED"))
    return code


if __name__ == "__main__":
    sys.exit(main())
