# One static library per top-level source folder. Sources are picked up from the folder (and its
# subfolders), so adding a file needs no CMake edit; the dependencies between layers are declared
# once here, in the top-level CMakeLists.txt.

# Nearly every layer and test file includes JUCE's headers (the tests GoogleTest's too), which take a
# large part of its compile time: they are parsed once, into a precompiled header the files start
# from. The layers share one, the test programs another, and the programs and layers that use JUCE's
# GUI modules one each with the audio processor module (and the GUI modules it includes) added.
set(VELMORA_COMMON_HEADERS
    <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h> <juce_audio_formats/juce_audio_formats.h> <juce_dsp/juce_dsp.h>
    <algorithm> <atomic> <cmath> <functional> <limits> <map> <memory> <optional> <string> <thread> <vector>)

# Clang (the fuzz build) needs its own spelling for the compiler cache to serve clones in other folders.
# CMake's default passes the header's absolute path through -Xclang, where the cache cannot make it
# relative, so every compile of another clone would miss. Instead the header is given with plain
# -include and the precompiled file with -include-pch, both of which the cache takes relative to the
# source root. The precompiled file keeps no time stamps and carries the text of every header it was
# built from, so a copy the cache made in another clone, which names that clone's paths, still loads
# when that clone is gone. Its extension is not ".pch": clang picks up "<header>.pch" by itself
# whenever <header> is included with -include, and so would read the old file while building the new.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(CMAKE_PCH_EXTENSION .clangpch)
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -fno-pch-timestamp -include-pch <PCH_FILE> -include <PCH_HEADER>)
    set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -fno-pch-timestamp -Xclang -fmodules-embed-all-files
        -include <PCH_HEADER> -x c++-header)
endif()

include(VelmoraTestBatches)
include(VelmoraTestSuites)

# The check builds compile a layer library or the benchmark program in batches too: what they time is
# the whole build on two cores, of which these files were over half. The batches are made once the
# whole project is configured, so that the compile definitions given to single files later (which keep
# a file out of the batches) are known.
function(velmora_check_batches target)
    if(VELMORA_SANITIZE OR VELMORA_TSAN OR VELMORA_FUZZ)
        # A deferred call reads its arguments' variables when it runs: the name goes in as text.
        cmake_language(EVAL CODE
            "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL velmora_batches ${target})")
    endif()
endfunction()

function(velmora_share_headers target group headers)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "velmora_juce_gui" IN_LIST links)
        foreach(link IN LISTS links)
            if(TARGET ${link})
                get_target_property(link_links ${link} LINK_LIBRARIES)
                if("velmora_juce_gui" IN_LIST link_links)
                    list(APPEND links velmora_juce_gui)
                endif()
            endif()
        endforeach()
    endif()
    if("velmora_juce_gui" IN_LIST links)
        list(APPEND headers <juce_audio_processors/juce_audio_processors.h>)
        set(group ${group}_gui)
    endif()
    get_property(owner GLOBAL PROPERTY velmora_shared_headers_${group})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${headers})
        set_property(GLOBAL PROPERTY velmora_shared_headers_${group} ${target})
    endif()
endfunction()

# EXCLUDE names subfolders whose sources belong to another target (a program built around the layer).
function(velmora_add_layer name)
    cmake_parse_arguments(LAYER "" "" "DEPENDS;EXCLUDE" ${ARGN})
    # The editor's layer is left out of the builds that turn VELMORA_BUILD_UI off; its tests follow it.
    if(name STREQUAL "ui" AND NOT VELMORA_BUILD_UI)
        return()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/${name}/*.cpp")
    foreach(folder IN LISTS LAYER_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${name}/${folder}/")
    endforeach()
    # Of the editor's layer the ThreadSanitizer build needs only the code its threaded suites link: the
    # library browser (its background scan) whole, and of the other folders the files it and the file
    # loaders stand on (the typeface cache and the looks it draws with, the menu panel of its bank menu,
    # the value dialog it opens, the start-up notices and the file loaders with their progress and
    # dialogs). The rest (the editor window, its panels and widgets) is compiled by the other builds
    # only. A threaded suite, or a file here, that comes to call another file of the layer fails to
    # link in this build, naming what is missing: add its file to the list.
    if(name STREQUAL "ui" AND VELMORA_TSAN)
        set(threaded_ui_files
            kit/EmbeddedFonts kit/EmbeddedTypefaceCache kit/ModifierReorder kit/PanelFrame
            kit/PopupCloseRepaint kit/PopupListStyle kit/SFZLookAndFeel kit/TableStyle
            dialogs/MessageLineBreaks dialogs/SfzConfirmDialog menus/MenuPanel widgets/ValueEditDialog
            plugineditor/EditorNotices plugineditor/FileLoadProgress plugineditor/FileLoader
            plugineditor/LibraryImportReader plugineditor/SampleEditorHandOff)
        foreach(file IN LISTS threaded_ui_files)
            if(NOT EXISTS "${CMAKE_SOURCE_DIR}/ui/${file}.cpp")
                message(FATAL_ERROR "The ThreadSanitizer build's list of the editor's files names ui/${file}.cpp, which does not exist")
            endif()
        endforeach()
        list(JOIN threaded_ui_files "|" threaded_ui_files)
        list(FILTER sources INCLUDE REGEX "^${CMAKE_SOURCE_DIR}/ui/(library/.*|${threaded_ui_files})\\.cpp$")
    endif()
    set(target velmora_${name})
    add_library(${target} STATIC ${sources} "${CMAKE_SOURCE_DIR}/cmake/empty.cpp")
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${LAYER_DEPENDS} velmora_juce)
    if(name STREQUAL "ui" OR name STREQUAL "plugin")
        # The About box and velmora-render --version name the version the programs are built as.
        target_compile_definitions(${target} PRIVATE VELMORA_VERSION_STRING="${PROJECT_VERSION}")
    endif()
    velmora_share_headers(${target} layer "${VELMORA_COMMON_HEADERS}")
    # In the sanitizer build the editor's and the plug-in's layers compile at the test sources' level:
    # their tests' running time is JUCE's painting and the engine's, and -O0 compiles them in three
    # quarters of -O1's time.
    if(name STREQUAL "ui" OR name STREQUAL "plugin")
        target_compile_options(${target} PRIVATE ${VELMORA_TEST_LEVELS})
    endif()
    # The ThreadSanitizer build's part of the editor's layer links into its tests file by file: a
    # batch would bring in its neighbours and the editor code they call, which that build leaves out.
    if(NOT (name STREQUAL "ui" AND VELMORA_TSAN))
        velmora_check_batches(${target})
    endif()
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
# files with a suite marked "Threaded". A layer this build leaves out has no tests either. The files
# compile in batches of a few files of one folder each (cmake/VelmoraTestBatches.cmake).
# Tests run without a display (DISPLAY is emptied). A suite whose name ends in "Display" needs a window:
# its tests are registered apart, each on a virtual screen of its own, and carry the CTest label
# "display".
function(velmora_add_layer_tests name)
    if(NOT TARGET velmora_${name})
        return()
    endif()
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
    velmora_batches(${target})
    velmora_test_compile_speed(${target})
    velmora_add_test_suites(${target} FILTER "-*Display.*" ENVIRONMENT "DISPLAY=")
    velmora_add_test_suites(${target} SCREEN FILTER "*Display.*" LABELS display)
endfunction()

# The test programs share their precompiled headers (above) and compile at the check builds' cheaper
# levels (cmake/VelmoraCheckLevels.cmake).
function(velmora_test_compile_speed target)
    velmora_share_headers(${target} tests "<gtest/gtest.h>;<gmock/gmock.h>;${VELMORA_COMMON_HEADERS}")
    target_compile_options(${target} PRIVATE ${VELMORA_TEST_LEVELS})
    velmora_fast_link(${target})
    velmora_fast_start(${target})
endfunction()
