#!/usr/bin/env bash
# Side by side with two peer analysers from Debian, each loaded as an LV2 plug-in by our own small
# lilv host (Lv2PeerHost.cpp): a minute of stereo 48 kHz noise in blocks of 512 samples, CPU time
# of run() only.
#   x42 spectr30stereo  a 1/3-octave IIR filter bank (30 bands)
#   LSP spectrum analyzer x2  FFT based
#   Tolvane  every resolution (its "res" set through a state restore)
# Not part of the test command: installs x42-plugins, lsp-plugins-lv2 and liblilv-dev.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../Scripts/setup.sh"

peer_packages=(x42-plugins lsp-plugins-lv2 liblilv-dev)
missing=()
for package in "${peer_packages[@]}"; do
    [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

configure_and_build "$build_dir" -- Tolvane_LV2 tolvane_lv2_peer_host
host="$build_dir/Benchmarks/tolvane_lv2_peer_host"
# Our bundle from the build only, never a copy installed in ~/.lv2.
export LV2_PATH="$build_dir/Source/Plugin/Tolvane_artefacts/Release/LV2:/usr/lib/lv2"
seconds="${PEERS_SECONDS:-60}"

echo "CPU of run() per minute of stereo 48 kHz noise, blocks of 512:"
"$host" "http://gareus.org/oss/lv2/meters#spectr30stereo" --seconds "$seconds" --bands 30
"$host" "http://lsp-plug.in/plugins/lv2/spectrum_analyzer_x2" --seconds "$seconds"
bands=(11 33 67 135 271 543 1085 2169)
for res in 0 1 2 3 4 5 6 7; do
    "$host" "https://kestrune.example/plugins/tolvane" --seconds "$seconds" --tolvane-res "$res" --bands "${bands[$res]}"
done
