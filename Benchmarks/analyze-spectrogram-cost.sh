#!/usr/bin/env bash
# What --spectrogram adds to tolvane-analyze: 10 minutes of stereo noise at 1/3 octave and three
# minutes at 1/192 octave, the analysis with a summary alone and with the spectrogram besides, each
# the best of three runs of processor time.
#   Benchmarks/analyze-spectrogram-cost.sh [BUILD_DIR]   (default ./build; needs python3-scipy)
set -euo pipefail
build="${1:-build}"
analyze="$build/Tools/tolvane-analyze/tolvane-analyze"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
from scipy.io import wavfile
rng = np.random.default_rng(1)
for name, seconds in (("ten-minutes", 600), ("three-minutes", 180)):
    wavfile.write(f"{sys.argv[1]}/{name}.wav", 48000, (0.1 * rng.standard_normal((48000 * seconds, 2))).astype(np.float32))
PY

best() {
    local best=""
    for _ in 1 2 3; do
        local seconds
        seconds=$( { /usr/bin/time -f "%U %S" "$analyze" "$@" --quiet >/dev/null; } 2>&1 | awk '{print $1 + $2}')
        if [[ -z "$best" ]] || awk -v a="$seconds" -v b="$best" 'BEGIN{exit !(a < b)}'; then best="$seconds"; fi
    done
    echo "$best"
}

for case in "ten-minutes 1" "three-minutes 7"; do
    read -r name res <<<"$case"
    plain=$(best "$work/$name.wav" --res "$res" --summary "$work/s.csv")
    with=$(best "$work/$name.wav" --res "$res" --summary "$work/s.csv" --spectrogram "$work/s.png")
    awk -v n="$name" -v r="$res" -v p="$plain" -v w="$with" \
        'BEGIN{printf "%s, --res %s: summary %.2f s, with --spectrogram %.2f s (%+.1f %%)\n", n, r, p, w, 100 * (w / p - 1)}'
done
