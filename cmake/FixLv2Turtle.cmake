# Corrects the Turtle files that JUCE 7.0.5's LV2 wrapper generates, so that they say what the
# plug-in is and pass lv2_validate. Run after the wrapper has written them:
#   cmake -DBUNDLE=<path/to/Tolvane.lv2> -DDESCRIPTION=<text> -P FixLv2Turtle.cmake
# Every correction checks its own result: its text must be there exactly once (a regular
# expression must match exactly once), else the build stops naming it, so a changed framework is
# noticed. Files corrected already (the wrapper did not write them again) carry a first line saying
# so and are left as they are.

include("${CMAKE_CURRENT_LIST_DIR}/ReplaceOnce.cmake")

file(READ "${BUNDLE}/dsp.ttl" dsp)
file(READ "${BUNDLE}/manifest.ttl" manifest)
file(READ "${BUNDLE}/ui.ttl" ui)

set(marker "# Corrected after the framework wrote it (cmake/FixLv2Turtle.cmake).\n")
string(FIND "${dsp}" "${marker}" corrected)
if(corrected EQUAL 0)
    return()
endif()
foreach(file dsp manifest ui)
    string(FIND "${${file}}" "${marker}" stray)
    if(NOT stray EQUAL -1)
        message(FATAL_ERROR "FixLv2Turtle: ${file}.ttl is corrected but dsp.ttl is not: the bundle is mixed")
    endif()
endforeach()


    # The class: an analyser (the VST3 says Analyzer); an LV2 plug-in is also a doap:Project, which
    # doap:maintainer and doap:release need. The manifest keeps plain lv2:Plugin: hosts find
    # plug-ins by that type there.
    replace_once(dsp "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , lv2:AnalyserPlugin , doap:Project ;\n\tdoap:name" "class")

    # An e-mail address is a mailto: URI (a bare one reads as a relative file path).
    regex_replace_once(dsp "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" "e-mail address")

    # The description is a sentence, not the name again.
    replace_once(dsp "doap:description \"Tolvane\" ;" "doap:description \"${DESCRIPTION}\" ;" "description")

    # "res" is a parameter, not a port: no port property; its choices carry the values 0 to 7 of its
    # declared range (the framework writes them normalised to 0..1).
    replace_once(dsp "\tlv2:portProperty lv2:enumeration ;\n" "" "enumeration")
    # Each choice is labelled with the resolution it stands for, as the editor's selector names it.
    set(labels "1/1 octave" "1/3 octave" "1/6 octave" "1/12 octave" "1/24 octave" "1/48 octave"
               "1/96 octave" "1/192 octave")
    foreach(choice RANGE 0 7)
        list(GET labels ${choice} label)
        regex_replace_once(dsp "rdfs:label \"${choice}\" ;\n\t\trdf:value [0-9.]+ ;"
                           "rdfs:label \"${label}\" ;\n\t\trdf:value ${choice} ;" "label of resolution ${choice}")
    endforeach()

    # The compare input's ports are a sidechain (the framework marks them optional only), named
    # as what they are.
    foreach(port 3 4)
        math(EXPR channel "${port} - 2")
        regex_replace_once(dsp
            "lv2:symbol \"audio_in_${port}\" ;\n\t\tlv2:name \"Audio In ${port}\" ;\n\t\tpg:group plug:input_group_2 ;\n\t\tlv2:portProperty lv2:connectionOptional ;"
            "lv2:symbol \"audio_in_${port}\" ;\n\t\tlv2:name \"Compare In ${channel}\" ;\n\t\tpg:group plug:input_group_2 ;\n\t\tlv2:portProperty lv2:connectionOptional , lv2:isSideChain ;"
            "sidechain port ${port}")
    endforeach()

    # "time" is in milliseconds.
    replace_once(dsp "\trdfs:label \"Time\" ;\n" "\trdfs:label \"Time\" ;\n\tunits:unit units:ms ;\n" "time unit")

    # The UI's options interface is extension data, not a feature; noUserResize is a feature the
    # UI does not ask for (it is resizable).
    replace_once(ui "\t\topts:interface ,\n\t\topts:options ;" "\t\topts:options ;" "options interface")
    replace_once(ui "\t\tui:noUserResize ,\n" "" "noUserResize")

    # The program property of the default preset, defined and labelled.
    replace_once(manifest "@prefix xsd:" "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n@prefix xsd:" "rdf prefix")
    string(REGEX MATCHALL "<[^>]+:Program>" programs "${manifest}")
    list(REMOVE_DUPLICATES programs)
    list(LENGTH programs count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "FixLv2Turtle: program property: expected one, found ${count}")
    endif()
    set(program "${programs}")
    string(APPEND manifest "\n${program}\n\ta rdf:Property ;\n\trdfs:label \"program\" ;\n\trdfs:range xsd:int .\n")

    file(WRITE "${BUNDLE}/dsp.ttl" "${marker}${dsp}")
    file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
    file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

