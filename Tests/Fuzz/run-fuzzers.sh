#!/usr/bin/env bash
# Runs each fuzzer from the corpus kept in the repository; fails on any crash, hang (an input
# taking over 10 s), leak or sanitizer report.
#   Tests/Fuzz/run-fuzzers.sh BUILD_DIR
# By default a fixed number of inputs from a fixed seed (about a minute each here), which keeps the
# test command's search close to the one that passed here (libFuzzer still varies a little from run
# to run). FUZZ_SECONDS=N explores instead: N seconds each from a random seed; findings, once
# fixed, go into the corpus, which every run replays.
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
corpus="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Inputs that crash, hang or leak are kept here for reproduction: FUZZER ARTIFACT.
artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fuzz_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for entry in settings:tolvane_settings_fuzzer:2000000 audio:tolvane_audio_input_fuzzer:40000 \
    response:tolvane_response_fuzzer:1000000 history:tolvane_history_fuzzer:300000; do
    IFS=: read -r name fuzzer runs <<<"$entry"
    dictionary=()
    [[ -f "$fuzz_dir/$name.dict" ]] && dictionary=(-dict="$fuzz_dir/$name.dict")
    if [[ -n "${FUZZ_SECONDS:-}" ]]; then
        bound=(-max_total_time="$FUZZ_SECONDS")
        echo "== fuzzing $name for $FUZZ_SECONDS s"
    else
        bound=(-runs="$runs" -seed=20261213)
        echo "== fuzzing $name: $runs inputs from a fixed seed"
    fi
    # New inputs go to a scratch copy; the kept corpus stays as it is.
    mkdir -p "$work/$name"
    cp "$corpus/$name"/* "$work/$name/"
    (cd "$work" && "$build_dir/Tests/Fuzz/$fuzzer" "${bound[@]}" "${dictionary[@]}" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$work/$name" 2>&1 | tail -n 25)
done
echo "fuzzing: no crash, hang, leak or report"
