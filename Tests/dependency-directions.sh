#!/bin/sh
# Dependencies point one way: the analyser, then the plug-in, then the editor, then style; below
# them the settings both the editor and the processor read, then analysis and measurement (neither
# includes the other), then the multirate pieces they share, then the DSP core. Each source folder
# may include only the folders listed for it, and the lower layers none of the framework's headers
# (Eigen only where it is listed). One include points up, as the framework requires: the processor
# makes its editor, in the one file that says so.
#   dependency-directions.sh SOURCE_ROOT
root="$1"
status=0
check() {
    folder="$1"
    allowed="$2"
    libraries="$3"
    # "file:Folder/Header.h": the one include of another folder this file alone may make.
    exception="$4"
    for file in "$root/Source/$folder"/*.h "$root/Source/$folder"/*.cpp; do
        [ -e "$file" ] || continue
        for included in $(sed -n 's/^#include "\([A-Za-z]*\/[A-Za-z0-9_]*\.h\)".*/\1/p' "$file" | sort -u); do
            case " $allowed " in
            *" ${included%%/*} "*) continue ;;
            esac
            [ "$(basename "$file"):$included" = "$exception" ] && continue
            echo "$file includes $included"
            status=1
        done
        for library in $(sed -n 's/^#include <\(juce_[a-z_]*\|Eigen\)\/.*/\1/p' "$file" | sort -u); do
            case " $libraries " in
            *" any "* | *" $library "*) ;;
            *) echo "$file includes <$library/...>"; status=1 ;;
            esac
        done
    done
}
check Dsp "Dsp" ""
check Multirate "Dsp Multirate" ""
check Measurement "Dsp Multirate Measurement" ""
check Analysis "Dsp Multirate Analysis" "Eigen"
check Settings "Analysis Settings" ""
check Style "Style" "any"
check Editor "Dsp Analysis Settings Style Editor" "any"
check Plugin "Dsp Analysis Settings Style Plugin" "any" \
    "TolvaneAudioProcessor.cpp:Editor/TolvaneAudioProcessorEditor.h"
[ $status -eq 0 ] && echo "every include points down"
exit $status
