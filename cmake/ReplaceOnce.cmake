# replace_once(VARIABLE OLD NEW WHAT): replaces OLD by NEW in the variable's text, and stops with an
# error naming WHAT when OLD is not there, so a changed framework is noticed at once. Used where the
# build corrects what the framework generates or ships (FixLv2Turtle.cmake, PatchVst3Wrapper.cmake).
function(replace_once variable old new what)
    string(FIND "${${variable}}" "${old}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${CMAKE_CURRENT_FUNCTION_LIST_FILE}: ${what}: expected text not found")
    endif()
    string(REPLACE "${old}" "${new}" result "${${variable}}")
    set(${variable} "${result}" PARENT_SCOPE)
endfunction()
