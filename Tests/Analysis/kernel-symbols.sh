#!/bin/sh
# The kernel objects, each compiled for its own instruction set, may share no code with each other
# or with the rest of the program: the linker would keep one copy of a shared instance and a
# caller compiled for another instruction set could run it. So each object must define exactly one
# global symbol, its own entry (a name matching ENTRY with <set> the object's instruction set), and
# nothing weak (template instances and inline functions are weak when their linkage is external).
#   kernel-symbols.sh ENTRY OBJECT...   (ENTRY an extended regular expression, "SET" for the set)
entry="$1"
shift
status=0
for object in "$@"; do
    # Symbols a sanitizer adds for its own bookkeeping (ASan's ODR indicators) are not code.
    globals=$(nm --defined-only -C "$object" | awk '($2 ~ /^[A-Z]$/ || $2 == "u") && $3 !~ /^__(odr_)?asan|^__sancov/ { $1 = ""; print }')
    count=$(printf '%s\n' "$globals" | grep -c .)
    pattern="^ [RDT] $(printf '%s' "$entry" | sed 's/SET/(sse2|avx2|avx512)/g')"
    if [ "$count" -ne 1 ] || ! printf '%s\n' "$globals" | grep -Eq "$pattern"; then
        echo "$object defines other global symbols than its own entry:"
        printf '%s\n' "$globals"
        status=1
    else
        echo "$object:$globals"
    fi
done
exit $status
