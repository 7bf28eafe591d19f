# CTest runs the test programs one GoogleTest suite at a time: each suite is one CTest test, which
# starts its program once and runs the suite's cases in it. Started once per case (some two and a half
# thousand times a run), an instrumented test program spent most of the test step starting up (0.15 to
# 0.4 s each time, JUCE's and the sanitizers' set-up) for cases that mostly run in milliseconds. A case
# that fails or stops its program (a sanitizer report aborts it) fails its suite, and the output CTest
# shows on failure names the case.
#
# velmora_add_test_suites(<target> [SCREEN] [EACH_CASE] [SERIAL] [COST <cost>] [FILTER <gtest filter>]
#                         [LABELS <label>...] [ENVIRONMENT <var=value>...])
# registers the suites of <target> holding a case the filter selects (all by default); a suite the
# filter selects only some cases of runs just those. The suites are listed from the program when CTest
# starts after it was built, as GoogleTest's own discovery does in its PRE_TEST mode. The tests run in
# the program's folder. With SCREEN each suite runs on a virtual screen of its own
# (tests/support/virtual-screen.sh), so that suites opening windows run side by side. EACH_CASE
# registers every case as a test of its own (named Suite.Case), for suites whose cases each take long
# (a program started and driven for real), so that a parallel run spreads them instead of waiting on
# the whole suite. A test's cost, by which CTest starts the costlier tests first, is its count of
# cases, times COST when given. SERIAL runs each test alone (CTest's RUN_SERIAL), for tests whose
# checks lean on the machine's pace (a real-time host's blocks against a streaming thread).
function(velmora_add_test_suites target)
    cmake_parse_arguments(SUITES "SCREEN;EACH_CASE;SERIAL" "FILTER;COST" "LABELS;ENVIRONMENT" ${ARGN})
    get_property(count TARGET ${target} PROPERTY velmora_suite_registrations)
    if(NOT count)
        set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    set_property(TARGET ${target} PROPERTY velmora_suite_registrations ${count})

    set(stem "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${count}")
    # Each value is written as a bracket argument, so no list separator or quote inside it is read.
    # CTest reads this file under no policy: the script's if(IN_LIST) needs a version's.
    set(content "cmake_policy(PUSH)\ncmake_policy(VERSION 3.25)\n")
    string(APPEND content "set(velmora_suites_program [==[$<TARGET_FILE:${target}>]==])\n")
    string(APPEND content "set(velmora_suites_folder [==[$<TARGET_FILE_DIR:${target}>]==])\n")
    string(APPEND content "set(velmora_suites_filter [==[${SUITES_FILTER}]==])\n")
    string(APPEND content "set(velmora_suites_list [==[${stem}.cmake]==])\n")
    string(APPEND content "set(velmora_suites_registration [==[${stem}_include.cmake]==])\n")
    set(launcher)
    if(SUITES_SCREEN)
        set(launcher "bash;${CMAKE_SOURCE_DIR}/tests/support/virtual-screen.sh")
    endif()
    string(APPEND content "set(velmora_suites_launcher [==[${launcher}]==])\n")
    string(APPEND content "set(velmora_suites_each_case [==[${SUITES_EACH_CASE}]==])\n")
    string(APPEND content "set(velmora_suites_cost [==[${SUITES_COST}]==])\n")
    string(APPEND content "set(velmora_suites_serial [==[${SUITES_SERIAL}]==])\n")
    string(APPEND content "set(velmora_suites_labels)\n")
    foreach(label IN LISTS SUITES_LABELS)
        string(APPEND content "list(APPEND velmora_suites_labels [==[${label}]==])\n")
    endforeach()
    string(APPEND content "set(velmora_suites_environment)\n")
    foreach(entry IN LISTS SUITES_ENVIRONMENT)
        string(APPEND content "list(APPEND velmora_suites_environment [==[${entry}]==])\n")
    endforeach()
    string(APPEND content "include([==[${CMAKE_SOURCE_DIR}/cmake/velmora_list_test_suites.cmake]==])\ncmake_policy(POP)\n")
    file(GENERATE OUTPUT "${stem}_include.cmake" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${stem}_include.cmake")
endfunction()
