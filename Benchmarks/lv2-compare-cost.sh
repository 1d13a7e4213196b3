#!/usr/bin/env bash
# The LV2 build's run() at 1/192 octave stereo with its compare ports unconnected, silent and fed
# with noise, beside the VST2 build (no compare input) on the same machine in one run: the compare
# bank costs only while a host feeds it.
#   Benchmarks/lv2-compare-cost.sh [BUILD_DIR]     (SECONDS=20 by default)
set -euo pipefail
build_dir="${1:-build}"
seconds="${SECONDS_OF_AUDIO:-20}"
host="$build_dir/Benchmarks/tolvane_lv2_peer_host"
# Our bundle from the build only, never a copy installed in ~/.lv2.
export LV2_PATH="$build_dir/Source/Plugin/Tolvane_artefacts/Release/LV2"
for compare in unconnected silence noise; do
    "$host" "https://kestrune.example/plugins/tolvane" --seconds "$seconds" --tolvane-res 7 --compare "$compare"
done
"$build_dir/Benchmarks/tolvane_vst2_contention" "" $((seconds * 48000 / 512)) cost
