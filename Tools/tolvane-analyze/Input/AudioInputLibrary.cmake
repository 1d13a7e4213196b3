# tolvane_add_audio_input_library(JUCE_AUDIO_FORMATS_TARGET)
# The analyser's audio file reading (whole-file checks, chunk walking, decoding) as a library of its
# own: the analyser, its tests and the fuzzers link it. The JUCE library given must hold
# juce_audio_formats: the plug-in build's or the fuzz build's.
function(tolvane_add_audio_input_library juce_audio_formats)
    set(folder ${PROJECT_SOURCE_DIR}/Tools/tolvane-analyze)
    add_library(tolvane_audio_input STATIC
        ${folder}/Input/AudioInput.cpp
        ${folder}/Input/CompletenessCheck.cpp
        ${folder}/Input/SoundChunkStream.cpp)
    # Every library of the analyser includes its headers by folder: "Input/AudioInput.h".
    target_include_directories(tolvane_audio_input PUBLIC ${folder})
    target_link_libraries(tolvane_audio_input PUBLIC ${juce_audio_formats} PkgConfig::TOLVANE_CODECS)
    if(TARGET tolvane_warnings)
        target_link_libraries(tolvane_audio_input PRIVATE tolvane_warnings)
    endif()
endfunction()
