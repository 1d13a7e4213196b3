# tolvane_add_audio_input_library(JUCE_AUDIO_FORMATS_TARGET [NAME])
# The analyser's audio file reading (whole-file checks, chunk walking, decoding) as a library of its
# own: the analyser, its tests, the fuzzers and the Python module link it. The JUCE library given
# must hold juce_audio_formats: the plug-in build's, the fuzz build's or the module's. NAME:
# tolvane_audio_input unless given.
function(tolvane_add_audio_input_library juce_audio_formats)
    set(folder ${PROJECT_SOURCE_DIR}/Tools/tolvane-analyze)
    set(tolvane_audio_input tolvane_audio_input)
    if(ARGC GREATER 1)
        set(tolvane_audio_input ${ARGV1})
    endif()
    add_library(${tolvane_audio_input} STATIC
        ${folder}/Input/AudioInput.cpp
        ${folder}/Input/CompletenessCheck.cpp
        ${folder}/Input/Float64SampleReader.cpp
        ${folder}/Input/SoundChunkStream.cpp)
    # Every library of the analyser includes its headers by folder: "Input/AudioInput.h".
    target_include_directories(${tolvane_audio_input} PUBLIC ${folder})
    target_link_libraries(${tolvane_audio_input} PUBLIC ${juce_audio_formats} PkgConfig::TOLVANE_CODECS)
    set_target_properties(${tolvane_audio_input} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
    if(TARGET tolvane_warnings)
        target_link_libraries(${tolvane_audio_input} PRIVATE tolvane_warnings)
    endif()
endfunction()
