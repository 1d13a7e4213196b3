#!/usr/bin/env bash
# "tolvane-analyze rate" against pandas.read_csv on the same histories: a year of one-minute
# octave-band histories (a file a day) for ten sites, 3,650 files of 1,440 rows. Prints the time of
# each (rate reads every file and writes the table; pandas only reads them) and rate's peak
# resident memory for one month and for the whole year of the same sites.
#   Benchmarks/rate-throughput.sh [BUILD_DIR]   (default ./build; needs python3-pandas)
set -euo pipefail
build="${1:-build}"
analyze="$(cd "$build" && pwd)/Tools/tolvane-analyze/tolvane-analyze"
if ! /usr/bin/python3 -c "import pandas" 2>/dev/null; then
    echo "rate-throughput.sh: needs pandas for /usr/bin/python3 (apt-get install python3-pandas)" >&2
    exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import datetime, os, sys
import numpy as np
root = sys.argv[1]
labels = ["31.5", "63", "125", "250", "500", "1000", "2000", "4000", "8000", "16000"]
header = "time_s,time_utc," + ",".join(labels) + ",broadband\n"
rng = np.random.default_rng(1)
start = datetime.datetime(2026, 1, 1)
minutes = np.arange(1, 1441)
for site in range(10):
    folder = os.path.join(root, f"site{site:02d}")
    os.makedirs(folder)
    for day in range(365):
        levels = 40 + 10 * rng.random((1440, 11))
        base = start + datetime.timedelta(days=day)
        stamps = [(base + datetime.timedelta(minutes=int(m))).strftime("%Y-%m-%dT%H:%M:%S.000Z") for m in minutes]
        lines = [f"{60 * m:.4f},{s}," + ",".join(f"{v:.2f}" for v in row) for m, s, row in zip(minutes, stamps, levels)]
        with open(os.path.join(folder, f"{base:%Y%m%d}.csv"), "w") as out:
            out.write(header + "\n".join(lines) + "\n")
PY
du -sh "$work" | cut -f1 | sed 's/^/histories: /'

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc -l; }
cd "$work"
pandas=$(seconds /usr/bin/python3 -c "
import glob, pandas
for path in sorted(glob.glob('site*/*.csv')):
    pandas.read_csv(path)")
rate=$(seconds "$analyze" rate site*/*.csv --output rating.csv)
printf 'a year of ten sites (3,650 files):\n  pandas.read_csv: %6.2f s\n  rate:            %6.2f s  (%.1f times as fast)\n' \
    "$pandas" "$rate" "$(echo "$pandas / $rate" | bc -l)"
for span in "202601*" "2026*"; do
    kilobytes=$(/usr/bin/time -f %M "$analyze" rate site*/$span.csv --output "r.csv" 2>&1 >/dev/null | tail -n 1)
    printf '  peak resident memory, %-8s %6.1f MB\n' "$span:" "$(echo "$kilobytes / 1024" | bc -l)"
done
