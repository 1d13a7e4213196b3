#!/usr/bin/python3
"""Writes a synthetic day of a noise survey into a folder, as a recorder on a schedule leaves it:
the calibrator's 1 kHz tone (94 dB at the microphone, recorded at -20 dBFS) before and after, and
24 recordings of the first 5 minutes of every hour from 07:00 on 15 January 2026 (UTC, named as an
AudioMoth names them: 20260115_070000.WAV), 8 kHz mono 16-bit. The background is louder by day
than at night, and three vehicles pass in the day's hours.

    /usr/bin/python3 Scripts/survey-example.py FOLDER
"""
import datetime
import os
import sys

import numpy as np
from scipy.io import wavfile

rate = 8000
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
rng = np.random.default_rng(12)


def tone(seconds, dbfs):
    t = np.arange(int(seconds * rate)) / rate
    samples = 10 ** (dbfs / 20) * np.sin(2 * np.pi * 1000 * t)
    samples[:rate] += 0.05 * rng.standard_normal(rate)  # the calibrator being fitted
    return samples


def write(name, samples):
    wavfile.write(os.path.join(folder, name), rate, np.round(np.clip(samples, -1, 1) * 32767).astype(np.int16))


write("cal-before.wav", tone(12, -20.0))
write("cal-after.wav", tone(12, -20.1))

# With the calibrator's 94 dB at -20 dBFS (a sine of amplitude 0.1), a level L dB is an RMS of
# 10^((L - 114) / 20) / sqrt(2) of full scale.
def rms(level):
    return 10 ** ((level - 114) / 20) / np.sqrt(2)


start = datetime.datetime(2026, 1, 15, 7)
for hour in range(24):
    at = start + datetime.timedelta(hours=hour)
    local = at.hour
    level = 58 if 7 <= local < 19 else 52 if 19 <= local < 23 else 44
    samples = rms(level) * rng.standard_normal(5 * 60 * rate)
    if hour in (2, 5, 9):  # a vehicle passing: 20 s rising to about 78 dB and falling again
        passing = np.hanning(20 * rate) * rms(78) * rng.standard_normal(20 * rate)
        samples[60 * rate:80 * rate] += passing
    write(at.strftime("%Y%m%d_%H%M%S.WAV"), samples)
