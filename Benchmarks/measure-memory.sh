#!/usr/bin/env bash
# Peak resident memory of "tolvane-analyze measure" at 1/24 octave with a 0.1 s history, for 10
# minutes and for 2 hours of stereo 48 kHz (noise and tones, 32-bit float): the two should be
# within 10 % of each other, the history going to its file as it is measured.
#   Benchmarks/measure-memory.sh [BUILD_DIR]   (default ./build; needs python3-scipy and 3 GB of disk)
set -euo pipefail
build="${1:-build}"
analyze="$(cd "$build" && pwd)/Tools/tolvane-analyze/tolvane-analyze"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The files first, in a process of their own: a child forked from a process holding them would count
# that process's memory as its own until it runs the analyser.
/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
from scipy.io import wavfile
rate = 48000
for name, seconds in (("ten-minutes", 600), ("two-hours", 7200)):
    rng = np.random.default_rng(1)
    t = np.arange(rate * seconds, dtype=np.float64) / rate
    left = (0.1 * rng.standard_normal(t.size) + 0.2 * np.sin(2 * np.pi * 1000 * t)).astype(np.float32)
    right = (0.1 * rng.standard_normal(t.size) + 0.2 * np.sin(2 * np.pi * 100 * t)).astype(np.float32)
    del t
    wavfile.write(f"{sys.argv[1]}/{name}.wav", rate, np.stack([left, right], axis=1))
PY

for name in ten-minutes two-hours; do
    /usr/bin/python3 - "$work" "$analyze" "$name" <<'PY'
import os, subprocess, sys, time
work, analyze, name = sys.argv[1:4]
start = time.time()
child = subprocess.Popen([analyze, "measure", f"{work}/{name}.wav", "--bands", "24", "--interval", "0.1",
                          "--history", f"{work}/{name}-history.csv", "--summary", f"{work}/{name}.json",
                          "--jobs", "1", "--quiet"], stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)  # this child's own largest resident set
if status != 0:
    sys.exit(f"{name}: measure failed")
print(f"{name}: peak resident memory {usage.ru_maxrss / 1024:.1f} MB, {time.time() - start:.0f} s")
PY
done
