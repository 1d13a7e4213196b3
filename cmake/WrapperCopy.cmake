# What the build's corrected copies of the framework's plug-in wrappers share (PatchVst2Wrapper,
# PatchVst3Wrapper, PatchLv2Wrapper.cmake).

# tolvane_read_framework_source(VARIABLE RELATIVE_PATH): a file of the framework's modules, its
# lines ended with LF (the framework's own end with CR LF); stops when it is not there.
function(tolvane_read_framework_source variable relative_path)
    set(path "${JUCE_MODULES_DIR}/${relative_path}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CURRENT_FUNCTION_LIST_FILE}: the framework has no ${relative_path}")
    endif()
    file(READ "${path}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# tolvane_write_if_changed(PATH TEXT): writes the file only when its text changes, so nothing that
# includes it is built again for nothing.
function(tolvane_write_if_changed path text)
    file(WRITE "${path}.new" "${text}")
    file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
endfunction()

# tolvane_compile_wrapper_copy(KIND UNITY TEXT FILE_NAME TARGET [INCLUDE_DIR...]): the wrapper
# library juce_audio_plugin_client_<KIND> compiles TEXT, written to FILE_NAME in the build folder,
# instead of the framework's unity file juce_audio_plugin_client_<UNITY>.cpp (which only includes
# the wrapper); TARGET finds the wrapper's quoted includes in the INCLUDE_DIRs.
function(tolvane_compile_wrapper_copy kind unity text file_name target)
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/${kind}-wrapper/${file_name}")
    tolvane_write_if_changed("${copy}" "${text}")
    get_target_property(sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "juce_audio_plugin_client_${unity}\\.cpp$")
    list(APPEND sources "${copy}")
    set_property(TARGET juce_audio_plugin_client_${kind} PROPERTY INTERFACE_SOURCES "${sources}")
    target_include_directories(${target} PRIVATE ${ARGN})
endfunction()
