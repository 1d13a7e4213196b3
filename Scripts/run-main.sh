#!/usr/bin/env bash
# The main job: set up, build everything, install the plug-ins and tolvane-analyze for this user,
# and run the analyser's demo into ./tolvane-demo.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

configure_and_build "$build_dir" -DTOLVANE_PLUGIN_ROOT="$HOME"
cmake --install "$build_dir" >/dev/null

artefacts="$build_dir/Source/Plugin/Tolvane_artefacts/Release"
echo
echo "Tolvane is installed:"
echo "  VST2             $HOME/.vst/Tolvane.so"
echo "  VST3             $HOME/.vst3/Tolvane.vst3"
echo "  LV2              $HOME/.lv2/Tolvane.lv2"
echo "  tolvane-analyze  $HOME/.local/bin/tolvane-analyze"
echo "  Standalone       $artefacts/Standalone/Tolvane"
echo "  Python           import tolvane ($(/usr/bin/python3 -c 'import tolvane, os; print(os.path.dirname(tolvane.__file__))'))"
echo
"$HOME/.local/bin/tolvane-analyze" --demo "$repo_root/tolvane-demo"
