"""tolvane.measure, measure_file and Meter: the program's numbers, bit for bit the library's, the
same whatever the blocks, and the program's errors."""
import os
import tempfile
import unittest
import warnings

import numpy as np

import tolvane
from common import program, reference, test_signal, write_wav

OPTIONS = [  # (keyword arguments, the program's arguments)
    (dict(), []),
    (dict(bands=1, weighting="A", time_weighting="F", interval=1.0), ["--bands", "1", "--weighting", "A",
                                                                      "--time-weighting", "F", "--interval", "1"]),
    (dict(bands=24, weighting="C", time_weighting="S", interval=0.5, calibrate=94.0),
     ["--bands", "24", "--weighting", "C", "--time-weighting", "S", "--interval", "0.5", "--calibrate", "94"]),
    (dict(bands=6, percentiles=(1, 50, 99), interval=0.25), ["--bands", "6", "--percentiles", "1,50,99",
                                                             "--interval", "0.25"]),
]


class Measure(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.samples = test_signal()
        self.wav = write_wav(os.path.join(self.folder.name, "in.wav"), self.samples)

    def tearDown(self):
        self.folder.cleanup()

    def test_the_programs_numbers_over_a_table_of_options(self):
        # Every value, printed as the program prints it, is the program's; the array and the file
        # give the same doubles; and those are the library's, called directly, bit for bit.
        for keywords, arguments in OPTIONS:
            with self.subTest(**{k: str(v) for k, v in keywords.items()}):
                summary, history, _ = program(self.folder.name, self.wav, arguments)
                from_file = tolvane.measure_file(self.wav, **keywords)
                from_array = tolvane.measure(self.samples, 48000, **keywords)
                for name in from_file.data_vars:
                    np.testing.assert_array_equal(from_array[name].values, from_file[name].values, err_msg=name)
                rows = summary["bands"] + [summary["broadband"]]
                self.assertEqual(list(from_file.band.values), [b["label"] for b in summary["bands"]] + ["broadband"])
                percents = keywords.get("percentiles", (5, 10, 50, 90, 95))
                for i, row in enumerate(rows):
                    for key in ["leq", "lmax", "lmin", "le"] + [f"l{p}" for p in percents]:
                        expected = row[f"{key}_db"]
                        value = float(from_file[key][i])
                        if expected is None:
                            self.assertTrue(np.isnan(value), key)
                        else:
                            self.assertEqual(f"{value:.4f}", f"{expected:.4f}", f"{key} of {row.get('label')}")
                self.assertEqual(f"{float(from_file.lcpeak):.4f}", f"{summary['broadband']['lcpeak_db']:.4f}")
                # The history: the same rows, each level as the program prints it (2 decimals).
                self.assertEqual(len(history) - 1, from_file.sizes["time"])
                for r, row in enumerate(history[1:]):
                    self.assertEqual(f"{float(from_file.time[r]):.4f}", row[0])
                    self.assertEqual([f"{v:.2f}" for v in from_file.history[r].values], row[1:1 + from_file.sizes["band"]])
                for key in ("sample_rate", "bands_per_octave", "weighting", "time_weighting", "interval_s",
                            "calibration_db"):
                    self.assertEqual(from_file.attrs[key], summary[key], key)
                direct = reference(self.folder.name, self.samples, 48000, keywords.get("bands", 3),
                                   keywords.get("weighting", "Z"), keywords.get("time_weighting"),
                                   keywords.get("interval", 0.1), keywords.get("calibrate", -3.0103))
                for column, name in enumerate(("leq", "lmax", "lmin")):
                    np.testing.assert_array_equal(from_file[name].values, direct[:, column], err_msg=name)

    def test_any_layout_and_float64_read_without_changing_a_value(self):
        # C or Fortran order float32 (Fortran read where it lies, C strided), and float64 holding the
        # same values, give the same doubles; mono is frames alone or frames x 1.
        expected = tolvane.measure(self.samples, 48000)
        for variant in (np.asfortranarray(self.samples), self.samples.astype(np.float64),
                        np.asfortranarray(self.samples.astype(np.float64)),
                        np.ascontiguousarray(self.samples[::-1])[::-1]):  # a reversed view of reversed samples
            np.testing.assert_array_equal(tolvane.measure(variant, 48000).leq.values, expected.leq.values)
        mono = tolvane.measure(self.samples[:, 0], 48000)
        np.testing.assert_array_equal(tolvane.measure(self.samples[:, :1], 48000).leq.values, mono.leq.values)

    def test_streaming_equals_one_call_whatever_the_blocks(self):
        whole = tolvane.measure(self.samples, 48000, time_weighting="F")
        for size in (1, 1000, len(self.samples)):
            with self.subTest(block=size):
                meter = tolvane.Meter(48000, channels=2, time_weighting="F")
                samples = self.samples[:48000] if size == 1 else self.samples
                for start in range(0, len(samples), size):
                    meter.process(samples[start:start + size])
                streamed = meter.finish()
                expected = whole if size != 1 else tolvane.measure(samples, 48000, time_weighting="F")
                for name in streamed.data_vars:
                    np.testing.assert_array_equal(streamed[name].values, expected[name].values, err_msg=name)
        meter = tolvane.Meter(48000, channels=2)
        meter.process(self.samples)
        meter.finish()
        with self.assertRaisesRegex(ValueError, "finished"):
            meter.process(self.samples)

    def test_not_a_number_is_silence_with_the_programs_warning(self):
        damaged = self.samples.copy()
        damaged[1000:1010, 0] = np.nan
        damaged[5000, 1] = np.inf
        path = write_wav(os.path.join(self.folder.name, "nan.wav"), damaged)
        summary, _, stderr = program(self.folder.name, path, [])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            levels = tolvane.measure_file(path)
        self.assertIn("11 samples are not finite numbers (NaN or infinite); they were measured as silence",
                      str(caught[0].message))
        self.assertIn("11 samples are not finite numbers", stderr)
        self.assertEqual(levels.attrs["non_finite_samples"], 11)
        self.assertEqual(f"{float(levels.leq[-1]):.4f}", f"{summary['broadband']['leq_db']:.4f}")

    def test_bad_arguments_and_files_raise_with_the_programs_reasons(self):
        cases = [
            (dict(bands=5), ValueError, "5 not in {1,3,6,12,24}"),
            (dict(bands="3"), TypeError, "bands"),
            (dict(weighting="B"), ValueError, "B not in {A,C,Z}"),
            (dict(time_weighting="X"), ValueError, "not in {F,S"),
            (dict(interval=0.001), ValueError, "not in range 0.01 to 3600"),
            (dict(percentiles=(0, 50)), ValueError, "not whole numbers 1 to 99"),
            (dict(calibrate=float("nan")), ValueError, "not a level in dB"),
        ]
        for keywords, error, message in cases:
            with self.subTest(**{k: str(v) for k, v in keywords.items()}):
                with self.assertRaisesRegex(error, message):
                    tolvane.measure(self.samples, 48000, **keywords)
        with self.assertRaisesRegex(TypeError, "float32 or float64, not int16"):
            tolvane.measure((self.samples * 1000).astype(np.int16), 48000)
        with self.assertRaisesRegex(ValueError, "only mono and stereo"):
            tolvane.measure(np.zeros((48000, 3), np.float32), 48000)
        with self.assertRaisesRegex(ValueError, "too short to measure"):
            tolvane.measure(np.zeros(100, np.float32), 48000)
        with self.assertRaisesRegex(ValueError, "too low for any measurement band"):
            tolvane.measure(np.zeros(1000, np.float32), 40)
        # A file cut short: the program's reason, word for word.
        cut = os.path.join(self.folder.name, "cut.wav")
        with open(self.wav, "rb") as whole, open(cut, "wb") as part:
            part.write(whole.read()[:100000])
        done = __import__("subprocess").run([os.environ["TOLVANE_ANALYZE"], "measure", cut, "--summary",
                                             os.path.join(self.folder.name, "c.json"), "--quiet"],
                                            capture_output=True, text=True)
        reason = done.stderr.strip().removeprefix("tolvane-analyze measure: ")
        self.assertTrue(reason.startswith(cut), done.stderr)
        with self.assertRaises(ValueError) as raised:
            tolvane.measure_file(cut)
        self.assertEqual(str(raised.exception), reason)


class OneParser(unittest.TestCase):
    """The package and the program read the measurement's options with one parser: a wrong value
    gives the same message in both, the option named as each spells it."""

    def test_a_wrong_option_reads_the_same_in_both(self):
        cases = [  # (keywords, the program's arguments)
            (dict(bands=5), ["--bands", "5"]),
            (dict(weighting="B"), ["--weighting", "B"]),
            (dict(time_weighting="X"), ["--time-weighting", "X"]),
            (dict(interval=0.001), ["--interval", "0.001"]),
            (dict(percentiles=(50.5,)), ["--percentiles", "50.5"]),
            (dict(percentiles=(0, 50)), ["--percentiles", "0,50"]),
            (dict(history_stats=["max", "l100"]), ["--history-stats", "max,l100"]),
            (dict(calibrate=2000.0), ["--calibrate", "2000.0"]),
            (dict(time_zone="Mars/Olympus"), ["--time-zone", "Mars/Olympus"]),
            (dict(drift_limit=-1.0, calibrator="c.wav"), ["--drift-limit", "-1.0", "--calibrator", "c.wav"]),
            (dict(event_gap=-1.0, event_threshold=10.0), ["--event-gap", "-1.0", "--event-threshold", "10",
                                                          "--events", "e.csv"]),
            (dict(calibrator_level=90.0), ["--calibrator-level", "90"]),
        ]
        with tempfile.TemporaryDirectory() as folder:
            wav = write_wav(os.path.join(folder, "in.wav"), test_signal(seconds=0.5))
            for keywords, arguments in cases:
                with self.subTest(**{k: str(v) for k, v in keywords.items()}):
                    done = __import__("subprocess").run(
                        [os.environ["TOLVANE_ANALYZE"], "measure", wav, "--summary", os.path.join(folder, "s.json"),
                         *arguments], capture_output=True, text=True)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    program = done.stderr.splitlines()[0].removeprefix("tolvane-analyze measure: ")
                    with self.assertRaises(ValueError) as raised:
                        tolvane.measure_file(wav, **keywords)
                    python = str(raised.exception)
                    # The same words, the options spelt each its way.
                    spelt = program
                    for keyword in sorted(tolvane._KEYWORDS, key=len, reverse=True):
                        spelt = spelt.replace("--" + keyword.replace("_", "-"), keyword)
                    self.assertEqual(python, spelt)


class Robustness(unittest.TestCase):
    """What independent checks found: two threads on one Meter, files and arrays the package
    refused, paths that are not plain text, Ctrl-C."""

    def test_two_threads_feeding_one_meter_take_turns(self):
        # Each block is 100 whole periods of a 1 kHz tone: in whatever order the threads' blocks
        # come, the input is the same tone, so the result equals one thread's. (It crashed Python
        # 5 times of 5: std::bad_alloc or a segmentation fault.)
        block = (0.3 * np.sin(2 * np.pi * 1000 * np.arange(4800) / 48000)).astype(np.float32)
        blocks = 200
        alone = tolvane.Meter(48000, bands=3)
        for _ in range(2 * blocks):
            alone.process(block)
        shared = tolvane.Meter(48000, bands=3)
        errors = []

        def feed():
            try:
                for _ in range(blocks):
                    shared.process(block)
            except Exception as problem:  # noqa: BLE001
                errors.append(problem)

        threads = [__import__("threading").Thread(target=feed) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(errors, [])
        expected, got = alone.finish(), shared.finish()
        np.testing.assert_array_equal(got.leq.values, expected.leq.values)
        np.testing.assert_array_equal(got.history.values, expected.history.values)

    def test_float64_files_and_big_endian_arrays_read_as_their_float32_values(self):
        with tempfile.TemporaryDirectory() as folder:
            samples = test_signal(seconds=1.0).astype(np.float64)
            wide = write_wav(os.path.join(folder, "wide.wav"), samples)
            narrow = test_signal(seconds=1.0)
            expected = tolvane.measure(narrow, 48000)
            # What scipy.io.wavfile.write makes of a float64 array: refused as "not a WAV ..." before.
            from_file = tolvane.measure_file(wide)
            np.testing.assert_array_equal(from_file.leq.values, expected.leq.values)
            summary, _, _ = program(folder, wide, [])
            self.assertEqual(f"{summary['broadband']['leq_db']:.4f}", f"{float(expected.leq[-1]):.4f}")
            # Samples as an AIFF file holds them (big-endian), float32 and float64.
            for dtype in (">f4", ">f8"):
                np.testing.assert_array_equal(tolvane.measure(narrow.astype(dtype), 48000).leq.values,
                                              expected.leq.values, dtype)

    def test_channels_first_is_named(self):
        with self.assertRaisesRegex(ValueError, "channels first; give frames x channels"):
            meter = tolvane.Meter(48000, channels=2)
            meter.process(np.zeros((2, 48000), np.float32))

    def test_paths_as_bytes_or_with_a_null_character(self):
        with tempfile.TemporaryDirectory() as folder:
            wav = write_wav(os.path.join(folder, "ok.wav"), test_signal(seconds=0.5))
            self.assertEqual(tolvane.measure_file(os.fsencode(wav)).attrs["input"], wav)
            import pathlib
            self.assertEqual(tolvane.measure_file(pathlib.Path(wav)).attrs["input"], wav)
            # It measured ok.wav before.
            with self.assertRaisesRegex(ValueError, "embedded null character"):
                tolvane.measure_file(wav + "\0x")

    def test_ctrl_c_stops_a_long_measurement_between_parts(self):
        # Half an hour of stereo: interrupted a tenth of a second in, the meter stops where it is
        # (before, it measured the whole and only then saw the signal).
        import _thread
        import threading
        samples = np.zeros((48000 * 1800, 2), np.float32)
        samples[::97] = 0.1
        meter = tolvane.Meter(48000, channels=2, bands=3)
        timer = threading.Timer(0.1, _thread.interrupt_main)
        timer.start()
        with self.assertRaises(KeyboardInterrupt):
            meter.process(samples)
            time_left = 60.0
            while time_left > 0:  # the signal comes after the whole was measured: wait for it
                __import__("time").sleep(0.01)
                time_left -= 0.01
        timer.join()
        rows = meter.finish().sizes["time"]
        self.assertLess(rows, 1800 * 10)
        self.assertGreater(rows, 0)


if __name__ == "__main__":
    unittest.main()
