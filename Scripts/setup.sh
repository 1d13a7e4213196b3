#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those missing), then configures
# and builds the project in ./build. Sourced by run-main.sh and run-tests.sh.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TOLVANE_BUILD_DIR:-$repo_root/build}"

packages=(
    # toolchain
    build-essential cmake pkg-config ccache git
    # framework, plug-in SDK headers, maths
    juce-modules-source fst-dev lv2-dev libeigen3-dev
    # libraries JUCE links on Linux (Debian's JUCE carries no codecs or image libraries)
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl-dev libgl1-mesa-dri libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    # tests, benchmarks, the command-line analyser
    googletest libgtest-dev libbenchmark-dev libcli11-dev
    # LV2 as Linux hosts read it: lilv, and lv2_validate (which runs sord_validate)
    liblilv-dev sordi
    # the measurement cross-check: SciPy designs and runs the same band filters
    python3 python3-scipy
    # the Python package: pybind11 for Debian's /usr/bin/python3, xarray for its datasets, Dask for campaigns
    pybind11-dev python3-dev python3-xarray python3-dask python3-distributed
    # fuzzing: clang with its sanitizer and libFuzzer runtimes
    clang clang-format libclang-rt-14-dev
    # the comma-decimal locale the saved-settings test compiles with localedef
    locales
    # clock time: time zones from the system's zone database
    libhowardhinnant-date-dev tzdata
    # programme loudness (BS.1770 / EBU R 128) for the loudness strip
    libebur128-dev
    # regular expressions matched in linear time (merge --site-from)
    libre2-dev
    # headless GUI tests
    xvfb xauth x11-utils fonts-dejavu-core imagemagick xdotool
)

missing=()
for package in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs="$(nproc)"

# configure_and_build BUILD_DIR [CMAKE_ARGS...] -- [TARGETS...]
configure_and_build() {
    local dir="$1"
    shift
    local cmake_args=()
    while (($#)) && [[ "$1" != "--" ]]; do
        cmake_args+=("$1")
        shift
    done
    [[ "${1:-}" == "--" ]] && shift
    cmake -S "$repo_root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${cmake_args[@]}" >/dev/null
    if (($#)); then
        cmake --build "$dir" -j "$jobs" --target "$@"
    else
        cmake --build "$dir" -j "$jobs"
    fi
}
