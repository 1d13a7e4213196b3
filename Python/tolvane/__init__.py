"""Standard octave and fractional-octave band levels of audio, as ``tolvane-analyze measure`` takes
them: the same code, so the same numbers, returned as an ``xarray.Dataset``.

    import tolvane
    levels = tolvane.measure(samples, 48000, bands=3, weighting="A", time_weighting="F")
    levels.leq.sel(band="1000")

``measure`` takes a NumPy array (frames, or frames x channels; float32 or float64),
``measure_file`` a file read as the program reads it, and ``Meter`` blocks of any size in turn.
"""

import os
import warnings

import numpy as np
import xarray as xr

from . import _tolvane

__all__ = ["measure", "measure_file", "Meter"]

# The measurement's options come from the program (its table, its parser, its defaults): the
# keywords are the program's options with "_" for "-" (time_weighting for --time-weighting).
_OPTIONS = _tolvane.options()
_KEYWORDS = [option["keyword"] for option in _OPTIONS]


def _options(**options):
    """The keywords, checked to be the measurement's (the program's parser checks their values).
    ``calibration``, the keyword before the program's names were taken, still reads as calibrate."""
    if "calibration" in options:
        warnings.warn("tolvane: calibration= is now calibrate=, as the program's --calibrate",
                      DeprecationWarning, stacklevel=3)
        options["calibrate"] = options.pop("calibration")
    unknown = set(options) - set(_KEYWORDS)
    if unknown:
        raise TypeError("unknown options: " + ", ".join(sorted(unknown)))
    return options


def _options_help():
    lines = []
    for option in _OPTIONS:
        default = (f" (default {option['default']})"
                   if option["default"] not in ("", "0") and "default" not in option["help"] else "")
        lines.append(f"    {option['keyword']}: {option['help']}{default}")
    return "\n".join(lines)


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


def measure(samples, rate, **options):
    """Measures an array of frames (or frames x channels, one or two; float32 or float64, any
    order: float32 is read where it lies, float64 converted a part at a time). Samples that are not
    finite numbers are measured as silence, with a RuntimeWarning, as the program does.

    The options are those of tolvane-analyze measure, by keyword:
{options}"""
    samples = np.asarray(samples)
    return _dataset(_tolvane.measure(samples, float(rate), _options(**options)))


def measure_file(path, **options):
    """Measures an audio file (WAV, AIFF, FLAC, Ogg Vorbis; mono or stereo) read by the program's
    own readers and checks: a damaged file raises ValueError with the program's reason. The
    options are measure's."""
    return _dataset(_tolvane.measure_file(_path(path), _options(**options)))


def _path(path):
    """A path as text: str, bytes (decoded as the file system does) or any os.PathLike."""
    path = os.fsdecode(os.fspath(path))
    if "\0" in path:
        raise ValueError("embedded null character in path")
    return path


class Meter:
    """The measurement of an input that comes in blocks: ``process(block)`` any number of times
    (frames, or frames x channels), then ``finish()`` for the dataset, equal to ``measure`` of the
    whole whatever the blocks' sizes (the samples are measured in the program's blocks). The
    options are measure's."""

    def __init__(self, rate, channels=1, **options):
        self._measurement = _tolvane.Measurement(float(rate), int(channels), _options(**options))

    def process(self, block):
        self._measurement.process(np.asarray(block))

    def finish(self):
        return _dataset(self._measurement.finish())


measure.__doc__ = measure.__doc__.format(options=_options_help())
