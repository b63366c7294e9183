#!/usr/bin/env python3
"""Proves that the test suite left the user's own export folders alone.

    user_folders_guard.py record <fingerprint file> [<stand-in home>]
    user_folders_guard.py compare <fingerprint file> [<stand-in home>]

CTest runs "record" before the first test and "compare" after the last one. Between the
two, the default export folder (~/halvix_exports) and the one an older version kept on
the Desktop must not change at all: not appear, vanish, gain or lose an entry, count
another run or be written to. Every test is meant to file its runs in a scratch folder;
this catches the one that does not, on any platform, whatever it took for home.

With a stand-in home (the CFFIXED_USER_HOME the tests run with), compare also fails when
a test filed runs there: on a Mac that test would have used the user's real folder had
the stand-in not been set. record empties the stand-in home, so each run starts clean.
"""

import json
import os
import pwd
import shutil
import sys


def homes():
    """Every folder a program may take for the user's home: $HOME (JUCE's choice on
    Linux) and the account's own (CoreFoundation's on a Mac, which ignores $HOME)."""
    found = []
    for home in (os.environ.get("HOME"), pwd.getpwuid(os.getuid()).pw_dir):
        if home and os.path.realpath(home) not in [os.path.realpath(h) for h in found]:
            found.append(home)
    return found


def desktops(home):
    """The Desktop as JUCE finds it: the user-dirs file's XDG_DESKTOP_DIR on Linux when
    that folder exists, and ~/Desktop always (the Mac's, and Linux's fallback)."""
    found = [os.path.join(home, "Desktop")]
    try:
        with open(os.path.join(home, ".config", "user-dirs.dirs"), encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.strip()
                if line.startswith("XDG_DESKTOP_DIR"):
                    value = line.split("=", 1)[-1].strip().strip('"').replace("$HOME", home)
                    if os.path.isdir(value) and value not in found:
                        found.append(value)
    except OSError:
        pass
    return found


def locations():
    result = []
    for home in homes():
        result.append(os.path.join(home, "halvix_exports"))
        result += [os.path.join(desktop, "halvix_exports") for desktop in desktops(home)]
    return result


def mtime(path):
    try:
        return os.stat(path, follow_symlinks=False).st_mtime_ns
    except OSError:
        return None


def fingerprint(folder):
    """Existence, the run counter, the entries with their modification times, and those
    of the archive folder and the state file."""
    if not os.path.lexists(folder):
        return {"exists": False}
    entries = {}
    try:
        for name in os.listdir(folder):
            entries[name] = mtime(os.path.join(folder, name))
    except OSError as error:
        entries = {"unreadable": str(error)}
    counter = None
    try:
        with open(os.path.join(folder, ".halvix_state.json"), encoding="utf-8", errors="replace") as f:
            counter = json.load(f).get("total_generations")
    except (OSError, ValueError, AttributeError):
        pass
    archive = os.path.join(folder, "all_midis")
    return {
        "exists": True,
        "modified": mtime(folder),
        "counter": counter,
        "entry_count": len(entries),
        "entries": entries,
        "archive_count": len(os.listdir(archive)) if os.path.isdir(archive) else None,
        "archive_modified": mtime(archive),
    }


def differences(before, after):
    lines = []
    for key in sorted(set(before) | set(after)):
        if key == "entries":
            continue
        if before.get(key) != after.get(key):
            lines.append(f"{key}: {before.get(key)} -> {after.get(key)}")
    old, new = before.get("entries", {}), after.get("entries", {})
    for name in sorted(set(old) | set(new)):
        if name not in old:
            lines.append(f"new entry {name}")
        elif name not in new:
            lines.append(f"entry gone: {name}")
        elif old[name] != new[name]:
            lines.append(f"entry written to: {name}")
    return lines


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("record", "compare"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    mode, record = sys.argv[1], sys.argv[2]

    if mode == "record":
        if len(sys.argv) > 3:
            shutil.rmtree(sys.argv[3], ignore_errors=True)
            os.makedirs(sys.argv[3])
        prints = {folder: fingerprint(folder) for folder in locations()}
        os.makedirs(os.path.dirname(os.path.abspath(record)), exist_ok=True)
        with open(record, "w", encoding="utf-8") as f:
            json.dump(prints, f, indent=1, sort_keys=True)
        for folder, state in prints.items():
            print(f"{folder}: " + ("absent" if not state["exists"] else
                                   f"{state['entry_count']} entries, counter {state['counter']}"))
        return 0

    try:
        with open(record, encoding="utf-8") as f:
            before = json.load(f)
    except (OSError, ValueError) as error:
        print(f"FAIL: no fingerprint taken before the tests ({error})")
        return 1

    failures = []
    for folder in sorted(set(before) | set(locations())):
        # A folder not looked at before (a user-dirs file written meanwhile) was absent.
        changed = differences(before.get(folder, {"exists": False}), fingerprint(folder))
        if changed:
            shown = changed[:12] + ([f"... and {len(changed) - 12} more"] if len(changed) > 12 else [])
            failures.append(f"{folder}:\n    " + "\n    ".join(shown))

    if len(sys.argv) > 3:
        stand_in = sys.argv[3]
        for folder in [os.path.join(stand_in, "halvix_exports"), os.path.join(stand_in, "Desktop", "halvix_exports")]:
            if os.path.lexists(folder):
                failures.append(f"{folder}:\n    a test filed runs in the user's default place; on a Mac "
                                "that is the user's real export folder")

    if failures:
        print("FAIL: THE TESTS CHANGED THE USER'S OWN EXPORT FOLDERS")
        print("A test made a processor or ran halvix-cli without its own scratch folder")
        print("(HALVIX_EXPORT_ROOT for halvix-cli, a test home for processors):")
        print("\n".join(failures))
        return 1

    print("the user's own export folders are as they were before the tests")
    return 0


if __name__ == "__main__":
    sys.exit(main())
