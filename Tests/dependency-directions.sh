#!/bin/sh
# Dependencies point one way: the analyser, then the plug-in, then the editor, then style; below
# them the instances' registry and the settings both the editor and the processor read, then
# analysis and measurement (neither
# includes the other), then the multirate pieces they share, then the DSP core. Each source folder
# may include only the folders listed for it, and the lower layers none of the framework's headers
# (Eigen only where it is listed). One include points up, as the framework requires: the processor
# makes its editor, in the one file that says so. The command-line analyser's folders likewise.
#   dependency-directions.sh SOURCE_ROOT
root="$1"
status=0
check() {
    folder="$1"
    allowed="$2"
    libraries="$3"
    # "file:Folder/Header.h": the one include of another folder this file alone may make.
    exception="$4"
    for file in "$root/$folder"/*.h "$root/$folder"/*.cpp; do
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
check Source/Dsp "Dsp" ""
check Source/Multirate "Dsp Multirate" ""
check Source/Measurement "Dsp Multirate Measurement" ""
check Source/Analysis "Dsp Multirate Analysis" "Eigen"
check Source/Loudness "Loudness" ""
check Source/Settings "Analysis Settings" ""
check Source/Instances "Analysis Settings Instances" ""
check Source/Presets "Analysis Settings Presets" "juce_core"
check Source/Style "Style" "any"
check Source/Editor "Dsp Analysis Loudness Presets Settings Instances Style Editor" "any"
check Source/Plugin "Dsp Analysis Loudness Presets Settings Instances Style Plugin" "any" \
    "TolvaneAudioProcessor.cpp:Editor/TolvaneAudioProcessorEditor.h"
# What the graph shows is apart from how it is drawn: its picture includes no graphics header and
# only the editor's GUI-free pieces.
for file in "$root"/Source/Editor/GraphPicture.h "$root"/Source/Editor/GraphPicture.cpp; do
    for included in $(sed -n 's/^#include "\(Editor\/[A-Za-z0-9_]*\.h\)".*/\1/p' "$file"); do
        case "$included" in
        Editor/GraphPicture.h | Editor/AverageSpectrum.h | Editor/PeakHold.h | Editor/PeakLabels.h | \
            Editor/SpectrumGeometry.h) ;;
        *) echo "$file includes $included"; status=1 ;;
        esac
    done
    if grep -q '^#include <juce_\(gui\|graphics\|opengl\|events\)' "$file"; then
        echo "$file includes a graphics header"
        status=1
    fi
done
# The analyser's folders, each a library: input, output, then the two commands and the campaigns.
tools=Tools/tolvane-analyze
check $tools/Input "Input" "juce_core juce_audio_basics juce_audio_formats"
check $tools/Output "Input Output Analysis Measurement Editor Style" "any"
check $tools/Analyze "Input Output Analyze Analysis Loudness Plugin Settings Editor" "any"
check $tools/Campaign "Input Output Campaign" "juce_core"
check $tools/Measure "Input Output Campaign Measure Measurement Multirate" "juce_core juce_audio_basics juce_audio_formats juce_graphics Eigen"
check $tools/Rate "Input Output Campaign Measure Measurement Rate" "juce_core juce_graphics"
[ $status -eq 0 ] && echo "every include points down"
exit $status
