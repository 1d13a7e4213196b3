#!/usr/bin/python3
"""The Python package's three figures, in one run:
  1. the GIL released while measuring: two threads measuring two arrays (120 s of stereo each)
     against one after the other, best of three each;
  2. its overhead against the program: CPU time of measure_file and of tolvane-analyze measure on
     the same 10 minutes of stereo (thirds, Fast, a history), best of three each;
  3. tolvane.dask.measure_files over 16 files of 1 minute on a LocalCluster of two workers
     against one, best of three each.

    PYTHONPATH=build/Python /usr/bin/python3 Benchmarks/python-measure.py build
"""
import os
import resource
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np
from scipy.io import wavfile

import tolvane
import tolvane.dask

build = sys.argv[1] if len(sys.argv) > 1 else "build"
analyze = os.path.join(build, "Tools", "tolvane-analyze", "tolvane-analyze")
rate = 48000


def signal(seconds, seed):
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * rate)) / rate
    return np.stack([0.1 * rng.standard_normal(t.size) + 0.2 * np.sin(2 * np.pi * 1000 * t),
                     0.1 * rng.standard_normal(t.size) + 0.2 * np.sin(2 * np.pi * 100 * t)], axis=1).astype(np.float32)


def main():
    # 1. Two threads against one after the other, best of three each.
    arrays = [signal(120, 1), signal(120, 2)]
    for samples in arrays:
        tolvane.measure(samples, rate)  # warm: pages touched, kernels chosen

    def one_after_the_other():
        start = time.perf_counter()
        for samples in arrays:
            tolvane.measure(samples, rate, time_weighting="F")
        return time.perf_counter() - start

    def side_by_side():
        threads = [threading.Thread(target=tolvane.measure, args=(samples, rate), kwargs=dict(time_weighting="F"))
                   for samples in arrays]
        start = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return time.perf_counter() - start

    sequential = min(one_after_the_other() for _ in range(3))
    parallel = min(side_by_side() for _ in range(3))
    print(f"two arrays of 120 s stereo: one after the other {sequential:.2f} s, two threads {parallel:.2f} s: "
          f"{sequential / parallel:.2f} times as fast")

    with tempfile.TemporaryDirectory() as folder:
        # 2. CPU time against the program on the same file.
        path = os.path.join(folder, "ten-minutes.wav")
        wavfile.write(path, rate, signal(600, 3))

        def program_cpu():
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run([analyze, "measure", path, "--time-weighting", "F", "--summary", os.path.join(folder, "s.json"),
                            "--history", os.path.join(folder, "h.csv"), "--quiet"], check=True)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

        def module_cpu():
            start = time.process_time()
            tolvane.measure_file(path, time_weighting="F")
            return time.process_time() - start

        program_best = min(program_cpu() for _ in range(3))
        module_best = min(module_cpu() for _ in range(3))
        print(f"10 min stereo, CPU time: program {program_best:.3f} s, measure_file {module_best:.3f} s: "
              f"{100 * (module_best / program_best - 1):+.1f} %")

        # 3. Dask: 16 files of a minute on two workers against one.
        paths = []
        for i in range(16):
            paths.append(os.path.join(folder, f"minute{i:02d}.wav"))
            wavfile.write(paths[-1], rate, signal(60, 10 + i))
        from dask.distributed import Client, LocalCluster

        took = {}
        for workers in (1, 2):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                tolvane.dask.measure_files(paths[:2], client=client)  # workers warm, the package imported
                start = time.perf_counter()
                tolvane.dask.measure_files(paths, client=client, time_weighting="F")
                took[workers] = time.perf_counter() - start
        print(f"16 files of 1 min on Dask: one worker {took[1]:.2f} s, two {took[2]:.2f} s: "
              f"{took[1] / took[2]:.2f} times as fast")


# Dask starts its workers by running this file again: the benchmark runs only when asked.
if __name__ == "__main__":
    main()
