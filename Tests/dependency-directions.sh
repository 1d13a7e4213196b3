#!/bin/sh
# Dependencies point one way: the analyser, then the plug-in, editor and style, then analysis and
# measurement (neither includes the other), then the multirate pieces they share, then the DSP core. Each source folder may include only the folders listed for it,
# and the lower layers none of the framework's headers (Eigen only where it is listed).
#   dependency-directions.sh SOURCE_ROOT
root="$1"
status=0
check() {
    folder="$1"
    allowed="$2"
    libraries="$3"
    for file in "$root/Source/$folder"/*.h "$root/Source/$folder"/*.cpp; do
        [ -e "$file" ] || continue
        for included in $(sed -n 's/^#include "\([A-Za-z]*\)\/.*/\1/p' "$file" | sort -u); do
            case " $allowed " in
            *" $included "*) ;;
            *) echo "$file includes from $included/"; status=1 ;;
            esac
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
check Style "Style" "any"
check Editor "Dsp Analysis Measurement Style Editor Plugin" "any"
check Plugin "Dsp Analysis Measurement Style Editor Plugin" "any"
[ $status -eq 0 ] && echo "every include points down"
exit $status
