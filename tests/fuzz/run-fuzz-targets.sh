#!/bin/sh
# Runs every fuzz target of the fuzz build for a while, a few at a time:
#   run-fuzz-targets.sh <fuzz build folder> <seconds per target> <targets at once>
# Each target starts from its seeds in tests/fuzz/corpus/<name>/ and keeps what
# it finds in <build>/fuzz-corpus/<name>/; an input that crashes it is saved
# in <build>/fuzz-crashes/<name>/, its output in <build>/fuzz-logs/<name>.log.
# Prints a line per target: its executions and whether it crashed.

# One target: run-fuzz-targets.sh --one <build> <seconds> <name>
if [ "$1" = --one ]; then
    build=$2
    seconds=$3
    name=$4
    here=$(cd "$(dirname "$0")" && pwd)
    seeds=$here/corpus/$name
    log=$build/fuzz-logs/$name.log
    mkdir -p "$build/fuzz-corpus/$name" "$build/fuzz-crashes/$name"
    # Qt's runtime folder, which it would otherwise make in the temporary folder.
    mkdir -p -m 700 "$build/fuzz-runtime"
    # Every input is written to a file of the simulated unit: a folder in
    # memory takes it many times faster than a disk.
    [ -w /dev/shm ] && TMPDIR=/dev/shm && export TMPDIR
    LSAN_OPTIONS=suppressions=$here/lsan.supp XDG_RUNTIME_DIR=$build/fuzz-runtime \
        QT_QPA_PLATFORM=offscreen KOLVA_SIM_ROOT= \
        "$build/tests/fuzz/fuzz_$name" \
        -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$name/" \
        "$build/fuzz-corpus/$name" "$seeds" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ $status -eq 0 ]; then
        echo "fuzz_$name: ${runs:-?} executions, no crash"
    else
        echo "fuzz_$name: ${runs:-?} executions, CRASHED (see $log)"
    fi
    exit $status
fi

build=$(cd "$1" && pwd) || exit 1
mkdir -p "$build/fuzz-logs"
ls "$build/tests/fuzz" | sed -n 's/^fuzz_\([a-z]*\)$/\1/p' \
    | xargs -P "$3" -I '{}' sh "$0" --one "$build" "$2" '{}'
