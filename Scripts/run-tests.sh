#!/usr/bin/env bash
# Every test: set up, build everything, run the test suite, then run the engine's tests again in
# sanitizer builds (address + undefined behaviour, and thread). TOLVANE_SKIP_SANITIZERS=1 skips
# the sanitizer builds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

configure_and_build "$build_dir"
(cd "$build_dir" && ctest --output-on-failure -j "$jobs")

if [[ "${TOLVANE_SKIP_SANITIZERS:-0}" != "1" ]]; then
    for sanitizers in address,undefined thread; do
        dir="$build_dir-${sanitizers//,/-}"
        echo
        echo "== engine tests with -fsanitize=$sanitizers"
        configure_and_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_ENGINE_ONLY=ON \
            -DTOLVANE_BUILD_BENCHMARKS=OFF -DTOLVANE_SANITIZE="$sanitizers" -- tolvane_engine_tests
        (cd "$dir" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1 \
            ctest --output-on-failure -j "$jobs")
    done
fi
