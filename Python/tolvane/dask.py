"""A campaign of files on a Dask cluster: one task per file, the results gathered into one dataset
with a ``file`` dimension.

    from dask.distributed import Client
    import tolvane.dask
    levels = tolvane.dask.measure_files(paths, client=Client("tcp://scheduler:8786"), bands=3)

A file that fails is reported (a RuntimeWarning, and ``attrs["failed"]``: its path and the
program's reason) and does not stop the others, as in the program.
"""

import warnings

import xarray as xr


def _measure_one(path, options):
    # On the worker: the package is imported there; the module's plain arrays come back (quicker to
    # send than a dataset), and errors come back as values.
    import tolvane

    try:
        return path, tolvane._tolvane.measure_file(path, tolvane._options(**options)), None
    except (ValueError, TypeError, OSError) as problem:
        return path, None, str(problem)


def measure_files(paths, client=None, **options):
    """Measures every file as ``tolvane.measure_file(path, **options)`` does, one task per file on
    the cluster ``client`` names (a ``LocalCluster`` of worker processes when none, closed again
    afterwards), and returns one dataset with a ``file`` dimension (the paths, in the order given)
    of those that were measured. Bands must agree (the same options and sample rate give them)."""
    from dask.distributed import Client, LocalCluster

    import tolvane

    paths = [tolvane._path(path) for path in paths]
    if not paths:
        raise ValueError("no files to measure")
    # Checked here first, by the program's parser: a bad option is one error, not one a file.
    full = tolvane._options(**options)
    tolvane._tolvane.check_options(full)
    own = None
    if client is None:
        own = Client(LocalCluster(processes=True, threads_per_worker=1))
        client = own
    try:
        futures = client.map(_measure_one, paths, options=full, pure=False)
        # A task that the cluster itself failed (its workers kept dying: KilledWorker; a worker
        # that could not import the package) is that file's failure, with the reason.
        results = []
        for path, future in zip(paths, futures):
            try:
                results.append(future.result())
            except Exception as problem:  # noqa: BLE001 - any failure of the cluster is reported
                results.append((path, None, f"{path}: could not be measured on the cluster "
                                            f"({type(problem).__name__}: {problem})"))
    finally:
        if own is not None:
            cluster = own.cluster
            own.close()
            cluster.close()
    measured, failed = [], {}
    for path, result, problem in results:
        if problem is None:
            measured.append(tolvane._dataset(result).expand_dims(file=[path]))
        else:
            failed[path] = problem
            warnings.warn(f"tolvane.dask: {problem}", RuntimeWarning, stacklevel=2)
    if not measured:
        raise ValueError("no file was measured: " + "; ".join(failed.values()))
    # The history's rows differ in number between files of other lengths: they line up by time.
    combined = xr.concat([d.drop_attrs() if hasattr(d, "drop_attrs") else _without_attrs(d) for d in measured],
                         dim="file", join="outer", combine_attrs="drop")
    first = measured[0].attrs
    combined.attrs = {key: value for key, value in first.items() if key not in ("input", "non_finite_samples")}
    combined["input"] = ("file", [d.attrs["input"] for d in measured])
    combined["non_finite_samples"] = ("file", [d.attrs["non_finite_samples"] for d in measured])
    combined.attrs["failed"] = failed
    return combined


def _without_attrs(dataset):
    dataset = dataset.copy()
    dataset.attrs = {}
    return dataset
