#!/usr/bin/python3
"""Cross-checks "tolvane-analyze measure" against SciPy: for octaves and thirds at 44.1, 48 and
96 kHz, SciPy designs each band as the 4th-order Butterworth band-pass between the band's edges
(scipy.signal.butter(4, [f1, f2], btype="bandpass", fs=fs, output="sos")), filters the same
stereo test signal in double precision, and takes the Leq (10 lg of the mean square, the two
channels' mean squares averaged). Every band must agree within 0.05 dB.

    measure_scipy_crosscheck.py TOLVANE_ANALYZE
"""
import csv
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal
from scipy.io import wavfile

TOLERANCE_DB = 0.05


def test_signal(rate, seconds=6.0):
    """Noise, tones and a chirp, different in each channel, as 32-bit floats."""
    rng = np.random.default_rng(2026)
    t = np.arange(int(rate * seconds)) / rate
    left = 0.1 * rng.standard_normal(t.size) + 0.3 * np.sin(2 * np.pi * 1000 * t) + 0.2 * np.sin(2 * np.pi * 50 * t)
    right = 0.05 * rng.standard_normal(t.size) + 0.2 * signal.chirp(t, 20, seconds, 18000, method="logarithmic")
    return np.stack([left, right], axis=1).astype(np.float32)


def main():
    analyze = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for rate in (44100, 48000, 96000):
            samples = test_signal(rate)
            wav = os.path.join(folder, f"signal-{rate}.wav")
            wavfile.write(wav, rate, samples)
            audio = samples.astype(np.float64)
            for bands in (1, 3):
                summary = os.path.join(folder, f"summary-{rate}-{bands}.csv")
                subprocess.run([analyze, "measure", wav, "--bands", str(bands), "--summary", summary, "--quiet"],
                               check=True, stderr=subprocess.DEVNULL)
                with open(summary, newline="") as file:
                    rows = [row for row in csv.DictReader(file) if row["label"] != "broadband"]
                differences = []
                for row in rows:
                    lower, upper = float(row["lower_hz"]), float(row["upper_hz"])
                    sos = signal.butter(4, [lower, upper], btype="bandpass", fs=rate, output="sos")
                    filtered = signal.sosfilt(sos, audio, axis=0)
                    leq = 10 * np.log10(np.mean(filtered ** 2))
                    differences.append(abs(float(row["leq_db"]) - leq))
                    if differences[-1] > TOLERANCE_DB:
                        failures += 1
                        print(f"FAIL {rate} Hz, 1/{bands} octave, {row['label']} Hz: tolvane {row['leq_db']} dB, "
                              f"SciPy {leq:.4f} dB")
                print(f"{rate} Hz, 1/{bands} octave: {len(rows)} bands, largest difference {max(differences):.4f} dB")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
