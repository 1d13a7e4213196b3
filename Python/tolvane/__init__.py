"""Standard octave and fractional-octave band levels of audio, as ``tolvane-analyze measure`` takes
them: the same code, so the same numbers, returned as an ``xarray.Dataset``.

    import tolvane
    levels = tolvane.measure(samples, 48000, bands=3, weighting="A", time_weighting="F")
    levels.leq.sel(band="1000")

``measure`` takes a NumPy array (frames, or frames x channels; float32 or float64),
``measure_file`` a file read as the program reads it, and ``Meter`` blocks of any size in turn.
"""

import os

import numpy as np
import xarray as xr

from . import _tolvane

__all__ = ["measure", "measure_file", "Meter"]

_DEFAULT_PERCENTILES = (5, 10, 50, 90, 95)


def _options(bands, weighting, time_weighting, interval, calibration, percentiles, screen, floor):
    if isinstance(bands, bool) or not isinstance(bands, (int, np.integer)):
        raise TypeError("bands must be a whole number (1, 3, 6, 12 or 24)")
    if not isinstance(weighting, str):
        raise TypeError("weighting must be 'A', 'C' or 'Z'")
    if time_weighting is not None and not isinstance(time_weighting, str):
        raise TypeError("time_weighting must be None, 'F' or 'S'")
    percentiles = [int(p) for p in percentiles]
    return dict(bands=int(bands), weighting=weighting, time_weighting=time_weighting,
                interval=None if interval is None else float(interval), calibration=float(calibration),
                percentiles=sorted(set(percentiles)), screen=bool(screen), floor=float(floor))


def _dataset(result):
    """The module's results as a dataset: levels per band (the last "band" is broadband), the
    history over time, and how they were made as attributes (the JSON summary's fields)."""
    band = result["labels"]
    coords = {
        "band": band,
        "midband_hz": ("band", result["midband_hz"]),
        "lower_hz": ("band", result["lower_hz"]),
        "upper_hz": ("band", result["upper_hz"]),
        "time": ("time", result["history_time_s"], {"units": "s", "long_name": "end of the history interval"}),
    }
    variables = {name: ("band", result[name], {"units": "dB"}) for name in ("leq", "lmax", "lmin", "le")}
    for percent, values in result["ln"].items():
        variables[f"l{percent}"] = ("band", values, {"units": "dB"})
    variables["lcpeak"] = ((), result["lcpeak"], {"units": "dB"})
    variables["lcpeak_time"] = ((), result["lcpeak_time_s"], {"units": "s"})
    variables["history"] = (("time", "band"), result["history"], {"units": "dB"})
    attrs = {key: result[key] for key in ("input", "sample_rate", "bands_per_octave", "weighting", "time_weighting",
                                          "interval_s", "calibration_db", "statistics_time_weighting",
                                          "non_finite_samples")}
    attrs["dropped"] = list(result["dropped"])
    attrs["percentiles"] = [int(p) for p in result["ln"]]
    if "quality" in result:
        attrs["quality"] = [dict(flag) for flag in result["quality"]]
    return xr.Dataset(variables, coords=coords, attrs=attrs)


def measure(samples, rate, bands=3, weighting="Z", time_weighting=None, interval=None, calibration=-3.0103,
            percentiles=_DEFAULT_PERCENTILES, screen=False, floor=-90.0):
    """Measures an array of frames (or frames x channels, one or two; float32 or float64, any
    order: float32 is read where it lies, float64 converted a part at a time).

    bands: 1, 3, 6, 12 or 24 per octave; weighting: "A", "C" or "Z"; time_weighting: None (the
    history is interval Leq), "F" or "S"; interval: the history's seconds (default 0.1);
    calibration: the level a full-scale sine reads (default -3.0103: dB re full scale);
    percentiles: the N of LN; screen: flag clipping, DC offset, silent or dead channels and
    dropouts (attrs["quality"]), below floor dBFS a channel is silent. Samples that are not finite
    numbers are measured as silence, with a RuntimeWarning, as the program does."""
    samples = np.asarray(samples)
    return _dataset(_tolvane.measure(samples, float(rate), **_options(bands, weighting, time_weighting, interval,
                                                                        calibration, percentiles, screen, floor)))


def measure_file(path, bands=3, weighting="Z", time_weighting=None, interval=None, calibration=-3.0103,
                 percentiles=_DEFAULT_PERCENTILES, screen=False, floor=-90.0):
    """Measures an audio file (WAV, AIFF, FLAC, Ogg Vorbis; mono or stereo) read by the program's
    own readers and checks: a damaged file raises ValueError with the program's reason."""
    return _dataset(_tolvane.measure_file(_path(path), **_options(bands, weighting, time_weighting, interval,
                                                                  calibration, percentiles, screen, floor)))


def _path(path):
    """A path as text: str, bytes (decoded as the file system does) or any os.PathLike."""
    path = os.fsdecode(os.fspath(path))
    if "\0" in path:
        raise ValueError("embedded null character in path")
    return path


class Meter:
    """The measurement of an input that comes in blocks: ``process(block)`` any number of times
    (frames, or frames x channels), then ``finish()`` for the dataset, equal to ``measure`` of the
    whole whatever the blocks' sizes (the samples are measured in the program's blocks)."""

    def __init__(self, rate, channels=1, bands=3, weighting="Z", time_weighting=None, interval=None,
                 calibration=-3.0103, percentiles=_DEFAULT_PERCENTILES, screen=False, floor=-90.0):
        self._measurement = _tolvane.Measurement(float(rate), int(channels), **_options(
            bands, weighting, time_weighting, interval, calibration, percentiles, screen, floor))

    def process(self, block):
        self._measurement.process(np.asarray(block))

    def finish(self):
        return _dataset(self._measurement.finish())
