#!/usr/bin/env bash
# Time and peak resident memory of "tolvane-analyze merge" over 100, 1,000 and 5,000 JSON summaries
# of 1/24 octave (one real summary, copied under other input names): the time per summary should
# stay flat as the count grows, the table being written a summary at a time.
#   Benchmarks/merge-scaling.sh [BUILD_DIR]   (default ./build)
set -euo pipefail
build="${1:-build}"
analyze="$(cd "$build" && pwd)/Tools/tolvane-analyze/tolvane-analyze"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
from scipy.io import wavfile
rng = np.random.default_rng(3)
wavfile.write(f"{sys.argv[1]}/take.wav", 48000, (0.1 * rng.standard_normal(48000)).astype(np.float32))
PY
"$analyze" measure -q "$work/take.wav" --bands 24 --summary "$work/take.json"

/usr/bin/python3 - "$work" "$analyze" <<'PY'
import os, subprocess, sys, time
work, analyze = sys.argv[1:3]
template = open(f"{work}/take.json").read()
os.makedirs(f"{work}/s", exist_ok=True)
for i in range(5000):
    with open(f"{work}/s/{i:05d}.json", "w") as f:
        f.write(template.replace('"input": "', f'"input": "{i:05d}-', 1))
for count in (100, 1000, 5000):
    names = [f"{work}/s/{i:05d}.json" for i in range(count)]
    start = time.time()
    child = subprocess.Popen([analyze, "merge", *names, "--output", f"{work}/table-{count}.csv"])
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"merge of {count} failed")
    elapsed = time.time() - start
    print(f"{count} summaries: {elapsed:.2f} s, {1000 * elapsed / count:.2f} ms a summary, "
          f"peak resident memory {usage.ru_maxrss / 1024:.1f} MB")
PY
