#!/usr/bin/env bash
# Checks the LV2 bundle's Turtle with Debian's LV2 tools: serdi for syntax (lv2_validate
# alone passes a file it cannot parse), then lv2_validate over all files at once, so
# that links between them are checked against the LV2 vocabularies Debian ships.
set -uo pipefail
bundle="$(cd "$1" && pwd)"
mapfile -t ttl < <(find "$bundle" -maxdepth 1 -name '*.ttl' | sort)
[ ${#ttl[@]} -ge 3 ] || { echo "FAIL: expected manifest, plug-in and UI Turtle in $bundle, found: ${ttl[*]}"; exit 1; }
for tool in serdi lv2_validate sord_validate; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (Debian: serdi lv2-dev sordi; ./scripts/test installs them)"; exit 1; }
done
failures=0

for f in "${ttl[@]}"; do
    # Relative links resolve against the bundle, as a host reads them.
    if ! serdi -q -i turtle -o ntriples "$f" "file://$bundle/" >/dev/null; then
        echo "FAIL: serdi cannot parse $(basename "$f")"
        failures=$((failures + 1))
    fi
done

# Errors nobody on our side can change, each with why. None today.
allowed=()

report=$(lv2_validate "${ttl[@]}" 2>&1)
status=$?
# Each error is a block: the "error:" line and its indented subject, property, object.
errors=$(awk '/^error:/ { if (e != "") print e; e = $0; next }
              /^$/ { next }
              /^ / && e != "" { sub(/^ +/, ""); e = e " | " $0; next }
              { if (e != "") print e; e = "" }
              END { if (e != "") print e }' <<<"$report")
unexpected=0
while IFS= read -r e; do
    [ -n "$e" ] || continue
    known=0
    for a in "${allowed[@]}"; do [[ "$e" == *"$a"* ]] && known=1; done
    if [ $known -eq 0 ]; then echo "FAIL: lv2_validate: $e"; unexpected=$((unexpected + 1)); fi
done <<<"$errors"
summary=$(grep -E '^Found [0-9]+ errors' <<<"$report" || true)
echo "lv2_validate: ${summary:-no summary} (exit $status)"
[ -n "$summary" ] || { echo "FAIL: lv2_validate printed no summary:"; echo "$report"; failures=$((failures + 1)); }
if [ $unexpected -eq 0 ] && [ $status -ne 0 ] && [ ${#allowed[@]} -eq 0 ]; then
    echo "FAIL: lv2_validate exit $status without an error we could read:"; echo "$report"
    failures=$((failures + 1))
fi
failures=$((failures + unexpected))

[ $failures -eq 0 ] && echo "LV2 metadata: ${#ttl[@]} files parse and validate"
exit $((failures > 0))
