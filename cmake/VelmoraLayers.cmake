# One static library per top-level source folder. Sources are picked up from the folder (and its
# subfolders), so adding a file needs no CMake edit; the dependencies between layers are declared
# once here, in the top-level CMakeLists.txt.

# EXCLUDE names subfolders whose sources belong to another target (a program built around the layer).
function(velmora_add_layer name)
    cmake_parse_arguments(LAYER "" "" "DEPENDS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/${name}/*.cpp")
    foreach(folder IN LISTS LAYER_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${name}/${folder}/")
    endforeach()
    set(target velmora_${name})
    add_library(${target} STATIC ${sources} "${CMAKE_SOURCE_DIR}/cmake/empty.cpp")
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${LAYER_DEPENDS} velmora_juce)
endfunction()

# The test files holding a suite whose name ends in "Threaded", the marker for tests of threaded
# behaviour that the ThreadSanitizer build runs. Changing a test file configures the build again, so a
# newly marked suite is picked up.
function(velmora_threaded_test_sources out)
    set(marked)
    foreach(source ${ARGN})
        file(STRINGS "${source}" suites
            REGEX "^[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\([ \t]*[A-Za-z0-9_]*Threaded[ \t]*,")
        if(suites)
            list(APPEND marked "${source}")
        endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
    set(${out} ${marked} PARENT_SCOPE)
endfunction()

# A test executable per layer: tests/<layer>/*.cpp, linked against that layer and tests/support only,
# so a test that reaches into a higher layer fails to link. The ThreadSanitizer build compiles only the
# files with a suite marked "Threaded".
# Tests run without a display (DISPLAY is emptied). A suite whose name ends in "Display" needs a window:
# its tests are registered apart, keep DISPLAY and carry the CTest label "display", which CI runs on a
# virtual screen. ENVIRONMENT adds NAME=VALUE entries to every test's environment.
function(velmora_add_layer_tests name)
    cmake_parse_arguments(TESTS "" "" "ENVIRONMENT" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp")
    if(VELMORA_TSAN AND sources)
        velmora_threaded_test_sources(sources ${sources})
        # A layer's own test support (tests/<layer>/support/) serves its threaded suites too.
        if(sources)
            file(GLOB support CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${name}/support/*.cpp")
            list(APPEND sources ${support})
            list(REMOVE_DUPLICATES sources)
        endif()
    endif()
    if(NOT sources)
        return()
    endif()
    set(target velmora_${name}_tests)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE velmora_${name} velmora_test_support velmora_test_main
        GTest::gtest GTest::gmock)
    set(headless "DISPLAY=" ${TESTS_ENVIRONMENT})
    list(JOIN headless "\\;" headless)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "-*Display.*"
        PROPERTIES ENVIRONMENT "${headless}")
    set(display_properties LABELS display)
    if(TESTS_ENVIRONMENT)
        list(JOIN TESTS_ENVIRONMENT "\\;" windowed)
        list(APPEND display_properties ENVIRONMENT "${windowed}")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "*Display.*"
        PROPERTIES ${display_properties})
endfunction()
