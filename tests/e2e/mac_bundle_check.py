#!/usr/bin/env python3
"""mac_bundle_check.py <icon.icns> <merged keys .plist>

What the Mac bundles get from this build, checked where no Mac is: the icon file has
every size macOS asks for, each a PNG of its size, and Debian's icns2png reads it; the
keys JUCE merges into each bundle's Info.plist parse as a property list and name that
icon and the texts of the folder-access questions.
"""

import os
import plistlib
import re
import struct
import subprocess
import sys

EXPECTED = {"icp4": 16, "ic11": 32, "icp5": 32, "ic12": 64, "ic07": 128,
            "ic13": 256, "ic08": 256, "ic14": 512, "ic09": 512, "ic10": 1024}


def icon_elements(path):
    """The elements of an icns file as {type: (width, height)}; raises on a bad layout."""
    data = open(path, "rb").read()
    if data[:4] != b"icns" or struct.unpack(">I", data[4:8])[0] != len(data):
        raise ValueError("not an icns file, or its length field is wrong")
    elements, at = {}, 8
    while at < len(data):
        kind, length = data[at:at + 4].decode("latin-1"), struct.unpack(">I", data[at + 4:at + 8])[0]
        payload = data[at + 8:at + length]
        if length < 8 or at + length > len(data):
            raise ValueError(f"element {kind} runs past the end")
        if payload[:8] != b"\x89PNG\r\n\x1a\n" or payload[12:16] != b"IHDR":
            raise ValueError(f"element {kind} is not a PNG")
        elements[kind] = struct.unpack(">II", payload[16:24])
        at += length
    return elements


def main():
    icns, plist = sys.argv[1:3]
    failures = []

    try:
        elements = icon_elements(icns)
    except (OSError, ValueError) as error:
        elements = {}
        failures.append(f"{icns}: {error}")
    for kind, size in EXPECTED.items():
        if elements.get(kind) != (size, size):
            failures.append(f"{icns}: {kind} should be {size}x{size}, is {elements.get(kind)}")
    if set(elements) - set(EXPECTED):
        failures.append(f"{icns}: unexpected elements {sorted(set(elements) - set(EXPECTED))}")

    # An independent reader: libicns lists the elements it finds in the file.
    listing = subprocess.run(["icns2png", "-l", icns], capture_output=True, text=True)
    listed = set(re.findall(r"^\s*'(\w{4})'", listing.stdout, re.MULTILINE))
    if listing.returncode != 0 or listed != set(EXPECTED):
        failures.append(f"icns2png -l lists {sorted(listed)} (exit {listing.returncode})")

    try:
        with open(plist, "rb") as f:
            keys = plistlib.load(f)
    except Exception as error:  # JUCE would drop an unparsable document without a word
        keys = {}
        failures.append(f"{plist} is no property list: {error}")
    if keys.get("CFBundleIconFile") != os.path.basename(icns):
        failures.append(f"CFBundleIconFile is {keys.get('CFBundleIconFile')!r}, the icon is {os.path.basename(icns)}")
    for key in ("NSDesktopFolderUsageDescription", "NSDocumentsFolderUsageDescription", "NSDownloadsFolderUsageDescription"):
        if not str(keys.get(key, "")).strip():
            failures.append(f"{key} is missing or empty")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{os.path.basename(icns)}: {len(elements)} sizes, named by the merged Info.plist keys")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
