#!/usr/bin/env python3
"""make_icns.py <resizer> <source.png> <output.icns>

Makes a macOS icon file from one PNG: every size the Finder, the Dock and Launchpad ask
for, at 1x and 2x (16 to 512 points, so 16 to 1024 pixels), each stored as PNG under the
type iconutil gives it. The resizer is ImageMagick (convert or magick) or macOS's sips.
"""

import os
import struct
import subprocess
import sys
import tempfile

# (type, pixels): what `iconutil -c icns` writes for a full .iconset.
ENTRIES = [
    ("icp4", 16), ("ic11", 32),     # 16 pt, 1x and 2x
    ("icp5", 32), ("ic12", 64),     # 32 pt
    ("ic07", 128), ("ic13", 256),   # 128 pt
    ("ic08", 256), ("ic14", 512),   # 256 pt
    ("ic09", 512), ("ic10", 1024),  # 512 pt
]


def resize(resizer, source, size, target):
    if os.path.basename(resizer).startswith("sips"):
        command = [resizer, "-s", "format", "png", "-z", str(size), str(size), source, "--out", target]
    else:
        # No time chunks: the same logo always gives the same bytes.
        command = [resizer, source, "-filter", "Lanczos", "-resize", f"{size}x{size}!", "-strip",
                   "-define", "png:exclude-chunks=date,time", "PNG32:" + target]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    resizer, source, output = sys.argv[1:]
    body = b""
    with tempfile.TemporaryDirectory() as scratch:
        made = {}
        for kind, size in ENTRIES:
            if size not in made:
                made[size] = os.path.join(scratch, f"{size}.png")
                resize(resizer, source, size, made[size])
            with open(made[size], "rb") as f:
                png = f.read()
            body += kind.encode("ascii") + struct.pack(">I", 8 + len(png)) + png
    data = b"icns" + struct.pack(">I", 8 + len(body)) + body
    with open(output + ".part", "wb") as f:
        f.write(data)
    os.replace(output + ".part", output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
