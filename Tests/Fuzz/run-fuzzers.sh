#!/usr/bin/env bash
# Runs each fuzzer for a bounded time (FUZZ_SECONDS, default 60) from the corpus kept in the
# repository; fails on any crash, hang (an input taking over 10 s), leak or sanitizer report.
#   Tests/Fuzz/run-fuzzers.sh BUILD_DIR
set -euo pipefail
build_dir="$1"
corpus="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/corpus"
seconds="${FUZZ_SECONDS:-60}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Inputs that crash, hang or leak are kept here for reproduction: FUZZER ARTIFACT.
artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for pair in settings:tolvane_settings_fuzzer audio:tolvane_audio_input_fuzzer; do
    name="${pair%%:*}"
    fuzzer="${pair#*:}"
    # New inputs go to a scratch copy; the kept corpus stays as it is.
    mkdir -p "$work/$name"
    cp "$corpus/$name"/* "$work/$name/"
    echo "== fuzzing $name for ${seconds} s"
    (cd "$work" && "$build_dir/Tests/Fuzz/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$work/$name" 2>&1 | tail -n 25)
done
echo "fuzzing: no crash, hang, leak or report"
