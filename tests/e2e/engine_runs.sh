# Sourced by the end-to-end tests that hand halvix's files to other programs.
# one_run_per_engine <halvix-cli> <home>: makes one run of each engine in that home and
# prints the run's rank files, one path a line, ranks 1 to 3, engines in catalogue order.
# Returns 1 (with the reason on stderr) if a run fails or leaves other than three ranks.
one_run_per_engine() {
    local cli="$1" home="$2" engine out folder files
    mkdir -p "$home"
    for engine in Zentri Orvell Brisko Tandu; do
        if ! out=$(HOME="$home" CFFIXED_USER_HOME="$home" HALVIX_EXPORT_ROOT="$home/halvix_exports" \
                   "$cli" generate --engine "$engine" 2>&1); then
            echo "halvix-cli generate --engine $engine failed: $out" >&2
            return 1
        fi
        folder=$(tail -n 1 <<<"$out") # the run folder is the last line, after the seed and status
        files=$(find "$folder" -maxdepth 1 -name 'rank_[123]_*.mid' | sort)
        if [ "$(grep -c . <<<"$files")" -ne 3 ]; then
            echo "$engine run left other than three rank files in $folder: $files" >&2
            return 1
        fi
        echo "$files"
    done
}
