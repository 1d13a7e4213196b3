# Builds Debian's JUCE modules into our own static libraries, each module compiled exactly once.
#
# JUCE's module targets pull in every module they depend on, so linking two of them into two
# libraries would compile the shared dependencies twice. tolvane_add_juce_library() takes only the
# named modules' own sources and usage requirements; dependencies come from the libraries passed
# in DEPENDS. The libraries export JUCE's include path and our JUCE configuration, so every target
# that includes a JUCE header sees the same settings the modules were compiled with.

find_package(PkgConfig REQUIRED)

# Debian's JUCE does not carry the bundled codecs and image libraries: use the system ones.
pkg_check_modules(TOLVANE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

set(TOLVANE_JUCE_DEFINITIONS
    DONT_SET_USING_JUCE_NAMESPACE=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Tolvane")

# tolvane_as_plain_build(TARGET): compiles the target as a build without sanitizers does (the
# address sanitizer still sees every allocation, made by its own allocator, and every access the
# instrumented code makes), so its objects are the plain build's and ccache hands them over
# instead of compiling them again. For the framework, and for our GUI code, which the address
# stage's suites (no editor suite among them) do not exercise.
function(tolvane_as_plain_build target)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options)
        list(REMOVE_ITEM options ${TOLVANE_SANITIZE_OPTIONS})
        set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
endfunction()

function(tolvane_add_juce_library target)
    cmake_parse_arguments(ARG "" "" "MODULES;DEPENDS;DEFINITIONS" ${ARGN})
    add_library(${target} STATIC)
    foreach(module IN LISTS ARG_MODULES)
        get_target_property(sources juce::${module} INTERFACE_SOURCES)
        get_target_property(definitions juce::${module} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(links juce::${module} INTERFACE_LINK_LIBRARIES)
        target_sources(${target} PRIVATE ${sources})
        target_compile_definitions(${target} PUBLIC ${definitions})
        foreach(link IN LISTS links)
            # Another module: it belongs to a library of its own (DEPENDS).
            if(TARGET ${link})
                get_target_property(module_path ${link} INTERFACE_JUCE_MODULE_PATH)
                if(module_path)
                    continue()
                endif()
            endif()
            target_link_libraries(${target} PUBLIC ${link})
        endforeach()
    endforeach()
    target_include_directories(${target} SYSTEM PUBLIC /usr/share/juce/modules)
    target_compile_definitions(${target} PUBLIC ${TOLVANE_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})
    target_compile_features(${target} PUBLIC cxx_std_17)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE PkgConfig::TOLVANE_CODECS)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    # Framework code is not ours to keep warning-free.
    target_compile_options(${target} PRIVATE -w)
    if(TOLVANE_SANITIZE AND NOT TOLVANE_SANITIZE_FRAMEWORK)
        tolvane_as_plain_build(${target})
    elseif(TOLVANE_SANITIZE MATCHES "undefined")
        # Its FLAC reader shifts negative samples left, undefined in C++17 only (C++20 defines it
        # as the compilers do): not a report to stop on.
        target_compile_options(${target} PRIVATE -fno-sanitize=shift-base)
    endif()
endfunction()
