# The build works around faults and gaps of one framework version, reaching into its internals in
# places. Another version may have mended, moved or renamed what they rely on: configuring against
# it stops with the list of workarounds to re-check, unless TOLVANE_JUCE_VERSION_CHECKED names that
# version (set it once they have been checked).
#   tolvane_check_juce_version(<found version>)
set(TOLVANE_JUCE_VERSION_WORKED_AROUND 7.0.5)

function(tolvane_check_juce_version found)
    if(found VERSION_EQUAL TOLVANE_JUCE_VERSION_WORKED_AROUND OR found STREQUAL "${TOLVANE_JUCE_VERSION_CHECKED}")
        return()
    endif()
    message(FATAL_ERROR
        "JUCE ${found} found; the build's workarounds were written for ${TOLVANE_JUCE_VERSION_WORKED_AROUND}. "
        "Re-check each against the new version, then configure with -DTOLVANE_JUCE_VERSION_CHECKED=${found}:\n"
        "  cmake/PatchVst3Wrapper.cmake: VST3 blocks longer than announced, the per-block mapping copy\n"
        "  cmake/PatchVst2Wrapper.cmake: VST2 blocks longer than announced\n"
        "  cmake/PatchLv2Wrapper.cmake: LV2 block lengths given as 64-bit atom:Int (Audacity)\n"
        "  cmake/FixLv2Turtle.cmake: the LV2 wrapper's Turtle (class, description, labels, units, UI)\n"
        "  Source/Editor/TolvaneAudioProcessorEditor.cpp: the OpenGL context released on its thread\n"
        "  Source/Editor/X11Desktop.cpp: the window system's atom table written\n"
        "  Source/Plugin/CMakeLists.txt: JucePlugin_LV2URI, which the framework ignores as LV2URI\n"
        "  Tests/Host/CMakeLists.txt: VST2 hosting with fst's open speaker array")
endfunction()
