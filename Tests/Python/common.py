"""What the Python package's tests share: the program, the library called directly, test files."""
import json
import os
import subprocess

import numpy as np
from scipy.io import wavfile

ANALYZE = os.environ["TOLVANE_ANALYZE"]
REFERENCE = os.environ["TOLVANE_REFERENCE"]


def test_signal(seconds=3.0, rate=48000, channels=2, seed=1):
    """Noise with tones, float32, frames x channels."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * rate)) / rate
    columns = [0.05 * rng.standard_normal(t.size) + 0.2 * np.sin(2 * np.pi * f * t) * (t > seconds / 3)
               for f in (1000, 125)[:channels]]
    return np.stack(columns, axis=1).astype(np.float32)


def write_wav(path, samples, rate=48000):
    wavfile.write(path, rate, samples)
    return path


def program(folder, wav, arguments):
    """Runs measure on the file: its JSON summary, history rows (strings) and standard error."""
    summary, history = os.path.join(folder, "s.json"), os.path.join(folder, "h.csv")
    done = subprocess.run([ANALYZE, "measure", wav, "--summary", summary, "--history", history, "--quiet",
                           *arguments], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    with open(summary) as f:
        parsed = json.load(f)
    with open(history) as f:
        rows = [line.rstrip("\n").split(",") for line in f]
    return parsed, rows, done.stderr


def reference(folder, samples, rate, bands, weighting, time_weighting, interval, calibration):
    """The library called directly: each column's Leq, Lmax, Lmin as floats, bit for bit."""
    raw = os.path.join(folder, "samples.f32")
    np.ascontiguousarray(samples, dtype=np.float32).tofile(raw)
    done = subprocess.run([REFERENCE, raw, str(rate), str(samples.shape[1] if samples.ndim == 2 else 1), str(bands),
                           weighting, time_weighting or "none", repr(interval), repr(calibration)],
                          capture_output=True, text=True, check=True)
    return np.array([[float.fromhex(v) if v != "nan" else np.nan for v in line.split()]
                     for line in done.stdout.splitlines()])
