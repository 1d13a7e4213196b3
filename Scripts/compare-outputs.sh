#!/usr/bin/env bash
# Runs the same analyses with two builds of tolvane-analyze and compares every output byte for
# byte: what a change that should keep the outputs must leave as they are.
#   Scripts/compare-outputs.sh OLD_BUILD_DIR NEW_BUILD_DIR [WORK_DIR]
# Prints one line per output ("same" or "DIFFERS") and exits 1 when any differs.
set -euo pipefail
old="$(cd "$1" && pwd)/Tools/tolvane-analyze/tolvane-analyze"
new="$(cd "$2" && pwd)/Tools/tolvane-analyze/tolvane-analyze"
work="${3:-$(mktemp -d)}"
mkdir -p "$work/in" "$work/old/clock" "$work/new/clock"

/usr/bin/python3 - "$work/in" <<'PY'
import sys
import numpy as np
from scipy.io import wavfile
rate = 48000
rng = np.random.default_rng(7)
t = np.arange(rate * 12) / rate
left = 0.1 * rng.standard_normal(t.size) + 0.3 * np.sin(2 * np.pi * 440 * t) * (t > 3)
right = 0.1 * rng.standard_normal(t.size) + 0.2 * np.sin(2 * np.pi * 3000 * t) + 0.5 * np.sin(2 * np.pi * 100 * t) * ((t > 6) & (t < 8))
wavfile.write(f"{sys.argv[1]}/20260601_120000.wav", rate, np.stack([left, right], axis=1).astype(np.float32))
wavfile.write(f"{sys.argv[1]}/20260601_121000.wav", 44100, (0.2 * rng.standard_normal((44100 * 5, 1))).astype(np.float32))
PY

run() {
    local build="$1" out="$2"
    cd "$work/in"
    "$build" 20260601_120000.wav --res 1/3 --levels "$out/levels.csv" --summary "$out/summary.json" --png "$out/spectrum.png" --quiet
    "$build" 20260601_120000.wav --res 1/48 --sharp --summary "$out/sharp.csv" --spectrogram "$out/analyzer-spectrogram.png" --quiet
    "$build" measure 20260601_120000.wav 20260601_121000.wav --summary "$out/{name}-thirds.json" --history "$out/{name}-thirds.csv" --quiet
    "$build" measure 20260601_120000.wav --bands 24 --weighting A --time-weighting F --history-stats max,l90 --summary "$out/a24.csv" --history "$out/a24-history.csv" --png "$out/a24.png" --quiet
    "$build" measure 20260601_120000.wav --bands 1 --interval 1 --summary "$out/octaves.json" --history "$out/octaves.csv" --spectrogram "$out/octaves.png" --quiet
    "$build" measure 20260601_120000.wav 20260601_121000.wav --time-from-name %Y%m%d_%H%M%S --time-zone Europe/Berlin --screen --weighting A --time-weighting F --interval 60 --events "$out/{name}-events.csv" --event-threshold -20 --summary "$out/{name}-clock.json" --history "$out/clock/{name}.csv" --quiet
    "$build" merge "$out/20260601_120000-clock.json" "$out/20260601_121000-clock.json" --output "$out/merged.csv" --wide --gaps "$out/gaps.csv" 2>/dev/null
    "$build" rate "$out/clock/20260601_120000.csv" "$out/clock/20260601_121000.csv" --output "$out/rating.csv" --time-zone Europe/Berlin --min-coverage 1 2>/dev/null
}
run "$old" "$work/old"
run "$new" "$work/new"

status=0
while IFS= read -r -d '' file; do
    name="${file#"$work/old/"}"
    if cmp -s "$file" "$work/new/$name"; then
        echo "same     $name"
    else
        echo "DIFFERS  $name"
        status=1
    fi
done < <(find "$work/old" -type f -print0 | sort -z)
exit "$status"
