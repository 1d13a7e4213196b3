#!/usr/bin/env bash
# Every test: set up, build everything, run the test suite; then the analysis, measurement, plug-in,
# analyser, loudness and Python suites again with address and undefined-behaviour sanitizers, the analysis and
# plug-in suites and the measurement's parallel jobs (the concurrency stress test among them) with the
# thread sanitizer, and the fuzzers (clang, libFuzzer) for a bounded time. TOLVANE_SKIP_SANITIZERS=1
# skips the sanitizer builds and the fuzzers.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# The sanitizer builds compile the framework's modules as the plain build does and take its objects
# from ccache (the time macros of a module are no reason to compile it again).
export CCACHE_SLOPPINESS=time_macros

configure_and_build "$build_dir"
(cd "$build_dir" && ctest --output-on-failure -j "$jobs")

if [[ "${TOLVANE_SKIP_SANITIZERS:-0}" != "1" ]]; then
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

    echo
    echo "== analysis, measurement, plug-in, analyser and Python suites with -fsanitize=address,undefined"
    dir="$build_dir-address-undefined"
    configure_and_build "$dir" -DTOLVANE_BUILD_BENCHMARKS=OFF \
        -DTOLVANE_SANITIZE=address,undefined,float-divide-by-zero -DTOLVANE_SANITIZE_FRAMEWORK=OFF -- \
        tolvane_analysis_tests tolvane_measurement_tests tolvane_loudness_tests tolvane_plugin_tests tolvane-analyze \
        tolvane_analyze_tests _tolvane tolvane_measurement_reference
    # The suites labelled for it (Tests/CMakeLists.txt: tolvane_add_test_suite's ADDRESS_SANITIZER).
    (cd "$dir" && ctest --output-on-failure -j "$jobs" -L address-sanitizer)

    echo
    echo "== analysis and plug-in tests with -fsanitize=thread"
    dir="$build_dir-thread"
    configure_and_build "$dir" -DTOLVANE_BUILD_BENCHMARKS=OFF -DTOLVANE_SANITIZE=thread -- \
        tolvane_analysis_tests tolvane_plugin_tests tolvane-analyze tolvane_analyze_tests
    # The suites labelled for it (Tests/CMakeLists.txt: tolvane_add_test_suite's THREAD_SANITIZER).
    (cd "$dir" && ctest --output-on-failure -j "$jobs" -L thread-sanitizer)

    echo
    echo "== fuzzers (clang, address and undefined-behaviour sanitizers)"
    dir="$build_dir-fuzz"
    CC=clang CXX=clang++ configure_and_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_FUZZ=ON \
        -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCHMARKS=OFF -DTOLVANE_SANITIZE=address,undefined,fuzzer-no-link
    "$repo_root/Tests/Fuzz/run-fuzzers.sh" "$dir"
fi
