#!/bin/sh
# Every C++ source of the project as clang-format (the project's .clang-format) writes it: the
# files named by their differences from it, and a failure when there are any.
#   format-check.sh SOURCE_ROOT
root="$1"
cd "$root" || exit 1
if [ -d .git ] && command -v git >/dev/null; then
    files=$(git ls-files '*.cpp' '*.h')
else
    files=$(find Source Tools Tests Benchmarks Python -name '*.cpp' -o -name '*.h')
fi
# One run over every file: clang-format names each file and line that differs.
# shellcheck disable=SC2086
differing=$(clang-format --dry-run --Werror $files 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ -n "$differing" ]; then
    for file in $differing; do
        echo "$file: not as clang-format writes it (clang-format -i $file)"
    done
    exit 1
fi
echo "every source file as clang-format writes it"
