#!/usr/bin/env bash
# Builds the fuzz targets and runs them.
#
#   fuzz/run.sh TARGET|all SECONDS
#   fuzz/run.sh totals          time, executions and findings per target so far
#
# TARGET is one of: font_subset font_whole font_cleartext font_pfb
# font_listing font_roundtrip font_list options api_subset api_forms. Each target runs for
# SECONDS and grows its corpus in fuzz/corpus-run/TARGET (kept between runs,
# never committed); it starts from the seeds in fuzz/corpus and, for the
# font targets, from the real fonts of fonts-lmodern and fonts-urw-base35,
# copied into fuzz/corpus-run/real the first time. Findings go to
# fuzz/corpus-run/artifacts/TARGET/, logs to fuzz/corpus-run/logs/, and each
# run adds a line to fuzz/corpus-run/history.tsv (time, target, seconds run,
# executions, coverage, features, corpus size, verdict), so the total time a
# target has run can be summed (fuzz/run.sh totals prints the sums).
#
# With "all", FUZZ_JOBS targets (default 2) run at the same time.
# The exit status is nonzero when any target reports a finding (crash,
# sanitizer report, leak, timeout, out of memory, a failed output check).
set -u

# Everything is inside one function, read whole before it runs: the script
# may be edited while a long run is going on.
main() {

    usage() {
        echo "usage: fuzz/run.sh TARGET|all SECONDS" >&2
        echo "targets: $ALL_TARGETS" >&2
        exit 2
    }

    if [ "${1:-}" = totals ]; then
        local history
        history=$(cd "$(dirname "$0")" && pwd)/corpus-run/history.tsv
        [ -f "$history" ] || { echo "fuzz/run.sh: no runs recorded yet" >&2; exit 1; }
        awk -F'\t' '{ secs[$2] += $3; execs[$2] += $4; cov[$2] = $5; ft[$2] = $6; runs[$2]++;
                       if ($8 == "FINDING") bad[$2]++ }
                     END { for (t in secs) printf "%-15s %3d runs %7d s %11d executions  last cov %s ft %s  findings %d\n",
                                                 t, runs[t], secs[t], execs[t], cov[t], ft[t], bad[t] }' "$history" | sort
        exit 0
    fi

    ALL_TARGETS="font_subset font_whole font_cleartext font_pfb font_listing font_roundtrip font_list options api_subset api_forms"
    [ $# -eq 2 ] || usage
    WHICH=$1
    SECONDS_EACH=$2
    case $SECONDS_EACH in '' | *[!0-9]*) usage ;; esac

    ROOT=$(cd "$(dirname "$0")/.." && pwd)
    BUILD=$ROOT/build-fuzz
    RUN=$ROOT/fuzz/corpus-run
    JOBS=${FUZZ_JOBS:-2}

    if [ "$WHICH" = all ]; then
        TARGETS=$ALL_TARGETS
    else
        case " $ALL_TARGETS " in *" $WHICH "*) TARGETS=$WHICH ;; *) usage ;; esac
    fi

    mkdir -p "$RUN/logs" "$RUN/artifacts" "$BUILD"

    # Several runs may start at once: one builds, the others wait for it.
    {
        flock 9
        if [ ! -f "$BUILD/CMakeCache.txt" ]; then
            (cd "$ROOT" && cmake --preset fuzz >"$RUN/logs/configure.log" 2>&1) || {
                cat "$RUN/logs/configure.log" >&2
                echo "fuzz/run.sh: configuring the fuzz build failed" >&2
                exit 1
            }
        fi
        cmake --build "$BUILD" -j "$(nproc)" >"$RUN/logs/build.log" 2>&1 || {
            tail -n 40 "$RUN/logs/build.log" >&2
            echo "fuzz/run.sh: building the fuzz targets failed" >&2
            exit 1
        }
        if [ ! -d "$RUN/real" ]; then
            mkdir -p "$RUN/real.tmp"
            for f in /usr/share/texmf/fonts/type1/public/lm/*.pfb /usr/share/fonts/type1/urw-base35/*.t1; do
                [ -f "$f" ] && cp "$f" "$RUN/real.tmp/"
            done
            mv "$RUN/real.tmp" "$RUN/real"
        fi
    } 9>"$BUILD/.fuzz-lock"
    [ -n "$(ls -A "$RUN/real" 2>/dev/null)" ] ||
        echo "fuzz/run.sh: no real fonts installed (fonts-lmodern, fonts-urw-base35): seeds from fuzz/corpus only" >&2

    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

    # Runs one target; writes its summary line to $RUN/logs/TARGET.summary.
    run_target() {
        local target=$1
        local seeds=("$ROOT/fuzz/corpus/$target")
        case $target in
        font_* | api_*) [ "$target" = font_list ] || seeds=("$ROOT/fuzz/corpus/font" "$RUN/real") ;;
        esac
        local corpus=$RUN/$target
        local artifacts=$RUN/artifacts/$target
        local log
        log=$RUN/logs/$target-$(date +%Y%m%d-%H%M%S).log
        mkdir -p "$corpus" "$artifacts"
        local before
        before=$(ls -A "$artifacts" | wc -l)
        local scratch
        scratch=$(mktemp -d "/dev/shm/glyphcut-fuzz-run-$target.XXXXXX" 2>/dev/null ||
            mktemp -d "/tmp/glyphcut-fuzz-run-$target.XXXXXX")
        local start
        start=$(date +%s)
        GLYPHCUT_FUZZ_SCRATCH=$scratch "$BUILD/fuzz/fuzz_$target" -timeout=10 -rss_limit_mb=2048 -max_total_time="$SECONDS_EACH" \
            -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1
        local rc=$?
        local elapsed=$(($(date +%s) - start))
        rm -rf "$scratch"
        local after
        after=$(ls -A "$artifacts" | wc -l)
        local execs cov ft corp
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
        ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
        corp=$(grep -o 'corp: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
        local verdict=ok
        if [ $rc -ne 0 ] || [ "$after" -gt "$before" ] || grep -q -E '^(==[0-9]+==ERROR|SUMMARY: )' "$log"; then
            verdict=FINDING
        fi
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$target" "$elapsed" \
            "${execs:-0}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$verdict" >>"$RUN/history.tsv"
        printf '%-15s %6ss  execs %-10s cov %-6s ft %-7s corpus %-6s %s\n' "$target" "$elapsed" \
            "${execs:-0}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$verdict" >"$RUN/logs/$target.summary"
        if [ "$verdict" != ok ]; then
            {
                echo "---- $target: exit status $rc; log $log"
                grep -E -A 30 '^(==[0-9]+==ERROR|.*runtime error|.*libFuzzer: |.*SUMMARY)' "$log" | head -n 60
                ls -l "$artifacts"
            } >>"$RUN/logs/$target.summary"
        fi
        [ "$verdict" = ok ]
    }

    status=0
    running=0
    for t in $TARGETS; do
        run_target "$t" &
        running=$((running + 1))
        if [ "$running" -ge "$JOBS" ]; then
            wait -n || status=1
            running=$((running - 1))
        fi
    done
    while [ "$running" -gt 0 ]; do
        wait -n || status=1
        running=$((running - 1))
    done

    for t in $TARGETS; do cat "$RUN/logs/$t.summary"; done
    [ $status -eq 0 ] || echo "fuzz/run.sh: findings above" >&2
    exit $status
}

main "$@"
exit $?
