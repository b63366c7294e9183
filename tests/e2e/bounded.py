#!/usr/bin/env python3
"""bounded.py <seconds> <command> [<argument>...]

Runs the command and ends it if it is still running after that many seconds, so that a
hang fails a test instead of stalling the suite. Exits with the command's exit code
(128 + the signal's number when a signal ended it), or 124 when it had to be ended: what
GNU timeout does, which a Mac does not have.
"""

import subprocess
import sys


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    seconds = float(sys.argv[1])
    try:
        code = subprocess.run(sys.argv[2:], timeout=seconds).returncode
    except subprocess.TimeoutExpired:
        print(f"bounded.py: {sys.argv[2]} still running after {seconds:g} s; ended it", file=sys.stderr)
        return 124
    except OSError as error:
        print(f"bounded.py: cannot run {sys.argv[2]}: {error}", file=sys.stderr)
        return 127
    return 128 - code if code < 0 else code


if __name__ == "__main__":
    sys.exit(main())
