# Code built once per instruction set: each body has a file per set (<stem>Sse2.cpp, <stem>Avx2.cpp,
# <stem>Avx512.cpp) and only those files get the wider sets' flags, so the rest runs on any x86-64
# processor and no instance built for one set meets a caller built for another.

# tolvane_instruction_set_sources(OUT AVX2_FLAGS <flags> STEMS <stem>...): the stems' three files,
# their flags set (AVX2_FLAGS for the AVX2 file: "-mavx2", or with "-mfma" where fused multiplies
# are wanted; -mavx512f for the AVX-512 file; the SSE2 file keeps the build's own).
function(tolvane_instruction_set_sources out)
    cmake_parse_arguments(ARG "" "" "AVX2_FLAGS;STEMS" ${ARGN})
    set(files)
    foreach(stem IN LISTS ARG_STEMS)
        list(APPEND files ${stem}Sse2.cpp ${stem}Avx2.cpp ${stem}Avx512.cpp)
        set_source_files_properties(${stem}Avx2.cpp PROPERTIES COMPILE_OPTIONS "${ARG_AVX2_FLAGS}")
        set_source_files_properties(${stem}Avx512.cpp PROPERTIES COMPILE_OPTIONS "-mavx512f")
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# tolvane_add_kernel_library(TARGET AVX2_FLAGS <flags> STEMS <stem>...): an object library of the
# stems' files (an object library, so the test of their symbols can read each object).
function(tolvane_add_kernel_library target)
    tolvane_instruction_set_sources(files ${ARGN})
    add_library(${target} OBJECT ${files})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/Source)
    target_link_libraries(${target} PRIVATE tolvane_warnings)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
endfunction()
