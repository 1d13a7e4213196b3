#!/usr/bin/env bash
# The main job: set up, build the plug-ins and install them into the user's plug-in folders.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

configure_and_build "$build_dir" -DTOLVANE_PLUGIN_ROOT="$HOME" -- \
    Tolvane_VST Tolvane_VST3 Tolvane_LV2 Tolvane_Standalone
cmake --install "$build_dir" >/dev/null

artefacts="$build_dir/Source/Plugin/Tolvane_artefacts/Release"
echo
echo "Tolvane is installed:"
echo "  VST2        $HOME/.vst/Tolvane.so"
echo "  VST3        $HOME/.vst3/Tolvane.vst3"
echo "  LV2         $HOME/.lv2/Tolvane.lv2"
echo "  Standalone  $artefacts/Standalone/Tolvane"
