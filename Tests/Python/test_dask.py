"""tolvane.dask.measure_files on a LocalCluster of two worker processes: every file's values are
those of the program's JSON summary, and a damaged file is reported without stopping the others."""
import os
import tempfile
import unittest
import warnings

import numpy as np
from dask.distributed import Client, LocalCluster

import tolvane.dask
from common import program, test_signal, write_wav


class MeasureFiles(unittest.TestCase):
    def test_sixteen_files_on_two_workers_with_one_damaged(self):
        with tempfile.TemporaryDirectory() as folder:
            paths = [write_wav(os.path.join(folder, f"take{i:02d}.wav"), test_signal(seconds=1.0, seed=i))
                     for i in range(16)]
            # The eighth is cut short: the program refuses it, and so does its task.
            with open(paths[7], "r+b") as damaged:
                damaged.truncate(20000)
            with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    levels = tolvane.dask.measure_files(paths, client=client, bands=3, time_weighting="F")
            self.assertEqual(list(levels.file.values), paths[:7] + paths[8:])
            self.assertEqual(list(levels.attrs["failed"]), [paths[7]])
            self.assertIn("cut short", levels.attrs["failed"][paths[7]])
            self.assertTrue(any(paths[7] in str(w.message) for w in caught))
            for path in paths[:7] + paths[8:]:
                summary, _, _ = program(folder, path, ["--time-weighting", "F"])
                mine = levels.sel(file=path)
                rows = summary["bands"] + [summary["broadband"]]
                for key in ("leq", "lmax", "lmin", "l90"):
                    self.assertEqual([f"{v:.4f}" for v in mine[key].values], [f"{r[f'{key}_db']:.4f}" for r in rows],
                                     f"{key} of {path}")


    def test_a_file_whose_workers_keep_dying_is_reported_and_the_others_return(self):
        # A worker plugin makes measuring one file kill its worker, every time: the scheduler gives
        # up on that task (KilledWorker), which returned nothing at all before.
        import dask
        from distributed.diagnostics.plugin import WorkerPlugin

        with tempfile.TemporaryDirectory() as folder:
            paths = [write_wav(os.path.join(folder, f"take{i}.wav"), test_signal(seconds=0.5, seed=i))
                     for i in range(3)]
            doomed = paths[1]

            class KillOnDoomed(WorkerPlugin):
                def setup(self, worker):
                    import tolvane
                    original = tolvane._tolvane.measure_file

                    def measure_file(path, options):
                        if path == doomed:
                            os._exit(1)
                        return original(path, options)

                    tolvane._tolvane.measure_file = measure_file

            with dask.config.set({"distributed.scheduler.allowed-failures": 1}), \
                    LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                client.register_worker_plugin(KillOnDoomed())
                with warnings.catch_warnings(record=True):
                    warnings.simplefilter("always")
                    levels = tolvane.dask.measure_files(paths, client=client)
            self.assertEqual(list(levels.file.values), [paths[0], paths[2]])
            self.assertIn("KilledWorker", levels.attrs["failed"][doomed])

    def test_no_files_is_refused_before_any_cluster(self):
        import dask.distributed

        def no_cluster(*args, **kwargs):
            raise AssertionError("a cluster was started")

        original = dask.distributed.LocalCluster
        dask.distributed.LocalCluster = no_cluster
        try:
            with self.assertRaisesRegex(ValueError, "no files to measure"):
                tolvane.dask.measure_files([])
        finally:
            dask.distributed.LocalCluster = original


if __name__ == "__main__":
    unittest.main()
