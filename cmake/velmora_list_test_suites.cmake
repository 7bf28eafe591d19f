# Run by CTest when it starts (see cmake/VelmoraTestSuites.cmake): lists the suites of one test program
# and registers each as one test. The list is written beside the program's registration and written
# again only when the program or its registration is newer.

function(velmora_list_cases program filter out)
    set(arguments --gtest_list_tests)
    if(NOT filter STREQUAL "")
        list(APPEND arguments "--gtest_filter=${filter}")
    endif()
    execute_process(COMMAND "${program}" ${arguments}
        WORKING_DIRECTORY "${velmora_suites_folder}"
        TIMEOUT 60
        OUTPUT_VARIABLE output
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${program} failed (${result}):\n${errors}\n${output}")
    endif()
    # A line "Suite." (a typed suite's followed by "# TypeParam = ...") opens a suite, its cases follow
    # indented by two spaces (a parameterised case's followed by "# GetParam() = ...").
    string(REPLACE ";" "," output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    set(cases)
    set(suite)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "")
            list(APPEND cases "${suite}.${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} ${cases} PARENT_SCOPE)
endfunction()

function(velmora_write_suites)
    velmora_list_cases("${velmora_suites_program}" "${velmora_suites_filter}" selected)
    set(all ${selected})
    if(NOT velmora_suites_filter STREQUAL "")
        velmora_list_cases("${velmora_suites_program}" "" all)
    endif()

    # Suites in the order the program lists them, each with its selected cases and its count of cases.
    set(suites)
    foreach(case IN LISTS selected)
        string(REGEX REPLACE "\\.[^.]*$" "" suite "${case}")
        string(MAKE_C_IDENTIFIER "${suite}" key)
        if(NOT suite IN_LIST suites)
            list(APPEND suites "${suite}")
            set(selected_${key})
        endif()
        list(APPEND selected_${key} "${case}")
    endforeach()
    foreach(case IN LISTS all)
        string(REGEX REPLACE "\\.[^.]*$" "" suite "${case}")
        string(MAKE_C_IDENTIFIER "${suite}" key)
        if(NOT DEFINED all_${key})
            set(all_${key} 0)
        endif()
        math(EXPR all_${key} "${all_${key}} + 1")
    endforeach()

    # The command that starts a suite's program (its virtual screen), each word a bracket argument.
    set(launcher "")
    foreach(word IN LISTS velmora_suites_launcher)
        string(APPEND launcher "[==[${word}]==] ")
    endforeach()

    # The tests, each a name, its cases' filter and its cost. A suite's cost is its count of cases
    # (unless the registration names one): CTest starts the larger suites first, so that a large one
    # is not left running alone at the end of a parallel run.
    set(tests)
    foreach(suite IN LISTS suites)
        string(MAKE_C_IDENTIFIER "${suite}" key)
        list(LENGTH selected_${key} chosen)
        if(velmora_suites_each_case)
            foreach(case IN LISTS selected_${key})
                list(APPEND tests "${case}|${case}|1")
            endforeach()
            continue()
        endif()
        # A suite of which another registration takes the other cases is named for its case when it
        # runs one, so that the two names differ.
        set(name "${suite}")
        if(chosen EQUAL all_${key})
            set(filter "${suite}.*")
        else()
            string(REPLACE ";" ":" filter "${selected_${key}}")
            if(chosen EQUAL 1)
                set(name "${selected_${key}}")
            endif()
        endif()
        list(APPEND tests "${name}|${filter}|${chosen}")
    endforeach()

    set(content "")
    foreach(test IN LISTS tests)
        string(REPLACE "|" ";" test "${test}")
        list(GET test 0 name)
        list(GET test 1 filter)
        list(GET test 2 cost)
        if(NOT velmora_suites_cost STREQUAL "")
            math(EXPR cost "${cost} * ${velmora_suites_cost}")
        endif()
        string(APPEND content
            "add_test([==[${name}]==] ${launcher} [==[${velmora_suites_program}]==] [==[--gtest_filter=${filter}]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${velmora_suites_folder}]==]\n"
            "    COST ${cost})\n")
        if(velmora_suites_serial)
            string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES RUN_SERIAL TRUE)\n")
        endif()
        if(velmora_suites_labels)
            string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${velmora_suites_labels}]==])\n")
        endif()
        if(velmora_suites_environment)
            string(APPEND content
                "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT [==[${velmora_suites_environment}]==])\n")
        endif()
    endforeach()
    file(WRITE "${velmora_suites_list}" "${content}")
endfunction()

if(NOT EXISTS "${velmora_suites_program}")
    get_filename_component(velmora_suites_name "${velmora_suites_program}" NAME)
    add_test("${velmora_suites_name}_NOT_BUILT" "${velmora_suites_name}_NOT_BUILT")
else()
    if(NOT EXISTS "${velmora_suites_list}"
            OR NOT "${velmora_suites_list}" IS_NEWER_THAN "${velmora_suites_program}"
            OR NOT "${velmora_suites_list}" IS_NEWER_THAN "${velmora_suites_registration}"
            OR NOT "${velmora_suites_list}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
        velmora_write_suites()
    endif()
    include("${velmora_suites_list}")
endif()
