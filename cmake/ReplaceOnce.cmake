# replace_once(VARIABLE OLD NEW WHAT): replaces OLD by NEW in the variable's text, and stops with an
# error naming WHAT unless OLD is there exactly once (not there: a changed framework; more than once:
# a correction that would touch text it was not written for), so a change is noticed at once.
# Used where the build corrects what the framework generates or ships (FixLv2Turtle.cmake,
# PatchVst3Wrapper.cmake, PatchVst2Wrapper.cmake).
function(replace_once variable old new what)
    string(FIND "${${variable}}" "${old}" first)
    if(first EQUAL -1)
        message(FATAL_ERROR "${CMAKE_CURRENT_FUNCTION_LIST_FILE}: ${what}: expected text not found")
    endif()
    string(FIND "${${variable}}" "${old}" last REVERSE)
    if(NOT first EQUAL last)
        message(FATAL_ERROR "${CMAKE_CURRENT_FUNCTION_LIST_FILE}: ${what}: the text occurs more than once")
    endif()
    string(REPLACE "${old}" "${new}" result "${${variable}}")
    set(${variable} "${result}" PARENT_SCOPE)
endfunction()

# regex_replace_once(VARIABLE REGEX REPLACEMENT WHAT): the same for a regular expression: exactly one
# match, replaced.
function(regex_replace_once variable regex replacement what)
    # Counted by marking the matches with a character no text here holds (a match may hold ";",
    # which a CMake list would split at).
    string(ASCII 1 sentinel)
    string(REGEX REPLACE "${regex}" "${sentinel}" marked "${${variable}}")
    string(REPLACE "${sentinel}" "" unmarked "${marked}")
    string(LENGTH "${marked}" markedLength)
    string(LENGTH "${unmarked}" unmarkedLength)
    math(EXPR count "${markedLength} - ${unmarkedLength}")
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "${CMAKE_CURRENT_FUNCTION_LIST_FILE}: ${what}: expected one match, found ${count}")
    endif()
    string(REGEX REPLACE "${regex}" "${replacement}" result "${${variable}}")
    set(${variable} "${result}" PARENT_SCOPE)
endfunction()
