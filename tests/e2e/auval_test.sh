#!/usr/bin/env bash
# Validates the Audio Unit with auval, as a host does before it loads one. auval finds
# only the Audio Units the system has registered, so this build's bundle must be the one
# installed in a Components folder (./scripts/install-plugins puts it there); otherwise
# the test is skipped rather than validate an older copy or install over the user's.
set -u
built="$1"
[ -d "$built" ] || { echo "FAIL: no bundle at $built"; exit 1; }

installed=""
for dir in "$HOME/Library/Audio/Plug-Ins/Components" "/Library/Audio/Plug-Ins/Components"; do
    if diff -rq "$built" "$dir/halvix.component" >/dev/null 2>&1; then
        installed="$dir/halvix.component"
        break
    fi
done
if [ -z "$installed" ]; then
    echo "SKIP: no Components folder holds this build's halvix.component; run JUCE_DIR=<JUCE checkout> ./scripts/install-plugins first"
    exit 77
fi

# auval makes the plug-in in its own process: its processor files into a scratch home
# (CoreFoundation's CFFIXED_USER_HOME), never the user's export folder. The system's
# registrar, not auval, finds the installed bundles, so the user's home still counts there.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=$(CFFIXED_USER_HOME="$home" auval -v augn Hlcp Hlvx 2>&1)
rc=$?
echo "$out" | tail -n 40
if [ "$rc" -ne 0 ] || ! grep -q "AU VALIDATION SUCCEEDED" <<<"$out"; then
    echo "FAIL: auval rejected $installed (exit code $rc)"
    exit 1
fi
